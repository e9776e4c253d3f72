// Opening the store file: its settings, migration from older releases, and what is done with a
// file that will not open, is newer, locked or out of reach.
#include "store/core_data_stack.h"
#include "store/store_schema.h"
#include "store_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

// A store file as an older release left it: its tables up to `version`, then the statements.
void writeStoreAtVersion(const QString &path, int version, const QStringList &statements)
{
    // The WAL and its index are removed with the database. A WAL left over from the store that
    // init() opened belongs to the old file and must not be met by the new one.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        // The inner scope ends the life of the query and the connection handle before
        // removeDatabase(). Qt warns that a connection is still in use when either of them
        // outlives its removal.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QString error;
        QVERIFY2(StoreSchema::migrateTo(db, version, &error), qPrintable(error));
        QSqlQuery q(db);
        for (const QString &sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

} // namespace

// init() has already opened a new store at path() when a test starts. Tests that need a prepared
// file first reset m_stack to close that store, then write the file, then open it again through a
// new CoreDataStack and look at its openReport().
class TstStoreOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithWalForeignKeysAndCurrentVersion();
    void corruptFileIsMovedAside_data();
    void corruptFileIsMovedAside();
    void newerSchemaIsReadWithoutWriting();
    void migratesFromVersion1();
    void migrationPutsLongColumnsLast();
    void failedMigrationIsMovedAside();
    void reopenedStoreKeepsIdentity();
    void uncreatableStoreRunsInMemory();
    void lockedFileIsLeftInPlace();
    void sharedStoreOpenedBesideTellsWhoWaits();
    void inMemoryStoreWritesNoFile();

private:
    // Worked out on each call because init() makes another folder for every test.
    QString path() const { return m_dir->filePath(QStringLiteral("App.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstStoreOpening::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(path());
}

void TstStoreOpening::cleanup()
{
    m_stack.reset();
    m_dir.reset();
}

void TstStoreOpening::opensWithWalForeignKeysAndCurrentVersion()
{
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::Opened);
    QVERIFY(m_stack->notice().isEmpty());
    QVERIFY(!m_stack->isInMemory());
    QVERIFY(!m_stack->storeIdentifier().isEmpty());
    QVERIFY(QFile::exists(path()));
    // The store is closed and the file looked at through a plain connection. Both the WAL journal
    // mode and user_version are kept in the file itself, so this connection sees what the store
    // left there and not a setting of its own.
    m_stack.reset();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(path());
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
    QCOMPARE(q.value(0).toInt(), StoreSchema::kCurrentVersion);
    // Here the query and the handle live in the function's own scope, so they are emptied by
    // assignment before the connection is removed.
    q.finish();
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TstStoreOpening::corruptFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database")
        << QByteArray("this is a text file, not a store\n").repeated(200);
    // The 15 characters and the zero byte are the 16 bytes every SQLite file starts with. The zero
    // is appended on its own because a QByteArray made from a C string ends before it. With 4080
    // bytes of 0xff the file is 4096 bytes long: it looks like a database by its first bytes and
    // fails on the rest of its header.
    QByteArray header("SQLite format 3");
    header.append('\0');
    header.append(QByteArray(4080, '\xff'));
    QTest::newRow("damaged header") << header;
}

void TstStoreOpening::corruptFileIsMovedAside()
{
    QFETCH(QByteArray, content);
    // The store from init() must be closed before its files are replaced; the WAL and index go
    // too, so that the bad content is all the new store finds.
    m_stack.reset();
    QFile::remove(path());
    QFile::remove(path() + QStringLiteral("-wal"));
    QFile::remove(path() + QStringLiteral("-shm"));
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_stack = std::make_unique<CoreDataStack>(path());
    const StoreOpenReport report = m_stack->openReport();
    QCOMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    QVERIFY(!report.problem.isEmpty());
    QVERIFY(report.movedTo.startsWith(path() + QStringLiteral(".unreadable-")));
    // The report tells where the file went, and reading it from there shows that it was moved and
    // not rewritten or emptied.
    QFile moved(report.movedTo);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), content); // kept byte for byte
    QVERIFY(m_stack->notice().contains(report.movedTo));
    // The fresh store works.
    QVERIFY(!m_stack->isInMemory());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("fresh")), BotType::conversaion()).ok());

    // A second bad file does not overwrite the first one moved aside.
    m_stack.reset();
    // By now a working store with the bot "fresh" is at path(). Its side files are removed and the
    // file is truncated, so the same bad content stands there once more.
    QFile::remove(path() + QStringLiteral("-wal"));
    QFile::remove(path() + QStringLiteral("-shm"));
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::MovedAside);
    // Both files have the same content and are moved aside shortly after one another, so the two
    // names have to differ by something else, or the second move would hit the first file.
    QVERIFY(m_stack->openReport().movedTo != report.movedTo);
    QVERIFY(QFile::exists(report.movedTo));
}

