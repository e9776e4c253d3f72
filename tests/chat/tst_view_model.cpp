// The conversation engine end to end: a temporary store, the scripted model server and the
// fake product server on 127.0.0.1.
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "bots/prompter.h"
#include "chat/image_attachment.h"
#include "chat/input_bar.h"
#include "chat/view_model.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_keys.h"
#include "foundation/settings_store.h"
#include "server/main_user.h"
#include "server/server_notices.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/account_table_translator.h"
#include "support/fake_model_server.h"
#include "support/fake_product_server.h"
#include "tls_relay.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Declared at global scope because a declaration inside the unnamed namespace would have internal
// linkage and not match the definition in the other source file. init() does not set this address
// again, so a test that depends on the upload host has to set it itself.
void setServerBase(const QString &url); // in server_base.cpp of this test

using namespace quillora;
using quillora::test::FakeAnswer;
using quillora::test::FakeModelServer;
using quillora::test::FakeProductServer;
using quillora::test::ScriptedResponse;

namespace {

// Frames one payload as a server-sent event; the blank line is what ends the event. The payload
// must hold no raw line break, since that would end the data line early. The helpers below use
// compact JSON for that reason.
QByteArray sse(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}

// The content goes through QJsonDocument, so quotes and line breaks in it arrive escaped and the
// event stays on one line. The extra bytes are pasted between the end of "choices" and the closing
// brace, so they must start with a comma, as in ,"usage":{...}.
QByteArray chatChunk(const QString &content, const QByteArray &extra = {})
{
    QJsonObject delta {{"content", content}};
    const QByteArray choice = QJsonDocument(
        QJsonObject {{"index", 0},
            {"delta", delta}}).toJson(QJsonDocument::Compact);
    return R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-3.5-turbo","choices":[)"
        + choice + "]" + extra + "}";
}

// The text completion form has "text" directly in the choice, where a chat chunk has a "delta"
// object. It serves the test whose bot uses the completions API.
QByteArray completionChunk(const QString &text)
{
    const QByteArray choice
        = QJsonDocument(QJsonObject {{"index", 0}, {"text", text}}).toJson(QJsonDocument::Compact);
    return R"({"id":"t1","object":"text_completion","created":1700000000,"model":"text-davinci-003","choices":[)"
        + choice + "]}";
}

// An answer in one piece has "message" in place of "delta" and is passed to
// ScriptedResponse::whole() without event framing. As in chatChunk(), the extra bytes must begin
// with a comma.
QByteArray wholeChat(const QString &content, const QByteArray &extra = {})
{
    const QByteArray message = QJsonDocument(
        QJsonObject {{"role", "assistant"},
            {"content", content}}).toJson(QJsonDocument::Compact);
    return R"({"id":"c2","object":"chat.completion","created":1700000000,"model":"gpt-3.5-turbo","choices":[{"index":0,"message":)"
        + message + R"(,"finish_reason":"stop"}])" + extra + "}";
}

// The end marker of a stream. Tests about an answer that is stopped or cut off leave it out, so
// that the stream is not complete when their ending takes effect.
const QByteArray kDone = "data: [DONE]\n\n";

// Runs an event loop until the task is finished, so network traffic, timers and queued signals are
// handled inside this call. A QCoro task starts running when it is created, not here, which lets
// tests keep it in a variable, act while it runs, and then move it in for the result.
ChatReply wait(QCoro::Task<ChatReply> task)
{
    return QCoro::waitFor(std::move(task));
}

// A body that is not a JSON object gives an empty object. Later lookups then yield default values,
// so the comparison fails instead of the program.
QJsonObject bodyOf(const quillora::test::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The messages of the bot's stored chat request.
QJsonArray storedMessages(const Bot &bot)
{
    const auto stored = storedRequest(bot);
    // Without a stored request or a body the result is an empty array. lastText() turns that into
    // an empty string, as QJsonArray::last() on an empty array gives an undefined value.
    if (!stored || !stored->bodyData)
        return {};
    return QJsonDocument::fromJson(stored->bodyData->toUtf8()).object().value("messages").toArray();
}

// Message content comes in two forms: a plain string, or an array of parts when pictures go along,
// where the text is expected in the first part. To read a message that is not the last, callers
// wrap that one element in an array of its own.
QString lastText(const QJsonArray &messages)
{
    const QJsonObject last = messages.last().toObject();
    const QJsonValue content = last.value("content");
    if (content.isString())
        return content.toString();
    return content.toArray().first().toObject().value("text").toString();
}

} // namespace

Q_DECLARE_METATYPE(ChatReply)
Q_DECLARE_METATYPE(ScriptedResponse::Ending)

class TstViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well as each plain test function,
    // so every row starts with a new store file and a new model server. The settings are
    // process-wide and are not renewed this way, so init() writes the ones that matter again.
    void init();
    void cleanup();

    void streamedAnswerArrivesAsRowAndOnePair();
    void answerWithoutUsageIsEstimated();
    void relayUsageHeaders_data();
    void relayUsageHeaders();
    void errorBodyFailsOnceAndLeavesTheRequest_data();
    void errorBodyFailsOnceAndLeavesTheRequest();
    void emptyAnswerIsOneFailedPair();
    void stopBeforeTheFirstChunk();
    void stopMidStreamKeepsThePartialText();
    void secondSendWhileStreamingIsRefused();
    void singleShotUsageReplacesTheEstimate();
    void completionBotFoldsTheAnswerIntoItsPrompt();
    void sendRefusals();
    void imageUploadSucceeds();
    void imageUploadFailsAndKeepsTheInput();
    void pictureWithoutAnUploadHost_data();
    void pictureWithoutAnUploadHost();
    void sendChatReachesOnlyTheFocusedConversation();
    void rowsRebuiltFromStoredExchanges();
    void exchangeStoredByAnotherEngineJoinsTheOpenConversation();
    void exchangeStoredElsewhereFollowsTheRunningOne();
    void contextSettingsAreSaved();
    void submitWarningsComeOnce();
    void sendWithoutAKeyLeadsToTheSettings();
    void gpt4WarningComesOncePerConversation();
    void retryResendAndClear();
    void rowsEmptiedWhileStreaming();
    void templateCopiesTheConversation();
    void closingMidStreamAbortsTheRequest();
    void stopDuringTheUploadSendsNothing();
    void chunksTouchOnlyTheLastRowAndTheRolesTheyChange();
    void partialAnswerIsStoredWithItsMark_data();
    void partialAnswerIsStoredWithItsMark();
    void renameSavesTheTitle();
    void botEditsAreSaved_data();
    void botEditsAreSaved();
    void templateRefusedByTheStoreIsNoTemplate();
    void failedSavesAreShownAndReported();
    void inputBarFollowsTheExchange();
    void surrogateSplitsJoinAsAJavaScriptClientReads_data();
    void surrogateSplitsJoinAsAJavaScriptClientReads();
    void unreadableEventEndsTheAnswerAndKeepsItsText();
    void requestGoesOutAsItDidWhenMadeOnTheWindowsThread_data();
    void requestGoesOutAsItDidWhenMadeOnTheWindowsThread();
    void storedRequestIsLetGoOfOnceStored_data();
    void storedRequestIsLetGoOfOnceStored();

private:
    Bot storedChatBot(const QString &title = QStringLiteral("对话"));
    std::unique_ptr<ViewModel> makeViewModel(const Bot &bot);
    // Reads the exchanges back from the store and not from an engine, so a check on them proves
    // what was written.
    [[nodiscard]] QList<UserChatGPTPair> storedPairs(const Bot &bot) const;

    // Shared by the whole run: store files, pictures and the user file of the relay test all go
    // here. Names that must not meet those of another run carry m_run.
    QTemporaryDir m_dir;
    // Used by the client that relayUsageHeaders() builds. As a member it outlives the engine,
    // which is local to that test.
    QNetworkAccessManager m_nam;
    // Engines hold this as a raw pointer, so they have to be gone before cleanup() resets it.
    // Being locals of the test functions, they are.
    std::unique_ptr<CoreDataStack> m_store;
    std::unique_ptr<FakeModelServer> m_server;
    // Titles of all notices in the order they came, both from ServerNotices and from the engines
    // made here. Tests compare the whole list, so an unexpected banner fails them too.
    QStringList m_banners;
    int m_run = 0;
};

void TstViewModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The presenter is set once for the whole run and captures the test object; init() only
    // empties the list it writes to.
    ServerNotices::setPresenter(
        [this](const QString &title, double) { m_banners << title; }, [] {});
}

void TstViewModel::init()
{
    // The counter goes up before it is used, so the first run gets store-1.sqlite, the next
    // store-2.sqlite. Other files named with m_run later in the same run carry the same number.
    m_store = std::make_unique<CoreDataStack>(
        m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(++m_run)));
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    // Tests change these settings and do not all put them back: relayUsageHeaders() returns with
    // the relay switched on, for example. Setting them here keeps one test from deciding where the
    // next one's requests go.
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(m_server->baseUrl().toString());
    keys::autoSpeakResponse().setValue(false);
    m_banners.clear();
}

void TstViewModel::cleanup()
{
    m_server.reset();
    m_store.reset();
}

// Gives back the bot as the store returned it, since tests look it up again by that id. The last
// two arguments of makeChatBot() are the context switch and the number of context messages, here
// on and 3.
Bot TstViewModel::storedChatBot(const QString &title)
{
    const Bot bot = makeChatBot(title, {}, {}, true, 3);
    const StoreResult<Bot> stored = m_store->insertBot(bot, BotType::conversaion());
    // QVERIFY leaves the function with a bare return, which does not compile where a Bot must be
    // returned. Ending the program with the store's message takes its place.
    if (!stored)
        qFatal("bot not stored: %s", qPrintable(stored.error().message));
    return stored.value();
}

// Derives the pair kind from the bot's API type, so a completions bot gets the matching engine
// without the test naming it. The notice sink writes into m_banners. Two engines made from the
// same bot share the store and nothing else that is set up here.
std::unique_ptr<ViewModel> TstViewModel::makeViewModel(const Bot &bot)
{
    auto vm = std::make_unique<ViewModel>(
        ViewModel::pairKindFor(bot.apiType), false, bot, m_store.get());
    vm->setNoticeSink([this](const QString &title, double) { m_banners << title; });
    return vm;
}

QList<UserChatGPTPair> TstViewModel::storedPairs(const Bot &bot) const
{
    const StoreResult<Bot> read = m_store->bot(bot.id);
    // A bot that cannot be read and a bot without exchanges both give an empty list, so tests that
    // expect an exchange check the size before they call first().
    return read ? read->conversationPairs.value_or(QList<UserChatGPTPair>())
                : QList<UserChatGPTPair>();
}

