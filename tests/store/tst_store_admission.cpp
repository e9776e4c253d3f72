#include "store/core_data_stack.h"
#include "store/store_admission.h"
#include "store/store_file.h"
#include "store/store_schema.h"
#include "support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quillora;

Q_DECLARE_METATYPE(quillora::test::HostileFile)

namespace {
// What lies beside the store as it is opened.
enum class WalBeside {
    OwnCrash,
    OwnCrashCut,
    OtherStorePages,
    OtherStoreWhole,
    OtherStoreWholeWithoutIdentity
};
} // namespace
Q_DECLARE_METATYPE(WalBeside)

namespace {
// What became of a WAL a command left beside the store before the next start.
enum class WalLeft {
    AsLeft,
    OverLongerRecord,
    SaltsDiffer,
    WrittenSince,
    FileReplaced,
    OtherVersion
};
} // namespace
Q_DECLARE_METATYPE(WalLeft)

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Another program's database: runs the statements and copies the file (and its WAL, while the
// connection still holds one) as a crash would leave them.
struct DatabaseFiles
{
    QByteArray main;
    QByteArray wal;
};

DatabaseFiles makeDatabase(const QString &path, const QStringList &statements, bool keepWal)
{
    DatabaseFiles files;
    const QString name = QStringLiteral("other-program");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("side database does not open");
        QSqlQuery q(db);
        if (keepWal) {
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        for (const QString &sql : statements) {
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        q.finish();
        files.main = bytesOf(path);
        files.wal = bytesOf(path + QStringLiteral("-wal"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return files;
}

const QStringList kNotes = {
    QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"),
    QStringLiteral("INSERT INTO notes (text) VALUES ('someone else''s data')"),
};

void makeOurStore(const QString &path, const QString &title)
{
    CoreDataStack stack(path);
    Bot bot;
    bot.title = title;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    QVERIFY(stack.insertBot(bot, BotType::conversaion()).ok());
}

QStringList titlesIn(CoreDataStack &stack)
{
    QStringList out;
    const auto bots = stack.fetchBots(*stack.botFetchRequest(BotType::conversaion()));
    if (!bots)
        return {QStringLiteral("<unreadable>")};
    for (const Bot &bot : *bots)
        out << bot.title.value_or(QString());
    return out;
}

qint64 applicationIdOf(const QString &path)
{
    qint64 id = -1;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA application_id")) && q.next())
                id = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return id;
}

// Our store with one long answer, closed as a clean end leaves it.
void makeStoreWithLongAnswer(const QString &path)
{
    {
        CoreDataStack stack(path);
        Bot bot;
        bot.title = QStringLiteral("damaged");
        bot.timestamp = QDateTime::currentDateTimeUtc();
        const StoreResult<Bot> stored = stack.insertBot(bot, BotType::conversaion());
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = QStringLiteral("q");
        pair.gpt = QStringLiteral("很长的回答").repeated(30000);
        pair.resSuccess = true;
        pair.timestamp = QDateTime::currentDateTimeUtc();
        if (!stored || !stack.insertChatPair(pair, stored->id))
            qFatal("the store to damage was not made");
    }
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        qFatal("the store was not closed cleanly");
}

// Damages the file in place past what opening reads: a page in the middle of the long
// answer's overflow chain points nowhere. Gives the damaged bytes.
QByteArray damageInside(const QString &path)
{
    QByteArray bytes = bytesOf(path);
    constexpr qsizetype kPage = 4096;
    const qsizetype at = (bytes.size() / kPage - 20) * kPage;
    bytes.replace(at, 4, QByteArray("\xff\xff\xff\xff", 4));
    writeBytes(path, bytes);
    return bytes;
}

QByteArray makeStoreDamagedInside(const QString &path)
{
    makeStoreWithLongAnswer(path);
    return damageInside(path);
}

// A store of ours as a crash leaves it: the file and its WAL, copied while the stack that
// wrote the titles still has them open.
DatabaseFiles makeOurStoreWithWal(const QString &path, const QStringList &titles)
{
    DatabaseFiles files;
    CoreDataStack stack(path);
    for (const QString &title : titles) {
        Bot bot;
        bot.title = title;
        bot.timestamp = QDateTime::currentDateTimeUtc();
        if (!stack.insertBot(bot, BotType::conversaion()).ok())
            qFatal("the store with a WAL was not made");
    }
    files.main = bytesOf(path);
    files.wal = bytesOf(path + QStringLiteral("-wal"));
    if (files.wal.isEmpty())
        qFatal("the store kept no WAL");
    return files;
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

// Only an empty file or one of ours is opened for writing; everything else is moved aside with
// its journal files, or left as it is, and said.
class TstStoreAdmission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void foreignDatabaseIsMovedAsideWhole_data();
    void foreignDatabaseIsMovedAsideWhole();
    void foreignWalBesideOurStoreIsMovedAside_data();
    void foreignWalBesideOurStoreIsMovedAside();
    void walAtOpenIsCheckedInFull_data();
    void walAtOpenIsCheckedInFull();
    void walLeftByACommandIsTakenOverOnlyAsLeft_data();
    void walLeftByACommandIsTakenOverOnlyAsLeft();
    void storesOfOlderReleasesOpenAndGetTheMark_data();
    void storesOfOlderReleasesOpenAndGetTheMark();
    void folderAndFilesAreTheOwnersOnly();
    void storePathThatIsNoFileRunsInMemory_data();
    void storePathThatIsNoFileRunsInMemory();
    void storeBrokenInsideIsMovedAside_data();
    void storeBrokenInsideIsMovedAside();
    void commandTrustsOnlyAFileLeftAsItsCloseLeftIt_data();
    void commandTrustsOnlyAFileLeftAsItsCloseLeftIt();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("App.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstStoreAdmission::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TstStoreAdmission::cleanup()
{
    m_dir.reset();
}

void TstStoreAdmission::foreignDatabaseIsMovedAsideWhole_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("withWal");
    QTest::newRow("tables, no version") << kNotes << false;
    QTest::newRow("tables and a version of its own")
        << (kNotes + QStringList {QStringLiteral("PRAGMA user_version = 1")}) << false;
    QTest::newRow("a mark of its own")
        << (kNotes + QStringList {QStringLiteral("PRAGMA application_id = 1234")}) << false;
    QTest::newRow("our table names under its own mark") << QStringList {
        QStringLiteral("CREATE TABLE bot (x)"), QStringLiteral("PRAGMA user_version = 2"),
        QStringLiteral("PRAGMA application_id = 42")} << false;
    QTest::newRow("with its live WAL") << kNotes << true;
    QTest::newRow("with its live WAL and a version")
        << (kNotes + QStringList {QStringLiteral("PRAGMA user_version = 2")}) << true;
}

void TstStoreAdmission::foreignDatabaseIsMovedAsideWhole()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, withWal);
    const DatabaseFiles theirs
        = makeDatabase(m_dir->filePath(QStringLiteral("theirs.db")), statements, withWal);
    QCOMPARE(theirs.wal.isEmpty(), !withWal);
    writeBytes(path(), theirs.main);
    if (withWal)
        writeBytes(path() + QStringLiteral("-wal"), theirs.wal);

    CoreDataStack stack(path());
    const StoreOpenReport &report = stack.openReport();
    QCOMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    QVERIFY2(
        report.problem.contains(QStringLiteral("another program")), qPrintable(report.problem));
    QVERIFY(report.movedTo.startsWith(path() + QStringLiteral(".unreadable-")));
    // Moved byte for byte, its WAL beside it, nothing replayed or changed.
    QCOMPARE(bytesOf(report.movedTo), theirs.main);
    QCOMPARE(bytesOf(report.movedTo + QStringLiteral("-wal")), theirs.wal);
    QVERIFY(stack.notice().contains(report.movedTo));
    // The program goes on with a new store of its own.
    QVERIFY(!stack.isInMemory());
    QVERIFY(titlesIn(stack).isEmpty());
    Bot bot;
    bot.title = QStringLiteral("new");
    QVERIFY(stack.insertBot(bot, BotType::conversaion()).ok());
    QCOMPARE(applicationIdOf(path()), qint64(StoreFile::kApplicationId));
}

void TstStoreAdmission::foreignWalBesideOurStoreIsMovedAside_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("our store") << true;
    QTest::newRow("our store of an older release") << false;
}

void TstStoreAdmission::foreignWalBesideOurStoreIsMovedAside()
{
    QFETCH(bool, marked);
    makeOurStore(path(), QStringLiteral("历史"));
    if (!marked) {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unmark"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA application_id = 0"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("unmark"));
        QCOMPARE(applicationIdOf(path()), 0);
    }
    const QByteArray ours = bytesOf(path());
    const DatabaseFiles theirs
        = makeDatabase(m_dir->filePath(QStringLiteral("theirs.db")), kNotes, true);
    writeBytes(path() + QStringLiteral("-wal"), theirs.wal);

    {
        CoreDataStack stack(path());
        const StoreOpenReport &report = stack.openReport();
        QCOMPARE(report.outcome, StoreOpenReport::Outcome::StrayFilesMovedAside);
        QVERIFY(report.movedTo.endsWith(QStringLiteral("-wal")));
        QCOMPARE(bytesOf(report.movedTo), theirs.wal);
        QVERIFY(stack.notice().contains(report.movedTo));
        QCOMPARE(titlesIn(stack), QStringList {QStringLiteral("历史")});
    }
    // The history survives the checkpoint of the next session.
    CoreDataStack again(path());
    QCOMPARE(again.openReport().outcome, StoreOpenReport::Outcome::Opened);
    QCOMPARE(titlesIn(again), QStringList {QStringLiteral("历史")});
    QCOMPARE(again.integrityCheck().value(), QStringLiteral("ok"));
    QVERIFY(!ours.isEmpty());
}

void TstStoreAdmission::walAtOpenIsCheckedInFull_data()
{
    QTest::addColumn<WalBeside>("walBeside");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<StoreOpenReport::Outcome>("outcome");
    const QString history = QStringLiteral("历史");
    QTest::newRow("its own WAL after a crash")
        << WalBeside::OwnCrash
        << QStringList {history, QStringLiteral("崩溃前一"), QStringLiteral("崩溃前二")}
        << StoreOpenReport::Outcome::Opened;
    QTest::newRow("its own WAL cut inside the last commit")
        << WalBeside::OwnCrashCut << QStringList {history, QStringLiteral("崩溃前一")}
        << StoreOpenReport::Outcome::Opened;
    QTest::newRow("the WAL of another store of this program")
        << WalBeside::OtherStorePages << QStringList {history}
        << StoreOpenReport::Outcome::StrayFilesMovedAside;
    QTest::newRow("another store of this program whole in its WAL")
        << WalBeside::OtherStoreWhole << QStringList {history}
        << StoreOpenReport::Outcome::StrayFilesMovedAside;
    QTest::newRow("another store without an identity whole in its WAL")
        << WalBeside::OtherStoreWholeWithoutIdentity << QStringList {history}
        << StoreOpenReport::Outcome::StrayFilesMovedAside;
}

// Another store's WAL passes the quick check once replayed, and the replay is written into
// the file when its connection closes: the file is kept as it was until the full check passed
// and the store's identity was found unchanged.
void TstStoreAdmission::walAtOpenIsCheckedInFull()
{
    QFETCH(WalBeside, walBeside);
    QFETCH(QStringList, titles);
    QFETCH(StoreOpenReport::Outcome, outcome);
    const bool ownWal = walBeside == WalBeside::OwnCrash || walBeside == WalBeside::OwnCrashCut;
    QByteArray wal;
    if (ownWal) {
        const QString other = m_dir->filePath(QStringLiteral("crashed.sqlite"));
        makeOurStore(other, QStringLiteral("历史"));
        const DatabaseFiles crashed
            = makeOurStoreWithWal(other, {QStringLiteral("崩溃前一"), QStringLiteral("崩溃前二")});
        writeBytes(path(), crashed.main);
        wal = crashed.wal;
        // A crash while the last commit was written: its commit frame is incomplete.
        if (walBeside == WalBeside::OwnCrashCut)
            wal.chop(100);
    } else {
        {
            // A history whose pages lie otherwise than the other store's.
            CoreDataStack stack(path());
            Bot bot;
            bot.title = QStringLiteral("历史");
            bot.timestamp = QDateTime::currentDateTimeUtc();
            const StoreResult<Bot> stored = stack.insertBot(bot, BotType::conversaion());
            QVERIFY(stored.ok());
            for (int i = 0; i < 20; ++i) {
                UserChatGPTPair pair;
                pair.id = WrappedID::makeUuid();
                pair.user = QStringLiteral("问题 %1").arg(i);
                pair.gpt = QStringLiteral("回答").repeated(400);
                pair.resSuccess = true;
                pair.timestamp = QDateTime::currentDateTimeUtc();
                QVERIFY(stack.insertChatPair(pair, stored->id).ok());
            }
        }
        const QString other = m_dir->filePath(QStringLiteral("other.sqlite"));
        makeOurStore(other, QStringLiteral("别人的"));
        const QStringList theirs {
            QStringLiteral("别人的一"), QStringLiteral("别人的二"), QStringLiteral("别人的三")};
        if (walBeside == WalBeside::OtherStorePages) {
            // Its WAL holds only the pages its last session changed.
            wal = makeOurStoreWithWal(other, theirs).wal;
        } else {
            // Rewritten in its WAL page by page: replayed, it is a whole, sound store.
            for (const QString &title : theirs)
                makeOurStore(other, title);
            QStringList statements;
            if (walBeside == WalBeside::OtherStoreWholeWithoutIdentity)
                statements << QStringLiteral("DELETE FROM store_meta");
            statements << QStringLiteral("VACUUM");
            wal = makeDatabase(other, statements, true).wal;
        }
    }
    QVERIFY(!wal.isEmpty());
    writeBytes(path() + QStringLiteral("-wal"), wal);
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);

    {
        CoreDataStack stack(path());
        const StoreOpenReport &report = stack.openReport();
        QCOMPARE(report.outcome, outcome);
        QStringList shown = titlesIn(stack);
        shown.sort();
        QCOMPARE(shown, titles);
        if (outcome == StoreOpenReport::Outcome::StrayFilesMovedAside) {
            QVERIFY(report.movedTo.endsWith(QStringLiteral("-wal")));
            QCOMPARE(bytesOf(report.movedTo), wal);
            QVERIFY(stack.notice().contains(report.movedTo));
        } else {
            QVERIFY(stack.notice().isEmpty());
        }
    }
    // Nothing but the WAL that did not belong is left beside the store: no copy stays behind.
    QStringList after = QDir(m_dir->path()).entryList(QDir::Files);
    after.removeAll(QStringLiteral("App.sqlite-wal"));
    after.removeAll(QStringLiteral("App.sqlite-shm"));
    CoreDataStack again(path());
    QStringList kept = titlesIn(again);
    kept.sort();
    QCOMPARE(kept, titles);
    QCOMPARE(again.integrityCheck().value(), QStringLiteral("ok"));
    QCOMPARE(again.openReport().outcome, StoreOpenReport::Outcome::Opened);
    QCOMPARE(after.size(), before.size() - (ownWal ? 1 : 0));
}

