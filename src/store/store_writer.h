#pragma once

#include "store/store_result.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>

class QSqlDatabase;
struct sqlite3;

namespace quillora {

// Writes and checkpoints of the store file on a thread of its own, over a connection of that
// thread: writing a long value and the syncs of a checkpoint never hold up the window's thread.
// One job runs at a time, in the order given; SQLite's lock keeps them apart from the window's
// own connection.
class StoreWriter
{
public:
    explicit StoreWriter(QString path);
    // Waits for what was given.
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Runs `write` in one transaction: committed when it succeeds, rolled back otherwise.
    using Write = std::function<StoreResult<void>(QSqlDatabase &db, sqlite3 *handle)>;
    QFuture<StoreResult<void>> write(Write write);
    // Copies the WAL's committed pages into the file without waiting for anyone, unless a
    // checkpoint is waiting to run already.
    void checkpoint();
    void waitForDone();
    // For a store opened on another thread than the one that keeps it.
    void moveToThread(QThread *thread) { m_thread.moveToThread(thread); }

private:
    QString m_path;
    QThreadPool m_thread;
    std::atomic<bool> m_checkpointQueued = false;
};

} // namespace quillora
