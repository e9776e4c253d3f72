// Exchanges kept whatever happens while an answer streams: the question is stored when it is
// sent and the answer so far follows it; a quit, a closed engine or a killed program leaves
// them in the store with their mark, and exchanges keep the order they were asked in.
#include "bots/default_requests.h"
#include "chat/exchange_bookkeeping.h"
#include "chat/gpt3_tokenizer.h"
#include "chat/view_model.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

QByteArray chunk(const QString &content)
{
    const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", content}}}};
    return "data: "
        + QJsonDocument(
            QJsonObject {{"id", "c1"}, {"object", "chat.completion.chunk"}, {"created", 1700000000},
                {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}})
              .toJson(QJsonDocument::Compact)
        + "\n\n";
}

const QByteArray kDone = "data: [DONE]\n\n";

// Chunks, then the connection stays open: the answer is still arriving.
ScriptedResponse streamingOn(const QList<QByteArray> &chunks)
{
    ScriptedResponse response = ScriptedResponse::events(chunks);
    response.ending = ScriptedResponse::Ending::Hang;
    return response;
}

QString unfinished()
{
    return exchange::translated(exchange::kUnfinishedText);
}

QString cancelled()
{
    return exchange::translated(exchange::kCancelledText);
}

} // namespace

class TstExchangeKept : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void questionAndAnswerSoFarAreStoredWhileStreaming();
    void quitOrClosedEngineMidAnswer_data();
    void quitOrClosedEngineMidAnswer();
    void exchangesStayInTheOrderAsked();
    void killedMidAnswerLeavesQuestionAndPartialMarked();
    void answerCountedOffTheWindowsThread_data();
    void answerCountedOffTheWindowsThread();
    void requestMadeOffTheWindowsThread_data();
    void requestMadeOffTheWindowsThread();
    void closedAsTheAnswerEnds_data();
    void closedAsTheAnswerEnds();
    void requestStoredOffTheWindowsThread_data();
    void requestStoredOffTheWindowsThread();

private:
    Bot storedBot();
    std::unique_ptr<ViewModel> engineFor(const Bot &bot);
    QList<UserChatGPTPair> pairs(const Bot &bot) const;

    QTemporaryDir m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    std::unique_ptr<FakeModelServer> m_server;
    int m_run = 0;
};

void TstExchangeKept::init()
{
    QVERIFY(m_dir.isValid());
    m_store = std::make_unique<CoreDataStack>(
        m_dir.filePath(QStringLiteral("kept-%1.sqlite").arg(++m_run)));
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(m_server->baseUrl().toString());
    keys::autoSpeakResponse().setValue(false);
}

void TstExchangeKept::cleanup()
{
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    m_server.reset();
    m_store.reset();
}

Bot TstExchangeKept::storedBot()
{
    const StoreResult<Bot> stored = m_store->insertBot(
        makeChatBot(QStringLiteral("对话"), {}, {}, true, 3), BotType::conversaion());
    if (!stored)
        qFatal("bot not stored: %s", qPrintable(stored.error().message));
    return stored.value();
}

std::unique_ptr<ViewModel> TstExchangeKept::engineFor(const Bot &bot)
{
    auto engine = std::make_unique<ViewModel>(ViewModel::PairKind::Chat, false, bot, m_store.get());
    engine->setNoticeSink([](const QString &, double) {});
    return engine;
}

QList<UserChatGPTPair> TstExchangeKept::pairs(const Bot &bot) const
{
    const StoreResult<Bot> read = m_store->bot(bot.id);
    return read ? read->conversationPairs.value_or(QList<UserChatGPTPair>())
                : QList<UserChatGPTPair>();
}

void TstExchangeKept::questionAndAnswerSoFarAreStoredWhileStreaming()
{
    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    ScriptedResponse response = ScriptedResponse::events({chunk("Hel"), chunk("lo"), kDone}, 0);
    response.chunks[1].pauseBeforeMs = 3000;
    response.chunks[2].pauseBeforeMs = 3000;
    m_server->enqueue(response);
    auto task = engine->send(QStringLiteral("问题"));

    // The question is there before any answer, marked unfinished.
    QTRY_COMPARE(pairs(bot).size(), 1);
    UserChatGPTPair stored = pairs(bot).first();
    QCOMPARE(stored.user, QStringLiteral("问题"));
    QVERIFY(!stored.resSuccess);
    QCOMPARE(stored.gptError, std::optional(unfinished()));
    const WrappedID storedId = stored.id;

    // What has arrived follows within a few seconds, still marked.
    QTRY_COMPARE_WITH_TIMEOUT(pairs(bot).value(0).gpt, QStringLiteral("Hel"), 4000);
    QCOMPARE(pairs(bot).value(0).gptError, std::optional(unfinished()));

    // The end makes it one finished exchange, the same one.
    QVERIFY(QCoro::waitFor(std::move(task)).isAnswer());
    const QList<UserChatGPTPair> done = pairs(bot);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().id, storedId);
    QCOMPARE(done.first().gpt, QStringLiteral("Hello"));
    QVERIFY(done.first().resSuccess);
    QVERIFY(!done.first().gptError);
    QVERIFY(done.first().coreUsage);
    // The row is deleted through the history with the stored exchange.
    engine->deleteAllMessages();
    QVERIFY(pairs(bot).isEmpty());
}

