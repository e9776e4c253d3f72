/*
 * Runs each write and checkpoint as a job on a pool capped at one thread. Each job opens its own
 * connection, uses it and closes it, so no connection outlives a job or crosses threads. A write
 * passes through one transaction and its outcome comes back through a future; a checkpoint only
 * logs its failure. Jobs use the writer's members, so the writer has to outlive them, which its
 * destructor ensures by waiting.
 */
#include "store/store_writer.h"

#include "store/logging.h"
#include "store/store_file.h"
#include "store/store_sql.h"

#include <QPromise>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace quillora {

namespace {

// Connection names are global to the process, so the number keeps connections of several writers
// apart; atomic, as those writers run on different threads.
std::atomic<int> s_writers = 0;

// A connection of the writer's thread, as the window's connection is set up, closed with the
// object.
class WriteConnection
{
public:
    explicit WriteConnection(const QString &path)
        : m_name(QStringLiteral("quillora.store.writer.%1").arg(++s_writers))
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(StoreFile::kBusyTimeoutMs));
        if (!db.open()) {
            error = StoreError {StoreError::Kind::Unavailable, db.lastError().text(),
                db.lastError().nativeErrorCode().toInt()};
            return;
        }
        QSqlQuery q(db);
        // As the window's connection: a committed change survives a kill without a sync.
        if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
            || !q.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
            error = StoreSql::queryFailure(q);
        q.exec(QStringLiteral("PRAGMA cache_size = -256"));
    }
    // The member handle is emptied before removeDatabase(), which expects no QSqlDatabase of that
    // name to be left; queries on it must be gone by then too.
    ~WriteConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    // The variant holds a pointer to the driver's own connection, so it is valid only while db is
    // open. Null when the driver gives no handle of that type.
    [[nodiscard]] sqlite3 *handle() const
    {
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3 *const *>(h.constData());
        return nullptr;
    }

    QSqlDatabase db;
    std::optional<StoreError> error;

private:
    QString m_name;
};

StoreResult<void> inTransaction(WriteConnection &connection, const StoreWriter::Write &write)
{
    if (connection.error)
        return *connection.error;
    sqlite3 *handle = connection.handle();
    if (!handle)
        return StoreError {StoreError::Kind::Database, QStringLiteral("no SQLite handle")};
    QSqlQuery q(connection.db);
    // A plain BEGIN takes no lock yet; the first statement that touches the file does, so a busy
    // file shows up inside `write` or at COMMIT.
    if (!q.exec(QStringLiteral("BEGIN")))
        return StoreSql::queryFailure(q);
    StoreResult<void> written = write(connection.db, handle);
    if (written && q.exec(QStringLiteral("COMMIT")))
        return written;
    // Reached with `written` still good only when COMMIT failed. The error is taken before
    // ROLLBACK reuses q and replaces it.
    if (written)
        written = StoreSql::queryFailure(q);
    if (!q.exec(QStringLiteral("ROLLBACK")))
        qCWarning(lcStore) << "rollback failed:" << q.lastError().text();
    return written;
}

} // namespace

StoreWriter::StoreWriter(QString path)
    : m_path(std::move(path))
{
    m_thread.setMaxThreadCount(1);
}

StoreWriter::~StoreWriter()
{
    waitForDone();
}

QFuture<StoreResult<void>> StoreWriter::write(Write write)
{
    auto promise = std::make_shared<QPromise<StoreResult<void>>>();
    QFuture<StoreResult<void>> future = promise->future();
    promise->start();
    m_thread.start([this, promise, write = std::move(write)] {
        StoreResult<void> result;
        {
            // The inner scope closes the connection before the result is published, so whoever
            // waits on the future finds it closed.
            WriteConnection connection(m_path);
            result = inTransaction(connection, write);
            // A commit past SQLite's thousand pages checkpoints on this connection, here.
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

void StoreWriter::checkpoint()
{
    if (m_checkpointQueued.exchange(true))
        return;
    m_thread.start([this] {
        // Cleared before the copying, not after: a request that comes while this job runs queues
        // another, which picks up pages committed too late for this one.
        m_checkpointQueued = false;
        WriteConnection connection(m_path);
        sqlite3 *handle = connection.error ? nullptr : connection.handle();
        if (!handle)
            return;
        // Passive: readers and the window's writes go on meanwhile; what it could not copy
        // now the next one copies.
        const int rc = sqlite3_wal_checkpoint_v2(
            handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(lcStore).noquote() << "checkpoint failed:" << sqlite3_errstr(rc);
    });
}

void StoreWriter::waitForDone()
{
    m_thread.waitForDone();
}

} // namespace quillora
