/*
 * Drives the intents over the session bus, and the one-shot ask beneath them in-process, against a
 * scripted HTTP model server and a real SQLite store in a temporary directory. init() builds
 * directory, store, server and service afresh for each data row, and cleanup() takes the service
 * down before the store it works on, and the store before the directory that holds its file. A bus
 * test queues a server response, sends a method through call(), and then compares the reply or
 * error name, the requests the server recorded and what the store now holds. The later tests skip
 * the bus and run askOnce() on a ViewModel over that same store, where timing, secrets and
 * cancelling can be steered from the test.
 */
#include "app/intents/ai_intent.h"
#include "app/intents/continue_intent.h"
#include "app/intents/intents_service.h"
#include "app/intents/one_shot_ask.h"
#include "app/intents/program_intents.h"
#include "app_fixtures.h"
#include "bots/bot_file.h"
#include "chat/gpt3_tokenizer.h"
#include "chat/view_model.h"
#include "foundation/settings_key.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QCoro/QCoroFuture>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quillora;
using namespace quillora::test;

namespace {

// Malformed bytes parse to a null document whose object() is empty, so a bad body shows up as
// missing values in the comparisons and not as a crash.
QJsonObject requestBody(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

using Reply = BusReply;

} // namespace

// The intents as a client on the session bus meets them: the test runs under a bus of its
// own, offers the service on it and calls it from a second connection.
class TstIntents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void interfaceIsIntrospectable();
    void serviceLockTellsWhetherAProgramRuns_data();
    void serviceLockTellsWhetherAProgramRuns();
    // Has to stay ahead of the other tests that ask. Qt Test runs the slots in declared order, and
    // this one needs a process in which no answer has had its tokens counted yet.
    void askCountsTokensOnlyWhenTheAnswerReportsNone();
    void askStoresTheExchangeInANewConversation();
    void askSendsBeforeTheStoreOpens();
    void modelChoiceSelectsTheRequestModel_data();
    void modelChoiceSelectsTheRequestModel();
    void askRefusesWithoutSending_data();
    void askRefusesWithoutSending();
    void promptLengthCountsUserPerceivedCharacters_data();
    void promptLengthCountsUserPerceivedCharacters();
    void storeRefusalStillAnswers();
    void unsendableTemperatureIsRefusedBeforeStoring_data();
    void unsendableTemperatureIsRefusedBeforeStoring();
    void failingServerIsAnErrorNotAnAnswer_data();
    void failingServerIsAnErrorNotAnAnswer();
    void continueFindsTheExactTitle();
    void continueCreatesAMissingTitleAndReusesIt();
    void continueRefusesTitlesPastTheCap_data();
    void continueRefusesTitlesPastTheCap();
    void continueTitleMatchesExactly_data();
    void continueTitleMatchesExactly();
    void severalMatchesAreChosenByIdentifier();
    void unknownIdentifierIsRefused();
    void continueWithoutPromptStoresNothing();
    void continueWithoutStoredRequestSaysWhy();

    void oneShotAskWithoutRecording();
    void oneShotAskRecorded();
    void requestWaitsForItsSecretsOnlyAsItsClientIsMade_data();
    void requestWaitsForItsSecretsOnlyAsItsClientIsMade();
    void newConversationReadsTheAnswerWhileItsStoreOpens_data();
    void newConversationReadsTheAnswerWhileItsStoreOpens();
    void oneShotAskOfAnotherKindSendsNothing();
    void oneShotAskStopsByItsHandle();

private:
    Reply call(const QString &method, const QVariantList &arguments);
    Bot storeConversation(const QString &title, const QList<QPair<QString, QString>> &exchanges);
    QList<Bot> conversationsTitled(const QString &title);
    Bot whole(const Bot &bot);
    std::unique_ptr<ViewModel> conversationModel(const Bot &bot);

    // QDBusConnection has no default constructor, and an empty name gives one that is not
    // connected. initTestCase() puts the real connection in its place.
    QDBusConnection m_client {QString()};
    // Declared in order of dependence. Members are destroyed in reverse, so the order agrees with
    // the one cleanup() follows by hand.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<AppService> m_service;
};

// Runs once. A failed check here keeps the tests from running at all, so a missing bus shows as
// one clear message and not as a failure in each call.
void TstIntents::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its own session bus");
    // The service is registered on the shared sessionBus() connection. The client gets a named
    // connection of its own, so its calls go out through the bus daemon as another program's
    // would, instead of being handed over inside one connection.
    m_client = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("intents-client"));
    QVERIFY(m_client.isConnected());
}

// Qt Test calls this before each data row, not just each function. That is why tests can compare
// absolute counts, such as 0 requests or 1 conversation, without first clearing anything.
void TstIntents::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    // The address is read only once listen() has succeeded. From here on the program's settings
    // lead its requests to this server.
    useModelServer(m_server->baseUrl());
    // Reset here as well as in cleanup(), so that a limit already in the settings before the run
    // cannot decide the length tests.
    keys::apiMaxTokens().reset();
    // The services refer to the store, so the store has to exist before the service and outlive
    // it.
    m_service = std::make_unique<AppService>(programIntentServices(*m_store));
    QString why;
    QVERIFY2(m_service->registerOn(QDBusConnection::sessionBus(), &why), qPrintable(why));
}

// Also runs after a failed test, so the settings changed in init() or in a test body never reach
// the next row. The directory goes last because the store has its database file open until m_store
// is reset.
void TstIntents::cleanup()
{
    m_service.reset();
    m_server.reset();
    m_store.reset();
    m_dir.reset();
    resetModelServerSettings();
    keys::apiMaxTokens().reset();
}

// Sends the call asynchronously and then waits for the reply. The service lives in this same
// process and needs the event loop to answer, so a blocking call from this thread would hold up
// the very reply it waits for.
Reply TstIntents::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
        QLatin1String(dbus_names::kObjectPath), QLatin1String(dbus_names::kIntentsInterface),
        method);
    message.setArguments(arguments);
    // The timeout is in milliseconds: one minute, longer than the usual D-Bus default of 25
    // seconds, so a slow machine does not turn an answer into a timeout error.
    return awaitReply(m_client.asyncCall(message, 60000));
}

