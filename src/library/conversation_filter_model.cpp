/*
 * Shows the rows of a bot list whose texts hold every search keyword, without copying the bots.
 * m_rows lists the passing source rows in ascending order, and its positions are this model's own
 * rows; lookups by binary search depend on that order. Source signals are translated into matching
 * changes of m_rows, with removals and moves split into a before and an after half. Upper-cased
 * texts are kept by bot id with their revision, and are read from the store when a search needs
 * them or ahead of time in small turns.
 */
#include "library/conversation_filter_model.h"

#include "bots/bot_gpt_manager.h"
#include "screens/logging.h"

#include <QTimer>
#include <algorithm>

namespace quillora {

namespace {

// Keywords never hold white space, so a line break between the fields lets no keyword match
// across two of them.
constexpr QChar kFieldBreak = u'\n';

// Builds the one string a bot is searched in. Upper-casing here and in setSearchText turns a
// search that ignores case into plain comparisons.
QString upperTexts(const BotSearchTexts &texts)
{
    QString joined;
    // The 2 leaves room for the breaks after title and request, so joining should not have to grow
    // the buffer.
    qsizetype size = texts.title.value_or(QString()).size()
        + texts.storedRequest.value_or(QString()).size() + 2;
    for (const QString &text : texts.exchangeTexts)
        size += text.size() + 1;
    joined.reserve(size);
    if (texts.title)
        joined += *texts.title + kFieldBreak;
    if (texts.storedRequest)
        joined += *texts.storedRequest + kFieldBreak;
    for (const QString &text : texts.exchangeTexts)
        joined += text + kFieldBreak;
    return joined.toUpper();
}

// Position of the first entry not below row, which is also where row would be inserted. In {2, 5,
// 9}, row 5 gives 1 and row 6 gives 2, so callers still have to compare the entry to know whether
// the row is shown.
qsizetype lowerBound(const QList<int> &rows, int row)
{
    return std::lower_bound(rows.cbegin(), rows.cend(), row) - rows.cbegin();
}

} // namespace

// The pointer leads into the hash and must not be used after an insert, remove or clear.
const ConversationFilterModel::Texts *ConversationFilterModel::KeptTexts::find(
    const WrappedID &id) const
{
    const auto kept = m_texts.constFind(id);
    return kept == m_texts.constEnd() ? nullptr : &*kept;
}

void ConversationFilterModel::KeptTexts::insert(const WrappedID &id, Texts texts)
{
    // Takes the counts of a replaced text away first; overwriting it directly would leave them in
    // m_counts for good.
    remove(id);
    tally(texts.upper, 1);
    m_texts.insert(id, std::move(texts));
}

void ConversationFilterModel::KeptTexts::remove(const WrappedID &id)
{
    const auto kept = m_texts.constFind(id);
    if (kept == m_texts.constEnd())
        return;
    // Has to come before the erase, which destroys the text being counted down.
    tally(kept->upper, -1);
    m_texts.erase(kept);
}

void ConversationFilterModel::KeptTexts::clear()
{
    m_texts.clear();
    std::fill(m_counts.begin(), m_counts.end(), 0);
}

void ConversationFilterModel::KeptTexts::keepOnly(const QSet<WrappedID> &ids)
{
    // Works on a copy of the keys, because remove changes the hash during the loop.
    const QList<WrappedID> kept = m_texts.keys();
    for (const WrappedID &id : kept) {
        if (!ids.contains(id))
            remove(id);
    }
}

void ConversationFilterModel::KeptTexts::tally(const QString &text, int sign)
{
    // One slot for each UTF-16 code unit, 65536 in all, allocated when the first text is kept.
    if (m_counts.empty())
        m_counts.resize(0x10000);
    for (const QChar c : text)
        m_counts[c.unicode()] += quint32(sign);
}

// Finds a keyword by looking for its rarest character and comparing the whole keyword only there.
// The text must be one of those kept: a count of zero ends the search at once, which would be a
// wrong answer for a text that was never tallied.
bool ConversationFilterModel::KeptTexts::holds(QStringView text, QStringView keyword) const
{
    if (keyword.isEmpty())
        return true;
    if (m_counts.empty())
        return false; // no text kept
    // Picks the keyword character with the lowest count over all kept texts; on a tie the earlier
    // one stays.
    qsizetype anchor = 0;
    for (qsizetype i = 1; i < keyword.size(); ++i) {
        if (m_counts[keyword.at(i).unicode()] < m_counts[keyword.at(anchor).unicode()])
            anchor = i;
    }
    const QChar rare = keyword.at(anchor);
    // No kept text has it at all.
    if (m_counts[rare.unicode()] == 0)
        return false;
    // The last place the anchor can stand with the rest of the keyword still inside the text. For
    // "ABCAXB" and "AXB" with X as anchor 1, last is 6 - 3 + 1 = 4; X is found at 4 and the
    // comparison starts at 3. A keyword longer than the text lets no position pass. Searching from
    // anchor onwards keeps at - anchor from going negative.
    const qsizetype last = text.size() - keyword.size() + anchor;
    for (qsizetype at = text.indexOf(rare, anchor); at >= 0 && at <= last;
         at = text.indexOf(rare, at + 1)) {
        if (text.mid(at - anchor, keyword.size()) == keyword)
            return true;
    }
    return false;
}

ConversationFilterModel::ConversationFilterModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ConversationFilterModel::setSourceModel(BotListModel *source)
{
    if (source == m_source)
        return;
    beginResetModel();
    // Cuts every connection from the old source, so its later changes cannot renumber rows that
    // belong to the new one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_texts.clear();
    if (m_source) {
        // Exchanges are searched, so the list must follow them.
        m_source->setCards(true);
        // The function captures nothing of this model, so it does not depend on how long the model
        // lives.
        m_source->setModelIdSource([](const Bot &bot, const BotCardDetails &card) {
            return modelId(card.requestModel
                    ? BotGPTManager::shared().gpt3Model(bot, *card.requestModel)
                    : gpt3Model(bot));
        });
        // The source's two reset signals bracket this model's reset, and the rows are rebuilt in
        // between, when the new content can be read.
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { beginResetModel(); });
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            rebuild();
            endResetModel();
            Q_EMIT countChanged();
        });
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { sourceRowsInserted(first, last); });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                sourceRowsAboutToBeRemoved(first, last);
            });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { sourceRowsRemoved(first, last); });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                sourceRowsAboutToBeMoved(first, last, destination);
            });
        connect(m_source, &QAbstractItemModel::rowsMoved, this, [this] { sourceRowsMoved(); });
        connect(m_source, &QAbstractItemModel::dataChanged, this,
            &ConversationFilterModel::sourceDataChanged);
        // destroyed comes from the QObject destructor, when the list part of the source is already
        // gone. Only this model's own state is emptied, without asking the source for anything.
        connect(m_source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows.clear();
            m_texts.clear();
            endResetModel();
            Q_EMIT countChanged();
        });
    }
    rebuild();
    endResetModel();
    Q_EMIT sourceModelChanged();
    Q_EMIT countChanged();
}

void ConversationFilterModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();

    QStringList next = keywords(text);
    for (QString &keyword : next)
        keyword = keyword.toUpper();
    // Compares keywords, not texts: a typed trailing space changes the text but filters nothing
    // again.
    if (next == m_keywords)
        return;
    // A text that only grew keeps every earlier keyword inside one of its own: only the rows
    // that passed can pass now.
    const bool narrows = searching()
        && std::all_of(m_keywords.cbegin(), m_keywords.cend(), [&](const QString &old) {
               return std::any_of(next.cbegin(), next.cend(),
                   [&](const QString &keyword) { return keyword.contains(old); });
           });
    m_keywords = std::move(next);
    // Going from AB to ABC tests only the rows shown now. Going from AB to B, or from no keyword
    // to the first one, can let hidden rows in, so all source rows are tested.
    showRows(passing(narrows ? m_rows : allSourceRows()));
}

int ConversationFilterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationFilterModel::data(const QModelIndex &index, int role) const
{
    if (!m_source
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_source->data(m_source->index(m_rows.at(index.row())), role);
}

QHash<int, QByteArray> ConversationFilterModel::roleNames() const
{
    // Without a source the names come from a temporary list, so a view gets the same roles before
    // one is set.
    return m_source ? m_source->roleNames() : BotListModel().roleNames();
}

QString ConversationFilterModel::idAt(int row) const
{
    return m_source && row >= 0 && row < m_rows.size() ? m_source->idAt(m_rows.at(row)) : QString();
}

int ConversationFilterModel::indexOfId(const QString &id) const
{
    if (!m_source || id.isEmpty())
        return -1;
    const int row = m_source->indexOfId(id);
    // A negative row from the source lands at position 0 and equals no entry, so the answer is -1.
    const qsizetype at = lowerBound(m_rows, row);
    return at < m_rows.size() && m_rows.at(at) == row ? int(at) : -1;
}

// Starts reading texts before the first keyword is typed. m_prepareFrom is the next row to read
// while a pass runs and -1 when idle, so a second call starts no second chain of timers.
// m_readAhead stays set, and rows inserted later are read ahead too.
void ConversationFilterModel::prepareSearch()
{
    if (!m_source)
        return;
    m_readAhead = true;
    if (m_prepareFrom >= 0)
        return;
    m_prepareFrom = 0;
    QTimer::singleShot(0, this, &ConversationFilterModel::prepareStep);
}

void ConversationFilterModel::prepareStep()
{
    // Well within a frame a turn, even for bots of long conversations.
    constexpr int kBotsPerTurn = 32;
    const int count = m_source ? m_source->rowCount() : 0;
    QList<int> rows;
    for (int row = m_prepareFrom; row < count && rows.size() < kBotsPerTurn; ++row)
        rows << row;
    // Without a source the list is empty, and refreshTexts returns before it would use one. With
    // 70 bots the turns read rows 0 to 31, 32 to 63 and 64 to 69, and the pass then ends.
    refreshTexts(rows);
    m_prepareFrom += int(rows.size());
    if (rows.isEmpty() || m_prepareFrom >= count) {
        m_prepareFrom = -1;
        return;
    }
    QTimer::singleShot(0, this, &ConversationFilterModel::prepareStep);
}

QStringList ConversationFilterModel::keywords(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a space, which closes the last keyword; runs of spaces
        // produce no empty ones.
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            out << text.mid(start, i - start);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

// Brings the kept texts of these rows up to date. Rows whose revision still matches are skipped,
// and the others are read in one store call. When that fails, older texts stay in use, and accepts
// falls back on the list's own data for bots with none.
void ConversationFilterModel::refreshTexts(const QList<int> &sourceRows)
{
    QList<int> stale;
    for (int row : sourceRows) {
        const Texts *kept = m_texts.find(m_source->bot(row).id);
        if (!kept || kept->revision != m_source->revision(row))
            stale << row;
    }
    if (stale.isEmpty())
        return;
    const StoreResult<QList<BotSearchTexts>> read = m_source->searchTexts(stale);
    if (!read) {
        qCWarning(lcScreens).noquote() << "conversation texts not read:" << read.error().message;
        return;
    }
    m_textsRead += read->size();
    for (const BotSearchTexts &texts : *read)
        m_texts.insert(texts.id, {texts.revision, upperTexts(texts)});
    if (!read->isEmpty())
        Q_EMIT textsReadChanged();
}

bool ConversationFilterModel::accepts(int sourceRow) const
{
    if (!searching())
        return true;
    const Bot &bot = m_source->bot(sourceRow);
    if (const Texts *kept = m_texts.find(bot.id)) {
        // holds may be used here because this text was tallied when it was kept; the fallback
        // below has to use contains.
        return std::all_of(m_keywords.cbegin(), m_keywords.cend(),
            [&](const QString &keyword) { return m_texts.holds(kept->upper, keyword); });
    }
    // Texts the store would not give: the list's own title (and a fixed list's request).
    const QString upper = upperTexts({bot.id, {}, bot.title, bot.storedRequestEncodeString(), {}});
    return std::all_of(m_keywords.cbegin(), m_keywords.cend(),
        [&](const QString &keyword) { return upper.contains(keyword); });
}

// Keeps the order of its input, so ascending source rows give an ascending result, as m_rows
// requires.
QList<int> ConversationFilterModel::passing(const QList<int> &sourceRows)
{
    if (!m_source)
        return {};
    if (!searching())
        return sourceRows;
    refreshTexts(sourceRows);
    QList<int> out;
    for (int row : sourceRows) {
        if (accepts(row))
            out << row;
    }
    return out;
}

QList<int> ConversationFilterModel::allSourceRows() const
{
    QList<int> rows;
    const int count = m_source ? m_source->rowCount() : 0;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << i;
    return rows;
}

// Turns the shown rows into the wanted ones by removals and insertions instead of a reset, so a
// view keeps the rows that stay. Both lists must be ascending. From {1, 3, 4, 7} to {1, 2, 7, 8},
// rows 3 and 4 go as one run, then 2 is inserted at position 1 and 8 at position 3.
void ConversationFilterModel::showRows(const QList<int> &rows)
{
    const qsizetype oldCount = m_rows.size();
    // Runs of rows that go, from the end so the earlier positions stay.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (std::binary_search(rows.cbegin(), rows.cend(), m_rows.at(i))) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && !std::binary_search(rows.cbegin(), rows.cend(), m_rows.at(i)))
            --i;
        beginRemoveRows({}, int(i + 1), int(last));
        m_rows.remove(i + 1, last - i);
        endRemoveRows();
    }
    // What is left is part of rows: insert the runs between.
    qsizetype at = 0;
    for (qsizetype j = 0; j < rows.size();) {
        if (at < m_rows.size() && m_rows.at(at) == rows.at(j)) {
            ++at;
            ++j;
            continue;
        }
        const qsizetype start = j;
        while (j < rows.size() && (at >= m_rows.size() || m_rows.at(at) != rows.at(j)))
            ++j;
        beginInsertRows({}, int(at), int(at + j - start - 1));
        for (qsizetype k = start; k < j; ++k)
            m_rows.insert(at + k - start, rows.at(k));
        endInsertRows();
        at += j - start;
    }
    if (m_rows.size() != oldCount)
        Q_EMIT countChanged();
}

// Sends no signals itself: callers run it between beginResetModel and endResetModel.
void ConversationFilterModel::rebuild()
{
    m_rows = passing(allSourceRows());
    // Texts of bots that left the list are not kept.
    if (m_source && m_texts.size() > m_source->rowCount()) {
        // More texts than rows proves that some bot has left, and is cheap to test. With no
        // surplus, a leftover text may stay until a later rebuild.
        QSet<WrappedID> listed;
        for (int i = 0; i < m_source->rowCount(); ++i)
            listed.insert(m_source->bot(i).id);
        m_texts.keepOnly(listed);
    }
}

void ConversationFilterModel::sourceRowsInserted(int first, int last)
{
    const int n = last - first + 1;
    // Renumbers before anything is looked up: with {0, 2, 3} and two rows inserted at 2, the list
    // becomes {0, 4, 5}. This model's positions do not change, so no signal is due yet.
    for (int &row : m_rows) {
        if (row >= first)
            row += n;
    }
    if (m_readAhead) {
        const bool idle = m_prepareFrom < 0;
        // A running pass is moved back to the new rows if it was already past them; texts it meets
        // again are skipped by revision.
        m_prepareFrom = idle ? first : std::min(m_prepareFrom, first);
        if (idle)
            QTimer::singleShot(0, this, &ConversationFilterModel::prepareStep);
    }
    QList<int> fresh;
    for (int row = first; row <= last; ++row)
        fresh << row;
    const QList<int> shown = passing(fresh);
    if (shown.isEmpty())
        return;
    const qsizetype at = lowerBound(m_rows, first);
    beginInsertRows({}, int(at), int(at + shown.size() - 1));
    for (qsizetype k = 0; k < shown.size(); ++k)
        m_rows.insert(at + k, shown.at(k));
    endInsertRows();
    Q_EMIT countChanged();
}

void ConversationFilterModel::sourceRowsAboutToBeRemoved(int first, int last)
{
    // The ids can be read only now, while the source still has the rows.
    for (int row = first; row <= last; ++row)
        m_texts.remove(m_source->bot(row).id);
    const qsizetype from = lowerBound(m_rows, first);
    const qsizetype to = lowerBound(m_rows, last + 1);
    // Remembered for the second half, so endRemoveRows is called exactly when beginRemoveRows was.
    // With {1, 4, 6} and source rows 3 to 5 going, only position 1 is removed, and 6 later becomes
    // 3.
    m_pendingProxyChange = to > from;
    if (m_pendingProxyChange)
        beginRemoveRows({}, int(from), int(to - 1));
}

void ConversationFilterModel::sourceRowsRemoved(int first, int last)
{
    const int n = last - first + 1;
    m_rows.removeIf([&](int row) { return row >= first && row <= last; });
    for (int &row : m_rows) {
        if (row > last)
            row -= n;
    }
    if (m_pendingProxyChange) {
        m_pendingProxyChange = false;
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

void ConversationFilterModel::sourceRowsAboutToBeMoved(int first, int last, int destination)
{
    const int n = last - first + 1;
    // Maps an old source row to its new number; destination is the row the block goes in front of,
    // counted before the move. Moving rows 1 and 2 to 5 makes them 3 and 4, while 3 and 4 become 1
    // and 2.
    auto moved = [&](int row) {
        if (row >= first && row <= last)
            return destination < first ? destination + row - first : destination - n + row - first;
        if (destination < first && row >= destination && row < first)
            return row + n;
        if (destination > last + 1 && row > last && row < destination)
            return row - n;
        return row;
    };
    m_pendingRows.clear();
    m_pendingRows.reserve(m_rows.size());
    for (int row : std::as_const(m_rows))
        m_pendingRows << moved(row);
    // Renumbering can break the ascending order, and the lookup of the landing position needs it.
    std::sort(m_pendingRows.begin(), m_pendingRows.end());

    const qsizetype from = lowerBound(m_rows, first);
    const qsizetype to = lowerBound(m_rows, last + 1);
    m_pendingProxyChange = false;
    // No shown row is in the block, so the others keep their order and only their source numbers
    // change.
    if (to == from)
        return;
    const qsizetype landing = lowerBound(m_pendingRows, moved(m_rows.at(from)));
    if (landing == from)
        return;
    // beginMoveRows counts the destination before the move, while landing counts after it, so a
    // move down adds the block's size. With {1, 2, 4} and source rows 1 and 2 moved to 5, landing
    // is 1 and the destination 1 + 2 = 3, the end of the list.
    const qsizetype proxyDestination = landing < from ? landing : landing + (to - from);
    m_pendingProxyChange = beginMoveRows({}, int(from), int(to - 1), {}, int(proxyDestination));
}

void ConversationFilterModel::sourceRowsMoved()
{
    // The new numbers are taken over even when this model's order stayed the same, since they
    // still point into the source.
    m_rows = std::move(m_pendingRows);
    m_pendingRows.clear();
    if (m_pendingProxyChange) {
        m_pendingProxyChange = false;
        endMoveRows();
    }
}

void ConversationFilterModel::sourceDataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QList<int> changed;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        changed << row;
    // Reads all changed texts in one go before the rows are judged one by one.
    if (searching())
        refreshTexts(changed);
    for (int row : std::as_const(changed)) {
        // Looked up anew for each row, because an insertion or removal for an earlier row shifts
        // the positions. For a hidden row that now passes, it is also the place to insert it.
        const qsizetype at = lowerBound(m_rows, row);
        const bool shown = at < m_rows.size() && m_rows.at(at) == row;
        const bool passes = accepts(row);
        if (shown && passes) {
            Q_EMIT dataChanged(index(int(at)), index(int(at)), roles);
        } else if (passes) {
            beginInsertRows({}, int(at), int(at));
            m_rows.insert(at, row);
            endInsertRows();
            Q_EMIT countChanged();
        } else if (shown) {
            beginRemoveRows({}, int(at), int(at));
            m_rows.removeAt(at);
            endRemoveRows();
            Q_EMIT countChanged();
        }
    }
}

} // namespace quillora
