#pragma once

// The store's connection to its file, shared by the files that open it and those that read and
// change it. Only the store's own sources include this.
#include "store/core_data_stack.h"
#include "store/logging.h"
#include "store/long_column_text.h"
#include "store/store_sql.h"
#include "store/store_writer.h"

#include <QDateTime>
#include <QFuture>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>

namespace quillora {

class CoreDataStack::Private
{
public:
    QString connection;
    QSqlDatabase db;
    std::unordered_map<const void *, std::unique_ptr<QSqlQuery>> queries;
    qint64 lastStamp = 0;
    QString storeId;
    // The next open() leaves the check of the file to startIntegrityCheck().
    bool checkLater = false;
    // The next open() checks every page and index, not only the pages' structure: a WAL of
    // another store replays into pages that each look sound.
    bool fullCheck = false;
    // The identity the main file held before its WAL was replayed: the next open() refuses a
    // replay that changed it, the mark of another store's WAL.
    std::optional<QString> expectedStoreId;
    // The check running beside the start: a problem the file has, or none.
    QFuture<std::optional<std::optional<QString>>> check;
    bool checkPending = false;
    // joinNextWrite(): the next write's transaction is left open (held) for the write after
    // it, which runs inside it under a savepoint (joined) and commits both.
    bool holdNextCommit = false;
    bool held = false;
    bool joined = false;
    // Writes and checkpoints of a file store, on the writer's thread; this connection never
    // checkpoints before its close.
    std::unique_ptr<StoreWriter> writer;
    // Writes given to the writer, oldest first, each settled on this thread once it ran.
    struct PendingWrite
    {
        QFuture<StoreResult<void>> written;
        std::function<void(StoreResult<void>)> settle;
    };
    QList<std::shared_ptr<PendingWrite>> pendingWrites;

    ~Private() { close(); }

    // Settles the writes that have run, in the order given; with `wait`, all of them.
    void settleWrites(bool wait)
    {
        while (!pendingWrites.isEmpty()) {
            const std::shared_ptr<PendingWrite> first = pendingWrites.first();
            if (!wait && !first->written.isFinished())
                return;
            first->written.waitForFinished();
            pendingWrites.removeFirst();
            first->settle(first->written.result());
        }
    }

    // After each commit: past SQLite's usual thousand pages the WAL is copied into the file
    // on the writer's thread, not here.
    static int walCommitted(void *self, sqlite3 *, const char *, int pages)
    {
        auto *d = static_cast<Private *>(self);
        if (pages >= 1000 && d->writer)
            d->writer->checkpoint();
        return SQLITE_OK;
    }

    void close()
    {
        if (writer)
            writer->waitForDone();
        if (connection.isEmpty())
            return;
        queries.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

    // Makes the coming close leave the WAL as it is, unless a transaction is still open.
    bool skipCheckpointAtClose() const
    {
        sqlite3 *h = handle();
        int set = 0;
        return h && sqlite3_get_autocommit(h) != 0
            && sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &set) == SQLITE_OK
            && set == 1;
    }

    // On failure *fileAtFault says whether the file itself is unreadable (and may be moved
    // aside) rather than out of reach for now.
    // A read-only store is neither migrated nor marked: it was made by a newer version.
    bool open(const QString &path, bool inMemory, QString *problem, bool *fileAtFault,
        int *migratedFrom, bool readOnly = false);

    // One prepared statement per call site, kept for the life of the connection.
    QSqlQuery &query(const char *sql)
    {
        auto &slot = queries[sql];
        if (!slot) {
            slot = std::make_unique<QSqlQuery>(db);
            // Rows are read once, in order: the driver keeps none of them.
            slot->setForwardOnly(true);
            if (!slot->prepare(QString::fromLatin1(sql)))
                qCWarning(lcStore)
                    << "statement does not prepare:" << sql << slot->lastError().text();
        }
        return *slot;
    }

