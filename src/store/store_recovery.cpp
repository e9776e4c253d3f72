// Opening the store: admission of the file, the checks a file gets before it is used, and
// what is done with one that fails them.
#include "store/core_data_stack_p.h"
#include "store/store_admission.h"
#include "store/store_file.h"
#include "store/store_schema.h"
#include "store/store_worker_reads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

namespace quillora {

using StoreAdmission::isEnvironmentFault;
using StoreWorker::inBackground;
using StoreWorker::ReadConnection;

namespace {

int s_connectionCounter = 0;
bool s_sharedForOneCommand = false;
// The opening beside (openSharedBeside()): started, and done; who waits for it, on the
// application's thread.
bool s_openingBeside = false;
std::atomic<bool> s_openedBeside = false;
QList<std::pair<QPointer<QObject>, std::function<void()>>> s_waitingForOpen;

} // namespace

bool CoreDataStack::Private::open(const QString &path, bool inMemory, QString *problem,
    bool *fileAtFault, int *migratedFrom, bool readOnly)
{
    connection = QStringLiteral("quillora.store.%1").arg(++s_connectionCounter);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(inMemory ? QStringLiteral(":memory:") : path);
    db.setConnectOptions(readOnly && !inMemory
            ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1%2")
                  .arg(StoreFile::kBusyTimeoutMs)
                  .arg(path.startsWith(QLatin1String("file:")) ? QStringLiteral(";QSQLITE_OPEN_URI")
                                                               : QString())
            : QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(StoreFile::kBusyTimeoutMs));
    QSqlQuery *current = nullptr;
    auto fail = [&](const QString &why, std::optional<bool> atFault = std::nullopt) {
        *problem = why;
        *fileAtFault
            = atFault.value_or(current ? !isEnvironmentFault(current->lastError()) : false);
        if (current)
            *current = QSqlQuery(); // the statement goes before its connection
        close();
        return false;
    };
    if (!db.open())
        return fail(db.lastError().text(), isEnvironmentFault(db.lastError()) ? false : true);

    QSqlQuery q(db);
    current = &q;
    auto scalar = [&](const QString &sql) -> std::optional<QString> {
        if (!q.exec(sql) || !q.next())
            return std::nullopt;
        return q.value(0).toString();
    };
    if (readOnly && !inMemory) {
        // Left exactly as the newer version wrote it: no journal change, no migration.
        if (!q.exec(QStringLiteral("PRAGMA query_only=ON")))
            return fail(q.lastError().text());
        const auto id
            = scalar(QStringLiteral("SELECT value FROM store_meta WHERE key = 'store_id'"));
        if (!id)
            return fail(q.lastError().text());
        storeId = *id;
        q.finish();
        return true;
    }
    // The first statements are where a file that is not a database shows itself.
    if (!inMemory) {
        // Switching a new file to WAL needs it alone: instances making the store at once each
        // hold a read lock while they ask, and SQLite refuses all but one at once instead of
        // waiting. The refused ones ask again until the busy timeout.
        std::optional<QString> mode;
        QElapsedTimer waited;
        waited.start();
        while (!(mode = scalar(QStringLiteral("PRAGMA journal_mode=WAL")))
            && q.lastError().nativeErrorCode() == QString::number(SQLITE_BUSY)
            && waited.elapsed() < StoreFile::kBusyTimeoutMs) {
            q.finish();
            QThread::msleep(5);
        }
        if (!mode || mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(
                mode ? QStringLiteral("journal mode stays %1").arg(*mode) : q.lastError().text());
    }
    // NORMAL in WAL mode: a committed change survives the program being killed; only a power
    // cut can lose the last commits, and never corrupts the file.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
        || !q.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return fail(q.lastError().text());
    // The file's pages are in the system's cache anyway; a small cache of this connection's
    // own reuses its pages instead of allocating one per page read, which makes reading a
    // long conversation faster, not slower (bench/store), and holds 256 KiB instead of 2 MiB.
    q.exec(QStringLiteral("PRAGMA cache_size = -256"));
    if (!std::exchange(checkLater, false)) {
        const auto check
            = scalar(std::exchange(fullCheck, false) ? QStringLiteral("PRAGMA integrity_check")
                                                     : QStringLiteral("PRAGMA quick_check"));
        if (!check)
            return fail(q.lastError().text());
        if (*check != QLatin1String("ok"))
            return fail(QStringLiteral("integrity check: ") + *check, true);
        q.finish();
        // The check read the whole file into this connection's cache, which the session
        // would keep; what it needs it reads again.
        q.exec(QStringLiteral("PRAGMA shrink_memory"));
    }
    // Before anything is written into the replayed file: a WAL holding a whole, sound copy of
    // another store passes every check, and only the identity tells it.
    if (const auto expected = std::exchange(expectedStoreId, std::nullopt)) {
        const auto id
            = scalar(QStringLiteral("SELECT value FROM store_meta WHERE key = 'store_id'"));
        if (id != expected)
            return fail(QStringLiteral("the WAL holds another store (identity %1 instead of %2)")
                            .arg(id.value_or(QStringLiteral("none")), *expected),
                true);
        q.finish();
    }

    QString error;
    QSqlError migrationError;
    const int from = StoreSchema::migrate(db, &error, &migrationError);
    if (from < 0)
        return fail(error, !isEnvironmentFault(migrationError));
    if (from > 0 && from < StoreSchema::kCurrentVersion)
        *migratedFrom = from;
    // Stores of older releases get the mark the first time this version opens them.
    const auto mark = scalar(QStringLiteral("PRAGMA application_id"));
    if (!mark)
        return fail(q.lastError().text());
    if (mark->toUInt() != StoreFile::kApplicationId
        && !q.exec(
            QStringLiteral("PRAGMA application_id = %1").arg(qint32(StoreFile::kApplicationId))))
        return fail(q.lastError().text());

    auto id = scalar(QStringLiteral("SELECT value FROM store_meta WHERE key = 'store_id'"));
    if (!id && q.lastError().isValid())
        return fail(q.lastError().text());
    if (!id || id->isEmpty()) {
        // A store whose identity was lost keeps opening: it gets a new one.
        id = StoreSchema::makeStoreId();
        q.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO store_meta (key, value) VALUES ('store_id', ?)"));
        q.addBindValue(*id);
        if (!q.exec())
            return fail(q.lastError().text());
        qCWarning(lcStore) << "the store had no identity; it was given a new one";
    }
    storeId = *id;
    if (auto last = scalar(QStringLiteral("SELECT MAX(timestamp) FROM bot")))
        lastStamp = last->toLongLong();
    q.finish();
    if (!inMemory) {
        if (!writer)
            writer = std::make_unique<StoreWriter>(path);
        // In place of SQLite's own checkpoint after a commit, which would run on this thread.
        if (sqlite3 *h = handle())
            sqlite3_wal_hook(h, &Private::walCommitted, this);
    }
    return true;
}

CoreDataStack &CoreDataStack::shared()
{
    static CoreDataStack *stack = [] {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.local/share/quillora");
        // The program's own folder: earlier releases made it readable by everyone.
        if (QFileInfo(dir).isDir()
            && !QFile::setPermissions(
                dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            qCWarning(lcStore) << "could not restrict" << dir << "to its owner";
        // Closed at a clean end, so SQLite removes its journal files and the next start knows.
        qAddPostRoutine([] { CoreDataStack::shared().closeFile(); });
        auto *shared
            = new CoreDataStack(dir + QStringLiteral("/App.sqlite"), s_sharedForOneCommand);
        if (s_sharedForOneCommand) {
            shared->leaveWalAtExit();
            shared->m_writesAtOnce = true;
        }
        // Opened beside the start (openSharedBeside()): it is used on the application's thread.
        if (const QCoreApplication *app = QCoreApplication::instance();
            app && app->thread() != QThread::currentThread())
            shared->handTo(app->thread());
        return shared;
    }();
    return *stack;
}

void CoreDataStack::shareForOneCommand()
{
    s_sharedForOneCommand = true;
}

void CoreDataStack::openSharedBeside()
{
    // A caller of shared() meanwhile waits for the opening as for any first use. The
    // application waits for the pool's threads before it goes.
    s_openingBeside = true;
    QThreadPool::globalInstance()->start([] {
        CoreDataStack::shared();
        s_openedBeside = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                const auto waiting = std::exchange(s_waitingForOpen, {});
                for (const auto &[context, opened] : waiting) {
                    if (context)
                        opened();
                }
            },
            Qt::QueuedConnection);
    });
}

bool CoreDataStack::whenSharedOpened(QObject *context, std::function<void()> opened)
{
    if (!s_openingBeside || s_openedBeside)
        return false;
    s_waitingForOpen.append({context, std::move(opened)});
    return true;
}

void CoreDataStack::handTo(QThread *thread)
{
    if (QSqlDriver *driver = d->db.driver())
        driver->moveToThread(thread);
    if (d->writer)
        d->writer->moveToThread(thread);
    moveToThread(thread);
}

CoreDataStack::CoreDataStack(const QString &filePath, QObject *parent)
    : CoreDataStack(filePath, false, parent)
{
}

CoreDataStack::CoreDataStack(const QString &filePath, bool checkAtOpen, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    m_inMemory = filePath.isEmpty() || filePath == QLatin1String(":memory:");
    m_report.filePath = m_inMemory ? QString() : filePath;
    QString problem;
    bool fileAtFault = false;
    if (!m_inMemory) {
        StoreFile::makeOwnerFolder(QFileInfo(filePath).absolutePath());
        // SQLite removes its journal files when the last connection closes. Without them the
        // last session ended cleanly and nobody has the file open: its check need not hold up
        // the start. Otherwise it is checked before anything reads it, as every file once was.
        // A WAL that a command left as it was is taken over as a clean end's.
        // (Looked at before admission, whose look inside leaves them behind.)
        const bool walLeft = StoreAdmission::takeWalLeft(filePath);
        const bool nothingBeside = StoreAdmission::endedCleanly(filePath);
        const bool cleanEnd = walLeft || nothingBeside;
        using Verdict = StoreAdmission::Verdict;
        Verdict admission = StoreAdmission::admit(filePath, m_report, nothingBeside, walLeft);
        QString readPath = filePath;
        if (admission == Verdict::Open && StoreAdmission::onReadOnlyMedium(filePath)) {
            // Nothing can be written here, not even SQLite's index of the WAL: the history is
            // read as it lies, and the session says that it keeps nothing.
            admission = Verdict::ReadOnly;
            m_readOnlyMedium = true;
            m_report.problem
                = QStringLiteral("the store cannot be written where it lies; it is read only");
            if (!QFileInfo::exists(filePath + QStringLiteral("-wal")))
                readPath = StoreFile::immutableUri(filePath);
            qCWarning(lcStore).noquote() << filePath << m_report.problem;
        }
        if (admission == Verdict::ReadOnly) {
            m_readOnly = true;
            m_readerPath = readPath;
            m_report.outcome = StoreOpenReport::Outcome::ReadOnly;
            if (d->open(readPath, false, &problem, &fileAtFault, &m_report.migratedFrom, true)) {
                m_storeId = d->storeId;
                m_notice = noticeText();
                return;
            }
            // Still never written: the session reads an empty store in memory.
            qCWarning(lcStore).noquote() << "newer store does not open read-only:" << problem;
            m_inMemory = true;
        } else if (admission == Verdict::Open) {
            openFile(filePath, cleanEnd, walLeft, checkAtOpen);
            if (!m_inMemory) {
                m_notice = noticeText();
                return;
            }
        } else {
            m_report.outcome = StoreOpenReport::Outcome::InMemoryFallback;
            m_inMemory = true;
        }
        qCWarning(lcStore).noquote() << "store runs in memory:" << m_report.problem;
    }
    if (!d->open(QString(), true, &problem, &fileAtFault, &m_report.migratedFrom))
        qCCritical(lcStore).noquote() << "in-memory store does not open:" << problem;
    m_storeId = d->storeId;
    m_notice = noticeText();
}

void CoreDataStack::openFile(const QString &filePath, bool cleanEnd, bool walLeft, bool checkAtOpen)
{
    // The file is made before SQLite makes it, so it and the journal files SQLite gives its
    // permissions are never readable by others.
    StoreFile::createForOwner(filePath);
    StoreFile::restrictToOwner(filePath);
    // A file lying exactly as a command's close left it (walLeft) has had no writer but us
    // since it was checked: a command trusts it; the window still checks it beside.
    d->checkLater = walLeft || (cleanEnd && !checkAtOpen);
    QString problem;
    bool fileAtFault = false;
    // A WAL left by a crash is replayed; one of another store of this program passes every
    // check but the full one, so the file is kept as it was until that check has passed.
    QString copy;
    if (!walLeft && StoreAdmission::hasWal(filePath) && QFileInfo(filePath).size() > 0) {
        std::optional<QString> identity;
        copy = StoreAdmission::copyBeforeReplay(filePath, &identity);
        if (copy.isEmpty())
            qCWarning(lcStore) << "no copy of the store could be kept before its WAL is replayed";
        d->fullCheck = !copy.isEmpty();
        d->expectedStoreId = identity;
    }
    if (d->open(filePath, false, &problem, &fileAtFault, &m_report.migratedFrom)) {
        d->fullCheck = false;
        m_storeId = d->storeId;
        if (!copy.isEmpty())
            StoreAdmission::removeCopy(copy);
        if (cleanEnd && !checkAtOpen)
            startIntegrityCheck();
        return;
    }
    d->fullCheck = false;
    d->expectedStoreId.reset();
    if (!copy.isEmpty() && fileAtFault && restoreBeforeReplay(filePath, copy, problem))
        return;
    d->checkLater = false;
    qCWarning(lcStore).noquote() << "store does not open:" << filePath << problem;
    const QString earlier = m_report.problem;
    m_report.problem = earlier.isEmpty() ? problem : earlier + QStringLiteral("; ") + problem;
    if (!fileAtFault || !QFileInfo::exists(filePath) || !replaceBrokenFile(filePath)) {
        m_report.outcome = StoreOpenReport::Outcome::InMemoryFallback;
        m_inMemory = true;
    }
}

bool CoreDataStack::restoreBeforeReplay(
    const QString &filePath, const QString &copy, const QString &problem)
{
    if (!StoreAdmission::putBackCopy(filePath, copy)) {
        qCWarning(lcStore).noquote() << "the store could not be restored from" << copy;
        return false;
    }
    QString again;
    bool fileAtFault = false;
    if (!d->open(filePath, false, &again, &fileAtFault, &m_report.migratedFrom)) {
        qCWarning(lcStore).noquote()
            << "the store restored from before its WAL does not open:" << again;
        return false;
    }
    m_storeId = d->storeId;
    m_report.movedTo = copy + QStringLiteral("-wal");
    m_report.problem
        = QStringLiteral("a WAL that is not the store's lay beside it (%1)").arg(problem);
    m_report.outcome = StoreOpenReport::Outcome::StrayFilesMovedAside;
    qCWarning(lcStore).noquote() << "a WAL that failed the store's check was moved to"
                                 << m_report.movedTo;
    return true;
}

bool CoreDataStack::replaceBrokenFile(const QString &filePath)
{
    const QString movedTo = StoreAdmission::moveAside(filePath);
    if (movedTo.isEmpty())
        return false;
    m_report.movedTo = movedTo;
    qCWarning(lcStore).noquote() << "unreadable store moved to" << m_report.movedTo;
    m_report.outcome = StoreOpenReport::Outcome::MovedAside;
    StoreFile::createForOwner(filePath);
    QString again;
    bool fileAtFault = false;
    if (d->open(filePath, false, &again, &fileAtFault, &m_report.migratedFrom)) {
        m_storeId = d->storeId;
        return true;
    }
    m_report.problem += QStringLiteral("; a new store does not open either: ") + again;
    return false;
}

void CoreDataStack::startIntegrityCheck()
{
    d->checkPending = true;
    d->check = inBackground<std::optional<QString>>(
        this,
        [path = m_report.filePath]() -> std::optional<QString> {
            const ReadConnection connection(path);
            if (connection.error())
                return std::nullopt; // out of reach for now, which says nothing against the file
            QSqlQuery q = connection.statement("PRAGMA quick_check");
            if (!q.exec() || !q.next())
                return isEnvironmentFault(q.lastError()) ? std::nullopt
                                                         : std::optional(q.lastError().text());
            const QString check = q.value(0).toString();
            return check == QLatin1String("ok") ? std::nullopt : std::optional(check);
        },
        [this](const std::optional<QString> &problem) { settleIntegrityCheck(problem); });
}

void CoreDataStack::awaitIntegrityCheck()
{
    if (!d->checkPending)
        return;
    d->check.waitForFinished();
    settleIntegrityCheck(d->check.result().value_or(std::nullopt));
}

void CoreDataStack::settleIntegrityCheck(const std::optional<QString> &problem)
{
    if (!std::exchange(d->checkPending, false) || !problem)
        return;
    const QString filePath = m_report.filePath;
    qCWarning(lcStore).noquote() << "store check failed:" << filePath << *problem;
    m_report.problem = QStringLiteral("integrity check: ") + *problem;
    d->close();
    if (!replaceBrokenFile(filePath)) {
        if (m_report.movedTo.isEmpty())
            m_report.problem += QStringLiteral("; it could not be moved aside");
        m_report.outcome = StoreOpenReport::Outcome::InMemoryFallback;
        m_inMemory = true;
        QString memoryProblem;
        bool fileAtFault = false;
        if (!d->open(QString(), true, &memoryProblem, &fileAtFault, &m_report.migratedFrom))
            qCCritical(lcStore).noquote() << "in-memory store does not open:" << memoryProblem;
        m_storeId = d->storeId;
    }
    m_notice = noticeText();
    Q_EMIT noticeChanged();
    // What the lists showed came from the broken file.
    Q_EMIT changed(BotsChanged | GroupsChanged | ChatPairsChanged | CommonWordsChanged);
}

QString CoreDataStack::noticeText() const
{
    QStringList parts;
    const QString file = QDir::toNativeSeparators(m_report.filePath);
    if (!m_report.movedTo.isEmpty()) {
        if (m_report.outcome == StoreOpenReport::Outcome::StrayFilesMovedAside)
            parts << tr("对话记录 %1 旁有一个不属于它的日志文件，已原样移到 %2，对话记录未受影响。")
                         .arg(file, QDir::toNativeSeparators(m_report.movedTo));
        else
            parts << tr("对话记录 %1 无法使用，已原样移到 %2，现在使用一份新的空白记录。")
                         .arg(file, QDir::toNativeSeparators(m_report.movedTo));
    }
    if (m_readOnly && m_readOnlyMedium)
        parts
            << tr("对话记录 %1 所在的位置无法写入，本次只读打开，所做的更改都不会保存。").arg(file);
    else if (m_readOnly)
        parts << tr("对话记录 %1 由更新版本的程序创建，本次只读打开，所做的更改都不会保存。")
                     .arg(file);
    else if (m_report.outcome == StoreOpenReport::Outcome::InMemoryFallback)
        parts << tr("对话记录 %1 无法打开，本次的对话只保存在内存中，退出后不会保留。").arg(file);
    return parts.join(QLatin1Char('\n'));
}

void CoreDataStack::joinNextWrite()
{
    if (m_readOnly)
        return;
    d->holdNextCommit = true;
    QTimer::singleShot(0, this, [this] {
        if (auto r = d->commitHeld(); !r)
            qCWarning(lcStore).noquote() << "a change was not committed:" << r.error().message;
    });
}

void CoreDataStack::closeFile()
{
    // What the writer was given is stored before the file closes.
    d->settleWrites(true);
    if (auto r = d->commitHeld(); !r)
        qCWarning(lcStore).noquote() << "a change was not committed:" << r.error().message;
    // Only a WAL with frames is worth leaving; an empty one goes with the close. Each start
    // reads the whole WAL it takes over, so past a few dozen exchanges it is written into the
    // file after all.
    constexpr qint64 kWalLeftAtMost = 1 << 20;
    const qint64 wal = QFileInfo(m_report.filePath + QStringLiteral("-wal")).size();
    const bool leave = m_leaveWal && !m_inMemory && !m_readOnly && wal > 0 && wal <= kWalLeftAtMost
        && d->skipCheckpointAtClose();
    d->close();
    if (leave)
        StoreAdmission::recordWalLeft(m_report.filePath);
}

CoreDataStack::~CoreDataStack()
{
    // The check reads the file this stack opened; it does not outlive it.
    if (d->checkPending)
        d->check.waitForFinished();
    closeFile();
}

} // namespace quillora