Bot TstIntents::storeConversation(
    const QString &title, const QList<QPair<QString, QString>> &exchanges)
{
    // The test:: prefix is needed. Unqualified, the name would find this member, which takes no
    // store.
    return test::storeConversation(*m_store, title, exchanges);
}

// Returns the list entries for a title. Tests that look at the exchanges pass an entry on to
// whole() and read them there.
QList<Bot> TstIntents::conversationsTitled(const QString &title)
{
    return filterBotsByTitle(fetchConversationBots(*m_store), title);
}

// Reads the conversation from the store again by its id, so a test sees what was written and not
// the copy it already has. A failed read gives a default Bot, not an error.
Bot TstIntents::whole(const Bot &bot)
{
    const StoreResult<Bot> read = m_store->bot(bot.id);
    return read ? read.value() : Bot();
}

// Asks for the description over the client connection, so the XML is what a caller outside the
// service would get.
void TstIntents::interfaceIsIntrospectable()
{
    const QString xml = introspectProgram(m_client);
    QVERIFY2(xml.contains(QLatin1String(R"(<interface name="org.quillora.Quillora.Intents">)")),
        qPrintable(xml));
    for (const char *method : {"Ask", "Continue", "ContinueConversation"})
        QVERIFY2(xml.contains(QStringLiteral(R"(<method name="%1">)").arg(QLatin1String(method))),
            method);
    // The reply is the answer text, not nothing.
    QVERIFY(xml.contains(QLatin1String(R"(<arg type="s" direction="out"/>)")));
}

// No view shows an estimate while the answer arrives: an answer that reports its usage is
// stored with it and the token counter is never loaded; one that reports none is counted.
// First of the tests, before anything else in this process counts tokens.
void TstIntents::serviceLockTellsWhetherAProgramRuns_data()
{
    // The column lock says what happens before the question is asked: "none" takes no lock,
    // "released" takes one and drops it, "held" keeps it. A released lock must count the same as
    // one never taken. Without a runtime folder the lock cannot settle the matter, and the
    // expected answer is true.
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("mayRun");
    QTest::newRow("no program has run") << true << "none" << false;
    QTest::newRow("a program ran and ended") << true << "released" << false;
    QTest::newRow("a program runs") << true << "held" << true;
    QTest::newRow("no runtime folder: the bus is asked") << false << "none" << true;
}

// Points XDG_RUNTIME_DIR at an empty directory of its own, so a lock in the user's real runtime
// folder has no say in the result.
void TstIntents::serviceLockTellsWhetherAProgramRuns()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, lock);
    QFETCH(bool, mayRun);
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // A failing QVERIFY returns early, so the variable is put back by a guard. The guard is
    // declared after the directory and therefore runs before it is removed. An empty old value is
    // treated as unset.
    const auto restore = qScopeGuard([&] {
        if (oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    if (runtimeFolder)
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    else
        qunsetenv("XDG_RUNTIME_DIR");

    // An optional lets the lock be dropped in the middle of the test for "released", while for
    // "held" it lives past the final comparison.
    std::optional<ServiceLock> taken;
    if (lock != QLatin1String("none")) {
        taken.emplace();
        QVERIFY(taken->isHeld());
        // A second program of the same session does not get it.
        QVERIFY(!ServiceLock().isHeld());
    }
    if (lock == QLatin1String("released"))
        taken.reset();
    QCOMPARE(serviceMayBeRunning(), mayRun);
}

// Asks the same question twice, first with an answer that carries usage and then with one that
// does not. Whether the tokenizer vocabulary has been loaded is looked at between the two calls
// and again at the end, which tells which of them needed counting.
void TstIntents::askCountsTokensOnlyWhenTheAnswerReportsNone()
{
    QJsonObject reported
        = QJsonDocument::fromJson(chatCompletionBody(QStringLiteral("答案"))).object();
    // The numbers are arbitrary but consistent, 7 + 3 = 10, and have to come back unchanged from
    // the store.
    reported.insert(QStringLiteral("usage"),
        QJsonObject {{QStringLiteral("prompt_tokens"), 7}, {QStringLiteral("completion_tokens"), 3},
            {QStringLiteral("total_tokens"), 10}});
    m_server->enqueue(
        ScriptedResponse::whole(200, QJsonDocument(reported).toJson(QJsonDocument::Compact)));
    QVERIFY(call(
        QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("天为什么是蓝的？"), 0.5})
                .ok);
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("答案"))));
    // Still unloaded after the first exchange, so its usage was taken from the answer. Loading is
    // process-wide, so this check holds only while no earlier test has counted tokens.
    QVERIFY(!Gpt3Tokenizer::vocabularyLoaded());
    QVERIFY(call(
        QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("天为什么是蓝的？"), 0.5})
                .ok);

    QList<std::optional<UserChatCoreUsage>> usages;
    for (const Bot &bot : conversationsTitled(QStringLiteral("来自Siri"))) {
        const Bot stored = whole(bot);
        QVERIFY(stored.conversationPairs && stored.conversationPairs->size() == 1);
        usages << stored.conversationPairs->first().coreUsage;
    }
    QCOMPARE(usages.size(), 2);
    const auto isReported = [](const std::optional<UserChatCoreUsage> &u) {
        return u && u->promptTokens == 7 && u->completionTokens == 3 && u->totalTokens == 10;
    };
    // The order in which the store lists the two conversations is not relied on. If entry 0 has
    // the reported numbers, the estimate is at 1 - 0 = 1, otherwise at 1 - 1 = 0. If neither has
    // them, the index is 1 and the next check fails.
    const qsizetype reportedAt = isReported(usages.at(0)) ? 0 : 1;
    QVERIFY(isReported(usages.at(reportedAt)));
    const std::optional<UserChatCoreUsage> estimated = usages.at(1 - reportedAt);
    QVERIFY(estimated);
    QVERIFY2(
        estimated->promptTokens > 0 && estimated->completionTokens > 0, "the estimate is stored");
    // An estimate has no server total to copy, so the total must be the sum of its two parts.
    QCOMPARE(estimated->totalTokens, estimated->promptTokens + estimated->completionTokens);
    QVERIFY(Gpt3Tokenizer::vocabularyLoaded());
}