// Follows one exchange through each place it shows up: the reply, the row, the request sent and
// the store. The chunks "  Hel", "lo **world**" and " \n" make "Hello **world**", as white space
// at both ends is dropped. A second message then proves that the first became context.
void TstViewModel::streamedAnswerArrivesAsRowAndOnePair()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    // Watches the model's signals and indexes during the whole exchange and reports a breach as a
    // test failure, for instance a row count that does not match the inserted rows.
    QAbstractItemModelTester tester(
        vm->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_server->enqueue(ScriptedResponse::events(
        {sse(chatChunk("  Hel")), sse(chatChunk("lo **world**")),
            sse(chatChunk(
                " \n", R"(,"usage":{"prompt_tokens":11,"completion_tokens":4,"total_tokens":15})")),
            kDone},
        20));

    QStringList seen;
    // Records the row's text at each change, so the test can also judge what was on screen while
    // the answer grew. The leading blanks must be gone from the first text shown, not just from
    // the final one.
    connect(vm->messages(), &QAbstractItemModel::dataChanged, this,
        [&] { seen << vm->messages()->rows().last().responseText; });
    const ChatReply reply = wait(vm->send(QStringLiteral("你好")));

    QCOMPARE(reply, ChatReply::answer(QStringLiteral("Hello **world**")));
    QVERIFY(seen.contains(QStringLiteral("Hel")));
    QVERIFY(!seen.contains(QStringLiteral("  Hel")));
    QCOMPARE(vm->messages()->count(), 1);
    const MessageRow row = vm->messages()->rows().first();
    QCOMPARE(row.sendText, QStringLiteral("你好"));
    QCOMPARE(row.responseText, QStringLiteral("Hello **world**"));
    QVERIFY(row.markdownContent);
    QCOMPARE(*row.markdownContent, MarkdownContent::parse(row.responseText));
    QCOMPARE(row.returnSuccess, std::optional<bool>(true));
    QVERIFY(!row.responseError);
    QVERIFY(!row.isInteractingWithChatGPT);
    QCOMPARE(row.usage, std::optional(Usage {11, 4, 15}));
    QCOMPARE(row.modelName, std::optional<QString>("gpt-3.5-turbo"));
    QVERIFY(!vm->isBusy());

    // What was sent: the base prompt, the new message, streaming, an answer allowance.
    QCOMPARE(m_server->requests().size(), 1);
    const QJsonObject body = bodyOf(m_server->requests().first());
    QCOMPARE(body.value("stream").toBool(), true);
    const QJsonArray sent = body.value("messages").toArray();
    QCOMPARE(sent.first().toObject().value("role").toString(), QStringLiteral("system"));
    QCOMPARE(sent.last().toObject().value("role").toString(), QStringLiteral("user"));
    // The allowance is what the prompt leaves of the model's limit. It has to stay below 4096
    // because the prompt takes a share, and above 3000 because this prompt is short.
    QVERIFY(body.value("max_tokens").toInteger() > 3000);
    QVERIFY(body.value("max_tokens").toInteger() < 4096);

    // Stored: exactly one pair with its usage, and the request ends with the answer.
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs.first().user, QStringLiteral("你好"));
    QCOMPARE(pairs.first().gpt, QStringLiteral("Hello **world**"));
    QVERIFY(pairs.first().resSuccess);
    QVERIFY(pairs.first().coreUsage);
    QCOMPARE(pairs.first().coreUsage->totalTokens, qint64(15));
    QCOMPARE(pairs.first().coreUsage->modelName, std::optional<QString>("gpt-3.5-turbo"));
    const StoreResult<Bot> reread = m_store->bot(bot.id);
    QVERIFY(reread);
    const QJsonArray storedList = storedMessages(reread.value());
    QCOMPARE(storedList.last().toObject().value("role").toString(), QStringLiteral("assistant"));
    QCOMPARE(lastText(storedList), QStringLiteral("Hello **world**"));

    // The next message carries the exchange as context, and stores only its own pair.
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("again")), kDone}));
    QCOMPARE(wait(vm->send(QStringLiteral("再来"))), ChatReply::answer(QStringLiteral("again")));
    // The last message of the second request is the new question, so the one before it must be the
    // first answer.
    const QJsonArray second = bodyOf(m_server->requests().at(1)).value("messages").toArray();
    QCOMPARE(
        lastText(QJsonArray {second.at(second.size() - 2)}), QStringLiteral("Hello **world**"));
    QCOMPARE(storedPairs(bot).size(), 2);
}

void TstViewModel::answerWithoutUsageIsEstimated()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("hello world")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("hi"))).isAnswer());
    const Usage usage = *vm->messages()->rows().first().usage;
    QVERIFY(usage.promptTokens > 0);
    // 2 × 1.3 is 2.6, and the expected 2 shows that the fraction is dropped, not rounded up to 3.
    QCOMPARE(usage.completionTokens, qint64(2)); // two tokens × 1.3
    QCOMPARE(usage.totalTokens, usage.promptTokens + 2);
    QCOMPARE(storedPairs(bot).first().coreUsage->totalTokens, usage.totalTokens);
}

// Ranks the sources of a token count. The relay's header beats the estimate made here, usage
// inside the answer beats the header, and the relay's own key inside the answer counts when there
// is no header.
void TstViewModel::relayUsageHeaders_data()
{
    QTest::addColumn<QByteArray>("chunkExtra");
    QTest::addColumn<QByteArray>("tokensHeader");
    QTest::addColumn<Usage>("expected");
    // The header spells its fields in camel case, while the same counts inside an answer use
    // underscores. Both spellings have to be read.
    const QByteArray header = R"({"promptTokens":21,"completionTokens":8,"totalTokens":29})";
    QTest::newRow("the relay's count replaces the estimate")
        << QByteArray() << header << Usage {21, 8, 29};
    QTest::newRow("usage in the answer wins over the header")
        << QByteArray(R"(,"usage":{"prompt_tokens":5,"completion_tokens":6,"total_tokens":11})")
        << header << Usage {5, 6, 11};
    QTest::newRow("the relay's count inside the answer") << QByteArray(
        R"(,"x-quillora-tokens":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})")
                                                         << QByteArray() << Usage {1, 2, 3};
}

// Sends a request through a TLS relay placed in front of the scripted server, with the setting for
// the relay switched on. Besides the token counts it checks that the user sent along in a response
// header replaces the name kept for the signed-in user.
void TstViewModel::relayUsageHeaders()
{
    QFETCH(QByteArray, chunkExtra);
    QFETCH(QByteArray, tokensHeader);
    QFETCH(Usage, expected);
    TlsRelay relay(m_server->port(), QStringLiteral(QUILLORA_ENGINE_DATA "/relay_test_cert.pem"),
        QStringLiteral(QUILLORA_ENGINE_DATA "/relay_test_key.pem"));
    QVERIFY(relay.start());
    // The relay presents a test certificate, which has to be trusted before the first request or
    // the TLS handshake is refused.
    relay.trustCertificate();
    useAzureAPIKey().setValue(true);
    SettingsStore users(m_dir.filePath(QStringLiteral("users-%1.json").arg(m_run)));
    MainUser::setStore(&users);
    QuilloraUser signedIn;
    signedIn.UserID = QStringLiteral("u1");
    // The stored user starts with the old name. The answer's header brings the same UserID with a
    // new one, so the check near the end can pass only if the header was taken over.
    signedIn.UserName = QStringLiteral("旧名字");
    MainUser::saveCurrent(MainUser(signedIn, {}));

    ScriptedResponse answer
        = ScriptedResponse::events({sse(chatChunk("hi there", chunkExtra)), kDone});
    // An empty column means that no such header is sent at all, which differs from sending an
    // empty one.
    if (!tokensHeader.isEmpty())
        answer.headers.append(qMakePair(QByteArray("x-quillora-tokens"), tokensHeader));
    answer.headers.append(qMakePair(
        QByteArray("x-quillora-user"), QByteArray(R"({"UserID":"u1","UserName":"新名字"})")));
    m_server->enqueue(answer);

    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    // The factory replaces the engine's usual client with one whose relay address is the local
    // relay. It captures the relay by reference, which holds because the engine is declared later
    // and so destroyed first.
    vm->setClientFactory([this, &relay] {
        RequestHandler handler(m_nam, Configuration {});
        handler.relayBase = relay.baseUrl();
        return Client(handler);
    });
    QCOMPARE(wait(vm->send(QStringLiteral("hi"))), ChatReply::answer(QStringLiteral("hi there")));
    QCOMPARE(vm->messages()->rows().first().usage, std::optional(expected));
    QCOMPARE(storedPairs(bot).first().coreUsage->totalTokens, expected.totalTokens);
    QCOMPARE(MainUser::current()->quilloraUser.UserName, std::optional<QString>("新名字"));
    // The user store is a local of this function, so the pointer kept by MainUser is cleared
    // before the object goes away.
    MainUser::setStore(nullptr);
}

void TstViewModel::errorBodyFailsOnceAndLeavesTheRequest_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("signIn");
    // The raw string has the delimiter x because the text contains a closing bracket followed by a
    // quote, which would end a plain raw string. The expected text shows that the word "Azure" is
    // taken out of what the user sees while the brackets around it stay.
    QTest::newRow("API error") << 401
                               << QByteArray(
                                      R"x({"error":{"message":"Incorrect API key (Azure)"}})x")
                               << "Incorrect API key ()" << false;
    // The relay reports errors in another form: "error" is a plain string next to "success". Its
    // text is shown as it is, and this refusal also asks the user to sign in.
    QTest::newRow("relay not signed in")
        << 403 << QByteArray(R"({"success":false,"error":"未登录"})") << "未登录" << true;
    QTest::newRow("relay error without text")
        << 500 << QByteArray(R"({"success":false})") << "请求失败" << false;
}

// A refused request has to end as one failed row and one failed exchange, and must leave the bot's
// stored request as it was. The sign-in prompt is counted, so a row can demand that it comes once
// or not at all.
void TstViewModel::errorBodyFailsOnceAndLeavesTheRequest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(bool, signIn);
    int signInRequests = 0;
    ViewModel::setSignInPresenter([&] { ++signInRequests; });
    const Bot bot = storedChatBot();
    const std::optional<QString> requestBefore = bot.storedRequestEncodeString();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::whole(status, body));

    const ChatReply reply = wait(vm->send(QStringLiteral("hi")));
    // The presenter is static and captures a local counter by reference, so it is taken away as
    // soon as the reply is there and before a failing check can leave the function.
    ViewModel::setSignInPresenter({});

    QCOMPARE(reply, ChatReply::failed(expected));
    const MessageRow row = vm->messages()->rows().first();
    QCOMPARE(row.responseError, std::optional<QString>(expected));
    // This member is an optional, so the check asks that it holds no value. A failed row is left
    // unset and is not marked false.
    QVERIFY(!row.returnSuccess);
    QVERIFY(!row.isInteractingWithChatGPT);
    QCOMPARE(signInRequests, signIn ? 1 : 0);
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    // When no answer text came, the error text itself is stored as the answer. With a partial
    // answer the two are kept apart, as partialAnswerIsStoredWithItsMark() checks.
    QCOMPARE(pairs.first().gpt, expected);
    QVERIFY(!pairs.first().resSuccess);
    // No empty answer is folded into the stored request.
    QCOMPARE(m_store->bot(bot.id)->storedRequestEncodeString(), requestBefore);
}

