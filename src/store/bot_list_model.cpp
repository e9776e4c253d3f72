/*
 * Keeps a view's rows in step with one list of bots, read from the store or fixed by the caller.
 * The setters change the source or the card setting and schedule refresh(), which picks where to
 * read. Store results pass through take(), which reports errors, to apply(); fixed rows go there
 * directly. apply() turns the difference between the old and new rows into model signals.
 * Background reads run one at a time, and a result is dropped when another list has been asked for
 * meanwhile.
 */
#include "store/bot_list_model.h"

#include "foundation/chat_config.h"
#include "foundation/date_time.h"
#include "foundation/visible_text.h"
#include "store/core_data_stack.h"

namespace quillora {

namespace {

constexpr CoreDataStack::Changes kListChanges
    = CoreDataStack::BotsChanged | CoreDataStack::GroupsChanged;
// Avatars are asked for at twice the 34-point circle a card shows.
constexpr double kAvatarSize = 60;

// Tells whether a row must be announced as changed. The callers have already matched the ids.
// Bot's own comparison looks at id and time stamp alone and would miss, for example, a changed
// card.
bool sameFields(const ListedBot &x, const ListedBot &y)
{
    const Bot &a = x.bot;
    const Bot &b = y.bot;
    return a.timestamp == b.timestamp && a.title == b.title && a.apiType == b.apiType
        && a.favorited == b.favorited && a.basePrompt == b.basePrompt
        && a.contextNum == b.contextNum && a.accompanyWithContext == b.accompanyWithContext
        && a.storedRequestUtf8() == b.storedRequestUtf8() && x.card == y.card;
}

// A summary without its card: only its own revision.
ListedBot withoutCard(Bot bot)
{
    ListedBot listed {std::move(bot), {}};
    // Read from the listed bot, because the parameter has been moved from by now.
    listed.card.revision.timestamp = listed.bot.timestamp;
    return listed;
}

StoreResult<QList<ListedBot>> withoutCards(StoreResult<QList<Bot>> bots)
{
    if (!bots)
        return bots.error();
    QList<Bot> summaries = std::move(bots).value();
    QList<ListedBot> rows;
    rows.reserve(summaries.size());
    for (Bot &b : summaries)
        rows.append(withoutCard(std::move(b)));
    return rows;
}

} // namespace

BotListModel::BotListModel(QObject *parent)
    : BotListModel(nullptr, parent)
{
}

// Exchanges and phrases do not change which bots are listed or their order; only cards show them.
BotListModel::BotListModel(CoreDataStack *stack, QObject *parent)
    : StoreListModel(stack, kListChanges, parent)
{
}

QVariant BotListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ListedBot &row = m_rows.at(index.row());
    const Bot &b = row.bot;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // Shown with its invisible characters made visible; the stored title is untouched.
        return withVisibleFormatCharacters(b.title.value_or(QString()));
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
        // A bot without its own settings reads as 3 context messages here and as context switched
        // on below.
        return b.contextNum.value_or(3);
    case AccompanyWithContextRole:
        return b.accompanyWithContext.value_or(true);
    case HasTitleRole:
        return b.title.has_value();
    case LastQuestionRole:
        return row.card.lastQuestion.value_or(QString());
    case LastAnswerRole:
        return row.card.lastAnswer.value_or(QString());
    case HasExchangeRole:
        return row.card.revision.exchangeCount > 0;
    case PhraseTitlesRole:
        return row.card.phraseTitles.value_or(QStringList());
    case HasPhrasesRole:
        return row.card.phraseTitles.has_value();
    case ModelIdRole:
        // The source is asked on each read of this role; the model keeps no result of its own.
        return m_modelId ? m_modelId(b, row.card) : QString();
    case AvatarRole:
        return ChatConfig::tokenAvatarURL(b.idString(), kAvatarSize);
    case HasAvatarRole:
        return !ChatConfig::tokenAvatarHost().isEmpty();
    case DateTimeTextRole:
        return dates::dateTimeString(b.timestamp);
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
        {HasTitleRole, "hasTitle"},
        {LastQuestionRole, "lastQuestion"},
        {LastAnswerRole, "lastAnswer"},
        {HasExchangeRole, "hasExchange"},
        {PhraseTitlesRole, "phraseTitles"},
        {HasPhrasesRole, "hasPhrases"},
        {ModelIdRole, "modelId"},
        {AvatarRole, "avatarUrl"},
        {HasAvatarRole, "hasAvatar"},
        {DateTimeTextRole, "dateTimeText"},
    };
}