// Follows one Ask through all its traces: the reply, the one request and the stored exchange. Ask
// gives its conversations a fixed title, so looking up that title finds them and its count tells
// how many asks were kept.
void TstIntents::askStoresTheExchangeInANewConversation()
{
    m_server->enqueue(
        ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("答案在这里"))));
    const Reply r = call(
        QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("天为什么是蓝的？"), 0.5});
    QVERIFY2(r.ok, qPrintable(r.errorMessage));
    QCOMPARE(r.text, QStringLiteral("答案在这里"));

    QCOMPARE(m_server->requests().size(), 1);
    // A new question: the base prompt may go first, but no history does.
    QCOMPARE(sentTexts(m_server->requests().first().body, QStringLiteral("user")),
        QStringList {QStringLiteral("天为什么是蓝的？")});
    QCOMPARE(
        sentTexts(m_server->requests().first().body, QStringLiteral("assistant")), QStringList {});

    const QList<Bot> siri = conversationsTitled(QStringLiteral("来自Siri"));
    QCOMPARE(siri.size(), 1);
    const Bot stored = whole(siri.first());
    QVERIFY(stored.conversationPairs);
    QCOMPARE(stored.conversationPairs->size(), 1);
    QCOMPARE(stored.conversationPairs->first().user, QStringLiteral("天为什么是蓝的？"));
    QCOMPARE(stored.conversationPairs->first().gpt, QStringLiteral("答案在这里"));

    // Every ask is a conversation of its own.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("第二个"))));
    QVERIFY(call(QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("再问"), 0.5}).ok);
    QCOMPARE(conversationsTitled(QStringLiteral("来自Siri")).size(), 2);
}

// Runs the intent in-process with services that fetch the store through a callback. The callback
// is the probe: when the store is first wanted, it notes how many requests the server has already
// received.
void TstIntents::askSendsBeforeTheStoreOpens()
{
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("先发后存"))));
    // Only the first call of the callback is measured, since later ones come after the store is
    // open. Starting at -1 keeps "the store was never asked for" apart from 0, "it was asked for
    // before a request arrived".
    int opened = 0;
    qsizetype receivedAtOpen = -1;
    // A command's store opens on first use; by then the server must have the request.
    const IntentServices services = programIntentServices([&]() -> CoreDataStack & {
        if (opened++ == 0) {
            // Network traffic moves only while events are processed, so the callback spins the
            // loop itself. If the request were sent only after the store had opened, the wait
            // would end after 5 seconds with a count of 0 and fail the comparison below instead of
            // hanging.
            QDeadlineTimer deadline(5000);
            while (m_server->requests().isEmpty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            receivedAtOpen = m_server->requests().size();
        }
        return *m_store;
    });
    AIIntent intent;
    intent.prompts = QStringLiteral("先发请求");
    intent.temperature = 0.5;
    // waitFor() runs an event loop until the task is done, so the locals the callback refers to
    // are still alive each time it is called.
    const IntentAnswer answer = QCoro::waitFor(intent.perform(services));
    QCOMPARE(answer.text, QStringLiteral("先发后存"));
    QVERIFY(answer.saved);
    QCOMPARE(receivedAtOpen, 1);
    QCOMPARE(m_server->requests().size(), 1);

    // Stored as before, in a conversation of its own.
    const QList<Bot> siri = conversationsTitled(QStringLiteral("来自Siri"));
    QCOMPARE(siri.size(), 1);
    const Bot stored = whole(siri.first());
    QVERIFY(stored.conversationPairs);
    QCOMPARE(stored.conversationPairs->size(), 1);
    QCOMPARE(stored.conversationPairs->first().user, QStringLiteral("先发请求"));
    QCOMPARE(stored.conversationPairs->first().gpt, QStringLiteral("先发后存"));
    QVERIFY(stored.conversationPairs->first().resSuccess);
}

// Pairs the choice a caller names with the model the server must see. The temperatures sit where a
// shortcut would show: 0.0 could be mistaken for "not set", and 1.7 would be changed by a clamp to
// 1.
void TstIntents::modelChoiceSelectsTheRequestModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<QString>("sentModel");
    QTest::newRow("Turbo is the default chat model") << "Turbo" << 0.5 << "gpt-3.5-turbo";
    QTest::newRow("no choice is Turbo") << "" << 0.5 << "gpt-3.5-turbo";
    QTest::newRow("GPT4") << "GPT4" << 0.5 << "gpt-4";
    QTest::newRow("GPT4_32") << "GPT4_32" << 0.5 << "gpt-4-32k";
    QTest::newRow("temperature 0 unchanged") << "Turbo" << 0.0 << "gpt-3.5-turbo";
    QTest::newRow("temperature above 1 unchanged") << "GPT4" << 1.7 << "gpt-4";
}

// Reads model and temperature from the JSON the server received, so the whole way from the bus
// arguments to the request body is covered.
void TstIntents::modelChoiceSelectsTheRequestModel()
{
    QFETCH(QString, model);
    QFETCH(double, temperature);
    QFETCH(QString, sentModel);
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("ok"))));
    const Reply r = call(QStringLiteral("Ask"), {model, QStringLiteral("问题"), temperature});
    QVERIFY2(r.ok, qPrintable(r.errorMessage));
    QCOMPARE(m_server->requests().size(), 1);
    const QJsonObject body = requestBody(m_server->requests().first());
    QCOMPARE(body.value(QStringLiteral("model")).toString(), sentModel);
    QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), temperature);
}

// An empty model counts as Turbo, as the model choice rows show, but text that is not exactly one
// of the choices is refused and never replaced by a default. The refusal lists the accepted
// values, one to a line.
void TstIntents::askRefusesWithoutSending_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty prompt") << "Turbo"
                                  << ""
                                  << "org.quillora.Quillora.Error.NeedsValue"
                                  << "请说出新的问题";
    QTest::newRow("raw values are case-sensitive") << "gpt4"
                                                   << "问题"
                                                   << "org.quillora.Quillora.Error.NeedsValue"
                                                   << "必须提供模型\nTurbo\nGPT4\nGPT4_32";
    QTest::newRow("no such model") << "GPT-4"
                                   << "问题"
                                   << "org.quillora.Quillora.Error.NeedsValue"
                                   << "必须提供模型\nTurbo\nGPT4\nGPT4_32";
}