// An answer of white space alone is trimmed to nothing and counts as a failure, although the
// server ended the stream properly. It must still be recorded exactly once, in the store and in
// the prompter's history.
void TstViewModel::emptyAnswerIsOneFailedPair()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk(" \n ")), kDone}));
    QCOMPARE(wait(vm->send(QStringLiteral("hi"))), ChatReply::failed(QStringLiteral("用户取消")));
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    QVERIFY(!pairs.first().resSuccess);
    QCOMPARE(vm->prompter().historyPairs().size(), 1);
}

// The server takes the request and then stays silent. Waiting until it has recorded the request
// makes sure that stop() hits a request under way and not one still being prepared.
void TstViewModel::stopBeforeTheFirstChunk()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    ScriptedResponse hang = ScriptedResponse::events({});
    hang.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(hang);
    auto task = vm->send(QStringLiteral("hi"));
    QTRY_COMPARE(m_server->requests().size(), 1);
    QVERIFY(vm->isBusy());
    QVERIFY(vm->isLastMessageStreaming());
    vm->stop();
    const ChatReply reply = wait(std::move(task));

    QCOMPARE(reply, ChatReply::failed(QStringLiteral("回复取消")));
    const MessageRow row = vm->messages()->rows().first();
    QCOMPARE(row.responseError, std::optional<QString>("回复取消"));
    QCOMPARE(row.responseText, QString());
    QVERIFY(!row.isInteractingWithChatGPT);
    QVERIFY(!vm->isBusy());
    // The abort reaches the server through the event loop some time after the reply is complete,
    // hence the waiting form of the comparison.
    QTRY_COMPARE(m_server->clientAborts(), 1);
    QCOMPARE(storedPairs(bot).size(), 1);
}

// Text that has arrived survives a stop: the reply carries it in "partial" next to the error, and
// the row shows both. Waiting for "Hello" means both chunks are in before stop() is called.
void TstViewModel::stopMidStreamKeepsThePartialText()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    ScriptedResponse partial
        = ScriptedResponse::events({sse(chatChunk("Hel")), sse(chatChunk("lo"))});
    partial.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(partial);
    auto task = vm->send(QStringLiteral("hi"));
    // rows().value(0) gives a default row while the list is still empty, so polling can begin
    // before the row exists.
    QTRY_COMPARE(vm->messages()->rows().value(0).responseText, QStringLiteral("Hello"));
    vm->stop();
    const ChatReply reply = wait(std::move(task));

    ChatReply stopped = ChatReply::failed(QStringLiteral("回复取消"));
    stopped.partial = QStringLiteral("Hello");
    QCOMPARE(reply, stopped);
    const MessageRow row = vm->messages()->rows().first();
    QCOMPARE(row.responseText, QStringLiteral("Hello"));
    QCOMPARE(row.responseError, std::optional<QString>("回复取消"));
    QVERIFY(!row.returnSuccess);
    QVERIFY(row.markdownContent);
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    QVERIFY(!pairs.first().resSuccess);
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

// One engine runs one exchange at a time. The pause of 300 between events keeps the first answer
// open while the second message is tried. A direct send() gets the refusal as its reply, while the
// input path shows it as a banner and keeps the text, so two refusals leave one banner.
void TstViewModel::secondSendWhileStreamingIsRefused()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    ScriptedResponse slow
        = ScriptedResponse::events({sse(chatChunk("A")), sse(chatChunk("B")), kDone}, 300);
    m_server->enqueue(slow);
    auto first = vm->send(QStringLiteral("one"));
    QTRY_COMPARE(vm->messages()->rows().value(0).responseText, QStringLiteral("A"));

    QCOMPARE(wait(vm->send(QStringLiteral("two"))), ChatReply::failed(ViewModel::busyText()));
    vm->setInputMessage(QStringLiteral("three"));
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_banners, QStringList {ViewModel::busyText()});
    QCOMPARE(vm->inputMessage(), QStringLiteral("three"));

    QCOMPARE(wait(std::move(first)), ChatReply::answer(QStringLiteral("AB")));
    QCOMPARE(vm->messages()->count(), 1);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(storedPairs(bot).size(), 1);
}

// The third argument of send() turns streaming off, and the answer comes as one JSON body. Its
// white space is trimmed like that of a stream, and the counts in the body take the place of the
// estimate.
void TstViewModel::singleShotUsageReplacesTheEstimate()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::whole(200,
        wholeChat("  whole answer ",
            R"(,"usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":15})")));
    QCOMPARE(wait(vm->send(QStringLiteral("hi"), {}, false)),
        ChatReply::answer(QStringLiteral("whole answer")));
    // The default is true, so a request without the "stream" key fails here as well. The key has
    // to be there and be false.
    QCOMPARE(bodyOf(m_server->requests().first()).value("stream").toBool(true), false);
    QCOMPARE(vm->messages()->rows().first().usage, std::optional(Usage {10, 5, 15}));
    QCOMPARE(storedPairs(bot).first().coreUsage->totalTokens, qint64(15));
}

// A completions bot keeps one growing prompt string in place of a message list. After the exchange
// the stored prompt must equal the prompt that was sent with the answer joined straight on, so the
// next question continues from there.
void TstViewModel::completionBotFoldsTheAnswerIntoItsPrompt()
{
    Bot bot(WrappedID(QStringLiteral("c")), QStringLiteral("补全"), false, BotAPIType::completions,
        defaultStoredRequest(BotAPIType::completions), completionBasePrompt(),
        QList<UserChatGPTPair>(), {}, QDateTime::currentDateTime(), true, 3);
    bot = m_store->insertBot(bot, BotType::conversaion()).value();
    auto vm = makeViewModel(bot);
    QCOMPARE(vm->pairKind(), ViewModel::PairKind::Completions);
    m_server->enqueue(ScriptedResponse::events(
        {sse(completionChunk("Fine")), sse(completionChunk(", thanks")), kDone}));

    QCOMPARE(wait(vm->send(QStringLiteral("How are you?"))),
        ChatReply::answer(QStringLiteral("Fine, thanks")));
    const auto &request = m_server->requests().first();
    QCOMPARE(request.path, QByteArray("/v1/completions"));
    const QString prompt = bodyOf(request).value("prompt").toArray().first().toString();
    QVERIFY(prompt.contains(QStringLiteral("How are you?")));
    const MessageRow row = vm->messages()->rows().first();
    QVERIFY(!row.modelName || *row.modelName == QStringLiteral("text-davinci-003"));
    const auto stored = storedRequest(m_store->bot(bot.id).value());
    const QJsonArray prompts
        = QJsonDocument::fromJson(stored->bodyData->toUtf8()).object().value("prompt").toArray();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.first().toString(), prompt + QStringLiteral("Fine, thanks"));
    QCOMPARE(storedPairs(bot).size(), 1);
}

// These refusals come before anything is shown or sent, so there must be no row and no request at
// the end. A stored request that is empty and one that is broken JSON give the same reason.
void TstViewModel::sendRefusals()
{
    Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    QCOMPARE(wait(vm->send(QString())), ChatReply::failed(QStringLiteral("出错了，输入内容为空")));
    bot.setStoredRequestEncodeString(QString());
    auto empty = makeViewModel(bot);
    // A bot without a usable request says why.
    const ChatReply noRequest
        = ChatReply::failed(QStringLiteral("这个机器人没有可用的请求设置，无法发送消息"));
    QCOMPARE(wait(empty->send(QStringLiteral("hi"))), noRequest);
    bot.setStoredRequestEncodeString(QStringLiteral("{not json"));
    auto broken = makeViewModel(bot);
    QCOMPARE(wait(broken->send(QStringLiteral("hi"))), noRequest);
    // This copy has no stored request either, yet the reply must speak of the type. The type
    // therefore has to be checked before the request.
    Bot images = bot;
    images.apiType = BotAPIType::images;
    images.setStoredRequestEncodeString(std::nullopt);
    QCOMPARE(wait(makeViewModel(images)->send(QStringLiteral("hi"))),
        ChatReply::failed(QStringLiteral("这种类型（images）的机器人不能发送消息")));
    QCOMPARE(vm->messages()->count() + empty->messages()->count() + broken->messages()->count(), 0);
    QVERIFY(m_server->requests().isEmpty());
}

// Takes one picture from the input bar to the upload server and from there into the chat request.
// The address in the request, the row and the store must be the "public" variant, although the
// answer lists the thumbnail first.
void TstViewModel::imageUploadSucceeds()
{
    FakeProductServer product;
    QVERIFY(product.start());
    setServerBase(product.baseUrl(QStringLiteral("/api")).toString());
    product.setResponse(QStringLiteral("/api/uploadAvtar"),
        FakeAnswer::envelope(QJsonObject {{"result",
            QJsonObject {{"variants",
                QJsonArray {"https://img.test/a/thumbnail", "https://img.test/a/public"}}}}}));
    const QString path = m_dir.filePath(QStringLiteral("wide.png"));
    // Twice the size that is sent: 2048 × 1024 has to arrive as 1024 × 512, with the proportions
    // kept.
    QImage image(2048, 1024, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));

    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    QSignalSpy progress(vm.get(), &ViewModel::uploadImageProgressChanged);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("a cat")), kDone}));
    vm->setInputMessage(QStringLiteral("这是什么？"));
    // No file is written for the second name. The single upload and the message that still goes
    // out show that only the first picture is taken.
    vm->setInputImageURLs(
        {QUrl::fromLocalFile(path), QUrl::fromLocalFile(m_dir.filePath("second.png"))});
    QCoro::waitFor(vm->submitInputTask());

    QCOMPARE(product.count(), 1);
    const QByteArray upload = product.last().body;
    // The upload is a multipart body, so the picture starts somewhere after the part's headers,
    // and its position is found by the PNG signature. The closing boundary after the picture does
    // no harm, as a PNG marks its own end.
    const qsizetype start = upload.indexOf("\x89PNG");
    QVERIFY(start > 0);
    QImage sent;
    QVERIFY(sent.loadFromData(upload.mid(start)));
    QCOMPARE(sent.size(), QSize(1024, 512));
    QVERIFY(!vm->uploadImageProgress());
    QVERIFY(progress.count() >= 1);

    QCOMPARE(vm->inputMessage(), QString());
    QVERIFY(vm->inputImageURLs().isEmpty());
    const QJsonArray sentMessages
        = bodyOf(m_server->requests().first()).value("messages").toArray();
    // A message with a picture has a list of parts: the text at index 0 and the picture at index
    // 1.
    const QJsonArray parts = sentMessages.last().toObject().value("content").toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).toObject().value("image_url").toObject().value("url").toString(),
        QStringLiteral("https://img.test/a/public"));
    QCOMPARE(
        vm->messages()->rows().first().sendImageURLs, QStringList {"https://img.test/a/public"});
    QCOMPARE(storedPairs(bot).first().userImages,
        std::optional(QStringList {"https://img.test/a/public"}));
}

