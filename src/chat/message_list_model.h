#pragma once

#include "chat/message_row.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace quillora {

class RowEdit;

// The rows of one conversation for a view, oldest first. Every change names its row by id:
// a row that is gone by then is simply not changed, and no change can land on another row.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the conversation engine")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TimeStampRole,
        StreamingRole,
        SendImageRole,
        SendTextRole,
        SendImageURLsRole,
        UsageRole, // {"promptTokens", "completionTokens", "totalTokens"} or nothing
        ResponseImageRole,
        ResponseTextRole,
        ResponseImageURLsRole,
        MarkdownRole, // the parsed answer (MarkdownContent) or nothing
        ReturnSuccessRole,
        ResponseErrorRole,
        ModelNameRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const QList<MessageRow> &rows() const { return m_rows; }
    [[nodiscard]] int indexOf(const QUuid &id) const;
    [[nodiscard]] std::optional<MessageRow> row(const QUuid &id) const;
    // The row itself, valid until the rows change; nullptr when none has this id.
    [[nodiscard]] const MessageRow *find(const QUuid &id) const;
    [[nodiscard]] bool contains(const QUuid &id) const { return indexOf(id) >= 0; }
    // The row at this position for a view; a default row when there is none.
    [[nodiscard]] Q_INVOKABLE quillora::MessageRow get(int row) const { return m_rows.value(row); }
    [[nodiscard]] const MessageRow *last() const
    {
        return m_rows.isEmpty() ? nullptr : &m_rows.last();
    }

    void setRows(QList<MessageRow> rows);
    void append(MessageRow row);
    // Rows before the first one (older exchanges read later).
    void prepend(QList<MessageRow> rows);
    // Changes the row in place and tells the views only the roles the edit named; no signal
    // when it named none. False when no row has this id.
    bool update(const QUuid &id, const std::function<void(RowEdit &)> &change);
    // The same for a change that may touch any role.
    bool update(const QUuid &id, const std::function<void(MessageRow &)> &change);
    bool remove(const QUuid &id);
    // Removes every row equal to the given one.
    void removeEqual(const MessageRow &row);
    void clear();

Q_SIGNALS:
    void countChanged();

private:
    QList<MessageRow> m_rows;
};

// One edit of a row that records the roles it changed, so a streamed chunk tells a view only
// what is new (the growing text, not the finished blocks or the usage that stayed).
class RowEdit
{
public:
    explicit RowEdit(MessageRow &row)
        : m_row(row)
    {
    }

    [[nodiscard]] const MessageRow &row() const { return m_row; }
    // Assigns the field; its role is named only when the value differs.
    template<class T, class V>
    void set(T MessageRow::*field, V &&value, MessageListModel::Role role)
    {
        if (m_row.*field == value)
            return;
        m_row.*field = std::forward<V>(value);
        touch(role);
    }
    // The row for a change in place (text appended); the role is named.
    MessageRow &touch(MessageListModel::Role role);
    [[nodiscard]] const QList<int> &roles() const { return m_roles; }
    // The row for a change no view can see (the room a text keeps for growing).
    MessageRow &unseen() { return m_row; }

private:
    MessageRow &m_row;
    QList<int> m_roles;
};

} // namespace quillora