// No response is queued because no request may go out. The two counts of 0 at the end show that
// the refusal comes before both sending and storing.
void TstIntents::askRefusesWithoutSending()
{
    QFETCH(QString, model);
    QFETCH(QString, prompt);
    QFETCH(QString, errorName);
    QFETCH(QString, message);
    const Reply r = call(QStringLiteral("Ask"), {model, prompt, 0.5});
    QVERIFY(!r.ok);
    QCOMPARE(r.errorName, errorName);
    QCOMPARE(r.errorMessage, message);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(fetchConversationBots(*m_store).size(), 0);
}

// A limit of -1 leaves the setting alone, so the default of 1024 applies. Rows come in pairs
// around the limit, which is inclusive: five characters pass a limit of 5 and are refused at 4.
void TstIntents::promptLengthCountsUserPerceivedCharacters_data()
{
    // Two code points and four UTF-16 units, but one character to the reader. With 1023 letters
    // before it the prompt counts 1024 and passes, although QString::size() gives 1027. One more
    // letter makes 1025.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // thumbs up, medium skin tone
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("refusal"); // empty when the prompt is sent

    QTest::newRow("1024 letters pass") << QString(1024, QLatin1Char('a')) << -1 << QString();
    QTest::newRow("1025 letters are refused")
        << QString(1025, QLatin1Char('a')) << -1 << QStringLiteral("当前字数 1025 超过了最大长度");
    QTest::newRow("1024 Chinese characters (3072 UTF-8 bytes) pass")
        << QString(1024, QChar(0x4E2D)) << -1 << QString();
    QTest::newRow("1025 Chinese characters are refused")
        << QString(1025, QChar(0x4E2D)) << -1 << QStringLiteral("当前字数 1025 超过了最大长度");
    QTest::newRow("an emoji with a skin tone counts one")
        << QString(1023, QLatin1Char('a')) + thumb << -1 << QString();
    QTest::newRow("one more after the emoji is refused") << QString(1023, QLatin1Char('a')) + thumb
            + QLatin1Char('a') << -1 << QStringLiteral("当前字数 1025 超过了最大长度");
    QTest::newRow("the setting is the limit")
        << QStringLiteral("五个字符呀") << 4 << QStringLiteral("当前字数 5 超过了最大长度");
    QTest::newRow("equal to the setting passes") << QStringLiteral("五个字符呀") << 5 << QString();
}

void TstIntents::promptLengthCountsUserPerceivedCharacters()
{
    QFETCH(QString, prompt);
    QFETCH(int, limit);
    QFETCH(QString, refusal);
    if (limit >= 0)
        keys::apiMaxTokens().setValue(limit);
    // Queued for refused rows too. Should such a prompt be sent after all, it would get a normal
    // answer, and the checks on the error name and the request count would catch it.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("ok"))));

    const Reply r = call(QStringLiteral("Ask"), {QStringLiteral("Turbo"), prompt, 0.5});
    if (refusal.isEmpty()) {
        QVERIFY2(r.ok, qPrintable(r.errorMessage));
        QCOMPARE(m_server->requests().size(), 1);
        // The prompt is compared with the last text sent, because a base prompt may stand before
        // it.
        QCOMPARE(sentTexts(m_server->requests().first().body).last(), prompt);
    } else {
        QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.PromptTooLong"));
        QCOMPARE(r.errorMessage, refusal);
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(fetchConversationBots(*m_store).size(), 0);
    }

    // The continue call keeps the same limit.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("ok"))));
    // Continue looks up or makes the conversation for the title before it measures the prompt. A
    // prompt that is too long therefore leaves a conversation behind, while an empty one, as
    // continueWithoutPromptStoresNothing() shows, does not.
    const Reply c = call(QStringLiteral("Continue"), {QStringLiteral("长度"), prompt});
    if (refusal.isEmpty()) {
        QVERIFY2(c.ok, qPrintable(c.errorMessage));
    } else {
        QCOMPARE(c.errorName, QStringLiteral("org.quillora.Quillora.Error.PromptTooLong"));
        QCOMPARE(c.errorMessage, refusal);
        // The conversation made for the title stays.
        QCOMPARE(conversationsTitled(QStringLiteral("长度")).size(), 1);
    }
}

// Makes inserts into the bot table fail with a trigger written straight into the store's database
// file. Reading still works, so the test can go on counting conversations.
void TstIntents::storeRefusalStillAnswers()
{
    {
        // The inner block ends the lives of the query and the database object before
        // removeDatabase(). Qt wants no object using a connection to be left when that connection
        // is removed.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuser"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("App.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_bots BEFORE INSERT ON bot BEGIN "
                                      "SELECT RAISE(ABORT, 'disk says no'); END")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refuser"));

    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("照样回答"))));
    // The caller gets its answer, as the error that says the exchange was not kept.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("Ask.*answered, but the exchange was not saved")));
    // The warning named to ignoreMessage() has to appear by the end of the test. Qt Test counts an
    // expected message that never comes as a failure.
    const Reply r
        = call(QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("问题"), 0.5});
    QVERIFY(!r.ok);
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.NotSaved"));
    QCOMPARE(r.errorMessage, QStringLiteral("照样回答"));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(fetchConversationBots(*m_store).size(), 0);

    // Continue has no conversation to answer in, and says so.
    const Reply c
        = call(QStringLiteral("Continue"), {QStringLiteral("新标题"), QStringLiteral("问题")});
    QCOMPARE(c.errorName, QStringLiteral("org.quillora.Quillora.Error.StoreFailed"));
    // Still 1, the request of the Ask above. Ask can send without a stored conversation, but
    // Continue needs one first and stops when it cannot be made.
    QCOMPARE(m_server->requests().size(), 1);
}

// NaN has a row of its own because each ordered comparison with it is false: a test for "below 0
// or above 2" would let it through. JSON has no way to write NaN or infinity either.
void TstIntents::unsendableTemperatureIsRefusedBeforeStoring_data()
{
    QTest::addColumn<double>("temperature");
    // The bus carries any double; the API takes 0 to 2.
    QTest::newRow("not a number") << qQNaN();
    QTest::newRow("infinite") << qInf();
    QTest::newRow("below the range") << -0.01;
    QTest::newRow("above the range") << 2.01;
}