void TstViewModel::pictureWithoutAnUploadHost_data()
{
    QTest::addColumn<bool>("relay");
    // The model API takes the picture inside the request.
    QTest::newRow("own key: inline as a data URL") << false;
    // The relay needs an uploaded address, and nothing can take the picture.
    QTest::newRow("relay: says the upload host is missing") << true;
}

// Covers both ways out when there is no server to take the picture. With the user's own key the
// picture travels inside the request as a data URL; through the relay the message is held back,
// with a banner, and text and attachment stay in the input.
void TstViewModel::pictureWithoutAnUploadHost()
{
    QFETCH(bool, relay);
    setServerBase(QString());
    useAzureAPIKey().setValue(relay);
    const QString path = m_dir.filePath(QStringLiteral("photo.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QVERIFY(image.save(path));

    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    // Only the first case leads to a request, so only then is an answer queued.
    if (!relay)
        m_server->enqueue(ScriptedResponse::events({sse(chatChunk("紫色")), kDone}));
    const QList<QUrl> attached {QUrl::fromLocalFile(path)};
    vm->setInputMessage(QStringLiteral("什么颜色？"));
    vm->setInputImageURLs(attached);
    QCoro::waitFor(vm->submitInputTask());
    // Put back right after the submit, before any check that could leave the function early.
    useAzureAPIKey().setValue(false);

    if (relay) {
        QCOMPARE(m_banners, QStringList {QStringLiteral("❌ 未配置图片上传服务器，无法发送图片")});
        QCOMPARE(vm->inputMessage(), QStringLiteral("什么颜色？"));
        QCOMPARE(vm->inputImageURLs(), attached);
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(vm->messages()->count(), 0);
        return;
    }
    QVERIFY2(m_banners.isEmpty(), qPrintable(m_banners.join(QLatin1Char('\n'))));
    QCOMPARE(m_server->requests().size(), 1);
    const QJsonArray sentMessages
        = bodyOf(m_server->requests().first()).value("messages").toArray();
    const QJsonArray parts = sentMessages.last().toObject().value("content").toArray();
    QCOMPARE(parts.size(), 2);
    const QString url
        = parts.at(1).toObject().value("image_url").toObject().value("url").toString();
    // The encoded picture starts right behind this prefix. It is decoded again to compare size and
    // a pixel, as the encoded bytes may differ between PNG writers while the picture is the same.
    const QString prefix = QStringLiteral("data:image/png;base64,");
    QVERIFY2(url.startsWith(prefix), qPrintable(url.left(40)));
    QImage sent;
    QVERIFY(sent.loadFromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG"));
    QCOMPARE(sent.size(), QSize(40, 30));
    QCOMPARE(sent.pixelColor(5, 5), QColor(Qt::darkMagenta));
    // The row and the store keep the same picture, so the conversation shows it again.
    QCOMPARE(vm->messages()->rows().first().sendImageURLs, QStringList {url});
    QCOMPARE(storedPairs(bot).first().userImages, std::optional(QStringList {url}));
    QCOMPARE(vm->messages()->rows().first().responseText, QStringLiteral("紫色"));
}

// Goes through three causes of failure: an upload answer without variants, a missing file and a
// file over the size limit. Each has its own banner, and none may send a message or lose the text.
// The upload count stays at 1 from the first case on, because the other two fail before any
// upload.
void TstViewModel::imageUploadFailsAndKeepsTheInput()
{
    FakeProductServer product;
    QVERIFY(product.start());
    setServerBase(product.baseUrl(QStringLiteral("/api")).toString());
    product.setResponse(QStringLiteral("/api/uploadAvtar"),
        FakeAnswer::envelope(QJsonObject {{"result", QJsonObject {}}}));
    const QString path = m_dir.filePath(QStringLiteral("small.png"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));

    auto vm = makeViewModel(storedChatBot());
    const QList<QUrl> attached {QUrl::fromLocalFile(path)};
    vm->setInputMessage(QStringLiteral("看图"));
    vm->setInputImageURLs(attached);
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_banners, QStringList {ViewModel::uploadFailedText()});
    QCOMPARE(vm->inputMessage(), QStringLiteral("看图"));
    QCOMPARE(vm->inputImageURLs(), attached);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(vm->messages()->count(), 0);
    QVERIFY(!vm->isBusy());

    // A picture that is not there says why, and nothing is sent either.
    m_banners.clear();
    vm->setInputImageURLs({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.png")))});
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_banners.size(), 1);
    QVERIFY(m_banners.first().startsWith(QStringLiteral("❌不存在图片.图片读取错误：")));
    QCOMPARE(product.count(), 1);
    QVERIFY(m_server->requests().isEmpty());
    {
        // The text is the account table's entry for its key.
        const test::AccountTableTranslator table(
            {{QStringLiteral("不存在图片.图片读取错误"), QStringLiteral("图片读不出来")}});
        // Emptied so that the next banner stands alone. The leading mark and the colon must stay
        // as they were while the text between them is exchanged, which shows that only the key is
        // looked up.
        m_banners.clear();
        QCoro::waitFor(vm->submitInputTask());
        QCOMPARE(m_banners.size(), 1);
        QVERIFY2(m_banners.first().startsWith(QStringLiteral("❌图片读不出来：")),
            qPrintable(m_banners.first()));
    }

    // A picture over the cap has a banner of its own, and is neither decoded nor sent.
    m_banners.clear();
    QFile huge(m_dir.filePath(QStringLiteral("huge.png")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Makes a file one byte over the limit without writing a picture into it. If the size were not
    // checked first, it would be reported as unreadable instead of too large.
    QVERIFY(huge.resize(attachment::kMaxFileBytes + 1));
    huge.close();
    vm->setInputImageURLs({QUrl::fromLocalFile(huge.fileName())});
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_banners, QStringList {attachment::tooLargeText()});
    QCOMPARE(vm->inputMessage(), QStringLiteral("看图"));
    QCOMPARE(product.count(), 1);
    QVERIFY(m_server->requests().isEmpty());
}

// The bus message is heard by all engines, but only the one with the focus may act on it. Focus is
// exclusive, so giving it to the front conversation takes it from the back one, and destroying its
// holder does not hand it on.
void TstViewModel::sendChatReachesOnlyTheFocusedConversation()
{
    auto front = makeViewModel(storedChatBot(QStringLiteral("前")));
    auto back = makeViewModel(storedChatBot(QStringLiteral("后")));
    front->setInputMessage(QStringLiteral("front"));
    back->setInputMessage(QStringLiteral("back"));
    back->setFocused(true);
    front->setFocused(true);
    QVERIFY(front->hasFocus());
    QVERIFY(!back->hasFocus());
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("ok")), kDone}));
    NotificationBus::shared().post(QStringLiteral("SendChat"));
    QTRY_COMPARE(front->messages()->count(), 1);
    QTRY_VERIFY(!front->isBusy());
    QCOMPARE(back->messages()->count(), 0);
    QCOMPARE(back->inputMessage(), QStringLiteral("back"));
    QCOMPARE(m_server->requests().size(), 1);
    front.reset();
    QVERIFY(!back->hasFocus());
    NotificationBus::shared().post(QStringLiteral("SendChat"));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // mistaken send time to show before the count is checked.
    QTest::qWait(50);
    QCOMPARE(back->messages()->count(), 0);
}

// Compares the rows of an engine opened on stored exchanges with what the first engine produced.
// Deleting is tried from both engines, since a row must lead to its stored exchange no matter
// which way it was made.
void TstViewModel::rowsRebuiltFromStoredExchanges()
{
    Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("first")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("1"))).isAnswer());
    m_server->enqueue(ScriptedResponse::whole(400, R"({"error":{"message":"bad"}})"));
    QVERIFY(!wait(vm->send(QStringLiteral("2"))).isAnswer());

    const Bot reread = m_store->bot(bot.id).value();
    auto reopened = makeViewModel(reread);
    QAbstractItemModelTester tester(
        reopened->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(reopened->messages()->count(), 2);
    const MessageRow ok = reopened->messages()->rows().at(0);
    const MessageRow failed = reopened->messages()->rows().at(1);
    QCOMPARE(ok.responseText, QStringLiteral("first"));
    // Marked as it was when it came.
    QCOMPARE(ok.returnSuccess, std::optional(true));
    // Rebuilding the rows does not parse their Markdown; the parsed form is absent until something
    // asks for it.
    QVERIFY(!ok.markdownContent);
    QVERIFY(ok.usage);
    // The store had the error text in place of an answer. On rebuilding it moves to the error
    // field and the answer text stays empty, so it is not shown as something the model said.
    QCOMPARE(failed.responseText, QString());
    QCOMPARE(failed.responseError, std::optional<QString>("bad"));
    QVERIFY(!failed.returnSuccess);
    QVERIFY(!reopened->isLastMessageStreaming());

    // Deleting a row takes its exchange out of the store as well.
    reopened->deleteMessages({ok});
    QCOMPARE(reopened->messages()->count(), 1);
    QCOMPARE(storedPairs(bot).size(), 1);
    // Rows deleted from the conversation where they were sent reach the store too.
    vm->deleteAllMessages();
    QVERIFY(storedPairs(bot).isEmpty());
}

void TstViewModel::exchangeStoredByAnotherEngineJoinsTheOpenConversation()
{
    // The window shows the conversation while a bus call (the command line) sends into it.
    const Bot bot = storedChatBot();
    const Bot elsewhere = storedChatBot(QStringLiteral("别的对话"));
    auto shown = makeViewModel(bot);
    auto otherConversation = makeViewModel(elsewhere);
    QAbstractItemModelTester tester(
        shown->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        // This engine lives only inside the block. The row it leaves in the open conversation must
        // hold on its own once the engine is gone.
        auto bus = makeViewModel(bot);
        m_server->enqueue(ScriptedResponse::whole(200, wholeChat("来自总线的回答")));
        QVERIFY(wait(bus->send(QStringLiteral("总线的问题"), {}, false)).isAnswer());
    }

    QCOMPARE(shown->messages()->count(), 1);
    const MessageRow row = shown->messages()->rows().first();
    QCOMPARE(row.sendText, QStringLiteral("总线的问题"));
    QCOMPARE(row.responseText, QStringLiteral("来自总线的回答"));
    QCOMPARE(row.returnSuccess, std::optional(true));
    QCOMPARE(otherConversation->messages()->count(), 0);

    // The open conversation's next turn carries it as context and stores only its own pair.
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("窗口的回答")), kDone}));
    QVERIFY(wait(shown->send(QStringLiteral("窗口的问题"))).isAnswer());
    // Request 0 was the bus call, so the window's is at index 1. Counted from the end it holds the
    // new question, the bus answer before it and the bus question before that.
    const QJsonArray sent = bodyOf(m_server->requests().at(1)).value("messages").toArray();
    QVERIFY(sent.size() >= 3);
    QCOMPARE(lastText(QJsonArray {sent.at(sent.size() - 3)}), QStringLiteral("总线的问题"));
    QCOMPARE(lastText(QJsonArray {sent.at(sent.size() - 2)}), QStringLiteral("来自总线的回答"));
    QCOMPARE(storedPairs(bot).size(), 2);
    QCOMPARE(shown->messages()->count(), 2);

    // Its row reaches the stored exchange when deleted.
    shown->deleteMessages({row});
    QCOMPARE(storedPairs(bot).size(), 1);
    QCOMPARE(storedPairs(bot).first().user, QStringLiteral("窗口的问题"));
}