void TstStoreOpening::newerSchemaIsReadWithoutWriting()
{
    // The bot has to be stored before the version is raised, since the store refuses to insert
    // afterwards.
    QVERIFY(
        m_stack->insertBot(makeBot(QStringLiteral("kept in place")), BotType::conversaion()).ok());
    m_stack.reset();
    // Only the version number changes, to 99. The tables stay as the current schema made them, so
    // the store can still read them while it takes the file for one of a newer release.
    execOnFile(path(), {QStringLiteral("PRAGMA user_version = 99")});
    // The file names and the bytes are recorded while no store is open, to be compared once the
    // read-only store has been closed again.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::ReadOnly);
    QVERIFY(m_stack->openReport().problem.contains(QStringLiteral("newer")));
    QVERIFY(m_stack->openReport().movedTo.isEmpty());
    QVERIFY(m_stack->isReadOnly());
    QVERIFY(!m_stack->isInMemory());
    QVERIFY(m_stack->notice().contains(QStringLiteral("更新版本")));
    // The history is there to read; every change is refused with its reason.
    QCOMPARE(titles(*m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()))),
        QStringList {QStringLiteral("kept in place")});
    // The insert must fail with an error, not pretend to succeed: the kind is Unavailable, and the
    // message repeats why the store is read-only.
    const auto refused = m_stack->insertBot(makeBot(QStringLiteral("new")), BotType::conversaion());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, StoreError::Kind::Unavailable);
    QVERIFY(refused.error().message.contains(QStringLiteral("newer")));
    m_stack.reset();

    // Opening the QFile again starts reading at its beginning, so this compares the whole file
    // with the bytes from before.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // SQLite's reader leaves an empty WAL and its index, as any reader of the file would.
    QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-wal"))
        || QFileInfo(path() + QStringLiteral("-wal")).size() == 0);
    // With the two side files set aside the listings must be equal, so a copy or a file moved
    // aside would show up here.
    QStringList after = QDir(m_dir->path()).entryList(QDir::Files);
    after.removeAll(QStringLiteral("App.sqlite-wal"));
    after.removeAll(QStringLiteral("App.sqlite-shm"));
    QCOMPARE(after, before);
}

void TstStoreOpening::migratesFromVersion1()
{
    m_stack.reset();
    // A file as the first release wrote it, with one conversation in it.
    writeStoreAtVersion(path(), 1,
        {QStringLiteral("INSERT INTO bot (id, title, api_type, base_prompt, timestamp, favorited)"
                        " VALUES (1, '旧对话', 'completions', 'prompt', 1682942400000, 1)"),
            QStringLiteral(
                "INSERT INTO chat_pair (bot_id, user, user_images, gpt, res_success, timestamp)"
                " VALUES (1, 'q', '[\"https://a/1.png\"]', 'a', 1, 1682942401000)")});
    // Makes sure the file really is at version 1. Otherwise the checks below could pass without a
    // migration having run.
    QCOMPARE(rowOnFile(path(), QStringLiteral("PRAGMA user_version")).value(0).toInt(), 1);

    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::Opened);
    QCOMPARE(m_stack->openReport().migratedFrom, 1);
    // The row was written with favorited = 1, so after the migration the bot has to appear among
    // the favourites.
    auto bots = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::star()));
    QCOMPARE(titles(*bots), QStringList {QStringLiteral("旧对话")});
    QCOMPARE(bots->first().timestamp, QDateTime::fromMSecsSinceEpoch(1682942400000, Qt::UTC));
    // The whole bot is read by its id for its exchanges. The images were written as a JSON array
    // in a text column and come back as a list of strings.
    auto bot = m_stack->bot(bots->first().id);
    QCOMPARE(bot->apiType, BotAPIType::completions);
    QCOMPARE(bot->conversationPairs->first().userImages,
        std::optional(QStringList {QStringLiteral("https://a/1.png")}));
    // What the new version adds works on the migrated file.
    const UserChatGPTPair pair = makePair(QStringLiteral("new"));
    // The pair that is deleted is the one made here, not one read back, so the store has to find
    // its row by what the caller already holds.
    QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
    QVERIFY(m_stack->deleteChatPair(pair).ok());
    QCOMPARE(m_stack->integrityCheck().value(), QStringLiteral("ok"));
}