void TstStoreAdmission::walLeftByACommandIsTakenOverOnlyAsLeft_data()
{
    QTest::addColumn<WalLeft>("walLeft");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<StoreOpenReport::Outcome>("outcome");
    const QStringList ours {
        QStringLiteral("历史"), QStringLiteral("命令一"), QStringLiteral("命令二")};
    QTest::newRow("our own WAL left by a command")
        << WalLeft::AsLeft << true << ours << StoreOpenReport::Outcome::Opened;
    // The record is written over the one spent before, whose longer tail must not stay.
    QTest::newRow("our own WAL left by a command, over a longer record")
        << WalLeft::OverLongerRecord << true << ours << StoreOpenReport::Outcome::Opened;
    QTest::newRow("a WAL whose salts differ")
        << WalLeft::SaltsDiffer << false << QStringList {QStringLiteral("历史")}
        << StoreOpenReport::Outcome::StrayFilesMovedAside;
    QTest::newRow("our WAL written since, left by a crash")
        << WalLeft::WrittenSince << false << (ours + QStringList {QStringLiteral("崩溃前")})
        << StoreOpenReport::Outcome::Opened;
    QTest::newRow("our WAL left by another version's command")
        << WalLeft::OtherVersion << false << ours << StoreOpenReport::Outcome::Opened;
    // What the opening then makes of it is the crash's case above; only the record is tried.
    QTest::newRow("the file replaced by another store under our WAL")
        << WalLeft::FileReplaced << false << QStringList() << StoreOpenReport::Outcome::Opened;
}