void TstViewModel::exchangeStoredElsewhereFollowsTheRunningOne()
{
    const Bot bot = storedChatBot();
    auto shown = makeViewModel(bot);
    auto bus = makeViewModel(bot);
    // Queued answers are handed out in the order the requests arrive. That is why the bus call
    // below waits until the server has seen the window's request; otherwise it could be given the
    // streamed answer.
    m_server->enqueue(ScriptedResponse::events(
        {sse(chatChunk("窗口")), sse(chatChunk("的回答")), sse(chatChunk("。")), kDone}, 300));
    m_server->enqueue(ScriptedResponse::whole(200, wholeChat("总线的回答")));
    auto streaming = shown->send(QStringLiteral("窗口的问题"));
    QTRY_COMPARE(m_server->requests().size(), 1);
    QVERIFY(wait(bus->send(QStringLiteral("总线的问题"), {}, false)).isAnswer());
    // The answer on its way stays the last row while it streams.
    QVERIFY(shown->isBusy());
    // The bus exchange is complete and stored by now, but its row is held back until the running
    // answer ends. The tests rely on a streaming answer being the last row.
    QCOMPARE(shown->messages()->count(), 1);

    QCOMPARE(wait(std::move(streaming)), ChatReply::answer(QStringLiteral("窗口的回答。")));
    QCOMPARE(shown->messages()->count(), 2);
    QCOMPARE(shown->messages()->rows().at(0).sendText, QStringLiteral("窗口的问题"));
    QCOMPARE(shown->messages()->rows().at(1).sendText, QStringLiteral("总线的问题"));
    // As the store keeps them: the window's was stored as it was sent.
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(pairs.at(0).user, QStringLiteral("窗口的问题"));
    QCOMPARE(pairs.at(1).user, QStringLiteral("总线的问题"));
}

// Each setter writes to the store at once, with no separate save. The same engine then has to
// follow the new settings in its next requests.
void TstViewModel::contextSettingsAreSaved()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    QCOMPARE(vm->accompanyWithContext(), true);
    QCOMPARE(vm->contextNum(), qint64(3));
    vm->setContextNum(5);
    vm->setAccompanyWithContext(false);
    const Bot reread = m_store->bot(bot.id).value();
    QCOMPARE(reread.contextNum, std::optional<qint64>(5));
    QCOMPARE(reread.accompanyWithContext, std::optional<bool>(false));

    // Without context only the base prompt and the new message go out.
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("a")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("1"))).isAnswer());
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("b")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("2"))).isAnswer());
    const QJsonArray sent = bodyOf(m_server->requests().at(1)).value("messages").toArray();
    // The base prompt and the new message make two. The first exchange is in the history by now
    // and would make it four if context were still on.
    QCOMPARE(sent.size(), 2);

    // A Chinese voice is also remembered as the last one chosen for that language. A name that is
    // not in the list changes nothing, so the earlier choice remains.
    vm->setSelectedVoiceName(QStringLiteral("zh-HK-HiuMaanNeural"));
    QCOMPARE(keys::lastChineseVoice().value(), QStringLiteral("zh-HK-HiuMaanNeural"));
    vm->setSelectedVoiceName(QStringLiteral("no such voice"));
    QCOMPARE(vm->selectedVoiceName(), QStringLiteral("zh-HK-HiuMaanNeural"));
}

// A message of mere courtesy is held back once with a warning, and submitting it again sends it.
// In order: warning, sent, warning, sent, which gives two banners and two requests. The last text
// has a blank in front and so no longer matches the phrase.
void TstViewModel::submitWarningsComeOnce()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    const auto submit = [&](const QString &text) {
        vm->setInputMessage(text);
        QCoro::waitFor(vm->submitInputTask());
    };
    submit(QStringLiteral("谢谢"));
    QCOMPARE(m_banners, QStringList {ViewModel::courtesyWarningText()});
    QCOMPARE(vm->inputMessage(), QStringLiteral("谢谢"));
    QVERIFY(m_server->requests().isEmpty());

    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("不客气")), kDone}));
    submit(QStringLiteral("谢谢"));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(vm->inputMessage(), QString());

    // After a real send the warning comes again; a phrase with more around it is no courtesy.
    submit(QStringLiteral("好的"));
    QCOMPARE(m_banners.size(), 2);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("嗯")), kDone}));
    submit(QStringLiteral(" 好的"));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_banners.size(), 2);
}

// Own-key mode towards the public API with no key: the message stays, a banner says where
// the key goes and the prompt opens the settings. A host of one's own needs no key.
void TstViewModel::sendWithoutAKeyLeadsToTheSettings()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    keys::openAiApiKey().setValue(std::nullopt);
    // Without a host of one's own, requests would go to the public API, which needs a key. init()
    // has set the host to the local server, so it has to be taken away here.
    customHostKey().reset();
    GlobalKeys::shared().setShowSettings(false);
    QSignalSpy needed(vm->input(), &InputBar::keyNeededChanged);
    vm->setInputMessage(QStringLiteral("你好"));
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_banners, QStringList {InputBar::keyMissingText()});
    QCOMPARE(vm->inputMessage(), QStringLiteral("你好"));
    QVERIFY(vm->input()->keyNeeded());
    QCOMPARE(needed.size(), 1);
    // Opening the settings answers the prompt, so the flag is cleared at the same time. Otherwise
    // the bar would go on asking while the user is entering the key.
    vm->input()->openKeySettings();
    QVERIFY(GlobalKeys::shared().showSettings());
    QVERIFY(!vm->input()->keyNeeded());
    // GlobalKeys is shared by the whole process, so the flag is put back for the tests that
    // follow.
    GlobalKeys::shared().setShowSettings(false);

    customHostKey().setValue(m_server->baseUrl().toString());
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("你好！")), kDone}));
    // The text is still in the input from the refused attempt, so submitting again is enough to
    // send it.
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(vm->inputMessage(), QString());
    QVERIFY(!vm->input()->keyNeeded());
}

// Two warnings can apply to one message, and each submit shows only one. The first gives the
// courtesy warning, the second the GPT-4 warning with a shake of the input, and the third sends.
void TstViewModel::gpt4WarningComesOncePerConversation()
{
    Bot bot = makeChatBot(QStringLiteral("四"), {}, {}, true, 3);
    auto stored = storedRequest(bot);
    // The model is part of the stored request, so it is decoded, changed and encoded again before
    // the bot is inserted. The engine then reads it as its own model.
    auto request = chatRequest(*stored);
    request->bodyData->model = QStringLiteral("gpt-4");
    bot.setStoredRequestEncodeString(storedRequestEncodeString(*request));
    bot = m_store->insertBot(bot, BotType::conversaion()).value();
    auto vm = makeViewModel(bot);
    QCOMPARE(vm->model(), Model::GPT3::gpt4);
    // The counter belongs to the whole process and may already have moved, so the test checks the
    // difference and not the value.
    const int shakes = GlobalKeys::shared().shakeAttempts();

    vm->setInputMessage(QStringLiteral("谢谢"));
    QCoro::waitFor(vm->submitInputTask());
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(
        m_banners, (QStringList {ViewModel::courtesyWarningText(), ViewModel::gpt4WarningText()}));
    QCOMPARE(GlobalKeys::shared().shakeAttempts(), shakes + 1);
    QVERIFY(m_server->requests().isEmpty());
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("ok")), kDone}));
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(
        bodyOf(m_server->requests().first()).value("model").toString(), QStringLiteral("gpt-4"));
    // An allowance above 4096 shows that the larger limit of this model is used, and not that of
    // the default one.
    QVERIFY(bodyOf(m_server->requests().first()).value("max_tokens").toInteger() > 4096);
}

// Retry takes the failed row away and sends its text again, so one row is left; resend keeps its
// row and adds another. The store keeps the failed exchange, the retried one and the resent one,
// hence three pairs beside two rows.
void TstViewModel::retryResendAndClear()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::whole(500, R"({"error":{"message":"busy"}})"));
    QVERIFY(!wait(vm->send(QStringLiteral("问题"))).isAnswer());
    const QUuid failedRow = vm->messages()->rows().first().id;

    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("答")), kDone}));
    QCOMPARE(wait(vm->retry(failedRow)), ChatReply::answer(QStringLiteral("答")));
    QCOMPARE(vm->messages()->count(), 1);
    QVERIFY(!vm->messages()->contains(failedRow));
    QCOMPARE(lastText(bodyOf(m_server->requests().at(1)).value("messages").toArray()),
        QStringLiteral("问题"));
    // The row was removed by the first retry, so its id leads nowhere. The result is an empty
    // reply and no request, which the index 3 further down depends on.
    QCOMPARE(wait(vm->retry(failedRow)), ChatReply::nothing());

    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("再答")), kDone}));
    QCOMPARE(wait(vm->resend(vm->messages()->rows().first().id)),
        ChatReply::answer(QStringLiteral("再答")));
    QCOMPARE(vm->messages()->count(), 2);
    QCOMPARE(storedPairs(bot).size(), 3);

    // Clearing the rows leaves the history: the next message still carries it.
    vm->clearMessages();
    QCOMPARE(vm->messages()->count(), 0);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("好")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("继续"))).isAnswer());
    // Requests 0 to 2 were the failure, the retry and the resend. More than the base prompt and
    // the new message must be in this one, because clearing the rows does not touch the history.
    const QJsonArray sent = bodyOf(m_server->requests().at(3)).value("messages").toArray();
    QVERIFY(sent.size() > 2);
}