// Version 4 moves the answer and the stored request to the end of their rows, where SQLite
// writes a long value's placeholder without making it; every value stays as it was.
void TstStoreOpening::migrationPutsLongColumnsLast()
{
    m_stack.reset();
    QStringList statements;
    // Parents are inserted before their children because foreign keys are switched on first. The
    // rows cover the values a move could change: an answer beyond ASCII with usage attached, a
    // partial answer with its error, an empty answer, a NULL answer, and a bot with neither title
    // nor stored request.
    for (const char *sql :
        {"PRAGMA foreign_keys = ON", "INSERT INTO bot_group (id, title) VALUES (1, '组')",
            "INSERT INTO bot (id, title, api_type, base_prompt, stored_request, timestamp, "
            "context_num,"
            " group_id, origin_id) VALUES (1, '旧对话', 'chatgpt', 'prompt', '{\"model\":\"m\"}', "
            "1682942400000,"
            " 5, 1, 'string:b1')",
            "INSERT INTO bot (id, title, api_type, timestamp) VALUES (2, NULL, 'completions', "
            "1682942400001)",
            "INSERT INTO chat_pair (id, bot_id, user, gpt, res_success, timestamp, origin_id)"
            " VALUES (1, 1, 'q1', '答案 🙂', 1, 1682942401000, 'string:p1')",
            "INSERT INTO chat_pair (id, bot_id, user, gpt, res_success, timestamp, gpt_error)"
            " VALUES (2, 1, 'q2', '半个', 0, 1682942402000, 'cut off')",
            "INSERT INTO chat_pair (id, bot_id, user, gpt, res_success, timestamp) VALUES (3, 1, "
            "'q3', '', 1, 1682942403000)",
            "INSERT INTO chat_pair (id, bot_id, user, gpt, res_success, timestamp) VALUES (4, 2, "
            "'q4', NULL, 0, 1682942404000)",
            "INSERT INTO chat_usage (pair_id, prompt_tokens, completion_tokens, total_tokens, "
            "model_name)"
            " VALUES (1, 1, 2, 3, 'gpt-4')",
            "INSERT INTO common_word (bot_id, display_name, content, timestamp) VALUES (1, 'w', "
            "'c', 1)"})
        statements << QString::fromUtf8(sql);
    // Version 3 is the last one before the columns move, so the step to version 4 is what handles
    // these rows.
    writeStoreAtVersion(path(), 3, statements);

    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::Opened);
    QCOMPARE(m_stack->openReport().migratedFrom, 3);
    const auto bots = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()));
    QVERIFY(bots.ok());
    // Both bots are in this list, including the one that belongs to group 1.
    QCOMPARE(bots->size(), 2);
    // The newest bot comes first. Bot 2 has the time ending in 400001 and bot 1 the one ending in
    // 400000, so last() is bot 1 and first(), used further down, is bot 2.
    const auto first = m_stack->bot(bots->last().id);
    QVERIFY(first.ok());
    QCOMPARE(first->title, std::optional<QString>(QStringLiteral("旧对话")));
    QCOMPARE(first->storedRequestUtf8(), QByteArray(R"({"model":"m"})"));
    QCOMPARE(first->basePrompt, QStringLiteral("prompt"));
    QCOMPARE(first->contextNum, std::optional<qint64>(5));
    QCOMPARE(first->commonWords->size(), 1);
    // Exchanges run the other way round from bots, oldest first, so pairs[0] to pairs[2] are the
    // rows with ids 1 to 3.
    const QList<UserChatGPTPair> &pairs = *first->conversationPairs;
    QCOMPARE(pairs.size(), 3);
    QCOMPARE(pairs[0].gpt, QStringLiteral("答案 🙂"));
    // The usage row refers to its exchange by pair_id. It is found here only if the exchange kept
    // its id, or the reference was carried along, when the columns moved.
    QCOMPARE(pairs[0].coreUsage->modelName, std::optional<QString>(QStringLiteral("gpt-4")));
    QCOMPARE(pairs[1].gpt, QStringLiteral("半个"));
    QCOMPARE(pairs[1].gptError, std::optional<QString>(QStringLiteral("cut off")));
    QCOMPARE(pairs[2].gpt, QStringLiteral(""));
    // QString compares a null string equal to an empty one, so the line above would accept either.
    // This check proves that '' did not turn into NULL; the NULL answer of bot 2 is checked for
    // the opposite below.
    QVERIFY(!pairs[2].gpt.isNull());
    const auto second = m_stack->bot(bots->first().id);
    QVERIFY(second->storedRequestUtf8().isNull());
    QVERIFY(second->conversationPairs->first().gpt.isNull());
    QCOMPARE(m_stack->integrityCheck().value(), QStringLiteral("ok"));
    m_stack.reset();

    // Migrated and new files alike end their rows with the long columns.
    const QString fresh = m_dir->filePath(QStringLiteral("Fresh.sqlite"));
    // An unnamed store lives only to the end of this statement: it creates the file with the
    // current schema and closes it again.
    CoreDataStack {fresh};
    // Ordered by cid downwards, the first row names a table's last column. Running the same checks
    // on both files shows that migrating and creating end in the same column at the end of each
    // table.
    for (const QString &file : {path(), fresh}) {
        QCOMPARE(
            rowOnFile(file,
                QStringLiteral("SELECT name FROM pragma_table_info('chat_pair') ORDER BY cid DESC"))
                .value(0)
                .toString(),
            QStringLiteral("gpt"));
        QCOMPARE(rowOnFile(file,
                     QStringLiteral("SELECT name FROM pragma_table_info('bot') ORDER BY cid DESC"))
                     .value(0)
                     .toString(),
            QStringLiteral("stored_request"));
        // The check yields one row for each reference without a parent, so a count of 0 means no
        // link between the tables was broken.
        QCOMPARE(rowOnFile(file, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check"))
                     .value(0)
                     .toInt(),
            0);
    }
}