// A command closes the store without a checkpoint; the next start takes its WAL over as a
// clean end's only when file and WAL lie exactly as the command left them. Anything else is
// opened as after a crash: kept aside until the full check passed, another store's WAL moved.
void TstStoreAdmission::walLeftByACommandIsTakenOverOnlyAsLeft()
{
    QFETCH(WalLeft, walLeft);
    QFETCH(bool, takenOver);
    QFETCH(QStringList, titles);
    QFETCH(StoreOpenReport::Outcome, outcome);
    const QString record = path() + QStringLiteral("-wal-left");
    makeOurStore(path(), QStringLiteral("历史"));
    if (walLeft == WalLeft::OverLongerRecord)
        writeBytes(record, "-" + QByteArray(600, 'x'));
    {
        CoreDataStack command(path());
        command.leaveWalAtExit();
        for (const QString &title : {QStringLiteral("命令一"), QStringLiteral("命令二")}) {
            Bot bot;
            bot.title = title;
            bot.timestamp = QDateTime::currentDateTimeUtc();
            QVERIFY(command.insertBot(bot, BotType::conversaion()).ok());
        }
    }
    QVERIFY(StoreAdmission::hasWal(path()));
    QVERIFY(QFileInfo::exists(record));
    QCOMPARE(modeOf(record), mode_t(0600));
    const QByteArray left = bytesOf(path() + QStringLiteral("-wal"));
    QByteArray wal = left;
    switch (walLeft) {
    case WalLeft::AsLeft:
    case WalLeft::OverLongerRecord:
        break;
    case WalLeft::SaltsDiffer: {
        const QString other = m_dir->filePath(QStringLiteral("other.sqlite"));
        makeOurStore(other, QStringLiteral("别人的"));
        // Another store of ours whole in its WAL, with its own salts and identity.
        wal = makeDatabase(other, {QStringLiteral("VACUUM")}, true).wal;
        writeBytes(path() + QStringLiteral("-wal"), wal);
        break;
    }
    case WalLeft::WrittenSince: {
        // A session that took the WAL over and was killed: the record no longer matches.
        const QString copy = m_dir->filePath(QStringLiteral("copy.sqlite"));
        QVERIFY(QFile::copy(path(), copy));
        QVERIFY(QFile::copy(path() + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        const DatabaseFiles crashed = makeOurStoreWithWal(copy, {QStringLiteral("崩溃前")});
        wal = crashed.wal;
        QVERIFY(wal.size() > left.size());
        QVERIFY(wal.startsWith(left.left(32)));
        writeBytes(path() + QStringLiteral("-wal"), wal);
        break;
    }
    case WalLeft::OtherVersion: {
        // The schema it was left at is the record's last word.
        QByteArray noted = bytesOf(record).trimmed();
        noted.truncate(noted.lastIndexOf(' ') + 1);
        writeBytes(record, noted + QByteArray::number(StoreSchema::kCurrentVersion + 1) + '\n');
        break;
    }
    case WalLeft::FileReplaced: {
        const QString other = m_dir->filePath(QStringLiteral("other.sqlite"));
        makeOurStore(other, QStringLiteral("别人的"));
        QVERIFY(QFile::remove(path()));
        QVERIFY(QFile::copy(other, path()));
        break;
    }
    }
    const QByteArray noted = bytesOf(record);
    QCOMPARE(StoreAdmission::takeWalLeft(path()), takenOver);
    // Used once: a second look finds the record spent, whatever it said.
    QVERIFY(bytesOf(record) != noted);
    QVERIFY(!StoreAdmission::takeWalLeft(path()));
    writeBytes(record, noted);
    if (titles.isEmpty())
        return;

    CoreDataStack stack(path());
    const StoreOpenReport &report = stack.openReport();
    QCOMPARE(report.outcome, outcome);
    QStringList shown = titlesIn(stack);
    shown.sort();
    titles.sort();
    QCOMPARE(shown, titles);
    if (outcome == StoreOpenReport::Outcome::StrayFilesMovedAside)
        QCOMPARE(bytesOf(report.movedTo), wal);
    stack.awaitIntegrityCheck();
    QCOMPARE(stack.integrityCheck().value(), QStringLiteral("ok"));
    QVERIFY(stack.notice().isEmpty() == (outcome == StoreOpenReport::Outcome::Opened));
    QVERIFY(bytesOf(record) != noted);
}

void TstStoreAdmission::storesOfOlderReleasesOpenAndGetTheMark_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("identityLost");
    QTest::newRow("first release") << 1 << false;
    QTest::newRow("current schema, no mark yet") << StoreSchema::kCurrentVersion << false;
    QTest::newRow("no mark and no identity") << StoreSchema::kCurrentVersion << true;
}

void TstStoreAdmission::storesOfOlderReleasesOpenAndGetTheMark()
{
    QFETCH(int, version);
    QFETCH(bool, identityLost);
    QString identity;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        QString error;
        QVERIFY2(StoreSchema::migrateTo(db, version, &error), qPrintable(error));
        QSqlQuery q(db);
        // Older releases wrote no mark.
        QVERIFY(q.exec(QStringLiteral("PRAGMA application_id = 0")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO bot (title, api_type, base_prompt, timestamp)"
                                      " VALUES ('旧对话', 'chatgpt', '[]', 1682942400000)")));
        if (identityLost)
            QVERIFY(q.exec(QStringLiteral("DELETE FROM store_meta")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QCOMPARE(applicationIdOf(path()), 0);

    {
        CoreDataStack stack(path());
        QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
        QVERIFY(stack.notice().isEmpty());
        QCOMPARE(titlesIn(stack), QStringList {QStringLiteral("旧对话")});
        identity = stack.storeIdentifier();
        QVERIFY(!identity.isEmpty());
    }
    QCOMPARE(applicationIdOf(path()), qint64(StoreFile::kApplicationId));
    // The identity it was given is kept.
    QCOMPARE(StoreFile::identity(path()), std::optional(identity));
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.unreadable-*")}).isEmpty());
}

void TstStoreAdmission::folderAndFilesAreTheOwnersOnly()
{
    const mode_t previous = ::umask(022);
    const QString folder = m_dir->filePath(QStringLiteral("data/quillora"));
    const QString file = folder + QStringLiteral("/App.sqlite");
    {
        CoreDataStack stack(file);
        QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
        Bot bot;
        bot.title = QStringLiteral("私密");
        QVERIFY(stack.insertBot(bot, BotType::conversaion()).ok());
        QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("data"))), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        for (const char *suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(file + QLatin1String(suffix)), mode_t(0600));
    }
    // A store an older release left readable by others is tightened.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    {
        CoreDataStack stack(file);
        QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
        for (const char *suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(file + QLatin1String(suffix)), mode_t(0600));
    }
    ::umask(previous);
}