void TstViewModel::rowsEmptiedWhileStreaming()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    MessageRow other;
    other.id = QUuid::createUuid();
    other.sendText = QStringLiteral("别的行");
    m_server->enqueue(
        ScriptedResponse::events({sse(chatChunk("A")), sse(chatChunk("B")), kDone}, 100));
    auto task = vm->send(QStringLiteral("hi"));
    QTRY_COMPARE(vm->messages()->rows().value(0).responseText, QStringLiteral("A"));
    // A row added meanwhile is never written over: the exchange finds its own row by id.
    vm->messages()->append(other);
    const ChatReply reply = wait(std::move(task));
    QCOMPARE(reply, ChatReply::answer(QStringLiteral("AB")));
    QCOMPARE(vm->messages()->rows().at(0).responseText, QStringLiteral("AB"));
    QCOMPARE(vm->messages()->rows().at(1), other);

    m_server->enqueue(
        ScriptedResponse::events({sse(chatChunk("C")), sse(chatChunk("D")), kDone}, 100));
    auto second = vm->send(QStringLiteral("again"));
    // Rows 0 and 1 are the first exchange and the foreign row, so the second exchange streams into
    // row 2.
    QTRY_COMPARE(vm->messages()->rows().value(2).responseText, QStringLiteral("C"));
    // The row disappears in the middle of the answer. The exchange has to run to its end and be
    // stored without writing into another row or bringing its own back.
    vm->clearMessages();
    QCOMPARE(wait(std::move(second)), ChatReply::answer(QStringLiteral("CD")));
    QCOMPARE(vm->messages()->count(), 0);
    QCOMPARE(storedPairs(bot).size(), 2);
}

// A template copies settings, request and exchanges; a new conversation leaves the exchanges
// behind. Both copies are checked by reading them from the store again, and the source must still
// have its two pairs.
void TstViewModel::templateCopiesTheConversation()
{
    const Bot bot = storedChatBot(QStringLiteral("模板源"));
    auto vm = makeViewModel(bot);
    for (const char *answer : {"一", "二"}) {
        m_server->enqueue(
            ScriptedResponse::events({sse(chatChunk(QString::fromUtf8(answer))), kDone}));
        QVERIFY(wait(vm->send(QStringLiteral("问"))).isAnswer());
    }
    const std::optional<Bot> copy = vm->saveAsTemplate();
    QVERIFY(copy);
    QCOMPARE(copy->title, std::optional<QString>("模板源"));
    QVERIFY(!copy->favorited);
    QCOMPARE(copy->conversationPairs->size(), 2);
    const auto templates = m_store->fetchBots(m_store->botFetchRequest(BotType::templet()).value());
    QVERIFY(templates);
    QCOMPARE(templates->size(), 1);
    QCOMPARE(m_store->bot(templates->first().id)->conversationPairs->size(), 2);
    QCOMPARE(storedPairs(bot).size(), 2);

    // Without a stored request there is nothing to make a template from, so the call returns no
    // bot.
    Bot empty = bot;
    empty.setStoredRequestEncodeString(std::nullopt);
    QVERIFY(!makeViewModel(empty)->saveAsTemplate());

    // A new conversation takes the settings and the request, not the exchanges.
    const std::optional<Bot> fresh = vm->saveAsNewConversation();
    QVERIFY(fresh);
    QCOMPARE(fresh->id.kind(), WrappedID::Kind::ObjectID);
    QVERIFY(fresh->id != bot.id);
    QCOMPARE(fresh->storedRequestEncodeString(), vm->initialBot().storedRequestEncodeString());
    QVERIFY(
        m_store->bot(fresh->id)->conversationPairs.value_or(QList<UserChatGPTPair>()).isEmpty());
}

// Destroying the engine must end its request at the server, not just stop listening to it. The
// task is still waited for, because it has to come to an end without its engine; its result does
// not matter here.
void TstViewModel::closingMidStreamAbortsTheRequest()
{
    auto vm = makeViewModel(storedChatBot());
    ScriptedResponse partial = ScriptedResponse::events({sse(chatChunk("Hel"))});
    partial.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(partial);
    auto task = vm->send(QStringLiteral("hi"));
    QTRY_COMPARE(vm->messages()->rows().value(0).responseText, QStringLiteral("Hel"));
    vm.reset();
    QTRY_COMPARE(m_server->clientAborts(), 1);
    QCoro::waitFor(std::move(task));
}

// The upload itself succeeds and gives a usable address, so nothing but the stop can hold the
// message back. Stopping is the user's own wish: the text stays in the input and no banner
// appears.
void TstViewModel::stopDuringTheUploadSendsNothing()
{
    FakeProductServer product;
    QVERIFY(product.start());
    setServerBase(product.baseUrl(QStringLiteral("/api")).toString());
    const QString path = m_dir.filePath(QStringLiteral("stop.png"));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path));
    auto vm = makeViewModel(storedChatBot());
    // The user presses stop while the picture is on its way.
    product.setHandler([&vm](const quillora::test::RecordedCall &) {
        vm->stop();
        return FakeAnswer::envelope(QJsonObject {
            {"result", QJsonObject {{"variants", QJsonArray {"https://img.test/s/public"}}}}});
    });
    vm->setInputMessage(QStringLiteral("别发"));
    vm->setInputImageURLs({QUrl::fromLocalFile(path)});
    QCoro::waitFor(vm->submitInputTask());
    QCOMPARE(product.count(), 1);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(vm->messages()->count(), 0);
    QCOMPARE(vm->inputMessage(), QStringLiteral("别发"));
    QVERIFY(!vm->isBusy());
    QVERIFY(m_banners.isEmpty());
}

// Every role of a row, as a view reads it.
QVariantList roleValues(const QAbstractItemModel &model, int row)
{
    QVariantList values;
    const QModelIndex at = model.index(row, 0);
    values << model.data(at, Qt::DisplayRole);
    // Walks the roles by number and so relies on their values being consecutive. A role added
    // after ModelNameRole is not compared until this end is moved.
    for (int role = MessageListModel::IdRole; role <= MessageListModel::ModelNameRole; ++role)
        values << model.data(at, role);
    return values;
}

// The position of a role in the list made by roleValues(): the display role is at 0, IdRole at 1,
// and the others follow in order.
int roleSlot(int role)
{
    return role == Qt::DisplayRole ? 0 : role - MessageListModel::IdRole + 1;
}

void TstViewModel::chunksTouchOnlyTheLastRowAndTheRolesTheyChange()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("first")), kDone}));
    // A finished exchange in row 0 comes first, so that the changes to row 1 can be told from
    // changes to the whole list.
    QVERIFY(wait(vm->send(QStringLiteral("1"))).isAnswer());

    MessageListModel *model = vm->messages();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Pauses longer than the parse interval make some chunks parse the Markdown again; the
    // usage chunk changes nothing but the usage; the finish changes the state of the row.
    const QList<QByteArray> events {sse(chatChunk("# 标题\n\n")), sse(chatChunk("第一段")),
        sse(chatChunk("，接着写\n\n")), sse(chatChunk("- 一项")),
        sse(chatChunk(
            "", R"(,"usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7})")),
        kDone};
    m_server->enqueue(ScriptedResponse::events(events, 70));
    QVariantList before;
    int changes = 0;
    int streamingChanges = 0;
    // The first snapshot is taken when the row appears, as the first change has to be compared
    // with the row as it was inserted.
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [&] { before = roleValues(*model, model->rowCount() - 1); });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
            ++changes;
            QCOMPARE(from.row(), 1);
            QCOMPARE(to.row(), 1);
            QVERIFY(!roles.isEmpty());
            const QVariantList after = roleValues(*model, 1);
            for (int slot = 0; slot < after.size(); ++slot) {
                const int role
                    = slot == 0 ? int(Qt::DisplayRole) : MessageListModel::IdRole + slot - 1;
                // Works in both directions: a role that is announced must have a new value, and a
                // new value must be announced. A failure in here leaves only the lambda, but Qt
                // Test still records it for the test function.
                QCOMPARE(roles.contains(role), !(after.at(slot) == before.at(slot)));
            }
            if (after.at(roleSlot(MessageListModel::StreamingRole)).toBool())
                ++streamingChanges;
            // Each change is measured against the one before it, not against the row as it was
            // inserted.
            before = after;
        });
    const ChatReply reply = wait(vm->send(QStringLiteral("2")));
    QCOMPARE(reply, ChatReply::answer(QStringLiteral("# 标题\n\n第一段，接着写\n\n- 一项")));
    // One change for the request's model once it is made, one for the prompt's estimate once
    // the request is out, one for each chunk, one when the answer is complete, and one more
    // when the store gave the exchange a time of its own.
    QCOMPARE(streamingChanges, 7);
    // Seven changes while streaming are one for the model, one for the estimate and five for the
    // chunks. The finish makes eight, and a time set by the store nine.
    QVERIFY2(changes == 8 || changes == 9, qPrintable(QString::number(changes)));
    const MessageRow last = *model->last();
    // The heading, the paragraph and the list. The last parse must cover the whole text, even if
    // the final chunks came too soon after an earlier parse.
    QCOMPARE(last.markdownContent->blockCount(), 3);
    QCOMPARE(last.usage, std::optional(Usage {3, 4, 7}));
}

void TstViewModel::partialAnswerIsStoredWithItsMark_data()
{
    QTest::addColumn<ScriptedResponse::Ending>("ending");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<qsizetype>("maxLength");
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QString>("mark");
    QTest::newRow("stopped") << ScriptedResponse::Ending::Hang << true << exchange::kMaxAnswerLength
                             << QStringLiteral("Hello wor") << QStringLiteral("回复取消");
    // "Hello" is 5 characters and the next chunk would make it 9, over the limit of 7. The chunk
    // is dropped as a whole and not cut at 7, so the text that stays is "Hello".
    QTest::newRow("past the length limit")
        << ScriptedResponse::Ending::Complete << false << qsizetype(7) << QStringLiteral("Hello")
        << ViewModel::answerTooLongText();
    // The wording for a broken connection is not fixed here. An empty mark tells the test to
    // accept any error text that is not empty.
    QTest::newRow("cut off") << ScriptedResponse::Ending::CloseAbruptly << false
                             << exchange::kMaxAnswerLength << QStringLiteral("Hello wor")
                             << QString();
}

// The same partial text and the same error have to appear in the row, in the store and in a
// conversation opened again later.
void TstViewModel::partialAnswerIsStoredWithItsMark()
{
    QFETCH(ScriptedResponse::Ending, ending);
    QFETCH(bool, stop);
    QFETCH(qsizetype, maxLength);
    QFETCH(QString, partial);
    QFETCH(QString, mark);
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    vm->setMaxAnswerLength(maxLength);
    ScriptedResponse response = ScriptedResponse::events(
        {sse(chatChunk("Hello")), sse(chatChunk(" wor")), sse(chatChunk("ld"))});
    response.ending = ending;
    // Where the connection hangs or breaks, the last chunk is left out, so that the text ends at
    // "Hello wor". The complete case keeps all three, since the length limit ends it earlier.
    if (ending != ScriptedResponse::Ending::Complete)
        response.chunks.removeLast();
    m_server->enqueue(response);
    auto task = vm->send(QStringLiteral("hi"));
    if (stop) {
        QTRY_COMPARE(vm->messages()->rows().value(0).responseText, partial);
        vm->stop();
    }
    const ChatReply reply = wait(std::move(task));
    QVERIFY(!reply.isAnswer());
    QVERIFY(!reply.notSaved);
    if (!mark.isEmpty())
        QCOMPARE(reply.text, mark);
    const QString error = reply.text;
    QVERIFY(!error.isEmpty());
    QCOMPARE(vm->messages()->rows().first().responseText, partial);
    QCOMPARE(vm->messages()->rows().first().responseError, std::optional(error));

    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    QVERIFY(!pairs.first().resSuccess);
    // The partial text and the error are stored in separate fields, which lets the reopened row
    // show both.
    QCOMPARE(pairs.first().gpt, partial);
    QCOMPARE(pairs.first().gptError, std::optional(error));
    auto reopened = makeViewModel(m_store->bot(bot.id).value());
    const MessageRow row = reopened->messages()->rows().value(0);
    QCOMPARE(row.responseText, partial);
    QCOMPARE(row.responseError, std::optional(error));
    QVERIFY(!row.returnSuccess);
    // A failed turn is no context for the next one.
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("ok")), kDone}));
    QVERIFY(wait(reopened->send(QStringLiteral("again"))).isAnswer());
    // Searches the whole request body, so the failed answer may not turn up in any message of it.
    QVERIFY(!QJsonDocument(bodyOf(m_server->requests().last())).toJson().contains("Hello"));
}