void TstStoreOpening::failedMigrationIsMovedAside()
{
    m_stack.reset();
    QFile::remove(path());
    {
        // The file is built by hand rather than with writeStoreAtVersion(), up to version 1 and
        // with one column too many. The scope closes query and handle before the connection is
        // removed.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QString error;
        QVERIFY(StoreSchema::migrateTo(db, 1, &error));
        QSqlQuery q(db);
        // A column the next step wants to add is already there: the step fails.
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE chat_pair ADD COLUMN origin_id TEXT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    m_stack = std::make_unique<CoreDataStack>(path());
    const StoreOpenReport &report = m_stack->openReport();
    QCOMPARE(report.outcome, StoreOpenReport::Outcome::MovedAside);
    QVERIFY2(report.problem.contains(QStringLiteral("migration to version 2")),
        qPrintable(report.problem));
    // The file moved aside is still at version 1: the failed step left nothing half done.
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aside"));
        db.setDatabaseName(report.movedTo);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // At version 1 the table bot has no origin_id, so the query must fail. If it succeeded,
        // part of the failed step would have stayed in the file.
        QVERIFY(!q.exec(QStringLiteral("SELECT origin_id FROM bot")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("aside"));
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("fresh")), BotType::conversaion()).ok());
}

void TstStoreOpening::reopenedStoreKeepsIdentity()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("persist")), BotType::conversaion());
    const QString storeId = m_stack->storeIdentifier();
    // The new store is built before the assignment destroys the old one, so for a moment both have
    // the same file open. The identifier and the bot's id, both taken from the first store, must
    // hold in the second.
    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->storeIdentifier(), storeId);
    auto read = m_stack->bot(bot->id);
    QVERIFY(read.ok());
    QCOMPARE(read->title, std::optional<QString>(QStringLiteral("persist")));
    // Updates stamped after reopening still sort after what was stored before.
    auto other = m_stack->insertBot(makeBot(QStringLiteral("other")), BotType::conversaion());
    // The comparison is strict: an equal time would not be enough, even when both inserts fall
    // within one millisecond.
    QVERIFY(other->timestamp > read->timestamp);
}