void TstIntents::unsendableTemperatureIsRefusedBeforeStoring()
{
    QFETCH(double, temperature);
    const Reply r = call(
        QStringLiteral("Ask"), {QStringLiteral("Turbo"), QStringLiteral("问题"), temperature});
    // On an unexpected success the failure message is the answer text, which shows that the value
    // was sent.
    QVERIFY2(!r.ok, qPrintable(r.text));
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.NeedsValue"));
    QCOMPARE(r.errorMessage, QStringLiteral("随机性必须是 0 到 2 之间的数"));
    QCOMPARE(m_server->requests().size(), 0);
    // No empty "来自Siri" conversation is left behind.
    QCOMPARE(fetchConversationBots(*m_store).size(), 0);
}

// Covers an error body with and without a type, and both Ask and Continue, since each has to turn
// the server's failure into a bus error.
void TstIntents::failingServerIsAnErrorNotAnAnswer_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QByteArray apiError = R"({"error":{"message":"模型过载","type":"server_error"}})";
    QTest::newRow("ask, API error body") << "Ask" << 500 << apiError << "模型过载";
    QTest::newRow("continue, API error body") << "Continue" << 500 << apiError << "模型过载";
    QTest::newRow("ask, rate limit")
        << "Ask" << 429 << QByteArray(R"({"error":{"message":"Rate limit reached"}})")
        << "Rate limit reached";
}

void TstIntents::failingServerIsAnErrorNotAnAnswer()
{
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_server->enqueue(ScriptedResponse::whole(status, body));
    // The two methods take different arguments: Ask wants model, prompt and temperature, Continue
    // wants title and prompt.
    const QVariantList arguments = method == QLatin1String("Ask")
        ? QVariantList {QStringLiteral("Turbo"), QStringLiteral("问题"), 0.5}
        : QVariantList {QStringLiteral("失败"), QStringLiteral("问题")};
    const Reply r = call(method, arguments);
    QVERIFY2(!r.ok, qPrintable(r.text));
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.RequestFailed"));
    // Only asks that the server's own words reach the caller, so other text may stand around them.
    QVERIFY2(r.errorMessage.contains(message), qPrintable(r.errorMessage));
}

// A second conversation under another title is there to show that the lookup picks the right one
// and leaves the rest alone.
void TstIntents::continueFindsTheExactTitle()
{
    const Bot other = storeConversation(
        QStringLiteral("旅行"), {{QStringLiteral("去哪"), QStringLiteral("海边")}});
    const Bot work = storeConversation(
        QStringLiteral("工作"), {{QStringLiteral("第一问"), QStringLiteral("第一答")}});
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("第二答"))));

    const Reply r
        = call(QStringLiteral("Continue"), {QStringLiteral("工作"), QStringLiteral("第二问")});
    QVERIFY2(r.ok, qPrintable(r.errorMessage));
    QCOMPARE(r.text, QStringLiteral("第二答"));
    // The conversation's history went along.
    const QStringList sent = sentTexts(m_server->requests().first().body);
    // Only the last three texts are compared, as a base prompt may come first: the old question,
    // the old answer, then the new question.
    QCOMPARE(sent.mid(sent.size() - 3),
        (QStringList {
            QStringLiteral("第一问"), QStringLiteral("第一答"), QStringLiteral("第二问")}));

    const Bot after = whole(work);
    QCOMPARE(after.conversationPairs->size(), 2);
    QCOMPARE(after.conversationPairs->last().gpt, QStringLiteral("第二答"));
    QCOMPARE(whole(other).conversationPairs->size(), 1);
    // Still the two conversations made above, so a title that was found does not lead to a new
    // one.
    QCOMPARE(fetchConversationBots(*m_store).size(), 2);
}

// The first call finds no such title and makes the conversation, the second has to find it again.
// Responses are used in the order they were queued, so the first answer must turn up as history in
// the second request.
void TstIntents::continueCreatesAMissingTitleAndReusesIt()
{
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("一"))));
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("二"))));
    QVERIFY(
        call(QStringLiteral("Continue"), {QStringLiteral("读书笔记"), QStringLiteral("问一")}).ok);
    QCOMPARE(conversationsTitled(QStringLiteral("读书笔记")).size(), 1);
    QVERIFY(
        call(QStringLiteral("Continue"), {QStringLiteral("读书笔记"), QStringLiteral("问二")}).ok);

    const QList<Bot> notes = conversationsTitled(QStringLiteral("读书笔记"));
    QCOMPARE(notes.size(), 1);
    const Bot stored = whole(notes.first());
    QCOMPARE(stored.title, QStringLiteral("读书笔记"));
    QCOMPARE(stored.conversationPairs->size(), 2);
    const QStringList sent = sentTexts(m_server->requests().at(1).body);
    QCOMPARE(sent.mid(sent.size() - 3),
        (QStringList {QStringLiteral("问一"), QStringLiteral("一"), QStringLiteral("问二")}));
}

// The cap is 256, as the refusals state, and a title of exactly that length passes. The Chinese
// character takes three bytes in UTF-8, so the first row is 768 bytes long and shows that
// characters are counted, not bytes. The last row is 10 * 1024 * 1024 = 10485760 letters, and its
// refusal gives the length without repeating the title.
void TstIntents::continueRefusesTitlesPastTheCap_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal"); // empty when the question is sent
    QTest::newRow("a title at the cap") << QString(kMaxTitleLength, QChar(0x4E2D)) << QString();
    QTest::newRow("one character more") << QString(kMaxTitleLength + 1, QChar(0x4E2D))
                                        << QStringLiteral("标题有 257 个字符，超过了最大长度 256");
    QTest::newRow("ten megabytes") << QString(10 * 1024 * 1024, QLatin1Char('t'))
                                   << QStringLiteral("标题有 10485760 个字符，超过了最大长度 256");
}

