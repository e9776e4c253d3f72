/*
 * Serves one bot's saved phrases to views as rows. refresh() copies them from the bot that
 * fetchBot() returns into m_words through replace(), and data() reads only that copy.
 */
#include "store/common_word_list_model.h"

namespace quillora {

CommonWordListModel::CommonWordListModel(QObject *parent)
    : CommonWordListModel(nullptr, parent)
{
}

CommonWordListModel::CommonWordListModel(CoreDataStack *stack, QObject *parent)
    : BotRowsListModel(stack, CoreDataStack::CommonWordsChanged, parent)
{
}

QVariant CommonWordListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid index before at() is reached, since at() must not be given a row outside
    // the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserCommonWord &w = m_words.at(index.row());
    switch (role) {
    case IdRole:
        return w.id.description();
    case Qt::DisplayRole:
    case DisplayNameRole:
        return w.displayName;
    case ContentRole:
        return w.content;
    case TimestampRole:
        return w.timestamp;
    }
    return {};
}

QHash<int, QByteArray> CommonWordListModel::roleNames() const
{
    return {{IdRole, "wordId"}, {DisplayNameRole, "displayName"}, {ContentRole, "content"},
        {TimestampRole, "timestamp"}};
}

void CommonWordListModel::refresh()
{
    const auto bot = fetchBot();
    // A missing bot and a missing phrase list are treated alike, so the rows are cleared in both
    // cases.
    replace(m_words,
        bot ? bot->commonWords.value_or(QList<UserCommonWord>()) : QList<UserCommonWord>());
}

} // namespace quillora