void TstViewModel::renameSavesTheTitle()
{
    const Bot bot = storedChatBot(QStringLiteral("旧名"));
    auto vm = makeViewModel(bot);
    QSignalSpy changed(vm.get(), &ViewModel::initialBotChanged);
    QVERIFY(vm->renameBot(QStringLiteral("新名")));
    QCOMPARE(vm->title(), QStringLiteral("新名"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_store->bot(bot.id).value().title, std::optional<QString>("新名"));
    // The empty title is a title too.
    QVERIFY(vm->renameBot(QStringLiteral("")));
    // The fallback tells a title stored as empty from one that was not stored, which would read
    // "none".
    QCOMPARE(m_store->bot(bot.id).value().title.value_or(QStringLiteral("none")), QString());
    QVERIFY(m_banners.isEmpty());
}

void TstViewModel::botEditsAreSaved_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("favourite on, then off again") << QStringLiteral("favourite");
    QTest::newRow("base prompt replaced") << QStringLiteral("basePrompt");
    QTest::newRow("model named in the stored request") << QStringLiteral("model");
}

// Each edit is checked in the engine and in a bot read anew from the store, with no save in
// between. The spy counts one signal for each change, so the two favourite toggles give two.
void TstViewModel::botEditsAreSaved()
{
    QFETCH(QString, edit);
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    QSignalSpy changed(vm.get(), &ViewModel::initialBotChanged);
    const auto stored = [&] { return m_store->bot(bot.id).value(); };
    if (edit == QLatin1String("favourite")) {
        QVERIFY(vm->toggleFavorite());
        QVERIFY(vm->favorited());
        QVERIFY(stored().favorited);
        QVERIFY(vm->toggleFavorite());
        QVERIFY(!stored().favorited);
        QCOMPARE(changed.count(), 2);
    } else if (edit == QLatin1String("basePrompt")) {
        QVERIFY(vm->setBasePrompt(QStringLiteral(R"([{"role":"system","content":"新"}])")));
        QCOMPARE(stored().basePrompt, QStringLiteral(R"([{"role":"system","content":"新"}])"));
        QCOMPARE(changed.count(), 1);
    } else {
        QCOMPARE(vm->modelName(), QStringLiteral("gpt-3.5-turbo"));
        QVERIFY(vm->selectModel(QStringLiteral("gpt-4")));
        QCOMPARE(vm->modelName(), QStringLiteral("gpt-4"));
        QCOMPARE(vm->model(), Model::GPT3::gpt4);
        // The model has no place of its own in the store: it is read from the stored request,
        // which the engine has to rewrite.
        QCOMPARE(chatRequest(*storedRequest(stored()))->bodyData->model, QStringLiteral("gpt-4"));
    }
    QVERIFY(m_banners.isEmpty());
}

void TstViewModel::templateRefusedByTheStoreIsNoTemplate()
{
    // A store of a newer version is read but takes nothing: the template must not look saved.
    const QString path = m_dir.filePath(QStringLiteral("newer-%1.sqlite").arg(m_run));
    {
        // Creating the stack makes a proper store file, and the end of the block closes it before
        // the version is changed from outside.
        CoreDataStack created(path);
    }
    {
        // The database object has to be destroyed before removeDatabase() is called, or Qt warns
        // that the connection is still in use. The block takes care of that.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bump"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // SQLite keeps this number in the file itself, so the stack opened next sees a store newer
        // than it knows.
        db.exec(QStringLiteral("PRAGMA user_version = 99"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bump"));
    CoreDataStack broken(path);
    const Bot bot = makeChatBot(QStringLiteral("模板源"), {}, {}, true, 3);
    ViewModel vm(ViewModel::PairKind::Chat, false, bot, &broken);
    vm.setNoticeSink([this](const QString &title, double) { m_banners << title; });
    QVERIFY(!vm.saveAsTemplate());
    QCOMPARE(m_banners.size(), 1);
    QVERIFY(!m_banners.first().isEmpty());
    // The banner must give the store's particular reason and not the general text for a failed
    // save.
    QVERIFY(m_banners.first() != ViewModel::saveFailedText());
}

// A save that fails is shown as a banner and reported by a signal, but what the user did still
// holds in the open conversation: the new title stays and the answer is shown.
void TstViewModel::failedSavesAreShownAndReported()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    QSignalSpy failed(vm.get(), &ViewModel::saveFailed);
    // The conversation was deleted elsewhere: nothing it changes can be stored any more.
    QVERIFY(m_store->deleteBot(bot));

    QVERIFY(!vm->renameBot(QStringLiteral("新名")));
    QCOMPARE(vm->title(), QStringLiteral("新名"));
    vm->setContextNum(5);
    vm->setAccompanyWithContext(false);
    // One for the title and one for each of the two context settings.
    QCOMPARE(failed.count(), 3);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("answer")), kDone}));
    const ChatReply reply = wait(vm->send(QStringLiteral("hi")));
    QCOMPARE(reply.text, QStringLiteral("answer"));
    QVERIFY(reply.isAnswer());
    // The answer itself succeeded. That it could not be kept is a separate flag, and the whole
    // exchange adds just one more report, the fourth.
    QVERIFY(reply.notSaved);
    QCOMPARE(failed.count(), 4);
    QCOMPARE(m_banners, QStringList(4, ViewModel::saveFailedText()));
    QCOMPARE(failed.last().first().toString(), ViewModel::saveFailedText());

    // A conversation that was never stored has nowhere to keep anything: no failure.
    Bot transient = makeChatBot(QStringLiteral("临时"), {}, {}, true, 3);
    auto loose = makeViewModel(transient);
    QSignalSpy looseFailed(loose.get(), &ViewModel::saveFailed);
    loose->renameBot(QStringLiteral("x"));
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("answer")), kDone}));
    QVERIFY(!wait(loose->send(QStringLiteral("hi"))).notSaved);
    QCOMPARE(looseFailed.count(), 0);
}

// The input bar keeps no state apart from the engine's: text set on one appears on the other, and
// both agree on being busy. Sending needs text and an engine that is free.
void TstViewModel::inputBarFollowsTheExchange()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    InputBar *bar = vm->input();
    QSignalSpy busy(bar, &InputBar::busyChanged);
    QSignalSpy text(vm.get(), &ViewModel::inputMessageChanged);
    QVERIFY(!bar->canSend());
    QVERIFY(!bar->isBusy());
    bar->setText(QStringLiteral("你好"));
    QVERIFY(bar->canSend());
    QCOMPARE(vm->inputMessage(), QStringLiteral("你好"));
    QCOMPARE(text.count(), 1);
    // busyChanged comes once with the text, when canSend() turns true and before any exchange has
    // begun. A listener may not take the signal as proof that one started.
    QCOMPARE(busy.count(), 1);

    m_server->enqueue(
        ScriptedResponse::events({sse(chatChunk("A")), sse(chatChunk("B")), kDone}, 100));
    bar->submit();
    // The message left the bar; while it is answered the bar offers stop, not send.
    QTRY_VERIFY(bar->isBusy());
    QCOMPARE(bar->text(), QString());
    QVERIFY(!bar->canSend());
    bar->setText(QStringLiteral("下一个"));
    QVERIFY(!bar->canSend());
    QTRY_VERIFY(!bar->isBusy());
    // The text typed during the answer can be sent as soon as the exchange ends, without another
    // edit.
    QVERIFY(bar->canSend());
    QCOMPARE(vm->messages()->rows().first().responseText, QStringLiteral("AB"));
    QCOMPARE(vm->isBusy(), bar->isBusy());
}

namespace {

// A chunk or a whole answer whose text is given as JSON string content, escapes as they are.
QByteArray escapedChunk(const QByteArray &content)
{
    // The content is pasted in as it is, since building the JSON with QJsonDocument would not
    // leave the escapes as the test wrote them. The caller has to pass valid JSON string content.
    return R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-3.5-turbo","choices":[{"index":0,"delta":{"content":")"
        + content + R"("}}]})";
}

QByteArray escapedWhole(const QByteArray &content)
{
    return R"({"id":"c2","object":"chat.completion","created":1700000000,"model":"gpt-3.5-turbo","choices":[{"index":0,"message":{"role":"assistant","content":")"
        + content + R"("},"finish_reason":"stop"}]})";
}

} // namespace

// A server may split one character's surrogate pair across two events, each holding a lone
// escape: the halves join again, and a half that stays alone becomes U+FFFD, as the answer
// reads in a JavaScript client. Streamed, whole, and as an error body.
void TstViewModel::surrogateSplitsJoinAsAJavaScriptClientReads_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString wave = QStringLiteral("👋");
    const QString lone = QString(QChar::ReplacementCharacter);
    // Joins the events into one body, because the test sends it in a single piece with
    // ScriptedResponse::whole().
    const auto events = [](const QList<QByteArray> &contents) {
        QByteArray body;
        for (const QByteArray &content : contents)
            body += sse(escapedChunk(content));
        return body + kDone;
    };
    QTest::newRow("split in the first event")
        << true << 200 << events({"\\ud83d", "\\udc4b" + QByteArray(60, 'b')})
        << wave + QString(60, u'b');
    QTest::newRow("split in the middle")
        << true << 200 << events({QByteArray(99, 'a') + "\\ud83d", "\\udc4b" + QByteArray(60, 'b')})
        << QString(99, u'a') + wave + QString(60, u'b');
    QTest::newRow("split in the last event")
        << true << 200 << events({"abc", "d\\ud83d", "\\udc4b"}) << QStringLiteral("abcd") + wave;
    QTest::newRow("both halves in one event") << true << 200 << events({"a", "\\ud83d\\udc4b", "b"})
                                              << QStringLiteral("a") + wave + QStringLiteral("b");
    // The first half waits for a partner that does not come. When the stream ends it must be given
    // out as U+FFFD and not be lost.
    QTest::newRow("a high half alone at the end")
        << true << 200 << events({"a", "b\\ud83d"}) << QStringLiteral("ab") + lone;
    QTest::newRow("a low half alone in the middle")
        << true << 200 << events({"a\\udc4b", "b"})
        << QStringLiteral("a") + lone + QStringLiteral("b");
    QTest::newRow("whole answer, a half alone")
        << false << 200 << escapedWhole("a\\ud83d") << QStringLiteral("a") + lone;
    QTest::newRow("whole answer, both halves")
        << false << 200 << escapedWhole("a\\ud83d\\udc4b") << QStringLiteral("a") + wave;
    QTest::newRow("whole answer sent as events, split")
        << false << 200 << events({"a\\ud83d", "\\udc4bb"})
        << QStringLiteral("a") + wave + QStringLiteral("b");
    // In a raw string the backslash stands for itself, so this is the same six-character escape
    // that the rows above write with two backslashes.
    QTest::newRow("error body, a half alone")
        << false << 400 << QByteArray(R"({"error":{"message":"quota \ud83d","type":"x"}})")
        << QStringLiteral("quota ") + lone;
    QTest::newRow("streamed error body, both halves")
        << true << 400 << QByteArray(R"({"error":{"message":"quota \ud83d\udc4b","type":"x"}})")
        << QStringLiteral("quota ") + wave;
}

