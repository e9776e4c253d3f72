#include "store/bot_list_model.h"

#include "store/core_data_stack.h"

namespace quillora {

namespace {

bool sameFields(const Bot &a, const Bot &b)
{
    return a.timestamp == b.timestamp && a.title == b.title && a.apiType == b.apiType
        && a.favorited == b.favorited && a.basePrompt == b.basePrompt && a.contextNum == b.contextNum
        && a.accompanyWithContext == b.accompanyWithContext
        && a.storedRequestUtf8() == b.storedRequestUtf8();
}

} // namespace

BotListModel::BotListModel(QObject *parent)
    : BotListModel(nullptr, parent)
{
}

// Exchanges and phrases do not change which bots are listed or their order.
BotListModel::BotListModel(CoreDataStack *stack, QObject *parent)
    : StoreListModel(stack, CoreDataStack::BotsChanged | CoreDataStack::GroupsChanged, parent)
{
}

QVariant BotListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Bot &b = m_bots.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return b.title.value_or(QString());
    case IdRole:
        return b.idString();
    case ApiTypeRole:
        return rawValue(b.apiType);
    case FavoritedRole:
        return b.favorited;
    case TimestampRole:
        return b.timestamp;
    case BasePromptRole:
        return b.basePrompt;
    case ContextNumRole:
        return b.contextNum.value_or(3);
    case AccompanyWithContextRole:
        return b.accompanyWithContext.value_or(true);
    }
    return {};
}

QHash<int, QByteArray> BotListModel::roleNames() const
{
    return {
        {IdRole, "botId"},
        {TitleRole, "title"},
        {ApiTypeRole, "apiType"},
        {FavoritedRole, "favorited"},
        {TimestampRole, "timestamp"},
        {BasePromptRole, "basePrompt"},
        {ContextNumRole, "contextNum"},
        {AccompanyWithContextRole, "accompanyWithContext"},
    };
}

void BotListModel::setRequest(std::optional<BotFetchRequest> request)
{
    if (!request)
        return;
    m_mock.reset();
    m_request = request;
    stack();
    scheduleRefresh();
}

void BotListModel::setBotType(const BotType &type)
{
    if (!stack())
        return;
    auto request = stack()->botFetchRequest(type);
    if (!request) {
        Q_EMIT fetchFailed(request.error().message);
        return;
    }
    setRequest(*request);
}

void BotListModel::setListKey(const QString &key)
{
    if (key == m_listKey)
        return;
    m_listKey = key;
    Q_EMIT listKeyChanged();
    setBotType(BotType::fromKey(key));
}

void BotListModel::setMockBots(QList<Bot> bots)
{
    m_mock = std::move(bots);
    scheduleRefresh();
}

QString BotListModel::idAt(int row) const
{
    return row >= 0 && row < m_bots.size() ? m_bots.at(row).idString() : QString();
}

int BotListModel::indexOfId(const QString &id) const
{
    for (int i = 0; i < m_bots.size(); ++i) {
        if (m_bots.at(i).idString() == id)
            return i;
    }
    return -1;
}

void BotListModel::refresh()
{
    if (m_mock) {
        apply(*m_mock);
        return;
    }
    if (!m_request || !stack())
        return;
    auto bots = stack()->fetchBots(*m_request);
    if (!bots) {
        Q_EMIT fetchFailed(bots.error().message);
        return;
    }
    apply(std::move(bots).value());
}

void BotListModel::apply(QList<Bot> bots)
{
    const qsizetype oldCount = m_bots.size();
    QSet<WrappedID> wanted;
    for (const Bot &b : bots)
        wanted.insert(b.id);
    // A fixed list may repeat a bot; rows cannot be matched by id then.
    if (!m_firstApplied || wanted.size() != bots.size()) {
        m_firstApplied = true;
        beginResetModel();
        m_bots = std::move(bots);
        endResetModel();
        if (m_bots.size() != oldCount)
            Q_EMIT countChanged();
        return;
    }

    for (qsizetype i = m_bots.size() - 1; i >= 0; --i) {
        if (!wanted.contains(m_bots.at(i).id)) {
            beginRemoveRows({}, int(i), int(i));
            m_bots.removeAt(i);
            endRemoveRows();
        }
    }
    for (qsizetype i = 0; i < bots.size(); ++i) {
        const Bot &next = bots.at(i);
        if (i < m_bots.size() && m_bots.at(i).id == next.id) {
            if (!sameFields(m_bots.at(i), next)) {
                m_bots[i] = next;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < m_bots.size(); ++j) {
            if (m_bots.at(j).id == next.id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_bots.move(from, i);
            endMoveRows();
            if (!sameFields(m_bots.at(i), next)) {
                m_bots[i] = next;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        } else {
            beginInsertRows({}, int(i), int(i));
            m_bots.insert(i, next);
            endInsertRows();
        }
    }
    if (m_bots.size() != oldCount)
        Q_EMIT countChanged();
}

} // namespace quillora