void TstStoreAdmission::storePathThatIsNoFileRunsInMemory_data()
{
    QTest::addColumn<test::HostileFile>("kind");
    QTest::newRow("fifo") << test::HostileFile::Fifo;
    QTest::newRow("link to /dev/zero") << test::HostileFile::DevZero;
}

void TstStoreAdmission::storePathThatIsNoFileRunsInMemory()
{
    QFETCH(test::HostileFile, kind);
    QVERIFY(test::makeHostileFile(kind, path()));
    CoreDataStack stack(path());
    QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::InMemoryFallback);
    QVERIFY(stack.isInMemory());
    QVERIFY(stack.notice().contains(QStringLiteral("内存")));
    QVERIFY(stack.openReport().movedTo.isEmpty());
    QVERIFY(QFileInfo::exists(path()) && !QFileInfo(path()).isFile()); // left as it was
}

void TstStoreAdmission::storeBrokenInsideIsMovedAside_data()
{
    QTest::addColumn<bool>("cleanEnd");
    QTest::addColumn<bool>("changeAtOnce");
    QTest::addColumn<bool>("awaitAtOnce");
    QTest::addColumn<bool>("checkAtOpen");
    // After a clean end the check runs beside the start and the store is replaced when it
    // reports; a journal file left beside the store means the check comes first.
    QTest::newRow("clean end, checked beside the start") << true << false << false << false;
    QTest::newRow("clean end, a change waits for the check") << true << true << false << false;
    QTest::newRow("clean end, a command without a window waits for it")
        << true << false << true << false;
    QTest::newRow("clean end, a command's store checks it as it opens")
        << true << false << false << true;
    QTest::newRow("journal left beside it, checked at opening") << false << false << false << false;
}

