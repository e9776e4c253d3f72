/*
 * Drives the script interface from end to end: a client connection calls Run over the bus, the
 * service registered by init handles it, a fake model server gives the answers, and a store in a
 * temporary folder keeps the conversations. A test usually queues the server's answers first,
 * makes the call, then compares the reply with the requests the server received and the exchanges
 * stored. Window actions are replaced by callbacks that only count and record. Service, store and
 * server are rebuilt around each test, so none sees another's conversations.
 */
#include "app/intents/continue_intent.h"
#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/script_adaptor.h"
#include "app_fixtures.h"
#include "foundation/settings_key.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

// The result expected whenever no answer text came: for an empty answer, for a store that refuses
// the new conversation and for a completions conversation.
const QString kNoAnswer = QStringLiteral("[quillora-error]抱歉，发生错误，请返回主应用查看信息");

using Reply = BusReply;

} // namespace

// The script command as a script meets it on the session bus: the test runs under a bus of its
// own, offers the program's object on it and calls Run from a second connection.
class TstScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row too, so every row starts with an empty
    // store and no requests counted.
    void init();
    void cleanup();

    void interfaceIsIntrospectable();
    void jumpOpensTheNewestConversation_data();
    void jumpOpensTheNewestConversation();
    void onlyTheExactJumpTextJumps_data();
    void onlyTheExactJumpTextJumps();
    void sharedTitleUsesTheNewer();
    void missingTitleIsCreatedThenReused();
    void lengthIsCountedInCharacters_data();
    void lengthIsCountedInCharacters();
    void failuresCarryThePrefix_data();
    void failuresCarryThePrefix();
    void refusingStoreIsStillAnswered();
    void completionsConversationGoesThroughChat();
    void missingTitleIsAnInvalidCall();
    void overlappingCallsAreEachAnsweredOnce();

private:
    // Returns without waiting, so that two calls can be under way at once; call() is the same
    // request with the wait for its reply added.
    QDBusPendingCall callAsync(const QString &cmd, const QString &covs);
    Reply call(const QString &cmd, const QString &covs);
    Bot storeConversation(
        const QString &title, const QStringList &answers, BotAPIType apiType = BotAPIType::chatgpt);
    QList<Bot> conversationsTitled(const QString &title);
    qsizetype exchangesOf(const Bot &bot);

    // Not connected until initTestCase replaces it.
    QDBusConnection m_client {QString()};
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<AppService> m_service;
    // Written by the window callbacks set up in init: how often the window was raised, and which
    // conversations it was told to show.
    int m_raised = 0;
    QList<Bot> m_shown;
};

void TstScript::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its own session bus");
    // A named connection of its own gives the client a separate place on the bus. Calls then
    // really travel over the bus to the connection that offers the object.
    m_client = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("script-client"));
    QVERIFY(m_client.isConnected());
}

void TstScript::init()
{
    // The order matters: the store's file lies in the temporary folder, and the server must be
    // listening before its base URL is put into the settings.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    useModelServer(m_server->baseUrl());
    // Settings outlive the objects rebuilt here, so the token limit is reset both before and after
    // each test.
    keys::apiMaxTokens().reset();
    m_raised = 0;
    m_shown.clear();

    const IntentServices services = programIntentServices(*m_store);
    m_service = std::make_unique<AppService>(services);
    ScriptWindow window;
    window.raise = [this] { ++m_raised; };
    window.showConversation = [this](const Bot &bot) { m_shown.append(bot); };
    // Given the service as its first argument and not deleted in this class; cleanup drops only
    // the service.
    auto *script = new ScriptAdaptor(m_service.get(), services, window);
    QString why;
    QVERIFY2(m_service->registerOn(QDBusConnection::sessionBus(), &why), qPrintable(why));
    script->setConnection(QDBusConnection::sessionBus());
}

void TstScript::cleanup()
{
    // Taken down in the reverse of the order of use: the service works on the store, so it goes
    // first, and the store is closed before its folder is removed.
    m_service.reset();
    m_server.reset();
    m_store.reset();
    m_dir.reset();
    resetModelServerSettings();
    keys::apiMaxTokens().reset();
}

