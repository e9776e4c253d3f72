/*
 * Shows context message rows to a Qt view and edits them by id. add(), setText() and remove()
 * create or look up a row, announce the change through the model's signals and end in
 * markChanged(); setMessages() replaces the whole list and clears that flag, which tells a later
 * save whether the user touched the rows.
 */
#include "screens/context_message_list_model.h"

namespace quillora {

ContextMessageListModel::ContextMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ContextMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContextMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContextMessage &row = m_rows.at(index.row());
    const QString name = row.message.role ? roleName(*row.message.role) : QString();
    switch (role) {
    case IdRole:
        return row.id;
    case RoleNameRole:
        return name;
    case RoleLabelRole:
        return name.toUpper();
    case Qt::DisplayRole:
    case TextRole:
        return row.firstText();
    case HasRoleRole:
        return row.message.role.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> ContextMessageListModel::roleNames() const
{
    return {{IdRole, "messageId"}, {RoleNameRole, "roleName"}, {RoleLabelRole, "roleLabel"},
        {TextRole, "text"}, {HasRoleRole, "hasRole"}};
}

void ContextMessageListModel::setMessages(QList<ContextMessage> rows)
{
    // Read before the move, since countChanged goes out only when the size really differs.
    const qsizetype before = m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != m_rows.size())
        emit countChanged();
    if (m_changed) {
        m_changed = false;
        emit changedChanged();
    }
}

void ContextMessageListModel::setPlainMessages(const QVariantList &messages)
{
    QList<ChatMessage> plain;
    for (const QVariant &item : messages) {
        const QVariantMap m = item.toMap();
        // The constructor needs a role, so user is only a placeholder: the next line overwrites
        // it, with no role when the name is unknown.
        ChatMessage message(ChatMessage::Role::user, m.value(QStringLiteral("text")).toString());
        message.role = roleFromName(m.value(QStringLiteral("role")).toString());
        plain.append(message);
    }
    setMessages(ContextMessage::wrapAll(plain));
}

void ContextMessageListModel::add(const QString &name)
{
    const auto role = roleFromName(name);
    // function is a known role but is refused here like an unknown name.
    if (!role || *role == ChatMessage::Role::function)
        return;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(ContextMessage::wrapAll({ChatMessage(*role, QString())}).constFirst());
    endInsertRows();
    emit countChanged();
    markChanged();
}

void ContextMessageListModel::setText(const QString &id, const QString &text)
{
    const int row = rowOf(id);
    // Setting the text a row already shows does not count as a change, so the flag stays as it
    // was.
    if (row < 0 || m_rows.at(row).firstText() == text)
        return;
    m_rows[row].setFirstText(text);
    const QModelIndex at = index(row);
    // Both roles are named because data() answers them with the same text.
    emit dataChanged(at, at, {TextRole, Qt::DisplayRole});
    markChanged();
}

void ContextMessageListModel::remove(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    emit countChanged();
    markChanged();
}

int ContextMessageListModel::rowOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void ContextMessageListModel::markChanged()
{
    // Emits once, at the first edit; later edits find the flag set until setMessages() clears it.
    if (m_changed)
        return;
    m_changed = true;
    emit changedChanged();
}

} // namespace quillora