void TstStoreAdmission::storeBrokenInsideIsMovedAside()
{
    QFETCH(bool, cleanEnd);
    QFETCH(bool, changeAtOnce);
    QFETCH(bool, awaitAtOnce);
    QFETCH(bool, checkAtOpen);
    const QByteArray damaged = makeStoreDamagedInside(path());
    if (!cleanEnd)
        writeBytes(path() + QStringLiteral("-wal"), {});

    CoreDataStack stack(path(), checkAtOpen);
    QSignalSpy noticed(&stack, &CoreDataStack::noticeChanged);
    QSignalSpy changed(&stack, &CoreDataStack::changed);
    const StoreOpenReport &report = stack.openReport();
    const bool checkedBeside = cleanEnd && !checkAtOpen;
    QCOMPARE(report.outcome,
        checkedBeside ? StoreOpenReport::Outcome::Opened : StoreOpenReport::Outcome::MovedAside);
    Bot bot;
    bot.title = QStringLiteral("new");
    if (changeAtOnce) {
        // Never written into the broken file: it goes to the fresh store.
        QVERIFY(stack.insertBot(bot, BotType::conversaion()).ok());
        QCOMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    }
    if (awaitAtOnce) {
        stack.awaitIntegrityCheck();
        QCOMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    }
    QTRY_COMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    QVERIFY2(
        report.problem.contains(QStringLiteral("integrity check")), qPrintable(report.problem));
    QVERIFY(report.movedTo.startsWith(path() + QStringLiteral(".unreadable-")));
    QCOMPARE(bytesOf(report.movedTo), damaged);
    QVERIFY(stack.notice().contains(report.movedTo));
    QVERIFY(!stack.isInMemory());
    if (checkedBeside) {
        // The lists read the broken file until then: they are told to read again.
        QCOMPARE(noticed.size(), 1);
        QCOMPARE(changed.size(), changeAtOnce ? 2 : 1);
        QCOMPARE(
            changed.first().at(0).value<CoreDataStack::Changes>() & CoreDataStack::ChatPairsChanged,
            CoreDataStack::ChatPairsChanged);
    }
    if (!changeAtOnce)
        QVERIFY(stack.insertBot(bot, BotType::conversaion()).ok());
    QCOMPARE(titlesIn(stack), QStringList {QStringLiteral("new")});
}

