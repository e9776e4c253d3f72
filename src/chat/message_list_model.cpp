/*
 * Keeps the rows of one conversation and serves them to item views and QML. Views read through
 * data() with the roles that roleNames() gives names to, while callers change rows by id, which
 * indexOf() turns into a position. Insertions, removals and resets of m_rows run between the
 * matching begin and end calls, so that a view's own bookkeeping stays in step with the list.
 * Edits in place are announced by dataChanged, narrowed to the roles a RowEdit recorded when the
 * caller used one.
 */
#include "chat/message_list_model.h"

#include <QVariantMap>

namespace quillora {

namespace {

// An empty optional becomes an invalid QVariant, which QML reads as undefined. That keeps a
// returnSuccess not yet known apart from one that is false.
QVariant optionalVariant(const auto &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is out of range, belongs to another model or has a parent, because
    // at() below requires a valid position.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ResponseTextRole:
        return r.responseText;
    case IdRole:
        return r.id.toString(QUuid::WithoutBraces);
    case TimeStampRole:
        return r.timeStamp;
    case StreamingRole:
        return r.isInteractingWithChatGPT;
    case SendImageRole:
        return r.sendImage;
    case SendTextRole:
        return r.sendText;
    case SendImageURLsRole:
        return r.sendImageURLs;
    case UsageRole:
        if (!r.usage)
            return {};
        return QVariantMap {{QStringLiteral("promptTokens"), r.usage->promptTokens},
            {QStringLiteral("completionTokens"), r.usage->completionTokens},
            {QStringLiteral("totalTokens"), r.usage->totalTokens}};
    case ResponseImageRole:
        return r.responseImage;
    case ResponseImageURLsRole:
        return r.responseImageURLs;
    case MarkdownRole:
        return optionalVariant(r.markdownContent);
    case ReturnSuccessRole:
        return optionalVariant(r.returnSuccess);
    case ResponseErrorRole:
        return optionalVariant(r.responseError);
    case ModelNameRole:
        return optionalVariant(r.modelName);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {TimeStampRole, "timeStamp"},
        {StreamingRole, "isInteractingWithChatGPT"},
        {SendImageRole, "sendImage"},
        {SendTextRole, "sendText"},
        {SendImageURLsRole, "sendImageURLs"},
        {UsageRole, "usage"},
        {ResponseImageRole, "responseImage"},
        {ResponseTextRole, "responseText"},
        {ResponseImageURLsRole, "responseImageURLs"},
        {MarkdownRole, "markdownContent"},
        {ReturnSuccessRole, "returnSuccess"},
        {ResponseErrorRole, "responseError"},
        {ModelNameRole, "modelName"},
    };
}

int MessageListModel::indexOf(const QUuid &id) const
{
    // The row being answered is the last one almost always.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return -1;
}

std::optional<MessageRow> MessageListModel::row(const QUuid &id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    // A copy, so unlike the pointer from find() it stays usable after the rows change.
    return m_rows.at(i);
}

const MessageRow *MessageListModel::find(const QUuid &id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_rows.at(i);
}

void MessageListModel::setRows(QList<MessageRow> rows)
{
    // Compared before the move gives m_rows its new size. Replacing 20 rows by 20 others resets
    // the views but sends no countChanged.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void MessageListModel::append(MessageRow row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(std::move(row));
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::prepend(QList<MessageRow> rows)
{
    if (rows.isEmpty())
        return;
    // The range is counted in the new list: 3 older rows put before 5 present ones are announced
    // as 0 to 2, and the former first row moves from 0 to 3.
    beginInsertRows({}, 0, int(rows.size()) - 1);
    rows.append(std::move(m_rows));
    m_rows = std::move(rows);
    endInsertRows();
    Q_EMIT countChanged();
}

bool MessageListModel::update(const QUuid &id, const std::function<void(RowEdit &)> &change)
{
    const int i = indexOf(id);
    if (i < 0)
        return false;
    // The edit holds a reference into m_rows, so the callback must not add or remove rows of this
    // model while it runs.
    RowEdit edit(m_rows[i]);
    change(edit);
    if (!edit.roles().isEmpty()) {
        const QModelIndex at = index(i);
        Q_EMIT dataChanged(at, at, edit.roles());
    }
    return true;
}

bool MessageListModel::update(const QUuid &id, const std::function<void(MessageRow &)> &change)
{
    const int i = indexOf(id);
    if (i < 0)
        return false;
    change(m_rows[i]);
    const QModelIndex at = index(i);
    // Without a role list, dataChanged tells views that any role may have changed.
    Q_EMIT dataChanged(at, at);
    return true;
}

bool MessageListModel::remove(const QUuid &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return false;
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

void MessageListModel::removeEqual(const MessageRow &row)
{
    // Runs from the end so that a removal shifts only rows already compared. With equal rows at 1
    // and 3, removing 3 first leaves the other at 1.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i) == row) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
            Q_EMIT countChanged();
        }
    }
}

MessageRow &RowEdit::touch(MessageListModel::Role role)
{
    // A role is recorded once, however many times one edit touches it.
    if (!m_roles.contains(role)) {
        m_roles << role;
        // A view that shows the row as plain text reads the answer as its display text.
        if (role == MessageListModel::ResponseTextRole)
            m_roles << Qt::DisplayRole;
    }
    return m_row;
}

void MessageListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    setRows({});
}

} // namespace quillora