void TstIntents::continueRefusesTitlesPastTheCap()
{
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("ok"))));
    const Reply r = call(QStringLiteral("Continue"), {title, QStringLiteral("问题")});
    QCOMPARE(r.ok, refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.TitleTooLong"));
        QCOMPARE(r.errorMessage, refusal);
        QCOMPARE(m_server->requests().size(), 0);
    }
    // An accepted title is new to the store, so Continue makes one conversation for it. A refused
    // one leaves none, which shows that the title is measured before anything is stored.
    QCOMPARE(fetchConversationBots(*m_store).size(), refusal.isEmpty() ? 1 : 0);
}

void TstIntents::continueTitleMatchesExactly_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same text") << "Notes"
                               << "Notes" << true;
    QTest::newRow("letter case differs") << "Notes"
                                         << "notes" << false;
    QTest::newRow("surrounding blanks") << "Notes"
                                        << " Notes " << false;
    QTest::newRow("part of the title") << "Notes 2024"
                                       << "Notes" << false;
    // The first form is a plain e followed by a combining accent, five UTF-16 units in all, and
    // the second has the single letter U+00E9, four units. They are equal only under Unicode
    // normalization, while letter case and blanks still count as differences.
    QTest::newRow("canonically equivalent forms")
        << QStringLiteral("Cafe\u0301") << QStringLiteral("Caf\u00e9") << true;
}

// The call succeeds whether or not the title matches, because Continue makes a conversation for an
// unknown title. The match shows in where the exchange lands: in the existing conversation, with 1
// in the store, or in a new one, leaving the old one empty and 2 in the store.
void TstIntents::continueTitleMatchesExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, matches);
    const Bot existing = storeConversation(stored, {});
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("ok"))));
    QVERIFY(call(QStringLiteral("Continue"), {asked, QStringLiteral("问题")}).ok);
    QCOMPARE(whole(existing).conversationPairs->size(), matches ? 1 : 0);
    QCOMPARE(fetchConversationBots(*m_store).size(), matches ? 1 : 2);
}

// When a title fits several conversations, the error text serves as the list to choose from. Its
// lines start with the identifier that ContinueConversation takes as its third argument.
void TstIntents::severalMatchesAreChosenByIdentifier()
{
    // The older one has no exchanges; the two newer ones end with the same answer.
    const Bot empty = storeConversation(QStringLiteral("周报"), {});
    const Bot first = storeConversation(
        QStringLiteral("周报"), {{QStringLiteral("写"), QStringLiteral("好的")}});
    const Bot second = storeConversation(
        QStringLiteral("周报"), {{QStringLiteral("再写"), QStringLiteral("好的")}});
    storeConversation(QStringLiteral("月报"), {});

    const Reply r
        = call(QStringLiteral("Continue"), {QStringLiteral("周报"), QStringLiteral("问题")});
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.Ambiguous"));
    const QStringList lines = r.errorMessage.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("哪一个？"));
    // One line for the question and three for the matches. The conversation with the other title
    // is not offered.
    QCOMPARE(lines.size(), 4);
    // Newest first, each with its identifier and its last answer (none for the empty one).
    QVERIFY2(lines[1].startsWith(conversationIdentifier(second) + QLatin1Char('\t')),
        qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("\t好的")), qPrintable(r.errorMessage));
    QVERIFY(lines[2].startsWith(conversationIdentifier(first) + QLatin1Char('\t')));
    QVERIFY(lines[3].startsWith(conversationIdentifier(empty) + QLatin1Char('\t')));
    // The last field is the last answer, and without exchanges it is empty, so the line ends in
    // the tab before it.
    QVERIFY(lines[3].endsWith(QLatin1Char('\t')));
    QCOMPARE(m_server->requests().size(), 0);

    // Conversations without exchanges, and one of two with equal last answers, can be chosen.
    for (const Bot &chosen : {empty, first}) {
        // Two of the matches end with the same answer, so only the identifier can tell them apart.
        // One response is queued for each round because each chosen call sends one request.
        m_server->enqueue(
            ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("选中了"))));
        const Reply c = call(QStringLiteral("ContinueConversation"),
            {QStringLiteral("周报"), QStringLiteral("问题"), conversationIdentifier(chosen)});
        QVERIFY2(c.ok, qPrintable(c.errorMessage));
        QCOMPARE(whole(chosen).conversationPairs->last().gpt, QStringLiteral("选中了"));
    }
    QCOMPARE(whole(second).conversationPairs->size(), 1);
    // The three matches and the one with the other title, so choosing made no new conversation.
    QCOMPARE(fetchConversationBots(*m_store).size(), 4);
}

// The identifier belongs to a conversation that does exist, but under another title. It is refused
// because both title and identifier have to fit, and the error names the conversation that does
// fit, so the caller can choose again.
void TstIntents::unknownIdentifierIsRefused()
{
    const Bot only = storeConversation(QStringLiteral("周报"), {});
    const Bot elsewhere = storeConversation(QStringLiteral("月报"), {});
    const Reply r = call(QStringLiteral("ContinueConversation"),
        {QStringLiteral("周报"), QStringLiteral("问题"), conversationIdentifier(elsewhere)});
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.NotFound"));
    QVERIFY(r.errorMessage.contains(conversationIdentifier(only)));
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(whole(elsewhere).conversationPairs->size(), 0);
}

void TstIntents::continueWithoutPromptStoresNothing()
{
    // A D-Bus string cannot be null, so a null QString reaches the service as an empty one.
    const Reply r = call(QStringLiteral("Continue"), {QStringLiteral("草稿"), QString()});
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.NeedsValue"));
    QCOMPARE(r.errorMessage, QStringLiteral("请说出新的问题"));
    // The call is refused before a conversation is made for the title.
    QCOMPARE(conversationsTitled(QStringLiteral("草稿")).size(), 0);

    const Reply noTitle = call(QStringLiteral("Continue"), {QString(), QStringLiteral("问题")});
    QCOMPARE(noTitle.errorName, QStringLiteral("org.quillora.Quillora.Error.NeedsValue"));
    QCOMPARE(noTitle.errorMessage, QStringLiteral("请说出对话标题"));
    // Covers both calls: neither the missing prompt nor the missing title led to a request.
    QCOMPARE(m_server->requests().size(), 0);
}