void TstStoreAdmission::commandTrustsOnlyAFileLeftAsItsCloseLeftIt_data()
{
    QTest::addColumn<bool>("keepTime");
    QTest::addColumn<bool>("keepRecord");
    QTest::addColumn<bool>("checkAtOpen");
    QTest::addColumn<bool>("checkedAtOpen");
    // The damage stands for what nobody can have written: only the record's match decides.
    QTest::newRow("a command, the file as the last command left it")
        << true << true << true << false;
    QTest::newRow("a command, the file written since") << false << true << true << true;
    QTest::newRow("a command, no record beside the WAL") << true << false << true << true;
    QTest::newRow("the window, the file as a command left it") << true << true << false << false;
}

// A command's store skips the check at open only when the file and its WAL lie exactly as a
// command's close left them; the window checks such a file beside its start all the same.
void TstStoreAdmission::commandTrustsOnlyAFileLeftAsItsCloseLeftIt()
{
    QFETCH(bool, keepTime);
    QFETCH(bool, keepRecord);
    QFETCH(bool, checkAtOpen);
    QFETCH(bool, checkedAtOpen);
    makeStoreWithLongAnswer(path());
    {
        CoreDataStack command(path(), true);
        command.leaveWalAtExit();
        Bot bot;
        bot.title = QStringLiteral("命令");
        bot.timestamp = QDateTime::currentDateTimeUtc();
        QVERIFY(command.insertBot(bot, BotType::conversaion()).ok());
    }
    QVERIFY(StoreAdmission::hasWal(path()));
    struct stat left
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &left), 0);
    const QByteArray damaged = damageInside(path());
    if (keepTime) {
        const struct timespec times[2] = {left.st_atim, left.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }
    if (!keepRecord)
        QVERIFY(QFile::remove(path() + QStringLiteral("-wal-left")));

    CoreDataStack stack(path(), checkAtOpen);
    const StoreOpenReport &report = stack.openReport();
    QCOMPARE(report.outcome,
        checkedAtOpen ? StoreOpenReport::Outcome::MovedAside : StoreOpenReport::Outcome::Opened);
    if (!checkedAtOpen) {
        QStringList shown = titlesIn(stack);
        shown.sort();
        QCOMPARE(shown, (QStringList {QStringLiteral("damaged"), QStringLiteral("命令")}));
    }
    stack.awaitIntegrityCheck();
    // Trusted by a command: nothing runs beside it. The window's check finds the damage.
    QCOMPARE(report.outcome,
        checkedAtOpen || !checkAtOpen ? StoreOpenReport::Outcome::MovedAside
                                      : StoreOpenReport::Outcome::Opened);
    if (report.outcome == StoreOpenReport::Outcome::MovedAside) {
        QVERIFY2(
            report.problem.contains(QStringLiteral("integrity check")), qPrintable(report.problem));
        // The window's connection writes the WAL into the file as it lets it go.
        if (checkedAtOpen)
            QCOMPARE(bytesOf(report.movedTo), damaged);
        else
            QVERIFY(QFileInfo(report.movedTo).size() >= damaged.size());
    }
}

QTEST_GUILESS_MAIN(TstStoreAdmission)
#include "tst_store_admission.moc"