QDBusPendingCall TstScript::callAsync(const QString &cmd, const QString &covs)
{
    // The message is built by hand, without an interface proxy, so the test names the service,
    // path, interface and method exactly as a script would. The timeout of 60000 ms leaves slow
    // runs more room than the usual D-Bus default.
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
        QLatin1String(dbus_names::kObjectPath), QStringLiteral("org.quillora.Quillora.Script"),
        QStringLiteral("Run"));
    message.setArguments({cmd, covs});
    return m_client.asyncCall(message, 60000);
}

Reply TstScript::call(const QString &cmd, const QString &covs)
{
    return awaitReply(callAsync(cmd, covs));
}

Bot TstScript::storeConversation(
    const QString &title, const QStringList &answers, BotAPIType apiType)
{
    QList<QPair<QString, QString>> exchanges;
    // Each question is made from its answer, so an exchange can be recognised in a request: the
    // answer 新答 is stored with the question 问新答.
    for (const QString &answer : answers)
        exchanges.append({QStringLiteral("问") + answer, answer});
    // Qualified because the member of the same name hides the helper in the test namespace.
    return test::storeConversation(*m_store, title, exchanges, apiType);
}

QList<Bot> TstScript::conversationsTitled(const QString &title)
{
    return filterBotsByTitle(fetchConversationBots(*m_store), title);
}

qsizetype TstScript::exchangesOf(const Bot &bot)
{
    // Reads the conversation again by its id, since a Bot held by the test does not follow the
    // store. A failed read or absent exchanges give -1, which cannot be mistaken for a
    // conversation with 0 exchanges.
    const StoreResult<Bot> whole = m_store->bot(bot.id);
    return whole && whole->conversationPairs ? whole->conversationPairs->size() : -1;
}

void TstScript::interfaceIsIntrospectable()
{
    const QString xml = introspectProgram(m_client);
    QVERIFY2(xml.contains(QLatin1String(R"(<interface name="org.quillora.Quillora.Script">)")),
        qPrintable(xml));
    // Run(CMD, COVS) → s, beside the intents on the same object.
    QVERIFY2(xml.contains(QLatin1String(R"(<arg name="CMD" type="s" direction="in"/>)")),
        qPrintable(xml));
    QVERIFY(xml.contains(QLatin1String(R"(<arg name="COVS" type="s" direction="in"/>)")));
    QVERIFY(xml.contains(QLatin1String(R"(<interface name="org.quillora.Quillora.Intents">)")));
}

void TstScript::jumpOpensTheNewestConversation_data()
{
    QTest::addColumn<QStringList>("titles"); // stored oldest first
    QTest::addColumn<QString>("shown"); // empty: nothing opens
    QTest::newRow("no conversation: raised, nothing opens") << QStringList {} << QString();
    QTest::newRow("the newest opens") << QStringList {"旧的", "新的"} << QStringLiteral("新的");
}

void TstScript::jumpOpensTheNewestConversation()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, shown);
    for (const QString &title : titles) {
        storeConversation(title, {title + QStringLiteral("的回答")});
        QTest::qWait(5); // distinct time stamps
    }
    // No stored conversation has the title passed here, yet the newest one must open: the jump
    // text alone decides.
    const Reply r = call(QStringLiteral("跳转到洛禾"), QStringLiteral("随便"));
    QVERIFY(r.ok);
    QCOMPARE(r.text, QStringLiteral("跳转成功"));
    QCOMPARE(m_raised, 1);
    if (shown.isEmpty()) {
        // There is no event to wait for when nothing should happen, so a late callback gets 50 ms
        // to show itself before the list is checked.
        QTest::qWait(50);
        QVERIFY(m_shown.isEmpty());
    } else {
        // The callback may come after the reply, so this waits for it instead of checking at once.
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().title, shown);
        // The detail column gets the record without its exchanges: its screen reads them, the
        // older ones off the window's thread.
        QCOMPARE(m_shown.first().conversationPairs.value_or(QList<UserChatGPTPair>()).size(), 0);
    }
    QCOMPARE(m_server->requests().size(), 0);
}

void TstScript::onlyTheExactJumpTextJumps_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("contains it") << QStringLiteral("请跳转到洛禾");
    QTest::newRow("a blank after it") << QStringLiteral("跳转到洛禾 ");
    QTest::newRow("one character differs") << QStringLiteral("跳转到洛河");
}