void TstIntents::continueWithoutStoredRequestSaysWhy()
{
    Bot bot = storeConversation(QStringLiteral("空请求"), {});
    // The conversation can still be found by its title but no longer holds a request to build on.
    // The change has to be written with updateBot(), as the intent reads the store and not this
    // copy.
    bot.setStoredRequestEncodeString(QString());
    QVERIFY(m_store->updateBot(bot));
    const Reply r
        = call(QStringLiteral("Continue"), {QStringLiteral("空请求"), QStringLiteral("问题")});
    // The refusal says why.
    QCOMPARE(r.errorName, QStringLiteral("org.quillora.Quillora.Error.RequestFailed"));
    QCOMPARE(r.errorMessage, QStringLiteral("这个机器人没有可用的请求设置，无法发送消息"));
    QCOMPARE(m_server->requests().size(), 0);
}

// The model works on the store through a plain pointer, so it must be gone before cleanup() resets
// m_store. The tests keep it in a local variable for that reason. Notices go to a sink that drops
// them, since there is no window to show them.
std::unique_ptr<ViewModel> TstIntents::conversationModel(const Bot &bot)
{
    auto vm = std::make_unique<ViewModel>(ViewModel::PairKind::Chat, false, bot, m_store.get());
    vm->setNoticeSink([](const QString &, double) {});
    return vm;
}

// Without recording, an ask may leave no trace in the message list or in the store, whether it is
// answered, fails or comes back empty.
void TstIntents::oneShotAskWithoutRecording()
{
    const Bot bot = storeConversation(QStringLiteral("来自Siri"), {});
    auto vm = conversationModel(bot);
    // One response holds two completion bodies on separate lines, and their texts are joined in
    // order: "Hel" and "lo" make "Hello".
    m_server->enqueue(ScriptedResponse::whole(200,
        chatCompletionBody(QStringLiteral("Hel")) + "\n"
            + chatCompletionBody(QStringLiteral("lo"))));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.2, false,
                 QStringLiteral("gpt-4"))),
        ChatReply::answer(QStringLiteral("Hello")));
    const QJsonObject body = requestBody(m_server->requests().first());
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-4"));
    QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    // The default of true makes a missing field fail the comparison, so the request has to say
    // outright that it does not stream.
    QCOMPARE(body.value(QStringLiteral("stream")).toBool(true), false);
    QCOMPARE(sentTexts(m_server->requests().first().body).last(), QStringLiteral("问"));
    QCOMPARE(vm->messages()->count(), 0);
    QVERIFY(whole(bot).conversationPairs->isEmpty());

    m_server->enqueue(
        ScriptedResponse::whole(429, R"({"error":{"message":"Rate limit reached"}})"));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.2, false)),
        ChatReply::failed(QStringLiteral("Rate limit reached")));
    // An answer without any text is no answer, not a cancelled one.
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QString())));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.2, false)),
        ChatReply::nothing());
    QCOMPARE(vm->messages()->count(), 0);
}

// With recording on, an answer becomes one row in the message list and one exchange in the store.
// A failure is recorded as well: its text stays on the last row as the response error.
void TstIntents::oneShotAskRecorded()
{
    const Bot bot = storeConversation(QStringLiteral("来自Siri"), {});
    auto vm = conversationModel(bot);
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("答案"))));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.5, true)),
        ChatReply::answer(QStringLiteral("答案")));
    QCOMPARE(vm->messages()->count(), 1);
    QCOMPARE(whole(bot).conversationPairs->size(), 1);

    m_server->enqueue(ScriptedResponse::whole(500, R"({"error":{"message":"boom"}})"));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.5, true)),
        ChatReply::failed(QStringLiteral("boom")));
    QCOMPARE(vm->messages()->rows().last().responseError,
        std::optional<QString>(QStringLiteral("boom")));
}

void TstIntents::requestWaitsForItsSecretsOnlyAsItsClientIsMade_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("connectsAhead");
    QTest::newRow("recorded, connecting ahead") << true << true;
    QTest::newRow("recorded") << true << false;
    QTest::newRow("not recorded") << false << false;
}

// A command's secrets are read while its request is made: the request leaves with the key
// that was read, however late it came, and never without it. Its connection to the server
// may open meanwhile; the request then goes over it.
void TstIntents::requestWaitsForItsSecretsOnlyAsItsClientIsMade()
{
    // The reading of the secrets is played by a promise that a timer finishes after 100 ms. What
    // the server has seen by then is noted, and the request is examined once the answer is in.
    QFETCH(bool, record);
    QFETCH(bool, connectsAhead);
    auto vm = conversationModel(storeConversation(QStringLiteral("来自Siri"), {}));
    vm->setConnectsAhead(connectsAhead);
    std::optional<int> connectedWhileReading;
    QPromise<void> read;
    read.start();
    const QFuture<void> secrets = read.future();
    int waits = 0;
    // The coroutine reaches its captures through the closure object, so that object has to live
    // until the wait is over.
    vm->setWaitBeforeClient([&]() -> QCoro::Task<> {
        ++waits;
        co_await secrets;
    });
    // The key is a program-wide setting that would otherwise outlast this test, so it is cleared
    // even when a check returns early.
    const auto keyGuard = qScopeGuard([] { keys::openAiApiKey().setValue(std::nullopt); });
    std::optional<qsizetype> sentWhileReading;
    // The order matters: first the server's counts are taken, then the key is set, and only then
    // is the reading finished. Finishing lets the waiting request go on, so a key set after it
    // could come too late.
    QTimer::singleShot(100, [&] {
        sentWhileReading = m_server->requests().size();
        connectedWhileReading = m_server->connectionsAccepted();
        keys::openAiApiKey().setValue(QStringLiteral("sk-read-late"));
        read.finish();
    });
    m_server->enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("答案"))));
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.5, record)),
        ChatReply::answer(QStringLiteral("答案")));
    QCOMPARE(waits, 1);
    // An empty optional would mean that the answer came before the timer fired. A plain 0 could
    // not be told apart from that.
    QCOMPARE(sentWhileReading, std::optional<qsizetype>(0));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(
        m_server->requests().first().header("Authorization"), QByteArray("Bearer sk-read-late"));
    // While the secrets are being read there is one connection when connecting ahead and none
    // otherwise. The total below is 1 in both cases, so the request used the early connection and
    // opened no second one.
    QCOMPARE(connectedWhileReading, std::optional<int>(connectsAhead ? 1 : 0));
    QCOMPARE(m_server->connectionsAccepted(), 1);
}

