// The store's transactions, changes and reads over its connection.
#include "store/core_data_stack.h"

#include "store/core_data_stack_p.h"
#include "store/logging.h"
#include "store/long_column_text.h"
#include "store/store_sql.h"
#include "store/store_worker_reads.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <sqlite3.h>

namespace quillora {

using namespace StoreSql;
using StoreWorker::ReadConnection;
using StoreWorker::readOnWorker;

namespace {

// Logs a warning and builds the matching error in one step, so the callers below can return its
// result directly.
StoreError notFound(const QString &message)
{
    qCWarning(lcStore).noquote() << message;
    return {StoreError::Kind::NotFound, message};
}

// The bot a change was meant for is not in the store.
StoreError noTask(const WrappedID &botId)
{
    return notFound(QStringLiteral("can't get task by ") + botId.description());
}

StoreError noStoredObject(const QString &what)
{
    return notFound(QStringLiteral("noteObjectID: no stored object for ") + what);
}

// Turns an absent record into a null pointer, which deleteOne() reports as missing input. The
// pointer leads into the caller's record and is good only while that record lives, which covers
// the delete call it is passed to.
template<typename Record> const WrappedID *idOf(const std::optional<Record> &record)
{
    return record ? &record->id : nullptr;
}

// A missing argument is logged at debug level only, unlike notFound(), which warns.
StoreError noInput(const QString &message)
{
    qCDebug(lcStore).noquote() << message;
    return {StoreError::Kind::NoInput, message};
}

// Shared by the three methods that change phrases. The row number is bound last, after the name,
// content and time. A row that is gone makes this succeed with zero rows changed, so a caller that
// has not just read the row must look at numRowsAffected().
constexpr char kUpdateWordSql[]
    = "UPDATE common_word SET display_name = ?, content = ?, timestamp = ? WHERE id = ?";

// The connection belongs to the thread that opened it (the GUI thread); a call from another
// thread is refused rather than left to corrupt the driver's state.
std::optional<StoreError> offThread(const QObject *stack)
{
    if (QThread::currentThread() == stack->thread())
        return std::nullopt;
    qCWarning(lcStore) << "store used off its thread";
    return StoreError {StoreError::Kind::Unavailable,
        QStringLiteral("the store is used only on the thread that opened it")};
}

// This is SQLite's extended result code: the plain constraint code 19 plus 3 * 256 gives 787. The
// comparison below works only with extended codes, since the plain 19 would not tell a foreign key
// from other constraints.
constexpr int kForeignKeyViolation = 787; // SQLITE_CONSTRAINT_FOREIGNKEY

// A row added to a bot checks the bot by its foreign key rather than by a lookup first, so a
// refused key means the bot is gone.
StoreError botRowError(const StoreError &error, const WrappedID &botId)
{
    if (error.code == kForeignKeyViolation)
        return noTask(botId);
    return error;
}

} // namespace

namespace {

// The bot's own fields as updateBot() writes them, through the given connection's statement
// for a request of that length.
#define QUILLORA_UPDATE_BOT(request)                                                               \
    "UPDATE bot SET title = ?, favorited = ?, accompany_with_context = ?, context_num = ?,"        \
    " stored_request = " request ", base_prompt = CAST(? AS TEXT), timestamp = ? WHERE id = ?"
// The placeholder for the request is part of the SQL text, so long and short requests need
// separate statements. Both keep the same eight parameters in the same order, which lets
// writeBotRow() bind either one.
constexpr char kUpdateBotLongSql[] = QUILLORA_UPDATE_BOT(QUILLORA_LONG_PLACEHOLDER);
constexpr char kUpdateBotShortSql[] = QUILLORA_UPDATE_BOT(QUILLORA_SHORT_PLACEHOLDER);
#undef QUILLORA_UPDATE_BOT

// The statement must be picked from the same LongColumnText that is later bound, because its
// placeholder and the value from binding() belong together.
const char *updateBotSql(const LongColumnText &request)
{
    return request.isLong() ? kUpdateBotLongSql : kUpdateBotShortSql;
}

} // namespace

// Takes the statement and the SQLite handle as arguments so that it serves both this stack's
// connection and the background writer's. A long request needs two steps, the row first and the
// text after it, and this method opens no transaction: updateBot() and saveBotEdits() wrap it in
// theirs, so a failed second step is rolled back with the first.
StoreResult<void> CoreDataStack::Private::writeBotRow(QSqlQuery &q, sqlite3 *h, const Bot &bot,
    const LongColumnText &request, qint64 row, qint64 stamp)
{
    // The order follows the placeholders of the update statement, with the row last for the WHERE
    // clause. A bot without a context setting is stored with context on and a context number of 3,
    // so these columns do not receive NULL from here.
    const QVariantList values {optionalText(bot.title), bot.favorited,
        bot.accompanyWithContext.value_or(true), bot.contextNum.value_or(3), request.binding(),
        longText(bot.basePrompt), stamp, row};
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    const bool ok = q.exec();
    // Runs before the outcome is examined, so the bound values are let go after a failure as well.
    releaseValues(q, int(values.size()));
    if (!ok)
        return queryFailure(q);
    // An UPDATE that matches nothing is no error in SQL. Zero rows means that the bot is gone
    // although its identifier led to a row number.
    if (q.numRowsAffected() == 0)
        return noTask(bot.id);
    if (!request.isLong())
        return {};
    // Only a long request is written through the raw handle. A short one has already returned, so
    // a null handle does not stop it.
    if (!h)
        return StoreError {StoreError::Kind::Database, QStringLiteral("no SQLite handle")};
    auto written = request.writeInto(h, "bot", "stored_request", row);
    if (!written)
        qCWarning(lcStore).noquote() << "context save error:" << written.error().message;
    return written;
}

StoreResult<void> CoreDataStack::Private::updateBotRow(const Bot &bot, qint64 row, qint64 stamp)
{
    const LongColumnText request = LongColumnText::fromUtf8(bot.storedRequestUtf8());
    return writeBotRow(query(updateBotSql(request)), handle(), bot, request, row, stamp);
}

// Finds the row for an identifier in up to three ways. An object id decides alone: one from
// another store or of another entity gives nothing, with no further search. Otherwise the
// identifier is looked up as the origin of an imported object, and last its text is read as an
// object URI. A row taken from an object id or URI is not checked for existence, so callers must
// still handle a row that has been deleted.
std::optional<qint64> CoreDataStack::Private::resolve(StoreEntity entity, const WrappedID &id)
{
    if (auto object = id.objectID()) {
        if (object->storeId == storeId && object->entity == entity)
            return object->row;
        return std::nullopt;
    }
    if (entity == StoreEntity::Bot || entity == StoreEntity::ChatPair
        || entity == StoreEntity::CommonWord) {
        // The newest object that came with this identifier: importing one bot file twice makes
        // two objects, and the caller holding that record imported the later one.
        static const char *const kByOrigin[] = {
            "SELECT id FROM bot WHERE origin_id = ? ORDER BY id DESC LIMIT 1",
            nullptr,
            "SELECT id FROM chat_pair WHERE origin_id = ? ORDER BY id DESC LIMIT 1",
            nullptr,
            "SELECT id FROM common_word WHERE origin_id = ? ORDER BY id DESC LIMIT 1",
        };
        // The entity's number is the index, so the table must follow the order of StoreEntity: Bot
        // at 0, ChatPair at 2, CommonWord at 4. The null entries belong to the entities that the
        // condition above keeps out.
        QSqlQuery &q = query(kByOrigin[int(entity)]);
        if (exec(q, {originKey(id)}) && q.next()) {
            const qint64 row = q.value(0).toLongLong();
            q.finish();
            return row;
        }
        // The statement is shared and reused. Finishing it on this path too, not only after a hit,
        // keeps an open SELECT from holding a read on the database.
        q.finish();
    }
    if (auto text = id.string()) {
        if (auto object = StoreObjectId::fromUri(*text);
            object && object->storeId == storeId && object->entity == entity)
            return object->row;
    }
    return std::nullopt;
}

// Writes an exchange, its long answer if it has one, and its usage, which can take three steps. It
// opens no transaction itself, so the caller must have one open and roll back on error, or part of
// an exchange could stay behind.
StoreResult<CoreDataStack::Private::PairRows> CoreDataStack::Private::insertPairRow(
    qint64 botRow, const UserChatGPTPair &pair, qint64 stamp)
{
#define QUILLORA_INSERT_PAIR(answer)                                                               \
    "INSERT INTO chat_pair (bot_id, user, user_images, gpt, gpt_images, res_success, timestamp,"   \
    " origin_id, gpt_error) VALUES (?, CAST(? AS TEXT), ?, " answer ", ?, ?, ?, ?, ?)"
    const LongColumnText answer = LongColumnText::fromText(pair.gpt);
    QSqlQuery &q = query(answer.isLong() ? QUILLORA_INSERT_PAIR(QUILLORA_LONG_PLACEHOLDER)
                                         : QUILLORA_INSERT_PAIR(QUILLORA_SHORT_PLACEHOLDER));
#undef QUILLORA_INSERT_PAIR
    if (!exec(q,
            {botRow, longText(pair.user), imagesColumn(pair.userImages), answer.binding(),
                imagesColumn(pair.gptImages), pair.resSuccess, stamp, originKey(pair.id),
                optionalText(pair.gptError)}))
        return failure(q);
    // The row number is read before the usage insert, because SQLite keeps one last row number per
    // connection and the second insert replaces it. The usage number stays 0 when the exchange
    // carries no usage.
    PairRows rows {q.lastInsertId().toLongLong(), 0};
    if (auto r = writeLong(answer, "chat_pair", "gpt", rows.pair); !r)
        return r.error();
    if (pair.coreUsage) {
        const UserChatCoreUsage &u = *pair.coreUsage;
        QSqlQuery &uq = query("INSERT INTO chat_usage (pair_id, prompt_tokens, completion_tokens,"
                              " total_tokens, model_name) VALUES (?, ?, ?, ?, ?)");
        if (!exec(uq,
                {rows.pair, u.promptTokens, u.completionTokens, u.totalTokens,
                    optionalText(u.modelName)}))
            return failure(uq);
        rows.usage = uq.lastInsertId().toLongLong();
    }
    return rows;
}

// A single statement that is complete by itself, so insertCommonWord() calls it without a
// transaction, while the methods that write several rows call it inside theirs.
StoreResult<qint64> CoreDataStack::Private::insertWordRow(
    qint64 botRow, const UserCommonWord &word, qint64 stamp)
{
    QSqlQuery &q = query("INSERT INTO common_word (bot_id, display_name, content, timestamp,"
                         " origin_id) VALUES (?, ?, ?, ?, ?)");
    if (!exec(q, {botRow, word.displayName, word.content, stamp, originKey(word.id)}))
        return failure(q);
    return q.lastInsertId().toLongLong();
}

StoreResult<QList<Bot>> CoreDataStack::Private::listBots(const BotFetchRequest &request)
{
    return readBots(query(botListSql(request.predicate)), request, storeId);
}

StoreResult<qint64> CoreDataStack::Private::countBots(const BotFetchRequest &request)
{
    QSqlQuery &q = query(botCountSql(request.predicate));
    // Only the InGroup statement has a parameter, so groupRow is bound for that predicate alone.
    if (request.predicate == BotFetchRequest::Predicate::InGroup)
        q.bindValue(0, request.groupRow);
    if (!q.exec() || !q.next())
        return failure(q);
    const qint64 count = q.value(0).toLongLong();
    q.finish();
    return count;
}

StoreResult<QList<ListedBot>> CoreDataStack::Private::listBotCards(
    const BotFetchRequest &request, int limit)
{
    return readBotCards(query(botCardListSql(request.predicate)),
        query(phraseTitlesSql(request.predicate)), request, limit, storeId);
}

// Reports a row that was not there as NotFound instead of passing over it. The text in what serves
// only to name the object in that message; the row number decides what is deleted.
StoreResult<void> CoreDataStack::Private::deleteRow(
    StoreEntity entity, qint64 row, const QString &what)
{
    static const char *const kDelete[] = {
        "DELETE FROM bot WHERE id = ?",
        "DELETE FROM bot_group WHERE id = ?",
        "DELETE FROM chat_pair WHERE id = ?",
        "DELETE FROM chat_usage WHERE id = ?",
        "DELETE FROM common_word WHERE id = ?",
    };
    // Indexed by the entity's number, so the table above must be extended and reordered together
    // with StoreEntity, or rows of the wrong table would be deleted.
    QSqlQuery &q = query(kDelete[int(entity)]);
    if (!exec(q, {row}))
        return failure(q);
    if (q.numRowsAffected() == 0)
        return noStoredObject(what);
    return {};
}

void CoreDataStack::releaseCachedPages()
{
    if (offThread(this))
        return;
    // Asks SQLite to give back the memory this connection can spare, such as cached pages not in
    // use. Stored data is not affected; later reads fetch the pages again.
    if (sqlite3 *db = d->handle())
        sqlite3_db_release_memory(db);
}

// The gate that changes pass first. Its order matters: the thread is checked before any member is
// used, then writes given to the background writer are settled, then the integrity check is
// awaited, and only then is the read-only flag read. An empty result means the change may go on.
// updateBotInBackground() passes false, since its write joins the writer's queue behind the
// earlier ones.
std::optional<StoreError> CoreDataStack::refuseChange(bool afterWrites)
{
    if (auto wrong = offThread(this))
        return wrong;
    // A change never overtakes one given to the writer.
    d->settleWrites(afterWrites);
    awaitIntegrityCheck();
    if (!m_readOnly)
        return std::nullopt;
    return StoreError {StoreError::Kind::Unavailable,
        m_readOnlyMedium
            ? QStringLiteral("the store cannot be written where it lies")
            : QStringLiteral(
                "the store was made by a newer version and is not written in this session")};
}

// --- reading

StoreResult<BotFetchRequest> CoreDataStack::botFetchRequest(const BotType &type) const
{
    // Turns a list kind into the predicate that the list, count and card reads share. The three
    // fixed kinds need no lookup, whereas a group must be found first, so an unknown group is an
    // error here and not an empty list later.
    if (auto wrong = offThread(this))
        return *wrong;
    switch (type.kind()) {
    case BotType::Kind::conversaion:
        return BotFetchRequest {BotFetchRequest::Predicate::NotTemplate};
    case BotType::Kind::templet:
        return BotFetchRequest {BotFetchRequest::Predicate::Template};
    case BotType::Kind::star:
        return BotFetchRequest {BotFetchRequest::Predicate::StarredBot};
    case BotType::Kind::list:
        break;
    }
    const WrappedID groupId = type.group() ? type.group()->id : WrappedID();
    const auto row = d->resolve(StoreEntity::Group, groupId);
    if (row) {
        // resolve() may return the row of a deleted group, so the row is confirmed here. Without
        // this step such a group would look like one that has no bots.
        QSqlQuery &q = d->query("SELECT 1 FROM bot_group WHERE id = ?");
        const bool found = d->exec(q, {*row}) && q.next();
        q.finish();
        if (found)
            return BotFetchRequest {BotFetchRequest::Predicate::InGroup, *row};
    }
    return notFound(QStringLiteral("can't get group by ") + groupId.description());
}

StoreResult<QList<Bot>> CoreDataStack::fetchBots(const BotFetchRequest &request) const
{
    if (auto wrong = offThread(this))
        return *wrong;
    return d->listBots(request);
}

StoreResult<qint64> CoreDataStack::countBots(const BotFetchRequest &request) const
{
    if (auto wrong = offThread(this))
        return *wrong;
    return d->countBots(request);
}

StoreResult<QList<ListedBot>> CoreDataStack::fetchBotCards(
    const BotFetchRequest &request, int limit) const
{
    if (auto wrong = offThread(this))
        return *wrong;
    return d->listBotCards(request, limit);
}

void CoreDataStack::fetchBotsInBackground(const BotFetchRequest &request, QObject *receiver,
    std::function<void(StoreResult<QList<Bot>>)> done) const
{
    // A separate connection could not see an in-memory store, so it is read here directly. In that
    // case, and when the thread is wrong, done runs before this method returns, and callers must
    // be ready for that. The thread error itself comes from fetchBots().
    if (m_inMemory || offThread(this)) {
        done(fetchBots(request));
        return;
    }
    // The closure carries copies of the store id and the request and uses only the worker's
    // connection, so it does not touch this object or its statements from the other thread.
    readOnWorker<QList<Bot>>(
        readerPath(), receiver,
        [storeId = m_storeId, request](const ReadConnection &connection) {
            QSqlQuery q = connection.statement(botListSql(request.predicate));
            return readBots(q, request, storeId);
        },
        std::move(done));
}

void CoreDataStack::fetchBotCardsInBackground(const BotFetchRequest &request, QObject *receiver,
    std::function<void(StoreResult<QList<ListedBot>>)> done) const
{
    // As in fetchBotsInBackground(), done is called before the return when the store is in memory
    // or the thread is wrong.
    if (m_inMemory || offThread(this)) {
        done(fetchBotCards(request));
        return;
    }
    readOnWorker<QList<ListedBot>>(
        readerPath(), receiver,
        [storeId = m_storeId, request](const ReadConnection &connection) {
            // The cards need two statements open on the same worker connection, one for the bots
            // and one for the titles of their phrases.
            QSqlQuery q = connection.statement(botCardListSql(request.predicate));
            QSqlQuery titles = connection.statement(phraseTitlesSql(request.predicate));
            return readBotCards(q, titles, request, -1, storeId);
        },
        std::move(done));
}

// Collects the texts to search in for several bots with one query. Identifiers that lead to no bot
// are left out without an error, and the result is ordered by row number, not by the order of ids,
// so callers must match entries by their identifier.
StoreResult<QList<BotSearchTexts>> CoreDataStack::botSearchTexts(const QList<WrappedID> &ids) const
{
    if (auto wrong = offThread(this))
        return *wrong;
    // The rows travel as one bound JSON array.
    QStringList rows;
    rows.reserve(ids.size());
    for (const WrappedID &id : ids) {
        if (const auto row = d->resolve(StoreEntity::Bot, id))
            rows << QString::number(*row);
    }
    QList<BotSearchTexts> out;
    if (rows.isEmpty())
        return out;
    // Rows 4 and 9 become the text [4,9], which json_each() turns back into values. One prepared
    // statement therefore serves any number of bots.
    const QString array = QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
    // Each bot's own row, then its exchanges oldest first.
    QSqlQuery &q = d->query(
        "SELECT b.id, 0, b.timestamp, b.id, b.title, b.stored_request FROM bot b"
        " WHERE b.id IN (SELECT value FROM json_each(?))"
        " UNION ALL SELECT p.bot_id, 1, p.timestamp, p.id, p.user, p.gpt FROM chat_pair p"
        " WHERE p.bot_id IN (SELECT value FROM json_each(?)) ORDER BY 1, 2, 3, 4");
    // Bound twice, once for the bots' half of the union and once for the exchanges' half.
    if (!d->exec(q, {array, array}))
        return d->failure(q);
    while (q.next()) {
        // Column 1 is 0 for a bot's own row and 1 for an exchange. Sorting by bot and then by this
        // column yields bot 4, its exchanges, bot 9, its exchanges, so the last entry in out is
        // the bot that an exchange belongs to.
        if (q.value(1).toInt() == 0) {
            out.append({d->objectId(StoreEntity::Bot, q.value(0).toLongLong()),
                {timeFrom(q.value(2)), 0, {}}, textOrNone(q.value(4)), textOrNone(q.value(5)), {}});
            continue;
        }
        // last() must not be called on an empty list, so an exchange that arrives before any bot
        // row is skipped.
        if (out.isEmpty())
            continue;
        BotSearchTexts &texts = out.last();
        texts.exchangeTexts << q.value(4).toString() << q.value(5).toString();
        // The count grows with each exchange while the time is overwritten. As the rows come
        // oldest first, exchanges at times 100 and 200 leave a count of 2 and a last time of 200.
        ++texts.revision.exchangeCount;
        texts.revision.lastExchangeAt = timeFrom(q.value(2));
    }
    q.finish();
    return out;
}

// Reads a bot together with its phrases and exchanges. A negative newestPairs takes every
// exchange, 0 takes none, and a positive number takes that many of the newest, still listed oldest
// first.
StoreResult<Bot> CoreDataStack::bot(const WrappedID &id, int newestPairs) const
{
    if (auto wrong = offThread(this))
        return *wrong;
    // A whole record is what callers change and write back: it holds what the writer was given.
    d->settleWrites(true);
    const auto row = d->resolve(StoreEntity::Bot, id);
    if (!row)
        return noTask(id);
    QSqlQuery q = d->statementOnce(QUILLORA_BOT_COLUMNS "WHERE id = ?");
    if (!d->exec(q, {*row}))
        return d->failure(q);
    if (!q.next())
        return noTask(id);
    Bot bot = d->botFrom(q);
    // Lets go of the statement that held the bot's row before the phrases and exchanges are read.
    q = QSqlQuery();

    // The row number breaks ties between phrases stamped with the same millisecond, so their order
    // is the same at each read.
    QSqlQuery &words = d->query("SELECT id, display_name, content, timestamp FROM common_word"
                                " WHERE bot_id = ? ORDER BY timestamp, id");
    if (!d->exec(words, {*row}))
        return d->failure(words);
    QList<UserCommonWord> wordList;
    while (words.next()) {
        wordList.append({d->objectId(StoreEntity::CommonWord, words.value(0).toLongLong()),
            words.value(1).toString(), words.value(2).toString(), timeFrom(words.value(3))});
    }
    words.finish();

    // The newest ones are the last ones taken (7 and 1 are the time and the row).
    QSqlQuery pairs = newestPairs < 0
        ? d->statementOnce(QUILLORA_PAIR_COLUMNS "WHERE p.bot_id = ? ORDER BY p.timestamp, p.id")
        : d->statementOnce("SELECT * FROM (" QUILLORA_PAIR_COLUMNS "WHERE p.bot_id = ?"
                           " ORDER BY p.timestamp DESC, p.id DESC LIMIT ?) ORDER BY 7, 1");
    // The second form binds the limit as well. With exchanges at times 10, 20 and 30 and a limit
    // of 2, the inner query takes 30 and 20, and the outer one returns them as 20 and 30.
    if (!(newestPairs < 0 ? d->exec(pairs, {*row}) : d->exec(pairs, {*row, newestPairs})))
        return d->failure(pairs);
    QList<UserChatGPTPair> pairList = readPairs(pairs, d->storeId);
    bot.commonWords = std::move(wordList);
    bot.conversationPairs = std::move(pairList);
    return bot;
}

void CoreDataStack::chatPairsBeforeInBackground(const WrappedID &botId, const WrappedID &before,
    QObject *receiver, std::function<void(StoreResult<QList<UserChatGPTPair>>)> done) const
{
    // Fetches the exchanges older than a given one, for a history that was loaded only in part.
    // Identifiers and the position are worked out here, on the store's thread, and only the read
    // of the rows goes to the worker. Errors found on the way reach done before this method
    // returns.
    if (auto wrong = offThread(this)) {
        done(*wrong);
        return;
    }
    const auto botRow = d->resolve(StoreEntity::Bot, botId);
    const auto pairRow = d->resolve(StoreEntity::ChatPair, before);
    if (!botRow || !pairRow) {
        // Names the identifier that failed; when neither was found, it is the bot's.
        done(noStoredObject((botRow ? before : botId).description()));
        return;
    }
    // Asking for the bot as well makes an exchange of another bot count as missing, so a
    // mismatched pair of identifiers cannot page through the wrong history.
    QSqlQuery &q = d->query("SELECT timestamp FROM chat_pair WHERE id = ? AND bot_id = ?");
    if (!d->exec(q, {*pairRow, *botRow}) || !q.next()) {
        done(noStoredObject(before.description()));
        return;
    }
    const qint64 stamp = q.value(0).toLongLong();
    q.finish();
    // Compares time and row together, in the order that bot() sorts by, so nothing is repeated or
    // lost among equal times. If the given exchange is row 12 at time 500, row 11 at time 500 and
    // anything at 499 are included, while row 13 at time 500 is not.
    constexpr char kOlderSql[] = QUILLORA_PAIR_COLUMNS
        "WHERE p.bot_id = ? AND (p.timestamp < ? OR (p.timestamp = ? AND p.id < ?))"
        " ORDER BY p.timestamp, p.id";
    if (m_inMemory) {
        QSqlQuery &older = d->query(kOlderSql);
        if (!d->exec(older, {*botRow, stamp, stamp, *pairRow}))
            done(d->failure(older));
        else
            done(readPairs(older, d->storeId));
        return;
    }
    // The closure copies its values, the SQL text included, because this method may have returned
    // by the time the worker runs it.
    readOnWorker<QList<UserChatGPTPair>>(
        readerPath(), receiver,
        [storeId = d->storeId, bot = *botRow, stamp, pair = *pairRow, kOlderSql](
            const ReadConnection &connection) -> StoreResult<QList<UserChatGPTPair>> {
            QSqlQuery older = connection.statement(kOlderSql);
            // The values are added by position: bot, time, time again for the tie, then row.
            for (const QVariant &value :
                {QVariant(bot), QVariant(stamp), QVariant(stamp), QVariant(pair)})
                older.addBindValue(value);
            if (!older.exec())
                return queryFailure(older);
            return readPairs(older, storeId);
        },
        std::move(done));
}

void CoreDataStack::storedRequestInBackground(const WrappedID &botId, QObject *receiver,
    std::function<void(StoreResult<QByteArray>)> done) const
{
    // Reads the one column that can be very long without the rest of the bot. The identifier is
    // resolved here, and the shared read step then runs on this connection for an in-memory store
    // or on the worker's otherwise.
    if (auto wrong = offThread(this)) {
        done(*wrong);
        return;
    }
    const auto row = d->resolve(StoreEntity::Bot, botId);
    if (!row) {
        done(noStoredObject(botId.description()));
        return;
    }
    constexpr char kRequestSql[] = "SELECT stored_request FROM bot WHERE id = ?";
    // Null bytes when the bot has no request; the bot gone is an error.
    const auto read = [](QSqlQuery &q) -> StoreResult<QByteArray> {
        if (!q.exec())
            return queryFailure(q);
        if (!q.next())
            return StoreError {StoreError::Kind::NotFound, QStringLiteral("no such bot")};
        QByteArray bytes = q.value(0).isNull() ? QByteArray() : q.value(0).toByteArray();
        q.finish();
        return bytes;
    };
    if (m_inMemory) {
        QSqlQuery &q = d->query(kRequestSql);
        q.bindValue(0, *row);
        done(read(q));
        return;
    }
    readOnWorker<QByteArray>(
        readerPath(), receiver,
        [bot = *row, kRequestSql, read](const ReadConnection &connection) {
            QSqlQuery q = connection.statement(kRequestSql);
            q.addBindValue(bot);
            return read(q);
        },
        std::move(done));
}

// Asks the database even when an identifier resolves, since the row number in it may belong to a
// deleted bot. A failed query and a call from another thread also give false, so false is not
// proof that the bot is gone.
bool CoreDataStack::containsBot(const WrappedID &id) const
{
    if (offThread(this))
        return false;
    const auto row = d->resolve(StoreEntity::Bot, id);
    if (!row)
        return false;
    QSqlQuery &q = d->query("SELECT 1 FROM bot WHERE id = ?");
    const bool found = d->exec(q, {*row}) && q.next();
    q.finish();
    return found;
}

StoreResult<QList<BotGroup>> CoreDataStack::groups() const
{
    if (auto wrong = offThread(this))
        return *wrong;
    QSqlQuery &q = d->query("SELECT id, title FROM bot_group ORDER BY id");
    if (!q.exec())
        return d->failure(q);
    QList<BotGroup> out;
    while (q.next()) {
        // Only a NULL title gets the translated default name; an empty title is returned as it is.
        out.append({d->objectId(StoreEntity::Group, q.value(0).toLongLong()),
            q.value(1).isNull() ? tr("默认") : q.value(1).toString()});
    }
    q.finish();
    return out;
}

// SQLite answers with the single line "ok" for an intact database and with one line per problem
// otherwise, so callers compare the text; an error is returned only when the check could not run.
// It reads through the whole database on the calling thread and takes longer as the store grows.
StoreResult<QString> CoreDataStack::integrityCheck() const
{
    if (auto wrong = offThread(this))
        return *wrong;
    QSqlQuery q(d->db);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        return d->failure(q);
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines.join(QLatin1Char('\n'));
}

// --- changing

StoreResult<Bot> CoreDataStack::insertBot(const Bot &bot, const BotType &type)
{
    // An empty function switches off the search for an existing bot, so this call adds a new one
    // each time.
    return insertBotUnlessFound(bot, type, {});
}

// Returns the first bot of the list that matches accepts, or else inserts the given one with its
// phrases and exchanges. The type decides the template flag and the group, whatever the record
// itself says. Everything is written in one transaction, so a failure at any phrase or exchange
// leaves no partial bot.
StoreResult<Bot> CoreDataStack::insertBotUnlessFound(
    const Bot &bot, const BotType &type, const std::function<bool(const Bot &)> &matches)
{
    if (auto wrong = refuseChange())
        return *wrong;
    auto request = botFetchRequest(type);
    if (!request)
        return request.error();
    // A null value of the row type, bound as NULL for a bot that is in no group. Only the list
    // kind replaces it with the group's row.
    QVariant groupRow(QMetaType::fromType<qint64>());
    if (type.kind() == BotType::Kind::list)
        groupRow = request->groupRow;
    // The transaction starts before the search, so the insert is based on the same state of the
    // store that the search has seen.
    if (auto r = d->begin(bool(matches)); !r)
        return r.error();
    if (matches) {
        auto existing = d->listBots(*request);
        if (!existing) {
            d->rollback();
            return existing.error();
        }
        for (const Bot &candidate : *existing) {
            if (matches(candidate)) {
                d->rollback(); // nothing was written
                return candidate;
            }
        }
    }
    const qint64 stamp = d->nextStamp();
#define QUILLORA_INSERT_BOT(request)                                                               \
    "INSERT INTO bot (title, api_type, base_prompt, stored_request, timestamp,"                    \
    " accompany_with_context, context_num, favorited, is_template, group_id, origin_id)"           \
    " VALUES (?, ?, CAST(? AS TEXT), " request ", ?, ?, ?, ?, ?, ?, ?)"
    const LongColumnText storedRequest = LongColumnText::fromUtf8(bot.storedRequestUtf8());
    QSqlQuery &q
        = d->query(storedRequest.isLong() ? QUILLORA_INSERT_BOT(QUILLORA_LONG_PLACEHOLDER)
                                          : QUILLORA_INSERT_BOT(QUILLORA_SHORT_PLACEHOLDER));
#undef QUILLORA_INSERT_BOT
    // The eleven values follow the column list. The bot's API type, template flag, group and
    // origin are set only here; updateBot() does not write them.
    if (!d->exec(q,
            {optionalText(bot.title), rawValue(bot.apiType), longText(bot.basePrompt),
                storedRequest.binding(), stamp, bot.accompanyWithContext.value_or(true),
                bot.contextNum.value_or(3), bot.favorited, type.kind() == BotType::Kind::templet,
                groupRow, originKey(bot.id)})) {
        // The error is read from the statement before the rollback, so that it describes the
        // insert that failed.
        StoreError e = d->failure(q);
        d->rollback();
        return e;
    }
    const qint64 row = q.lastInsertId().toLongLong();
    if (auto r = d->writeLong(storedRequest, "bot", "stored_request", row); !r) {
        d->rollback();
        return r.error();
    }
    // Phrases and exchanges keep the times they carry; a record without one is stamped now.
    auto stampOf = [&](const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : stamp; };
    // With bot() sorting by time and then row, records that share the fallback stamp keep the
    // order they are inserted in.
    for (const UserCommonWord &word : bot.commonWords.value_or(QList<UserCommonWord> {})) {
        if (auto r = d->insertWordRow(row, word, stampOf(word.timestamp)); !r) {
            d->rollback();
            return r.error();
        }
    }
    for (const UserChatGPTPair &pair : bot.conversationPairs.value_or(QList<UserChatGPTPair> {})) {
        if (auto r = d->insertPairRow(row, pair, stampOf(pair.timestamp)); !r) {
            d->rollback();
            return r.error();
        }
    }
    if (auto r = d->commit(); !r)
        return r.error();
    // Sent after the commit, so a receiver that reads at once finds the new rows.
    Q_EMIT changed(BotsChanged | CommonWordsChanged | ChatPairsChanged);
    // A bot with phrases or exchanges is read back, because these have received new object
    // identifiers that the given record does not hold.
    if (!bot.commonWords.value_or(QList<UserCommonWord> {}).isEmpty()
        || !bot.conversationPairs.value_or(QList<UserChatGPTPair> {}).isEmpty())
        return this->bot(d->objectId(StoreEntity::Bot, row));
    // Nothing but its own row: the bot as written, without reading it back.
    Bot stored = d->updatedBot(bot, row, stamp);
    stored.extra.reset(); // not a column
    if (stored.title && stored.title->isNull())
        stored.title.reset(); // a null text is bound as NULL
    // Empty lists instead of absent ones, the same form that bot() returns for a bot without
    // phrases or exchanges.
    stored.commonWords = QList<UserCommonWord> {};
    stored.conversationPairs = QList<UserChatGPTPair> {};
    return stored;
}

StoreResult<UserChatGPTPair> CoreDataStack::insertChatPair(
    const std::optional<UserChatGPTPair> &pair, const WrappedID &botId)
{
    if (auto wrong = refuseChange())
        return *wrong;
    if (!pair)
        return noInput(QStringLiteral("can't get task by ") + botId.description());
    const auto botRow = d->resolve(StoreEntity::Bot, botId);
    if (!botRow)
        return noTask(botId);
    // An exchange and its usage go into two tables, so both are covered by one transaction.
    if (auto r = d->begin(); !r)
        return r.error();
    const qint64 stamp = d->nextStamp();
    auto row = d->insertPairRow(*botRow, *pair, stamp);
    if (!row) {
        d->rollback();
        // resolve() may hand over the row of a deleted bot. The foreign key then refuses the
        // insert, and this turns that refusal into the same error as an unknown bot.
        return botRowError(row.error(), botId);
    }
    if (auto r = d->commit(); !r)
        return r.error();
    qCDebug(lcStore).noquote() << "成功存入一条对话" << pair->gpt;
    UserChatGPTPair stored = *pair;
    stored.id = d->objectId(StoreEntity::ChatPair, row->pair);
    // Unlike insertBotUnlessFound(), which keeps the times its records carry, a single new
    // exchange is always stamped now.
    stored.timestamp = timeFrom(stamp);
    if (stored.coreUsage)
        stored.coreUsage->id = d->objectId(StoreEntity::ChatUsage, row->usage);
    Q_EMIT changed(ChatPairsChanged);
    return stored;
}

// Writes the answer's side of an exchange: its text, images, outcome, error and usage. The
// question, its images and the time are not touched in the store, so the exchange keeps its place
// in the order.
StoreResult<UserChatGPTPair> CoreDataStack::updateChatPair(const UserChatGPTPair &pair)
{
    if (auto wrong = refuseChange())
        return *wrong;
    const auto row = d->resolve(StoreEntity::ChatPair, pair.id);
    if (!row)
        return noStoredObject(pair.id.description());
    if (auto r = d->begin(); !r)
        return r.error();
    // The argument is evaluated before the call, so the error is taken from the statement before
    // the rollback runs.
    const auto abort = [this](StoreError e) {
        d->rollback();
        return e;
    };
#define QUILLORA_UPDATE_PAIR(answer)                                                               \
    "UPDATE chat_pair SET gpt_images = ?, res_success = ?, gpt_error = ?, gpt = " answer           \
    " WHERE id = ?"
    const LongColumnText answer = LongColumnText::fromText(pair.gpt);
    QSqlQuery &q = d->query(answer.isLong() ? QUILLORA_UPDATE_PAIR(QUILLORA_LONG_PLACEHOLDER)
                                            : QUILLORA_UPDATE_PAIR(QUILLORA_SHORT_PLACEHOLDER));
#undef QUILLORA_UPDATE_PAIR
    if (!d->exec(q,
            {imagesColumn(pair.gptImages), pair.resSuccess, optionalText(pair.gptError),
                answer.binding(), *row}))
        return abort(d->failure(q));
    if (q.numRowsAffected() == 0)
        return abort(noStoredObject(pair.id.description()));
    if (auto r = d->writeLong(answer, "chat_pair", "gpt", *row); !r)
        return abort(r.error());
    UserChatGPTPair stored = pair;
    if (pair.coreUsage) {
        const UserChatCoreUsage &u = *pair.coreUsage;
        // An exchange has at most one usage row, so a second count replaces the first and keeps
        // its row number. RETURNING supplies that number because SQLite's last row number does not
        // change when the conflict branch updates.
        QSqlQuery &uq = d->query(
            "INSERT INTO chat_usage (pair_id, prompt_tokens, completion_tokens, total_tokens,"
            " model_name) VALUES (?, ?, ?, ?, ?) ON CONFLICT (pair_id) DO UPDATE SET"
            " prompt_tokens = excluded.prompt_tokens, completion_tokens = "
            "excluded.completion_tokens,"
            " total_tokens = excluded.total_tokens, model_name = excluded.model_name"
            " RETURNING id");
        if (!d->exec(uq,
                {*row, u.promptTokens, u.completionTokens, u.totalTokens,
                    optionalText(u.modelName)})
            || !uq.next())
            return abort(d->failure(uq));
        stored.coreUsage->id = d->objectId(StoreEntity::ChatUsage, uq.value(0).toLongLong());
        // Finished before the commit, which SQLite refuses while a writing statement is still
        // open.
        uq.finish();
    } else {
        // An exchange given without usage loses the stored one. Finding nothing to delete is fine
        // here, so the number of rows is not checked.
        QSqlQuery &uq = d->query("DELETE FROM chat_usage WHERE pair_id = ?");
        if (!d->exec(uq, {*row}))
            return abort(d->failure(uq));
    }
    if (auto r = d->commit(); !r)
        return r.error();
    stored.id = d->objectId(StoreEntity::ChatPair, *row);
    Q_EMIT changed(ChatPairsChanged);
    return stored;
}

StoreResult<UserCommonWord> CoreDataStack::insertCommonWord(
    const std::optional<UserCommonWord> &word, const WrappedID &botId)
{
    if (auto wrong = refuseChange())
        return *wrong;
    if (!word)
        return noInput(QStringLiteral("can't get task by ") + botId.description());
    const auto botRow = d->resolve(StoreEntity::Bot, botId);
    if (!botRow)
        return noTask(botId);
    const qint64 stamp = d->nextStamp();
    // One insert is atomic without an explicit transaction, and the foreign key covers a bot that
    // is gone, as in insertChatPair().
    auto row = d->insertWordRow(*botRow, *word, stamp);
    if (!row)
        return botRowError(row.error(), botId);
    qCDebug(lcStore).noquote() << "成功存入一个关键词"
                               << word->displayName + QStringLiteral(": ") + word->content;
    Q_EMIT changed(CommonWordsChanged);
    return d->storedWord(*row, *word, stamp);
}

StoreResult<BotGroup> CoreDataStack::insertGroup(const BotGroup &group)
{
    if (auto wrong = refuseChange())
        return *wrong;
    QSqlQuery &q = d->query("INSERT INTO bot_group (title) VALUES (?)");
    if (!d->exec(q, {group.title}))
        return d->failure(q);
    const qint64 row = q.lastInsertId().toLongLong();
    Q_EMIT changed(GroupsChanged);
    // The result is built from the new row number, so the group now carries this store's
    // identifier instead of the one it was given with.
    return BotGroup {d->objectId(StoreEntity::Group, row), group.title};
}

StoreResult<Bot> CoreDataStack::updateBot(const std::optional<Bot> &bot)
{
    if (auto wrong = refuseChange())
        return *wrong;
    // Saves the bot's own fields only. Phrases and exchanges in the record are not written here;
    // saveBotEdits() is the one that also saves phrases.
    if (!bot)
        return noInput(QStringLiteral("No Bot Input"));
    const auto row = d->resolve(StoreEntity::Bot, bot->id);
    if (!row)
        return noTask(bot->id);
    // One transaction: a long stored request is written after its row.
    if (auto r = d->begin(); !r)
        return r.error();
    const qint64 stamp = d->nextStamp();
    if (auto r = d->updateBotRow(*bot, *row, stamp); !r) {
        d->rollback();
        return r.error();
    }
    if (auto r = d->commit(); !r)
        return r.error();
    Q_EMIT changed(BotsChanged);
    return d->updatedBot(*bot, *row, stamp);
}

void CoreDataStack::updateBotInBackground(
    const std::optional<Bot> &bot, QObject *receiver, std::function<void(StoreResult<Bot>)> done)
{
    // In memory no other connection reaches the store; a transaction held open for the next
    // change would keep the writer waiting on this thread.
    if (m_inMemory || m_writesAtOnce || !d->writer || d->held || d->holdNextCommit
        || offThread(this)) {
        // The direct path, on which done is called before this method returns. It also covers a
        // wrong thread, for which updateBot() gives the error.
        done(updateBot(bot));
        return;
    }
    if (auto wrong = refuseChange(false)) {
        done(*wrong);
        return;
    }
    if (!bot) {
        done(noInput(QStringLiteral("No Bot Input")));
        return;
    }
    const auto row = d->resolve(StoreEntity::Bot, bot->id);
    if (!row) {
        done(noTask(bot->id));
        return;
    }
    // The stamp is taken on this thread when the change is asked for, not when the writer gets to
    // it, so the times follow the order of the calls.
    const qint64 stamp = d->nextStamp();
    Bot written = *bot;
    // Only the bot's own fields go: its exchanges and phrases are not the writer's.
    written.conversationPairs.reset();
    written.commonWords.reset();
    auto pending = std::make_shared<Private::PendingWrite>();
    // The closure owns copies of what it writes and uses the connection it is handed. It prepares
    // its own statement, since those kept by this stack belong to another connection and thread.
    pending->written = d->writer->write(
        [written, row = *row, stamp](QSqlDatabase &db, sqlite3 *handle) -> StoreResult<void> {
            const LongColumnText request = LongColumnText::fromUtf8(written.storedRequestUtf8());
            QSqlQuery q(db);
            if (!q.prepare(QString::fromLatin1(updateBotSql(request))))
                return queryFailure(q);
            return Private::writeBotRow(q, handle, written, request, row, stamp);
        });
    // Holds the whole record for the caller, including the phrases and exchanges that were left
    // out of the write. The change is announced even if the receiver is gone by then, because the
    // store has changed for other listeners; only done depends on the receiver.
    pending->settle = [this, receiver = QPointer<QObject>(receiver), done = std::move(done),
                          bot = *bot, row = *row, stamp](StoreResult<void> result) {
        if (result)
            Q_EMIT changed(BotsChanged);
        if (!receiver)
            return;
        if (result)
            done(d->updatedBot(bot, row, stamp));
        else
            done(result.error());
    };
    // Listed before the continuation is attached, so settleWrites() finds this write even if the
    // writer has already finished it. A change made meanwhile settles it through refuseChange().
    d->pendingWrites.append(pending);
    pending->written.then(this, [this](const StoreResult<void> &) { d->settleWrites(false); });
}

StoreResult<Bot> CoreDataStack::saveBotEdits(
    const std::optional<Bot> &bot, const QList<UserCommonWord> &words)
{
    // Saves the bot and makes its stored phrases equal to the given list, updating, adding and
    // deleting as needed. This is one transaction, so the bot's fields and its phrases change
    // together or not at all.
    if (auto wrong = refuseChange())
        return *wrong;
    if (!bot)
        return noInput(QStringLiteral("No Bot Input"));
    const auto row = d->resolve(StoreEntity::Bot, bot->id);
    if (!row)
        return noTask(bot->id);
    if (auto r = d->begin(true); !r)
        return r.error();
    auto abort = [&](StoreError e) {
        d->rollback();
        return e;
    };
    const qint64 botStamp = d->nextStamp();
    if (auto r = d->updateBotRow(*bot, *row, botStamp); !r)
        return abort(r.error());

    // Starts with every phrase row of the bot, and each kept phrase strikes out its own. With rows
    // 3, 5 and 8 stored and a list of phrase 5 and a new one, rows 3 and 8 remain and are deleted,
    // 5 is updated and the new one is inserted.
    QSet<qint64> oldRows;
    QSqlQuery &rows = d->query("SELECT id FROM common_word WHERE bot_id = ?");
    if (!d->exec(rows, {*row}))
        return abort(d->failure(rows));
    while (rows.next())
        oldRows.insert(rows.value(0).toLongLong());
    rows.finish();

    // A phrase without a title is not kept; the others keep their rows, in list order.
    QList<std::pair<UserCommonWord, std::optional<qint64>>> kept;
    for (const UserCommonWord &word : words) {
        if (word.displayName.isEmpty())
            continue;
        std::optional<qint64> wordRow = d->resolve(StoreEntity::CommonWord, word.id);
        // A row that is not in the set belongs to another bot, no longer exists or was already
        // claimed by an earlier entry of the list. The phrase is then added as a new one, so no
        // other bot's phrase is overwritten.
        if (wordRow && !oldRows.contains(*wordRow))
            wordRow.reset();
        if (wordRow)
            oldRows.remove(*wordRow);
        kept.append({word, wordRow});
    }
    // These rows were read in this same transaction, so a row that cannot be found is an error and
    // ends the save.
    for (const qint64 gone : std::as_const(oldRows)) {
        if (auto r = d->deleteRow(StoreEntity::CommonWord, gone, QString::number(gone)); !r)
            return abort(r.error());
    }
    QList<UserCommonWord> stored;
    for (const auto &[word, wordRow] : std::as_const(kept)) {
        // Each phrase takes its own stamp in list order. bot() sorts phrases by time, so this is
        // what stores the order the user sees, even for phrases whose text is unchanged.
        const qint64 stamp = d->nextStamp();
        if (wordRow) {
            QSqlQuery &q = d->query(kUpdateWordSql);
            if (!d->exec(q, {word.displayName, word.content, stamp, *wordRow}))
                return abort(d->failure(q));
            stored.append(d->storedWord(*wordRow, word, stamp));
            continue;
        }
        auto newRow = d->insertWordRow(*row, word, stamp);
        if (!newRow)
            return abort(botRowError(newRow.error(), bot->id));
        stored.append(d->storedWord(*newRow, word, stamp));
    }
    if (auto r = d->commit(); !r)
        return r.error();
    Q_EMIT changed(BotsChanged | CommonWordsChanged);
    Bot saved = d->updatedBot(*bot, *row, botStamp);
    // The returned bot lists only the phrases that were kept, with the identifiers of their rows.
    saved.commonWords = stored;
    return saved;
}

StoreResult<UserCommonWord> CoreDataStack::updateCommonWord(
    const std::optional<UserCommonWord> &word)
{
    if (auto wrong = refuseChange())
        return *wrong;
    if (!word)
        return noInput(QStringLiteral("can't get word"));
    const auto row = d->resolve(StoreEntity::CommonWord, word->id);
    if (!row)
        return notFound(QStringLiteral("can't get sourceWord by ") + word->id.description());
    const qint64 stamp = d->nextStamp();
    QSqlQuery &q = d->query(kUpdateWordSql);
    if (!d->exec(q, {word->displayName, word->content, stamp, *row}))
        return d->failure(q);
    // The second check for a missing phrase: resolve() accepts an identifier whose row has been
    // deleted, and the update then succeeds without changing anything.
    if (q.numRowsAffected() == 0)
        return notFound(QStringLiteral("can't get sourceWord by ") + word->id.description());
    Q_EMIT changed(CommonWordsChanged);
    return d->storedWord(*row, *word, stamp);
}

StoreResult<QList<UserCommonWord>> CoreDataStack::updateCommonWords(
    const std::optional<QList<UserCommonWord>> &words, const WrappedID &botId)
{
    if (auto wrong = refuseChange())
        return *wrong;
    // Nothing to save counts as success and sends no change signal.
    if (!words || words->isEmpty())
        return QList<UserCommonWord> {};
    // Looked up at the first phrase that needs inserting and then kept. A list made up of stored
    // phrases therefore succeeds without the bot being looked up.
    std::optional<qint64> botRow;
    if (auto r = d->begin(); !r)
        return r.error();
    auto abort = [&](StoreError e) {
        d->rollback();
        return e;
    };
    QList<UserCommonWord> stored;
    // Updates the phrases that are stored and inserts the rest, in list order. Any failure rolls
    // back the whole list, so callers never have to work out which part was saved.
    for (const UserCommonWord &word : *words) {
        const qint64 stamp = d->nextStamp();
        const auto row = d->resolve(StoreEntity::CommonWord, word.id);
        if (row) {
            QSqlQuery &q = d->query(kUpdateWordSql);
            if (!d->exec(q, {word.displayName, word.content, stamp, *row}))
                return abort(d->failure(q));
            // Zero rows means that the identifier led to a deleted phrase. It then falls through
            // to the insert below and is stored again under a new row.
            if (q.numRowsAffected() > 0) {
                stored.append(d->storedWord(*row, word, stamp));
                continue;
            }
        }
        // Not stored yet: it becomes a new phrase of the bot.
        qCDebug(lcStore).noquote() << "can't get sourceWord by" << word.id.description();
        if (!botRow)
            botRow = d->resolve(StoreEntity::Bot, botId);
        if (!botRow)
            return abort(noTask(botId));
        auto newRow = d->insertWordRow(*botRow, word, stamp);
        if (!newRow)
            return abort(botRowError(newRow.error(), botId));
        stored.append(d->storedWord(*newRow, word, stamp));
    }
    if (auto r = d->commit(); !r)
        return r.error();
    Q_EMIT changed(CommonWordsChanged);
    return stored;
}

// The common path for deleting one object: check that changes are allowed, check the input, find
// the row, delete it, then announce the given changes. A null id is missing input, while an id
// without a row is NotFound, and neither sends a signal.
StoreResult<void> CoreDataStack::deleteOne(
    StoreEntity entity, const WrappedID *id, const QString &noInputText, Changes changes)
{
    if (auto wrong = refuseChange())
        return *wrong;
    if (!id)
        return noInput(noInputText);
    const auto row = d->resolve(entity, *id);
    if (!row)
        return noStoredObject(id->description());
    if (auto r = d->deleteRow(entity, *row, id->description()); !r)
        return r;
    Q_EMIT changed(changes);
    return {};
}

StoreResult<void> CoreDataStack::deleteBot(const std::optional<Bot> &bot)
{
    // One statement: the bot, its exchanges with their usage and its phrases go together.
    return deleteOne(StoreEntity::Bot, idOf(bot), QStringLiteral("No Bot Input"),
        BotsChanged | ChatPairsChanged | CommonWordsChanged);
}

StoreResult<void> CoreDataStack::deleteChatPair(const std::optional<UserChatGPTPair> &pair)
{
    return deleteOne(
        StoreEntity::ChatPair, idOf(pair), QStringLiteral("can't get pair"), ChatPairsChanged);
}

StoreResult<void> CoreDataStack::deleteCommonWord(const std::optional<UserCommonWord> &word)
{
    return deleteOne(
        StoreEntity::CommonWord, idOf(word), QStringLiteral("can't get word"), CommonWordsChanged);
}

// Deletes the whole list or nothing. One phrase that is not found undoes the earlier deletions,
// and so does the same object id listed twice, since its second deletion finds no row.
StoreResult<void> CoreDataStack::deleteCommonWords(const QList<UserCommonWord> &words)
{
    if (auto wrong = refuseChange())
        return *wrong;
    if (words.isEmpty())
        return {};
    if (auto r = d->begin(); !r)
        return r;
    for (const UserCommonWord &word : words) {
        const auto row = d->resolve(StoreEntity::CommonWord, word.id);
        StoreResult<void> r = row
            ? d->deleteRow(StoreEntity::CommonWord, *row, word.id.description())
            : StoreResult<void>(noStoredObject(word.id.description()));
        if (!r) {
            d->rollback();
            return r;
        }
    }
    if (auto r = d->commit(); !r)
        return r;
    Q_EMIT changed(CommonWordsChanged);
    return {};
}

StoreResult<void> CoreDataStack::deleteObject(const WrappedID &id)
{
    if (auto wrong = refuseChange())
        return *wrong;
    // The entity comes from the identifier itself, so it must be an object id or the URI text of
    // one. The origin of an imported object is not looked up, because it does not tell which table
    // to search.
    std::optional<StoreObjectId> object = id.objectID();
    if (!object && id.string())
        object = StoreObjectId::fromUri(*id.string());
    // Row numbers have meaning only within one store, so an identifier from another store is
    // refused before its row could hit an unrelated object here.
    if (!object || object->storeId != m_storeId)
        return noStoredObject(id.description());
    if (auto r = d->deleteRow(object->entity, object->row, id.description()); !r)
        return r;
    static const Changes kChanges[] = {
        BotsChanged | ChatPairsChanged | CommonWordsChanged,
        GroupsChanged | BotsChanged,
        ChatPairsChanged,
        ChatPairsChanged,
        CommonWordsChanged,
    };
    // Indexed by entity like the delete statements. A group also reports its bots, which refer to
    // it by group_id, and a usage row reports exchanges, because its count is shown as part of
    // them.
    Q_EMIT changed(kChanges[int(object->entity)]);
    return {};
}

} // namespace quillora