void TstScript::onlyTheExactJumpTextJumps()
{
    QFETCH(QString, text);
    // These texts are ordinary questions, so the server needs an answer ready for the one request
    // that should arrive.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("普通回答"))));
    const Reply r = call(text, QStringLiteral("对话"));
    QCOMPARE(r.text, QStringLiteral("普通回答"));
    QCOMPARE(m_raised, 0);
    QCOMPARE(m_server->requests().size(), 1);
    // The text must reach the model unchanged; in the row with a blank after it, that blank has to
    // be sent as well.
    QCOMPARE(sentTexts(m_server->requests().first().body, QStringLiteral("user")).last(), text);
}

void TstScript::sharedTitleUsesTheNewer()
{
    const Bot older = storeConversation(QStringLiteral("工作"), {QStringLiteral("旧答")});
    // Keeps the two time stamps apart; with equal ones it would not be settled which conversation
    // is the newer.
    QTest::qWait(5);
    const Bot newer = storeConversation(QStringLiteral("工作"), {QStringLiteral("新答")});
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("接着新的"))));

    const Reply r = call(QStringLiteral("下一步"), QStringLiteral("工作"));
    QCOMPARE(r.text, QStringLiteral("接着新的"));
    // The newer one's history went with the question, and the exchange is kept there.
    QCOMPARE(sentTexts(m_server->requests().first().body, QStringLiteral("user")),
        (QStringList {QStringLiteral("问新答"), QStringLiteral("下一步")}));
    // One stored exchange plus the new one makes 2 here, while the older conversation keeps its 1.
    QCOMPARE(exchangesOf(newer), 2);
    QCOMPARE(exchangesOf(older), 1);
}

void TstScript::missingTitleIsCreatedThenReused()
{
    // Answers are handed out in the order they are queued, one to each request.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("第一答"))));
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("第二答"))));
    QCOMPARE(
        call(QStringLiteral("第一问"), QStringLiteral("新对话")).text, QStringLiteral("第一答"));
    QCOMPARE(
        call(QStringLiteral("第二问"), QStringLiteral("新对话")).text, QStringLiteral("第二答"));

    // The first call creates the conversation and the second must find it: one record with two
    // exchanges, and a second request that carries the first question as history.
    const QList<Bot> made = conversationsTitled(QStringLiteral("新对话"));
    QCOMPARE(made.size(), 1);
    QCOMPARE(exchangesOf(made.first()), 2);
    QCOMPARE(sentTexts(m_server->requests().last().body, QStringLiteral("user")),
        (QStringList {QStringLiteral("第一问"), QStringLiteral("第二问")}));
}

void TstScript::lengthIsCountedInCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: sent
    const QString thumbsUp
        = QStringLiteral("👍🏽"); // two code points, four UTF-16 units, one character
    QTest::newRow("1024 characters are sent") << QString(1024, u'字') << QString();
    // 1024 of these are 2048 code points and 4096 UTF-16 units, so counting either of those
    // instead of characters would wrongly refuse the text.
    QTest::newRow("1024 characters of several code points each are sent")
        << thumbsUp.repeated(1024) << QString();
    QTest::newRow("1025 characters are refused")
        << QString(1025, u'a') << QStringLiteral("[quillora-error]当前字数 1025 超过了最大长度");
}

void TstScript::lengthIsCountedInCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // An answer is queued only for rows that should reach the server; a refused text must leave
    // the request count at 0.
    if (refusal.isEmpty())
        m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("收到"))));
    const Reply r = call(text, QStringLiteral("长度"));
    QVERIFY(r.ok);
    QCOMPARE(r.text, refusal.isEmpty() ? QStringLiteral("收到") : refusal);
    QCOMPARE(m_server->requests().size(), refusal.isEmpty() ? 1 : 0);
    // The conversation made for the title stays either way.
    QCOMPARE(conversationsTitled(QStringLiteral("长度")).size(), 1);
}

void TstScript::failuresCarryThePrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status"); // 0: the server is not asked
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    // Stopped before any request is made, hence status 0 and no body.
    QTest::newRow("empty text") << QString() << 0 << QByteArray()
                                << QStringLiteral("[quillora-error]出错了，输入内容为空");
    // The result is the prefix followed by the message field of the server's error body, not the
    // status or the raw JSON.
    QTest::newRow("failing server")
        << QStringLiteral("问题") << 500
        << QByteArray(R"({"error":{"message":"模型过载","type":"server_error"}})")
        << QStringLiteral("[quillora-error]模型过载");
    // A successful status with an empty content still counts as no answer.
    QTest::newRow("empty answer") << QStringLiteral("问题") << 200 << chatCompletionBody(QString())
                                  << kNoAnswer;
}

