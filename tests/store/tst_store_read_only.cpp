// A store on a file system mounted read-only: its history is read as it lies and shown, and
// every change is refused with a reason, never taken as saved.
#include "store/core_data_stack.h"
#include "support/read_only_mount.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quillora;

namespace {

Bot conversation(const QString &title)
{
    Bot bot;
    bot.title = title;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    return bot;
}

// A store with one conversation of two exchanges. With `crashed` its last exchange is still in
// the WAL, as a kill leaves it.
void makeStore(const QString &path, bool crashed)
{
    // Held by pointer so that the moment of closing can be chosen: a crashed store is closed by
    // reset() between the two steps on its files, a clean one by leaving the function.
    auto stack = std::make_unique<CoreDataStack>(path);
    const StoreResult<Bot> bot
        = stack->insertBot(conversation(QStringLiteral("历史")), BotType::conversaion());
    // A failed QVERIFY only returns from the function it stands in, so a helper that used it would
    // let initTestCase go on; qFatal ends the run instead.
    if (!bot)
        qFatal("no conversation");
    for (const QString &question : {QStringLiteral("第一个问题"), QStringLiteral("第二个问题")}) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = question;
        pair.gpt = QStringLiteral("回答");
        pair.resSuccess = true;
        pair.timestamp = QDateTime::currentDateTimeUtc();
        if (!stack->insertChatPair(pair, bot->id))
            qFatal("no exchange");
    }
    if (!crashed)
        return;
    // The order matters. The files are captured while the store is open, the store is closed by
    // reset(), and only then are they put back, since SQLite folds the WAL into the database and
    // deletes it when the last connection closes.
    const test::StoreFilesAsOpen files(path);
    stack.reset();
    if (!files.putBack())
        qFatal("the crash was not made");
}

} // namespace

class TstStoreReadOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void historyIsReadAndChangesRefused_data();
    void historyIsReadAndChangesRefused();

private:
    QString m_mount;
};

void TstStoreReadOnly::initTestCase()
{
    m_mount = test::privateMount();
    if (m_mount.isEmpty())
        QSKIP("no mount namespace of its own to make a read-only file system in");
    // Both folders are filled while the mount still takes writes, so the remount has to come after
    // this loop.
    for (const char *name : {"clean", "crashed"}) {
        QVERIFY(QDir(m_mount).mkpath(QLatin1String(name)));
        makeStore(m_mount + u'/' + QLatin1String(name) + QStringLiteral("/App.sqlite"),
            qstrcmp(name, "crashed") == 0);
    }
    // Shows that the two folders really differ; without the WAL the crashed row would test the
    // same thing as the clean one.
    QVERIFY(QFile::exists(m_mount + QStringLiteral("/crashed/App.sqlite-wal")));
    QVERIFY(!QFile::exists(m_mount + QStringLiteral("/clean/App.sqlite-wal")));
    QVERIFY2(test::remountReadOnly(m_mount), "the file system could not be made read-only");
}

void TstStoreReadOnly::historyIsReadAndChangesRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("closed cleanly") << QStringLiteral("clean");
    QTest::newRow("left with its WAL by a crash") << QStringLiteral("crashed");
}

void TstStoreReadOnly::historyIsReadAndChangesRefused()
{
    QFETCH(QString, folder);
    const QString path = m_mount + u'/' + folder + QStringLiteral("/App.sqlite");
    CoreDataStack stack(path);
    QVERIFY(stack.isReadOnly());
    QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::ReadOnly);
    QVERIFY(stack.notice().contains(QStringLiteral("无法写入")));

    const auto bots = stack.fetchBots(*stack.botFetchRequest(BotType::conversaion()));
    QVERIFY(bots);
    QCOMPARE(bots->size(), 1);
    QCOMPARE(bots->first().title, std::optional<QString>(QStringLiteral("历史")));
    const StoreResult<Bot> whole = stack.bot(bots->first().id);
    QVERIFY(whole);
    QStringList questions;
    for (const UserChatGPTPair &pair : whole->conversationPairs.value_or(QList<UserChatGPTPair>()))
        questions << pair.user;
    QCOMPARE(questions, (QStringList {QStringLiteral("第一个问题"), QStringLiteral("第二个问题")}));

    // A long conversation opens with its newest exchanges and reads the older ones on a worker.
    const StoreResult<Bot> newest = stack.bot(bots->first().id, 1);
    QVERIFY(newest);
    // The limit of 1 leaves the second question here, so its id is the bound and the first
    // question is the one exchange expected before it.
    QCOMPARE(newest->conversationPairs->size(), 1);
    // Empty until the callback has run, which keeps "no answer yet" apart from an empty list.
    // QTRY_VERIFY runs the event loop while it waits, so the worker's result can arrive.
    std::optional<StoreResult<QList<UserChatGPTPair>>> older;
    stack.chatPairsBeforeInBackground(bots->first().id, newest->conversationPairs->first().id, this,
        [&older](StoreResult<QList<UserChatGPTPair>> pairs) { older = std::move(pairs); });
    QTRY_VERIFY(older.has_value());
    QVERIFY2(older->ok(), older->ok() ? "" : qPrintable(older->error().message));
    QCOMPARE(older->value().size(), 1);
    QCOMPARE(older->value().first().user, QStringLiteral("第一个问题"));

    const StoreResult<Bot> added
        = stack.insertBot(conversation(QStringLiteral("新的")), BotType::conversaion());
    // Opening and reading succeeded on the same stack, so this refusal concerns the write alone.
    QVERIFY(!added);
    QCOMPARE(added.error().kind, StoreError::Kind::Unavailable);
}

QTEST_GUILESS_MAIN(TstStoreReadOnly)
#include "tst_store_read_only.moc"
