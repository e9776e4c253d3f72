/*
 * Offers the store's bot groups to a view as rows of id and title. The constructor schedules the
 * first fetch, and refresh() hands each fetched list to the base class's replace() together with
 * the rows held here.
 */
#include "store/bot_group_list_model.h"

namespace quillora {

BotGroupListModel::BotGroupListModel(QObject *parent)
    : BotGroupListModel(nullptr, parent)
{
}

BotGroupListModel::BotGroupListModel(CoreDataStack *stack, QObject *parent)
    : StoreListModel(stack, CoreDataStack::GroupsChanged, parent)
{
    // No key or request has to be set first, so the list can load right away.
    scheduleRefresh();
}

QVariant BotGroupListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BotGroup &g = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return g.title;
    case IdRole:
        return g.id.description();
    }
    return {};
}

QHash<int, QByteArray> BotGroupListModel::roleNames() const
{
    return {{IdRole, "groupId"}, {TitleRole, "title"}};
}

void BotGroupListModel::refresh()
{
    if (!stack())
        return;
    auto groups = stack()->groups();
    // A failed fetch is reported and the rows already shown stay.
    if (!groups) {
        Q_EMIT fetchFailed(groups.error().message);
        return;
    }
    replace(m_groups, std::move(groups).value());
}

} // namespace quillora