    // A statement for one read of long values: a kept one holds what it read last (the
    // driver's copies of the first row and of the current one) until it runs again, which
    // kept a conversation's request and newest answer for the session after it was opened.
    QSqlQuery statementOnce(const char *sql)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(QString::fromLatin1(sql)))
            qCWarning(lcStore) << "statement does not prepare:" << sql << q.lastError().text();
        return q;
    }

    StoreError failure(const QSqlQuery &q) { return StoreSql::queryFailure(q); }

    [[nodiscard]] sqlite3 *handle() const
    {
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3 *const *>(h.constData());
        return nullptr;
    }

    // Writes a long value into the row just written with its placeholder.
    StoreResult<void> writeLong(
        const LongColumnText &value, const char *table, const char *column, qint64 row)
    {
        if (!value.isLong())
            return {};
        sqlite3 *h = handle();
        if (!h)
            return StoreError {StoreError::Kind::Database, QStringLiteral("no SQLite handle")};
        auto written = value.writeInto(h, table, column, row);
        if (!written)
            qCWarning(lcStore).noquote() << "context save error:" << written.error().message;
        return written;
    }

    bool exec(QSqlQuery &q, std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant &v : values)
            q.bindValue(i++, v);
        const bool ok = q.exec();
        if (!q.isSelect())
            releaseValues(q, i);
        return ok;
    }

    // A cached statement keeps its last values until it runs again: Qt's references to the bound
    // texts and SQLite's UTF-8 translation of each. After a long answer was written, that held it
    // in memory three times over for the rest of the session.
    static void releaseValues(QSqlQuery &q, int count)
    {
        for (int i = 0; i < count; ++i)
            q.bindValue(i, QVariant());
        // Not QSqlQuery::finish(): the insert id and the changed-row count are read afterwards.
        const QVariant handle = q.result() ? q.result()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
            if (auto *statement = *static_cast<sqlite3_stmt *const *>(handle.constData())) {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        }
    }

    // IMMEDIATE where the transaction reads before it writes: the write lock is held from the
    // start, so what was read cannot change before the write.
    StoreResult<void> begin(bool immediate = false)
    {
        QSqlQuery &q = query(held ? "SAVEPOINT joined" : immediate ? "BEGIN IMMEDIATE" : "BEGIN");
        if (!q.exec())
            return failure(q);
        joined = held;
        return {};
    }

    StoreResult<void> commit()
    {
        if (std::exchange(joined, false)) {
            held = false;
            if (QSqlQuery &q = query("RELEASE joined"); !q.exec()) {
                StoreError e = failure(q);
                rollback();
                return e;
            }
            // Joined once more meanwhile: the change after it commits them all.
            if (std::exchange(holdNextCommit, false)) {
                held = true;
                return {};
            }
        } else if (std::exchange(holdNextCommit, false)) {
            held = true;
            return {};
        }
        QSqlQuery &q = query("COMMIT");
        if (!q.exec()) {
            StoreError e = failure(q);
            rollback();
            return e;
        }
        return {};
    }

    // A joined write that fails leaves the held one to stand, as if each had its own commit.
    void rollback()
    {
        holdNextCommit = false;
        if (std::exchange(joined, false)) {
            QSqlQuery &undo = query("ROLLBACK TO joined");
            if (!undo.exec() || !query("RELEASE joined").exec())
                qCWarning(lcStore) << "rollback failed:" << undo.lastError().text();
            if (auto r = commitHeld(); !r)
                qCWarning(lcStore).noquote()
                    << "the write before it was not kept:" << r.error().message;
            return;
        }
        held = false;
        QSqlQuery &q = query("ROLLBACK");
        if (!q.exec())
            qCWarning(lcStore) << "rollback failed:" << q.lastError().text();
    }

    StoreResult<void> commitHeld()
    {
        holdNextCommit = false;
        if (!std::exchange(held, false))
            return {};
        return commit();
    }

    // Later changes always sort after earlier ones, even within one millisecond or when the
    // clock steps back.
    qint64 nextStamp()
    {
        lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStamp + 1);
        return lastStamp;
    }

    WrappedID objectId(StoreEntity entity, qint64 row) const
    {
        return StoreSql::objectIdIn(storeId, entity, row);
    }

    // The row of a record's object: a store id of this store, the address of one that went
    // through JSON, or the identifier the record came with.
    std::optional<qint64> resolve(StoreEntity entity, const WrappedID &id);

    std::optional<UserChatCoreUsage> usageFrom(const QSqlQuery &q, int column) const
    {
        if (q.value(column).isNull())
            return std::nullopt;
        return UserChatCoreUsage {objectId(StoreEntity::ChatUsage, q.value(column).toLongLong()),
            q.value(column + 1).toLongLong(), q.value(column + 2).toLongLong(),
            q.value(column + 3).toLongLong(), StoreSql::textOrNone(q.value(column + 4))};
    }

    Bot botFrom(const QSqlQuery &q) const { return StoreSql::botFrom(q, storeId); }

    // A phrase as it now lies in the store.
    UserCommonWord storedWord(qint64 row, const UserCommonWord &word, qint64 stamp) const
    {
        return {objectId(StoreEntity::CommonWord, row), word.displayName, word.content,
            StoreSql::timeFrom(stamp)};
    }

    struct PairRows
    {
        qint64 pair = 0;
        qint64 usage = 0;
    };
    StoreResult<PairRows> insertPairRow(qint64 botRow, const UserChatGPTPair &pair, qint64 stamp);
    StoreResult<QList<Bot>> listBots(const BotFetchRequest &request);
    StoreResult<qint64> countBots(const BotFetchRequest &request);
    StoreResult<QList<ListedBot>> listBotCards(const BotFetchRequest &request, int limit);
    StoreResult<qint64> insertWordRow(qint64 botRow, const UserCommonWord &word, qint64 stamp);
    StoreResult<void> deleteRow(StoreEntity entity, qint64 row, const QString &what);
    StoreResult<void> updateBotRow(const Bot &bot, qint64 row, qint64 stamp);
    // updateBotRow() through the given statement (updateBotSql() of the request) and
    // connection, which may be the writer's.
    static StoreResult<void> writeBotRow(QSqlQuery &q, sqlite3 *h, const Bot &bot,
        const LongColumnText &request, qint64 row, qint64 stamp);
    // The bot as updateBotRow() left it.
    Bot updatedBot(const Bot &bot, qint64 row, qint64 stamp) const
    {
        Bot stored = bot;
        stored.id = objectId(StoreEntity::Bot, row);
        stored.timestamp = StoreSql::timeFrom(stamp);
        stored.accompanyWithContext = bot.accompanyWithContext.value_or(true);
        stored.contextNum = bot.contextNum.value_or(3);
        return stored;
    }
};

} // namespace quillora
