#pragma once

#include "foundation/freed_memory.h"
#include "store/store_result.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSqlQuery>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Reads of the store file on worker threads, each over a connection of its own, so that a long
// read never holds up the GUI thread.
namespace quillora::StoreWorker {

// A connection of the calling thread (a worker) to the store file, for reading only; closed
// with the object. Statements made on it go first. The path may be an SQLite URI ("file:…").
class ReadConnection
{
public:
    explicit ReadConnection(const QString &path);
    ~ReadConnection();
    ReadConnection(const ReadConnection &) = delete;
    ReadConnection &operator=(const ReadConnection &) = delete;

    [[nodiscard]] const std::optional<StoreError> &error() const { return m_error; }
    // Rows are read once, in order: the driver keeps none of them.
    [[nodiscard]] QSqlQuery statement(const char *sql) const;

private:
    static inline std::atomic<int> s_readers = 0;
    QString m_name;
    std::optional<StoreError> m_error;
};

// Reads on workers are done before the application goes down: the SQL driver is not to be
// used while it does. One that has not begun by then does not begin.
class WorkerReads
{
public:
    static WorkerReads &instance();
    bool enter();
    void leave();

private:
    void close();

    QMutex m_mutex;
    QWaitCondition m_idle;
    int m_running = 0;
    bool m_closed = false;
};

// Runs `read` on a worker thread and hands what it gives to `done` on the receiver's thread,
// unless the receiver is gone by then. The future lets a caller wait for it instead.
template<class T>
QFuture<std::optional<T>> inBackground(
    QObject *receiver, std::function<T()> read, std::function<void(T)> done)
{
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    QFuture<std::optional<T>> future = promise->future();
    auto *watcher = new QFutureWatcher<std::optional<T>>(receiver);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
            std::optional<T> result = watcher->result();
            watcher->deleteLater();
            if (result && done)
                done(std::move(*result));
        });
    watcher->setFuture(future);
    WorkerReads &reads = WorkerReads::instance();
    QThreadPool::globalInstance()->start([promise, read = std::move(read), &reads] {
        promise->start();
        if (reads.enter()) {
            promise->addResult(std::optional<T>(read()));
            reads.leave();
        } else {
            promise->addResult(std::optional<T>());
        }
        promise->finish();
    });
    return future;
}

// A read of the store file through a worker's own connection.
template<class T>
void readOnWorker(const QString &path, QObject *receiver,
    std::function<StoreResult<T>(const ReadConnection &)> read,
    std::function<void(StoreResult<T>)> done)
{
    inBackground<StoreResult<T>>(
        receiver,
        [path, read = std::move(read)]() -> StoreResult<T> {
            StoreResult<T> result = [&]() -> StoreResult<T> {
                const ReadConnection connection(path);
                if (connection.error())
                    return *connection.error();
                return read(connection);
            }();
            // The connection's page cache and the driver's rows were allocated on this thread
            // and are free now; its arena would keep their pages for the rest of the session.
            returnFreedMemory();
            return result;
        },
        std::move(done));
}

} // namespace quillora::StoreWorker
