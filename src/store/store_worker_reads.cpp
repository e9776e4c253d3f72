#include "store/store_worker_reads.h"

#include "store/logging.h"
#include "store/store_file.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

namespace quillora::StoreWorker {

ReadConnection::ReadConnection(const QString &path)
    : m_name(QStringLiteral("quillora.store.reader.%1").arg(++s_readers))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1%2")
            .arg(StoreFile::kBusyTimeoutMs)
            .arg(path.startsWith(QLatin1String("file:")) ? QStringLiteral(";QSQLITE_OPEN_URI")
                                                         : QString()));
    if (!db.open()) {
        m_error = StoreError {StoreError::Kind::Unavailable, db.lastError().text(),
            db.lastError().nativeErrorCode().toInt()};
        return;
    }
    // A read walks its rows once, so a few pages of cache serve it as fast as the default
    // 2 MiB. A larger cache would fill with the file's pages, and once freed they stay in
    // this worker's heap between the records the read handed on.
    QSqlQuery(QStringLiteral("PRAGMA cache_size = -128"), db);
}

ReadConnection::~ReadConnection()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery ReadConnection::statement(const char *sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(sql)))
        qCWarning(lcStore) << "statement does not prepare:" << sql << q.lastError().text();
    return q;
}

WorkerReads &WorkerReads::instance()
{
    static WorkerReads *reads = [] {
        qAddPostRoutine([] { instance().close(); });
        return new WorkerReads;
    }();
    return *reads;
}

bool WorkerReads::enter()
{
    QMutexLocker lock(&m_mutex);
    if (m_closed)
        return false;
    ++m_running;
    return true;
}

void WorkerReads::leave()
{
    QMutexLocker lock(&m_mutex);
    if (--m_running == 0)
        m_idle.wakeAll();
}

void WorkerReads::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    while (m_running > 0)
        m_idle.wait(&m_mutex);
}

} // namespace quillora::StoreWorker