void TstViewModel::surrogateSplitsJoinAsAJavaScriptClientReads()
{
    QFETCH(bool, streamed);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(
        ScriptedResponse::whole(status, body, streamed ? "text/event-stream" : "application/json"));
    const ChatReply reply = wait(vm->send(QStringLiteral("hi"), {}, streamed));
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    if (status != 200) {
        QVERIFY(!reply.isAnswer());
        // The error text may have other words around the expected part, so containing it is
        // enough. On failure the bytes are printed in hex, as a lone half cannot be seen in plain
        // output.
        QVERIFY2(reply.text.contains(expected), reply.text.toUtf8().toHex().constData());
        QVERIFY(pairs.first().gpt.contains(expected));
        return;
    }
    QCOMPARE(reply, ChatReply::answer(expected));
    QCOMPARE(vm->messages()->rows().first().responseText, expected);
    QCOMPARE(pairs.first().gpt, expected);
}

// An event that is neither an answer nor an error body ends the exchange with its error; the
// text before it stays, on screen and in the store.
void TstViewModel::unreadableEventEndsTheAnswerAndKeepsItsText()
{
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    // The second event is valid JSON, but its "choices" is a string and not a list. The chunk
    // after it is readable and must still be ignored, as the exchange has ended by then.
    m_server->enqueue(ScriptedResponse::events(
        {sse(chatChunk("Hello")), sse(R"({"choices":"none"})"), sse(chatChunk(" world")), kDone}));
    const ChatReply reply = wait(vm->send(QStringLiteral("hi")));
    QVERIFY(!reply.isAnswer());
    QVERIFY2(reply.text.startsWith(QStringLiteral("无法读取的回答")), qPrintable(reply.text));
    QCOMPARE(vm->messages()->rows().first().responseText, QStringLiteral("Hello"));
    const QList<UserChatGPTPair> pairs = storedPairs(bot);
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs.first().gpt, QStringLiteral("Hello"));
    QCOMPARE(pairs.first().gptError, std::optional(reply.text));
}

// Once an exchange's request (the whole history) is stored, the engine lets go of its copy;
// whatever needs it then reads it back from the store: the next message (off the window's
// thread), a save of the bot, a model chosen, the editor and a new conversation.
void TstViewModel::storedRequestIsLetGoOfOnceStored_data()
{
    QTest::addColumn<QString>("then");
    // The name of each row is also its value. The test function handles "new conversation" in its
    // final else, so a name added here needs a branch there.
    for (const char *then : {"next message", "favourite", "model", "editor", "new conversation"})
        QTest::newRow(then) << QString::fromLatin1(then);
}

void TstViewModel::storedRequestIsLetGoOfOnceStored()
{
    QFETCH(QString, then);
    const Bot bot = storedChatBot();
    auto vm = makeViewModel(bot);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("第一个回答")), kDone}));
    QVERIFY(wait(vm->send(QStringLiteral("第一个问题"))).isAnswer());
    // The copy may be released only after the reply has been delivered, so the test waits for it.
    // The checks below prove something only from this point on.
    QTRY_VERIFY(vm->initialBot().storedRequestUtf8().isNull());
    // Kept as bytes to compare with later: edits that do not concern the request must leave it
    // exactly as it is.
    const QByteArray stored = m_store->bot(bot.id)->storedRequestUtf8();
    QCOMPARE(lastText(storedMessages(*m_store->bot(bot.id))), QStringLiteral("第一个回答"));
    const auto storedModel = [this, &bot] {
        const auto request = storedRequest(*m_store->bot(bot.id));
        return QJsonDocument::fromJson(request->bodyData->toUtf8()).object().value("model");
    };
    const QJsonValue model = storedModel();

    if (then == u"next message") {
        m_server->enqueue(ScriptedResponse::events({sse(chatChunk("第二个回答")), kDone}));
        QVERIFY(wait(vm->send(QStringLiteral("第二个问题"))).isAnswer());
        const QJsonObject sent = bodyOf(m_server->requests().last());
        QCOMPARE(sent.value("model"), model);
        const QJsonArray messages = sent.value("messages").toArray();
        QVERIFY(messages.size() >= 3);
        // The answer just before the new question shows that the history was read back from the
        // store, since the engine no longer had it.
        QCOMPARE(messages.at(messages.size() - 2).toObject().value("content").toString(),
            QStringLiteral("第一个回答"));
        QCOMPARE(lastText(messages), QStringLiteral("第二个问题"));
        QTRY_VERIFY(vm->initialBot().storedRequestUtf8().isNull());
        QCOMPARE(lastText(storedMessages(*m_store->bot(bot.id))), QStringLiteral("第二个回答"));
    } else if (then == u"favourite") {
        QVERIFY(vm->toggleFavorite());
        QVERIFY(m_store->bot(bot.id)->favorited);
        // The whole bot is saved while the engine's copy of the request is empty. That empty copy
        // must not be written over the stored one.
        QCOMPARE(m_store->bot(bot.id)->storedRequestUtf8(), stored);
    } else if (then == u"model") {
        QVERIFY(vm->selectModel(QStringLiteral("gpt-4")));
        QCOMPARE(storedModel(), QJsonValue("gpt-4"));
        // Changing the model rewrites the request, so the messages in it have to be read back
        // first. Otherwise the conversation's history would be lost with the old model name.
        QCOMPARE(lastText(storedMessages(*m_store->bot(bot.id))), QStringLiteral("第一个回答"));
    } else if (then == u"editor") {
        QCOMPARE(vm->botWithRequest().storedRequestUtf8(), stored);
    } else {
        const std::optional<Bot> fresh = vm->saveAsNewConversation();
        QVERIFY(fresh);
        QCOMPARE(m_store->bot(fresh->id)->storedRequestUtf8(), stored);
    }
}

// The two functions defined below are found all the same, since the generated main and the moc
// code need only their declarations in the class.
QTEST_MAIN(TstViewModel)
#include "tst_view_model.moc"

void TstViewModel::requestGoesOutAsItDidWhenMadeOnTheWindowsThread_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("longRepeat");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<qint64>("contextNum");
    // Bodies written by the build that made the request on the window's thread; the size of
    // the long exchange decides whether an answer allowance is left within the model's limit.
    QTest::newRow("pictures and long texts within the limit")
        << "request_within_limit.json" << 20 << true << qint64(10);
    QTest::newRow("history past the model's limit")
        << "request_past_limit.json" << 40 << true << qint64(10);
    QTest::newRow("context cut to three messages")
        << "request_three_messages.json" << 20 << true << qint64(3);
    QTest::newRow("no context") << "request_no_context.json" << 20 << false << qint64(10);
}

// Compares the request byte for byte with a recorded one, so the order of keys, the escaping and
// the token allowance all count. Everything that goes into the body therefore has to be the same
// on every run.
void TstViewModel::requestGoesOutAsItDidWhenMadeOnTheWindowsThread()
{
    QFETCH(QString, expected);
    QFETCH(int, longRepeat);
    QFETCH(bool, withContext);
    QFETCH(qint64, contextNum);
    // A base prompt of its own: the default one names today's date.
    Bot fixed = makeChatBot(QStringLiteral("对话"), {}, {}, true, 3);
    fixed.basePrompt = messagesJsonText(
        {ChatMessage(ChatMessage::Role::system, QStringLiteral("你是一个乐于助人的助手。"))});
    const StoreResult<Bot> made = m_store->insertBot(fixed, BotType::conversaion());
    QVERIFY(made);
    // Quotes, a backslash, a tab and line breaks are in the text so that the escaping is compared
    // too. Repeating it sets the size of the history: 20 times for the rows within the limit, 40
    // for the one past it.
    const QString longText
        = QStringLiteral("很长的一段话，with \"quotes\", \\ and\ttabs.\n").repeated(longRepeat);
    const struct
    {
        QString user;
        QStringList images;
        QString gpt;
    } history[] = {
        {QStringLiteral("看这两张图"),
            {QStringLiteral("https://img.example.com/cat.png"),
                QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==")},
            QStringLiteral("两只猫 🐱🐱。")},
        {longText, {}, QStringLiteral("```cpp\nint main() { return 0; }\n```\n") + longText},
        {QStringLiteral("第三个问题"), {}, QStringLiteral("Ünïcødé \u2028 end")},
    };
    for (const auto &h : history) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = h.user;
        // Without pictures the field is left unset, not set to an empty list.
        if (!h.images.isEmpty())
            pair.userImages = h.images;
        pair.gpt = h.gpt;
        pair.resSuccess = true;
        pair.timestamp = QDateTime::currentDateTimeUtc();
        QVERIFY(m_store->insertChatPair(pair, made->id));
    }
    // The exchanges went straight into the store after the bot was inserted, so the bot returned
    // then does not have them. The engine takes its history from the bot it is given, which is why
    // it is read again.
    const StoreResult<Bot> bot = m_store->bot(made->id);
    QVERIFY(bot);
    auto vm = makeViewModel(bot.value());
    vm->setAccompanyWithContext(withContext);
    vm->setContextNum(contextNum);
    m_server->enqueue(ScriptedResponse::events({sse(chatChunk("好")), kDone}));
    QVERIFY(wait(
        vm->send(QStringLiteral("这张呢？"), {QStringLiteral("https://img.example.com/dog.jpg")}))
                .isAnswer());

    QCOMPARE(m_server->requests().size(), 1);
    const quillora::test::RecordedRequest &sent = m_server->requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QByteArray("/v1/chat/completions"));
    // Opened without the text flag, so line ends are not converted and the comparison stays exact.
    QFile file(QStringLiteral(QUILLORA_ENGINE_DATA "/") + expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(sent.body, file.readAll());
}
