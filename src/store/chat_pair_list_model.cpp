/*
 * Serves one bot's stored exchanges to views as rows. refresh() reads the bot through fetchBot()
 * and hands its exchanges to replace(), and data() answers from that copy in m_pairs without going
 * to the store.
 */
#include "store/chat_pair_list_model.h"

namespace quillora {

ChatPairListModel::ChatPairListModel(QObject *parent)
    : ChatPairListModel(nullptr, parent)
{
}

ChatPairListModel::ChatPairListModel(CoreDataStack *stack, QObject *parent)
    : BotRowsListModel(stack, CoreDataStack::ChatPairsChanged, parent)
{
}

QVariant ChatPairListModel::data(const QModelIndex &index, int role) const
{
    // Guards m_pairs.at(), which needs a row within the list; a stale or foreign index yields an
    // invalid value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserChatGPTPair &p = m_pairs.at(index.row());
    switch (role) {
    case IdRole:
        return p.id.description();
    case Qt::DisplayRole:
    case UserTextRole:
        return p.user;
    case UserImagesRole:
        return p.userImages.value_or(QStringList());
    case GptTextRole:
        return p.gpt;
    case GptImagesRole:
        return p.gptImages.value_or(QStringList());
    case TotalTokensRole:
        // An uncounted exchange gives an invalid QVariant, which a view can tell from a count of
        // 0.
        return p.coreUsage ? QVariant(p.coreUsage->totalTokens) : QVariant();
    case TimestampRole:
        return p.timestamp;
    case ResSuccessRole:
        return p.resSuccess;
    }
    return {};
}

QHash<int, QByteArray> ChatPairListModel::roleNames() const
{
    return {
        {IdRole, "pairId"},
        {UserTextRole, "user"},
        {UserImagesRole, "userImages"},
        {GptTextRole, "gpt"},
        {GptImagesRole, "gptImages"},
        {TotalTokensRole, "totalTokens"},
        {TimestampRole, "timestamp"},
        {ResSuccessRole, "resSuccess"},
    };
}

void ChatPairListModel::refresh()
{
    const auto bot = fetchBot();
    // A missing bot and a bot without an exchange list both end as an empty model.
    replace(m_pairs,
        bot ? bot->conversationPairs.value_or(QList<UserChatGPTPair>()) : QList<UserChatGPTPair>());
}

} // namespace quillora
