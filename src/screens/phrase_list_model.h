#pragma once

#include "store/user_common_word.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The editor's own copy of a bot's saved phrases, not the store's live list. Every edit and
// delete finds its phrase by id: the phrases of one bot may share a time stamp.
class PhraseListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, ContentRole, TimestampRole };
    Q_ENUM(Role)

    explicit PhraseListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<UserCommonWord> &words() const { return m_words; }
    void setWords(QList<UserCommonWord> words);
    // For hosts that show fixed phrases read-only: [{displayName, content}], each with a new id.
    Q_INVOKABLE void setPlainWords(const QVariantList &words);

    // Appends an empty phrase with a new UUID and the current time.
    Q_INVOKABLE void add();
    // A phrase that is gone changes nothing; the other fields, the time stamp too, stay.
    Q_INVOKABLE void setTitle(const QVariant &id, const QString &text);
    Q_INVOKABLE void setContent(const QVariant &id, const QString &text);
    Q_INVOKABLE void remove(const QVariant &id);

signals:
    void countChanged();

private:
    [[nodiscard]] int rowOf(const QVariant &id) const;
    void setField(
        const QVariant &id, QString UserCommonWord::*field, const QString &text, int role);

    QList<UserCommonWord> m_words;
};

} // namespace quillora