void TstExchangeKept::quitOrClosedEngineMidAnswer_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("the program quits") << true;
    QTest::newRow("the engine is closed") << false;
}

void TstExchangeKept::quitOrClosedEngineMidAnswer()
{
    QFETCH(bool, quit);
    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    m_server->enqueue(streamingOn({chunk("半个"), chunk("回答")}));
    auto task = engine->send(QStringLiteral("还在回答时退出"));
    Q_UNUSED(task);
    QTRY_COMPARE(engine->messages()->rows().value(0).responseText, QStringLiteral("半个回答"));

    if (quit)
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    else
        engine.reset();
    // Stored as a stop stores it, at once: the program's store closes right after.
    const QList<UserChatGPTPair> kept = pairs(bot);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().user, QStringLiteral("还在回答时退出"));
    QCOMPARE(kept.first().gpt, QStringLiteral("半个回答"));
    QCOMPARE(kept.first().gptError, std::optional(cancelled()));
    QVERIFY(!kept.first().resSuccess);
    QTRY_COMPARE(m_server->clientAborts(), 1);

    // Reopened, the conversation shows it with its mark.
    auto reopened = engineFor(m_store->bot(bot.id).value());
    const MessageRow row = reopened->messages()->rows().value(0);
    QCOMPARE(row.sendText, QStringLiteral("还在回答时退出"));
    QCOMPARE(row.responseText, QStringLiteral("半个回答"));
    QCOMPARE(row.responseError, std::optional(cancelled()));
    if (engine) {
        // The exchange that ends after the quit does not store it again.
        QTRY_VERIFY(!engine->isBusy());
        QCOMPARE(pairs(bot).size(), 1);
        QCOMPARE(pairs(bot).first().gpt, QStringLiteral("半个回答"));
    }
}

void TstExchangeKept::exchangesStayInTheOrderAsked()
{
    // A long answer in one engine while another engine of the same conversation (a screen
    // and the command line) asks and is answered first.
    const Bot bot = storedBot();
    auto first = engineFor(bot);
    auto second = engineFor(bot);
    ScriptedResponse slow = ScriptedResponse::events({chunk("慢"), kDone}, 0);
    slow.chunks[1].pauseBeforeMs = 1500;
    m_server->enqueue(slow);
    auto slowTask = first->send(QStringLiteral("先问"));
    QTRY_COMPARE(m_server->requests().size(), 1);
    m_server->enqueue(ScriptedResponse::events({chunk("快"), kDone}));
    QVERIFY(QCoro::waitFor(second->send(QStringLiteral("后问"))).isAnswer());
    QVERIFY(QCoro::waitFor(std::move(slowTask)).isAnswer());

    const QList<UserChatGPTPair> stored = pairs(bot);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).user, QStringLiteral("先问"));
    QCOMPARE(stored.at(0).gpt, QStringLiteral("慢"));
    QCOMPARE(stored.at(1).user, QStringLiteral("后问"));
    QCOMPARE(stored.at(1).gpt, QStringLiteral("快"));
    QVERIFY(stored.at(0).resSuccess && stored.at(1).resSuccess);
}

void TstExchangeKept::killedMidAnswerLeavesQuestionAndPartialMarked()
{
    const QString path = m_dir.filePath(QStringLiteral("killed.sqlite"));
    m_server->enqueue(streamingOn({chunk("杀掉"), chunk("之前")}));
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(EXCHANGE_KILL_CHILD),
        {path, m_server->baseUrl().toString(), QStringLiteral("被杀的问题")});
    QVERIFY(child.waitForStarted());

    // Read beside the child, as another program would, until what arrived is on disk.
    QSqlDatabase db
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    const auto storedAnswer = [&db] {
        if (!db.isOpen() && !db.open())
            return QString();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT gpt FROM chat_pair")) || !q.next())
            return QString();
        return q.value(0).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedAnswer(), QStringLiteral("杀掉之前"), 8000);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("beside"));
    child.kill();
    QVERIFY(child.waitForFinished(10'000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    CoreDataStack reopened(path);
    QCOMPARE(reopened.openReport().outcome, StoreOpenReport::Outcome::Opened);
    const StoreResult<QList<Bot>> bots
        = reopened.fetchBots(*reopened.botFetchRequest(BotType::conversaion()));
    QVERIFY(bots);
    QCOMPARE(bots->size(), 1);
    ViewModel engine(
        ViewModel::PairKind::Chat, false, reopened.bot(bots->first().id).value(), &reopened);
    QCOMPARE(engine.messages()->count(), 1);
    const MessageRow row = engine.messages()->rows().first();
    QCOMPARE(row.sendText, QStringLiteral("被杀的问题"));
    QCOMPARE(row.responseText, QStringLiteral("杀掉之前"));
    QCOMPARE(row.responseError, std::optional(unfinished()));
    QVERIFY(!row.returnSuccess.value_or(false));
}

void TstExchangeKept::answerCountedOffTheWindowsThread_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing happens meanwhile") << QString();
    QTest::newRow("the program quits meanwhile") << QStringLiteral("quit");
    QTest::newRow("the engine is closed meanwhile") << QStringLiteral("close");
}