void BotListModel::setRequest(std::optional<BotFetchRequest> request)
{
    if (!request)
        return;
    // The fixed bots must go, as refresh() prefers them to any request.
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
    // The key is kept and announced before the list is looked up, so it stands even when the
    // lookup reports an error.
    m_listKey = key;
    Q_EMIT listKeyChanged();
    setBotType(BotType::fromKey(key));
}

void BotListModel::setMockBots(QList<Bot> bots)
{
    // The request is kept but has no effect while fixed bots are set.
    m_mock = std::move(bots);
    scheduleRefresh();
}

void BotListModel::setCards(bool cards)
{
    if (cards == m_cards)
        return;
    // A background read started under the other setting is dropped when it returns, since its
    // callback compares this value.
    m_cards = cards;
    setWatched(cards
            ? kListChanges | CoreDataStack::ChatPairsChanged | CoreDataStack::CommonWordsChanged
            : kListChanges);
    Q_EMIT cardsChanged();
    scheduleRefresh();
}

void BotListModel::setModelIdSource(ModelIdSource source)
{
    m_modelId = std::move(source);
    // An empty list has no last row to name: its index would be -1.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {ModelIdRole});
}

StoreResult<QList<BotSearchTexts>> BotListModel::searchTexts(const QList<int> &rows)
{
    // The row numbers refer to the rows now shown and must be in range. In live mode without a
    // store the result is an empty list, not an error.
    QList<BotSearchTexts> out;
    if (m_mock) {
        for (int row : rows)
            out << BotSearchTexts::of(m_rows.at(row).bot);
        return out;
    }
    if (!stack())
        return out;
    QList<WrappedID> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids << m_rows.at(row).bot.id;
    return stack()->botSearchTexts(ids);
}

QString BotListModel::idAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).bot.idString() : QString();
}

int BotListModel::indexOfId(const QString &id) const
{
    // A fixed list may hold a bot twice; the first row wins.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).bot.idString() == id)
            return i;
    }
    return -1;
}

void BotListModel::refresh()
{
    if (m_mock) {
        QList<ListedBot> rows;
        rows.reserve(m_mock->size());
        for (const Bot &b : std::as_const(*m_mock))
            rows.append({b, BotCardDetails::of(b)});
        apply(std::move(rows));
        return;
    }
    if (!m_request || !stack())
        return;
    if (!m_firstApplied && !stack()->isInMemory()) {
        // The first frame shows what is read here: a card list's first screenful, or a whole
        // list of summaries (the sidebar shows its count). A longer card list follows.
        if (!m_cards) {
            take(withoutCards(stack()->fetchBots(*m_request)));
            return;
        }
        StoreResult<QList<ListedBot>> first = stack()->fetchBotCards(*m_request, kFirstScreenful);
        // Fewer than 40 cards means the list is complete: 12 need no second read, while exactly 40
        // may have more behind them. A failure also ends here, so it is reported once. This is
        // worked out before the result is moved away.
        const bool whole = !first || first->size() < kFirstScreenful;
        take(std::move(first));
        if (whole)
            return;
    }
    readInBackground();
}