void TstScript::failuresCarryThePrefix()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    if (status != 0)
        m_server->enqueue(ScriptedResponse::whole(status, body));
    const Reply r = call(text, QStringLiteral("失败"));
    QVERIFY(r.ok); // a failure is a result, not a bus error
    QCOMPARE(r.text, result);
    QCOMPARE(m_server->requests().size(), status != 0 ? 1 : 0);
}

void TstScript::refusingStoreIsStillAnswered()
{
    // Has to come after init has created the store's file and before the call, so that the insert
    // of the new conversation is what fails.
    QVERIFY(refuseBotInserts(m_dir->filePath(QStringLiteral("App.sqlite"))));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("new conversation could not be stored")));
    const Reply r = call(QStringLiteral("问题"), QStringLiteral("存不下"));
    QVERIFY(r.ok);
    QCOMPARE(r.text, kNoAnswer);
    // The conversation is stored before the question is sent, so a refused insert means the model
    // is not asked at all.
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(conversationsTitled(QStringLiteral("存不下")).isEmpty());
}

void TstScript::completionsConversationGoesThroughChat()
{
    // The chat engine serves chat conversations only: a completions one is not sent to the
    // completions endpoint behind its back, and the script hears that no answer came.
    const Bot bot = storeConversation(QStringLiteral("补全"), {}, BotAPIType::completions);
    // Queued although it should stay unused: if a request were sent, this text would come back and
    // the comparison below would show it.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("不该有"))));
    QCOMPARE(call(QStringLiteral("问题"), QStringLiteral("补全")).text, kNoAnswer);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(exchangesOf(bot), 0);
}

void TstScript::missingTitleIsAnInvalidCall()
{
    // Unlike the failures above, which come back as ordinary results with a prefix, a call without
    // a title gets a D-Bus error, and neither the store nor the server is touched.
    const Reply r = call(QStringLiteral("问题"), QString());
    QVERIFY(!r.ok);
    QCOMPARE(r.errorName, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    QCOMPARE(fetchConversationBots(*m_store).size(), 0);
    QCOMPARE(m_server->requests().size(), 0);
}

void TstScript::overlappingCallsAreEachAnsweredOnce()
{
    // The first answer comes after the second call is in, so the two runs overlap.
    ScriptedResponse slow
        = ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("甲的回答")));
    // Only the answer queued first is held back, by 300 ms before its first chunk.
    slow.chunks.first().pauseBeforeMs = 300;
    m_server->enqueue(slow);
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("乙的回答"))));

    QDBusPendingCall first = callAsync(QStringLiteral("甲问"), QStringLiteral("甲"));
    QDBusPendingCall second = callAsync(QStringLiteral("乙问"), QStringLiteral("乙"));
    // The service and the client live in this one process, so the wait has to keep the event loop
    // running; a blocking wait would keep the service from answering.
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished() && second.isFinished(), 60000);
    const QStringList results {first.reply().arguments().value(0).toString(),
        second.reply().arguments().value(0).toString()};
    // The server answers in the order requests arrive; each call gets one of them, not both.
    QCOMPARE(QSet<QString>(results.begin(), results.end()),
        (QSet<QString> {QStringLiteral("甲的回答"), QStringLiteral("乙的回答")}));
    QCOMPARE(m_server->requests().size(), 2);
    // Each call's result is the answer kept in its own conversation.
    const QStringList titles {QStringLiteral("甲"), QStringLiteral("乙")};
    // results[i] belongs to titles[i], as the first call was made for 甲 and the second for 乙.
    // Comparing with the stored answer catches replies swapped between the calls, which the set
    // comparison above lets through.
    for (int i = 0; i < titles.size(); ++i) {
        const QList<Bot> made = conversationsTitled(titles[i]);
        QCOMPARE(made.size(), 1);
        const StoreResult<Bot> whole = m_store->bot(made.first().id);
        // Checked before the exchanges are dereferenced below.
        QVERIFY(whole && whole->conversationPairs);
        QCOMPARE(whole->conversationPairs->size(), 1);
        QCOMPARE(whole->conversationPairs->first().gpt, results[i]);
    }
}

// No GUI application is needed, because the window exists here only as callbacks.
QTEST_GUILESS_MAIN(TstScript)
#include "tst_script.moc"