void TstExchangeKept::answerCountedOffTheWindowsThread()
{
    QFETCH(QString, meanwhile);
    // The one worker is held from the moment the request has left (its row then takes the
    // request's model), so the counts of the prompt and the answer wait while this thread goes
    // on.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    QSemaphore held;
    const auto release = qScopeGuard([&held, pool] {
        held.release();
        pool->waitForDone();
    });

    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    bool holding = false;
    connect(engine->messages(), &QAbstractItemModel::dataChanged, this, [&held, &holding, pool] {
        if (!std::exchange(holding, true))
            pool->start([&held] { held.acquire(); });
    });
    const QString answer = QStringLiteral("一个完整的回答 with words to count");
    m_server->enqueue(ScriptedResponse::events({chunk(answer), kDone}));
    auto task = engine->send(QStringLiteral("数一数"));
    QTRY_COMPARE(engine->messages()->rows().value(0).responseText, answer);
    // Whole, and not yet ended: its count is still to come.
    QVERIFY(engine->messages()->rows().value(0).isInteractingWithChatGPT);
    QTRY_COMPARE(m_server->requests().size(), 1);
    QVERIFY(engine->isBusy());
    // The prompt is not counted on this thread either.
    QVERIFY(!engine->messages()->rows().value(0).usage);

    if (meanwhile == QLatin1String("quit"))
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    else if (meanwhile == QLatin1String("close"))
        engine.reset();
    if (engine) {
        held.release();
        QVERIFY(QCoro::waitFor(std::move(task)).isAnswer());
    }

    // Stored whole and answered either way, never as a stop.
    const QList<UserChatGPTPair> kept = pairs(bot);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().gpt, answer);
    QVERIFY(kept.first().resSuccess);
    QVERIFY(!kept.first().gptError);
    QVERIFY(kept.first().coreUsage);
    if (meanwhile.isEmpty()) {
        // The count came back and is the answer's.
        Gpt3Tokenizer tokenizer;
        Usage expected {0, 0, 0};
        exchange::estimateCompletionUsage(expected, {answer}, tokenizer);
        QCOMPARE(kept.first().coreUsage->completionTokens, expected.completionTokens);
        // The prompt's count came back too, before the answer's was added to it.
        QVERIFY(kept.first().coreUsage->promptTokens > 0);
        QCOMPARE(kept.first().coreUsage->totalTokens,
            kept.first().coreUsage->promptTokens + expected.completionTokens);
        QVERIFY(!engine->messages()->rows().value(0).isInteractingWithChatGPT);
    }
    auto reopened = engineFor(m_store->bot(bot.id).value());
    QCOMPARE(reopened->messages()->rows().value(0).responseText, answer);
    QVERIFY(!reopened->messages()->rows().value(0).responseError);
}

void TstExchangeKept::requestMadeOffTheWindowsThread_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing happens meanwhile") << QString();
    QTest::newRow("stopped meanwhile") << QStringLiteral("stop");
    QTest::newRow("the engine is closed meanwhile") << QStringLiteral("close");
}

