// A bot's long request written on the store's writer thread, and the WAL's checkpoints there:
// the window's thread goes on meanwhile, and what was given is never lost, overtaken or
// reported as stored when it was not.
#include "store/core_data_stack.h"
#include "store_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quillora;
using namespace quillora::test;

namespace {

// A request as long as the history of two 1 MB answers, or longer.
QByteArray longRequest(char fill, qsizetype size = 2'000'000)
{
    return QByteArray(R"({"model":"gpt-4","text":")") + QByteArray(size, fill)
        + QByteArray(R"("})");
}

// What this thread has written to files so far, in bytes.
qint64 bytesWrittenByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        qFatal("no /proc/thread-self/io");
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    qFatal("no wchar in /proc/thread-self/io");
}

// A connection of the test's own to the store file, as another program's.
class SideConnection
{
public:
    explicit SideConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("side connection does not open");
    }
    ~SideConnection()
    {
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(kName, false));
        return q.exec(sql);
    }

private:
    static inline const QString kName = QStringLiteral("writer-side");
};

} // namespace

class TstStoreWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requestWrittenWhileTheStoreIsHeld_data();
    void requestWrittenWhileTheStoreIsHeld();
    void laterChangesAndTheCloseWaitForIt_data();
    void laterChangesAndTheCloseWaitForIt();
    void walCopiedIntoTheFileOffThisThread();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("App.sqlite")); }
    Bot storedBot();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstStoreWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(path());
}

void TstStoreWriter::cleanup()
{
    m_stack.reset();
    m_dir.reset();
}

Bot TstStoreWriter::storedBot()
{
    Bot bot = makeBot(QStringLiteral("长对话"));
    bot.setStoredRequestUtf8(QByteArray(R"({"model":"gpt-3.5-turbo"})"));
    return m_stack->insertBot(bot, BotType::conversaion()).value();
}

void TstStoreWriter::requestWrittenWhileTheStoreIsHeld_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("stored");
    QTest::newRow("the other lets go") << QString() << true;
    QTest::newRow("the other refuses the write")
        << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON bot"
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END")
        << false;
    QTest::newRow("the other deletes the bot") << QStringLiteral("DELETE FROM bot") << false;
}

void TstStoreWriter::requestWrittenWhileTheStoreIsHeld()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, stored);
    Bot bot = storedBot();
    bot.setStoredRequestUtf8(longRequest('a'));
    bot.favorited = true;
    QSignalSpy changed(m_stack.get(), &CoreDataStack::changed);

    // Another program holds the store's write lock: a write on this thread would wait here.
    SideConnection other(path());
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    std::optional<StoreResult<Bot>> done;
    m_stack->updateBotInBackground(
        bot, this, [&done](StoreResult<Bot> result) { done = std::move(result); });
    int turns = 0;
    QTimer ticking;
    connect(&ticking, &QTimer::timeout, this, [&turns] { ++turns; });
    ticking.start(5);
    QTRY_VERIFY(turns >= 20);
    QVERIFY(!done);
    if (!meanwhile.isEmpty())
        QVERIFY(other.exec(meanwhile));
    QVERIFY(other.exec(QStringLiteral("COMMIT")));

    QTRY_VERIFY(done.has_value());
    QCOMPARE(done->ok(), stored);
    if (!stored) {
        QCOMPARE(done->error().kind,
            meanwhile.startsWith(QLatin1String("DELETE")) ? StoreError::Kind::NotFound
                                                          : StoreError::Kind::Database);
        QCOMPARE(changed.count(), 0);
        if (const StoreResult<Bot> kept = m_stack->bot(bot.id))
            QCOMPARE(kept->storedRequestUtf8(), QByteArray(R"({"model":"gpt-3.5-turbo"})"));
        return;
    }
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<CoreDataStack::Changes>(), CoreDataStack::BotsChanged);
    QCOMPARE(done->value().id, bot.id);
    QVERIFY(done->value().timestamp > bot.timestamp);
    const Bot read = m_stack->bot(bot.id).value();
    QVERIFY(read.storedRequestUtf8() == bot.storedRequestUtf8());
    QVERIFY(read.favorited);
}

void TstStoreWriter::laterChangesAndTheCloseWaitForIt_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("a change of the bot") << QStringLiteral("change");
    QTest::newRow("a read of the bot, written back") << QStringLiteral("read");
    QTest::newRow("the close") << QStringLiteral("close");
}

void TstStoreWriter::laterChangesAndTheCloseWaitForIt()
{
    QFETCH(QString, after);
    Bot bot = storedBot();
    bot.setStoredRequestUtf8(longRequest('a'));
    bool done = false;
    m_stack->updateBotInBackground(bot, this, [&done](StoreResult<Bot> result) {
        QVERIFY(result.ok());
        done = true;
    });
    QByteArray expected = bot.storedRequestUtf8();
    if (after == QLatin1String("change")) {
        // Given later, so it is the one that stays.
        bot.setStoredRequestUtf8(longRequest('b'));
        QVERIFY(m_stack->updateBot(bot).ok());
        expected = bot.storedRequestUtf8();
        QVERIFY(done);
    } else if (after == QLatin1String("read")) {
        const Bot read = m_stack->bot(bot.id).value();
        QVERIFY(done);
        QVERIFY(read.storedRequestUtf8() == expected);
        QVERIFY(m_stack->updateBot(read).ok());
    } else {
        m_stack.reset();
        // The close, the last connection's, wrote the WAL into the file.
        QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-wal")));
        m_stack = std::make_unique<CoreDataStack>(path());
    }
    QVERIFY(m_stack->bot(bot.id).value().storedRequestUtf8() == expected);
}

void TstStoreWriter::walCopiedIntoTheFileOffThisThread()
{
    Bot bot = makeBot(QStringLiteral("长对话"));
    // Past the thousand pages from which a WAL is copied into the file.
    const QByteArray request = longRequest('a', 5'000'000);
    bot.setStoredRequestUtf8(request);
    // Written on this thread into the WAL only: the value's placeholder and then the value,
    // over the same pages. A checkpoint after the commit, here, wrote every page once more,
    // into the file, and synced it.
    const qint64 before = bytesWrittenByThisThread();
    QVERIFY(m_stack->insertBot(bot, BotType::conversaion()).ok());
    const qint64 written = bytesWrittenByThisThread() - before;
    QVERIFY2(written > request.size() && written < request.size() * 5 / 2,
        qPrintable(QString::number(written)));
    // The writer's thread copies them.
    QTRY_VERIFY(QFileInfo(path()).size() > request.size());
    QCOMPARE(m_stack->bot(bot.id).value().storedRequestUtf8(), request);
}

QTEST_GUILESS_MAIN(TstStoreWriter)
#include "tst_store_writer.moc"