void TstIntents::newConversationReadsTheAnswerWhileItsStoreOpens_data()
{
    QTest::addColumn<bool>("storeOpensFirst");
    QTest::newRow("the answer comes first: stored with it, in one go") << false;
    QTest::newRow("the store opens first: the question is kept while the answer comes") << true;
}

// A command's store opens beside its request: the answer is read meanwhile, never held up
// by the opening, and what is stored does not depend on which of the two comes first.
void TstIntents::newConversationReadsTheAnswerWhileItsStoreOpens()
{
    QFETCH(bool, storeOpensFirst);
    std::function<void()> storeOpened;
    std::optional<QString> answerWhenStored;
    std::optional<int> pairsWhileAnswering;
    // Declared before it is made because the store callback refers to it. The callback is run only
    // later, when the model wants its store, and by then the pointer is set.
    std::unique_ptr<ViewModel> vm;
    const Bot fresh = createBot(BotAPIType::chatgpt, QStringLiteral("来自Siri"));
    vm = std::make_unique<ViewModel>(
        ViewModel::PairKind::Chat, fresh, [&]() -> ViewModel::LateStore {
            // Notes the answer as it stands when the store is wanted: empty if the store comes
            // first, complete if the answer does. Reading the last row relies on the question
            // having been put in the list before the store is opened.
            answerWhenStored = vm->messages()->rows().last().responseText;
            StoreResult<Bot> stored = m_store->insertBot(fresh, BotType::conversaion());
            return {m_store.get(), stored ? stored.value() : fresh};
        });
    vm->setNoticeSink([](const QString &, double) {});
    // Instead of opening anything, this keeps the model's callback in storeOpened, so the test
    // decides when the store counts as open. The QPointer turns a call made after the context
    // object is gone into nothing.
    vm->setLateStoreOpening([&](QObject *context, std::function<void()> ready) {
        storeOpened = [context = QPointer<QObject>(context), ready] {
            if (context)
                ready();
        };
        return true;
    });
    ScriptedResponse answer
        = ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("答案")));
    // The store is reported open after 50 ms and the answer starts after 300 ms, which leaves
    // about 250 ms in which only the question can be stored. In the other row storeOpened is never
    // called, and the model fetches the store by itself once the answer is there.
    if (storeOpensFirst) {
        answer.chunks.first().pauseBeforeMs = 300;
        QTimer::singleShot(50, [&] {
            storeOpened();
            const QList<Bot> bots = m_store->fetchBots(BotFetchRequest {}).value();
            // Counted right after the store opens, while the answer is still held back. The
            // exchange with the question must already be there.
            pairsWhileAnswering
                = bots.isEmpty() ? 0 : whole(bots.first()).conversationPairs->size();
        });
    }
    m_server->enqueue(answer);
    QCOMPARE(QCoro::waitFor(askOnce(*vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.5, true)),
        ChatReply::answer(QStringLiteral("答案")));
    QCOMPARE(answerWhenStored,
        std::optional<QString>(storeOpensFirst ? QString() : QStringLiteral("答案")));
    // Empty in the row where the answer comes first, as no timer was set there to count anything.
    QCOMPARE(pairsWhileAnswering, storeOpensFirst ? std::optional<int>(1) : std::nullopt);
    const QList<Bot> bots = m_store->fetchBots(BotFetchRequest {}).value();
    // One conversation with one exchange in either order, so an answer that comes after the
    // question was stored completes that exchange and does not add another.
    QCOMPARE(bots.size(), 1);
    const Bot kept = whole(bots.first());
    QCOMPARE(kept.conversationPairs->size(), 1);
    QCOMPARE(kept.conversationPairs->first().user, QStringLiteral("问"));
    QCOMPARE(kept.conversationPairs->first().gpt, QStringLiteral("答案"));
    // The answer must be in the stored request too, not just in the exchange.
    QVERIFY(QString::fromUtf8(kept.storedRequestUtf8()).contains(QStringLiteral("答案")));
}

// The one-shot ask gives no reply for these two kinds, recorded or not. No response is queued,
// since nothing may reach the server.
void TstIntents::oneShotAskOfAnotherKindSendsNothing()
{
    auto vm = conversationModel(storeConversation(QStringLiteral("对话"), {}));
    for (BotAPIType type : {BotAPIType::edits, BotAPIType::completions}) {
        QCOMPARE(QCoro::waitFor(askOnce(*vm, type, QStringLiteral("x"), 0.5, false)),
            ChatReply::nothing());
        QCOMPARE(QCoro::waitFor(askOnce(*vm, type, QStringLiteral("x"), 0.5, true)),
            ChatReply::nothing());
    }
    QVERIFY(m_server->requests().isEmpty());
}

// The server accepts the request and then never finishes its answer, so only the handle can end
// the ask.
void TstIntents::oneShotAskStopsByItsHandle()
{
    auto vm = conversationModel(storeConversation(QStringLiteral("对话"), {}));
    ScriptedResponse hang = ScriptedResponse::events({});
    hang.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(hang);
    // Declared before the task, which is given its address, so that it is destroyed after the
    // task.
    StreamHandle handle;
    auto task = askOnce(
        *vm, BotAPIType::chatgpt, QStringLiteral("问"), 0.5, false, std::nullopt, &handle);
    // QCoro tasks start running when they are made, so the request goes out before anyone waits
    // for the task. Stopping only after it has arrived makes sure that a running request is
    // cancelled and not one still to be sent.
    QTRY_COMPARE(m_server->requests().size(), 1);
    handle.stop();
    // A stopped ask comes back as a failure with the text for cancelling, which keeps it apart
    // from the nothing() of an empty answer.
    QCOMPARE(QCoro::waitFor(std::move(task)), ChatReply::failed(QStringLiteral("回复取消")));
    // The server learns of the closed connection a little later, through its own events, so this
    // is polled as well.
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

// Needs only a QCoreApplication for the event loop, so the test runs without a display.
QTEST_GUILESS_MAIN(TstIntents)
#include "tst_intents.moc"