void TstStoreOpening::uncreatableStoreRunsInMemory()
{
    // The folder the store should live in is a file: nothing can be created there.
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // A path that leads through a regular file cannot be created. This store is a local one; the
    // store from init() stays open beside it and takes no part.
    CoreDataStack stack(blocker + QStringLiteral("/App.sqlite"));
    QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::InMemoryFallback);
    QVERIFY(!stack.openReport().problem.isEmpty());
    QVERIFY(stack.isInMemory());
    // The text looked for is the Chinese word for memory: the user is told that the session is not
    // kept in a file.
    QVERIFY(stack.notice().contains(QStringLiteral("内存")));
    // The session still works, and the file in the way is untouched.
    auto bot = stack.insertBot(makeBot(QStringLiteral("session only")), BotType::conversaion());
    QVERIFY(bot.ok());
    QVERIFY(stack.insertChatPair(makePair(QStringLiteral("q")), bot->id).ok());
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("x"));
}

void TstStoreOpening::lockedFileIsLeftInPlace()
{
    // A stored bot gives the UPDATE below a row to write and lets the end of the test tell the
    // original file from a fresh one.
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("held")), BotType::conversaion()).ok());
    m_stack.reset();
    // Another program holds the file exclusively: that says nothing against the file.
    QSqlDatabase db
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    db.setDatabaseName(path());
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        // The locking mode is needed as well as the transaction. The store leaves its file in WAL
        // mode, where BEGIN EXCLUSIVE alone keeps other writers out but still lets readers in.
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("UPDATE bot SET title = title")));
        {
            // Opened while the other connection holds its lock. The store has to fall back to
            // memory, say that the file is locked, and leave the file where it is.
            CoreDataStack blocked(path());
            QCOMPARE(blocked.openReport().outcome, StoreOpenReport::Outcome::InMemoryFallback);
            QVERIFY2(blocked.openReport().problem.contains(QStringLiteral("locked")),
                qPrintable(blocked.openReport().problem));
            QVERIFY(blocked.openReport().movedTo.isEmpty());
        }
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
    }
    // In exclusive locking mode the end of the transaction does not give the lock back; closing
    // the connection does. It has to happen before the store opens again.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    m_stack = std::make_unique<CoreDataStack>(path());
    QCOMPARE(m_stack->openReport().outcome, StoreOpenReport::Outcome::Opened);
    // The bot stored at the start is still there, so this is the original file and not a new one
    // in its place.
    QCOMPARE(m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()))->size(), 1);
}

void TstStoreOpening::inMemoryStoreWritesNoFile()
{
    CoreDataStack stack(QStringLiteral(":memory:"));
    QVERIFY(stack.isInMemory());
    // Memory was asked for here, so the outcome is Opened. InMemoryFallback is for a store that
    // was meant to be a file.
    QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
    QVERIFY(stack.insertBot(makeBot(QStringLiteral("m")), BotType::conversaion()).ok());
    // The name must reach SQLite as its special name; taken for a path it would leave a file
    // called ":memory:" in the working directory.
    QVERIFY(!QFileInfo::exists(QStringLiteral(":memory:")));
    QVERIFY(stack.openReport().filePath.isEmpty());
}

// A command's store opens on a thread beside its request; what would wait for it is told on
// this thread once it is open instead, and only while its context lives.
void TstStoreOpening::sharedStoreOpenedBesideTellsWhoWaits()
{
    QObject context;
    const auto never = [] { QFAIL("told though it did not wait"); };
    // Nothing is being opened yet. The call returns false and drops the callback, which tells the
    // caller to go ahead by itself.
    QVERIFY(!CoreDataStack::whenSharedOpened(&context, never));

    CoreDataStack::openSharedBeside();
    int told = 0;
    // True means that the callback will come later. Asking again from inside it gives false, since
    // the store is open by then and there is nothing left to wait for.
    QVERIFY(CoreDataStack::whenSharedOpened(&context, [&] {
        QVERIFY(!CoreDataStack::whenSharedOpened(&context, never));
        ++told;
    }));
    // This context is destroyed before the event loop has run again. Callbacks are delivered on
    // this thread, so its callback cannot have run yet and must now never run.
    auto gone = std::make_unique<QObject>();
    QVERIFY(CoreDataStack::whenSharedOpened(gone.get(), never));
    gone.reset();
    // Waiting here runs the event loop, which the callback needs to arrive. The extra round after
    // it would bring out a second call.
    QTRY_COMPARE(told, 1);
    QCoreApplication::processEvents();
    QCOMPARE(told, 1);
    QVERIFY(!CoreDataStack::shared().isInMemory());
}

QTEST_GUILESS_MAIN(TstStoreOpening)
#include "tst_store_opening.moc"