void BotListModel::readInBackground()
{
    if (m_reading) {
        // However many refreshes arrive during one read, they lead to a single further one.
        m_readAgain = true;
        return;
    }
    m_reading = true;
    // Copies of what is being asked for, so the callback can tell whether the list still wants it.
    // refresh() has made sure that a request is set.
    const BotFetchRequest request = *m_request;
    const bool cards = m_cards;
    auto done = [this, request, cards](StoreResult<QList<ListedBot>> rows) {
        // Cleared before refresh() below, which would otherwise only note another read and never
        // start it.
        m_reading = false;
        // A list asked for since then (another request, fixed rows, cards switched) is another.
        if (!m_mock && m_request == request && m_cards == cards)
            take(std::move(rows));
        // The flag is cleared before the call, so that a refresh asked for during the next read
        // can set it anew.
        if (std::exchange(m_readAgain, false))
            refresh();
    };
    if (cards) {
        stack()->fetchBotCardsInBackground(request, this, std::move(done));
        return;
    }
    stack()->fetchBotsInBackground(
        request, this, [done = std::move(done)](StoreResult<QList<Bot>> bots) {
            // Summaries are wrapped as rows with bare cards, so both kinds of read end in the same
            // callback.
            done(withoutCards(std::move(bots)));
        });
}

void BotListModel::take(StoreResult<QList<ListedBot>> rows)
{
    // A failed read leaves the rows as they are, and a first list that fails does not count as
    // loaded.
    if (!rows) {
        Q_EMIT fetchFailed(rows.error().message);
        return;
    }
    apply(std::move(rows).value());
}

void BotListModel::apply(QList<ListedBot> rows)
{
    const qsizetype oldCount = m_rows.size();
    QSet<WrappedID> wanted;
    for (const ListedBot &r : rows)
        wanted.insert(r.bot.id);
    // A fixed list may repeat a bot; rows cannot be matched by id then.
    if (!m_firstApplied || wanted.size() != rows.size()) {
        const bool first = !m_firstApplied;
        // Set before the reset is announced, so a view that reacts to it already finds loaded()
        // true.
        m_firstApplied = true;
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (m_rows.size() != oldCount)
            Q_EMIT countChanged();
        if (first)
            Q_EMIT loadedChanged();
        return;
    }

    QSet<WrappedID> kept;
    // From the last row to the first, so a removal does not shift the rows still to be checked.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (!wanted.contains(m_rows.at(i).bot.id)) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        } else {
            kept.insert(m_rows.at(i).bot.id);
        }
    }
    // After step i, rows 0 to i agree with the new list. For example, A, B, C becoming D, C, A has
    // lost B above, leaving A, C. Step 0 inserts D, giving D, A, C; step 1 moves C from row 2 to
    // row 1; step 2 finds A in place.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ListedBot &next = rows.at(i);
        if (i < m_rows.size() && m_rows.at(i).bot.id == next.bot.id) {
            if (!sameFields(m_rows.at(i), next)) {
                m_rows[i] = next;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        if (!kept.contains(next.bot.id)) {
            // New rows side by side go in at once: the rest of a list after its first screenful
            // is one insertion, not one per row.
            qsizetype end = i + 1;
            while (end < rows.size() && !kept.contains(rows.at(end).bot.id))
                ++end;
            // The last row is inclusive. With 40 rows shown and 100 wanted, i is 40 and end is
            // 100, so rows 40 to 99 are announced.
            beginInsertRows({}, int(i), int(end - 1));
            if (i == m_rows.size()) {
                m_rows.reserve(m_rows.size() + (end - i));
                for (qsizetype k = i; k < end; ++k)
                    m_rows.append(rows.at(k));
            } else {
                for (qsizetype k = i; k < end; ++k)
                    m_rows.insert(k, rows.at(k));
            }
            endInsertRows();
            // The loop's own increment then goes on at end, the first row not yet handled.
            i = end - 1;
            continue;
        }
        qsizetype from = -1;
        // Rows before i are settled and row i has just been compared, so the search starts after
        // it.
        for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows.at(j).bot.id == next.bot.id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            // The row moves up, so the target i is the row it is put before and also its final
            // place, as in the list's own move.
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_rows.move(from, i);
            endMoveRows();
            // A move says nothing about contents, so changed fields are announced separately, at
            // the new row.
            if (!sameFields(m_rows.at(i), next)) {
                m_rows[i] = next;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        } else {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, next);
            endInsertRows();
        }
    }
    // Compared once at the end: equal numbers of removals and insertions do not announce a new
    // count.
    if (m_rows.size() != oldCount)
        Q_EMIT countChanged();
}

} // namespace quillora