void TstExchangeKept::requestMadeOffTheWindowsThread()
{
    QFETCH(QString, meanwhile);
    // The one worker is held: the request (history read, counted and written) waits for it
    // while this thread goes on.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    QSemaphore held;
    pool->start([&held] { held.acquire(); });
    const auto release = qScopeGuard([&held, pool] {
        held.release();
        pool->waitForDone();
    });

    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    m_server->enqueue(ScriptedResponse::whole(200, "{}"));
    m_server->enqueue(ScriptedResponse::events({chunk(QStringLiteral("好的")), kDone}));
    auto task = engine->send(QStringLiteral("问题"));
    QVERIFY(!task.isReady());
    QVERIFY(engine->isBusy());
    // A request sent after the message's reaches the server alone: the message's is not out.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> marker(
        nam.post(QNetworkRequest(m_server->baseUrl().resolved(QUrl(QStringLiteral("/marker")))),
            QByteArray("{}")));
    QTRY_VERIFY(marker->isFinished());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, QByteArray("/marker"));
    // A second message waits for the first, as while its answer streams.
    QCOMPARE(QCoro::waitFor(engine->send(QStringLiteral("第二个"))),
        ChatReply::failed(ViewModel::busyText()));

    if (meanwhile == QLatin1String("stop"))
        engine->stop();
    else if (meanwhile == QLatin1String("close"))
        engine.reset();
    held.release();
    if (engine) {
        const ChatReply reply = QCoro::waitFor(std::move(task));
        QCOMPARE(reply.isAnswer(), meanwhile.isEmpty());
        QVERIFY(!engine->isBusy());
    } else {
        pool->waitForDone();
        QCoreApplication::processEvents();
    }

    const QList<UserChatGPTPair> kept = pairs(bot);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().user, QStringLiteral("问题"));
    if (meanwhile.isEmpty()) {
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(kept.first().gpt, QStringLiteral("好的"));
        QVERIFY(kept.first().resSuccess);
    } else {
        // Stopped or closed before it left: nothing is sent, and the question is kept as a
        // stop keeps it.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(kept.first().gpt, cancelled());
        QVERIFY(!kept.first().resSuccess);
    }
}

void TstExchangeKept::closedAsTheAnswerEnds_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("the program quits") << true;
    QTest::newRow("the engine is closed") << false;
}

void TstExchangeKept::closedAsTheAnswerEnds()
{
    QFETCH(bool, quit);
    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    m_server->enqueue(ScriptedResponse::events({chunk(QStringLiteral("完整的回答")), kDone}));
    // The close comes on the turn after the row shows the answer's end, before anything else
    // the engine left for later.
    bool closing = false;
    connect(engine->messages(), &QAbstractItemModel::dataChanged, this, [&] {
        const MessageRow *row = engine->messages()->last();
        if (closing || !row || row->isInteractingWithChatGPT)
            return;
        closing = true;
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (quit)
                    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
                else
                    engine.reset();
            },
            Qt::QueuedConnection);
    });
    auto task = engine->send(QStringLiteral("问题"));
    QTRY_VERIFY(closing);
    QTRY_VERIFY(!engine || !engine->isBusy());

    const QList<UserChatGPTPair> kept = pairs(bot);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().gpt, QStringLiteral("完整的回答"));
    QVERIFY(kept.first().resSuccess);
    QVERIFY(!kept.first().gptError);
}

void TstExchangeKept::requestStoredOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("letGo");
    QTest::newRow("the other program lets go") << true;
    QTest::newRow("the other program holds on") << false;
}

void TstExchangeKept::requestStoredOffTheWindowsThread()
{
    QFETCH(bool, letGo);
    const Bot bot = storedBot();
    auto engine = engineFor(bot);
    QSignalSpy failed(engine.get(), &ViewModel::saveFailed);
    m_server->enqueue(ScriptedResponse::events({chunk(QStringLiteral("完整的回答")), kDone}));
    // Another program takes the store's write lock as soon as the whole answer is stored: the
    // bot's request (the whole history) is written after that.
    QSqlDatabase other
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(m_dir.filePath(QStringLiteral("kept-%1.sqlite").arg(m_run)));
    QVERIFY(other.open());
    const auto closeOther = qScopeGuard([&other] {
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    });
    QSqlQuery lock(other);
    bool held = false;
    connect(m_store.get(), &CoreDataStack::changed, this, [&] {
        const QList<UserChatGPTPair> kept = pairs(bot);
        if (!held && !kept.isEmpty() && kept.first().resSuccess)
            held = lock.exec(QStringLiteral("BEGIN IMMEDIATE"));
    });
    auto task = engine->send(QStringLiteral("问题"));
    QTRY_VERIFY(held);

    // This thread goes on while the request waits for the lock.
    int turns = 0;
    QTimer ticking;
    connect(&ticking, &QTimer::timeout, this, [&turns] { ++turns; });
    ticking.start(5);
    QTRY_VERIFY(turns >= 20);
    QVERIFY(!task.isReady());
    QVERIFY(failed.isEmpty());
    if (!letGo) {
        // Past the store's patience: said, not passed over.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("❌ 对话保存失败"));
    }
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    const ChatReply reply = QCoro::waitFor(std::move(task));
    QVERIFY(reply.isAnswer());
    QCOMPARE(failed.count(), letGo ? 0 : 1);

    const Bot stored = m_store->bot(bot.id).value();
    QCOMPARE(stored.conversationPairs.value_or(QList<UserChatGPTPair>()).value(0).gpt,
        QStringLiteral("完整的回答"));
    QCOMPARE(stored.storedRequestUtf8().contains("完整的回答"), letGo);
}

QTEST_GUILESS_MAIN(TstExchangeKept)
#include "tst_exchange_kept.moc"
