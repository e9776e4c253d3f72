#pragma once

#include "screens/context_message.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The editor's own copy of a bot's context messages. Rows are found by id for every edit, so
// an edit follows its message while others are added or removed.
class ContextMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool changed READ isChanged NOTIFY changedChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, RoleNameRole, RoleLabelRole, TextRole, HasRoleRole };
    Q_ENUM(Role)

    explicit ContextMessageListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<ContextMessage> &messages() const { return m_rows; }
    // A new list; the changed flag goes back to false.
    void setMessages(QList<ContextMessage> rows);
    // For hosts that show fixed messages read-only: [{role, text}], each with a new id; an
    // entry without a known role keeps its place as a message without one.
    Q_INVOKABLE void setPlainMessages(const QVariantList &messages);
    [[nodiscard]] bool isChanged() const { return m_changed; }

    // Appends an empty message of the role ("user", "assistant", "system"); an unknown name
    // adds nothing.
    Q_INVOKABLE void add(const QString &roleName);
    // A row that is gone changes nothing.
    Q_INVOKABLE void setText(const QString &id, const QString &text);
    Q_INVOKABLE void remove(const QString &id);

signals:
    void countChanged();
    void changedChanged();

private:
    [[nodiscard]] int rowOf(const QString &id) const;
    void markChanged();

    QList<ContextMessage> m_rows;
    bool m_changed = false;
};

} // namespace quillora
