// The request handler against a scripted model server on 127.0.0.1.

#include "fake_server_session.h"
#include "foundation/settings_key.h"
#include "modelapi/chat_provider.h"
#include "modelapi/chat_with_image.h"
#include "modelapi/client.h"
#include "modelapi/completion.h"
#include "modelapi/model_provider.h"
#include "support/endless_server.h"
#include "support/fake_model_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace quillora;
using quillora::test::customHostKey;
using quillora::test::EndlessServer;
using quillora::test::FakeModelServer;
using quillora::test::relayKey;
using quillora::test::run;
using quillora::test::ScriptedResponse;

using ChunkList = QList<QByteArray>;
using Ending = ScriptedResponse::Ending;
Q_DECLARE_METATYPE(ScriptedResponse::Ending)
Q_DECLARE_METATYPE(ModelApiError::Kind)
Q_DECLARE_METATYPE(std::optional<ModelApiError::Kind>)

namespace {

QByteArray chunkJson(const QString &content, const QByteArray &extra = {})
{
    return R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-3.5-turbo",)"
           R"("choices":[{"index":0,"delta":{"content":")"
        + content.toUtf8() + R"("},"finish_reason":null}])" + extra + "}";
}

QByteArray sse(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}

CreateChatRequest chatRequest(double temperature = 0.5)
{
    return CreateChatRequest::make(QStringLiteral("gpt-3.5-turbo"),
        {ChatMessage(ChatMessage::Role::user, QStringLiteral("hi"))}, std::nullopt, temperature,
        1.0, 1, true, {}, 100, 0.0, 0.0, {}, std::nullopt);
}

struct Outcome
{
    QList<Chat> values;
    std::optional<ModelApiError> error;
    int headerCalls = 0;
    int valuesAtHeaders = -1;
    HeaderList headers;
};

// Reads a stream to its end; `afterValue` runs after each value with the count so far.
QCoro::Task<> drain(
    ResponseStream<Chat> &stream, Outcome &out, std::function<void(qsizetype)> afterValue = {})
{
    try {
        QCORO_FOREACH(const Chat &chunk, stream.values())
        {
            out.values.append(chunk);
            if (afterValue)
                afterValue(out.values.size());
        }
    } catch (const ModelApiError &e) {
        out.error = e;
    }
}

HeadersHandler recordHeaders(Outcome &out)
{
    return [&out](const HeaderList &headers) {
        ++out.headerCalls;
        out.valuesAtHeaders = int(out.values.size());
        out.headers = headers;
    };
}

QString deltaText(const Chat &chat)
{
    return chat.choices.value(0).delta.value_or(ChatMessage()).text().value_or(QString());
}

// A reply whose bytes the test hands over, with or without the readyRead that announces them:
// Qt's own reply can take in bytes first and announce them in a later readyRead.
class HeldReply : public QNetworkReply
{
public:
    explicit HeldReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::CustomOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setRawHeader("Content-Type", "text/event-stream");
    }
    void arrive(const QByteArray &bytes, bool announced)
    {
        m_data += bytes;
        if (announced)
            Q_EMIT readyRead();
    }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_read + QNetworkReply::bytesAvailable();
    }
    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("aborted"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size() - m_read));
        if (n <= 0)
            return isFinished() ? -1 : 0;
        memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Answers every request with a HeldReply, its head announced on the next turn of the loop.
class HeldReplyManager : public QNetworkAccessManager
{
public:
    QPointer<HeldReply> reply;

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        reply = new HeldReply(request, this);
        QMetaObject::invokeMethod(
            reply, [r = reply] { Q_EMIT r->metaDataChanged(); }, Qt::QueuedConnection);
        return reply;
    }
};

} // namespace

class TstRequestHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void headersByMode_data();
    void headersByMode();
    void streamDeliversEventsInOrderAndHeadersOnceAtTheEnd();
    void wholeAnswerThroughTheStream();
    void answersWithoutIdCreatedOrIndex_data();
    void answersWithoutIdCreatedOrIndex();
    void twoStreamsRunIndependently();
    void errorStatuses_data();
    void errorStatuses();
    void performReportsTheStatusToo();
    void brokenStreams_data();
    void brokenStreams();
    void oneShotIsReadAsItArrives_data();
    void oneShotIsReadAsItArrives();
    void wholeBodyIsCappedAsItArrives();
    void endlessPeerIsReadNoFurtherThanItsCap_data();
    void endlessPeerIsReadNoFurtherThanItsCap();
    void burstOfEventsIsDeliveredWhole_data();
    void burstOfEventsIsDeliveredWhole();
    void bytesInTheReplyBeforeTheirReadyReadAreDelivered_data();
    void bytesInTheReplyBeforeTheirReadyReadAreDelivered();
    void stopAbortsTheConnection();
    void leavingTheLoopAndDroppingTheStreamAbortsIt();
    void streamTimeout();
    void performTimeout();
    void tricklingServerMeetsTheOverallTimeout_data();
    void tricklingServerMeetsTheOverallTimeout();
    void notFiniteNumberIsRefusedBeforeSending();
    void refusedCustomHostSendsNothing();
    void createJoinsTheChoicesOfEveryLine();
    void longOneShotAnswerIsRead();
    void completionAndVisionCreate();
    void emptyBodyIsReported();
    void modelsAreListedAndRetrieved();
    void completionStream();

private:
    RequestHandler handler();

    std::unique_ptr<FakeModelServer> m_server;
    QNetworkAccessManager m_nam;
};

void TstRequestHandler::init()
{
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    quillora::test::useServer(*m_server);
}

void TstRequestHandler::cleanup()
{
    m_server.reset();
    quillora::test::resetServerSettings();
}

RequestHandler TstRequestHandler::handler()
{
    return quillora::test::serverHandler(m_nam, *m_server);
}

void TstRequestHandler::headersByMode_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("orgHeader");

    QTest::newRow("own key with organisation")
        << false << QString() << "org-1" << QByteArray("Bearer sk-test") << QByteArray("org-1");
    QTest::newRow("own key, empty organisation")
        << false << QString() << "" << QByteArray("Bearer sk-test") << QByteArray();
    QTest::newRow("relay with token") << true << "user-token"
                                      << "org-1" << QByteArray("Bearer user-token") << QByteArray();
    QTest::newRow("relay without token")
        << true << QString() << "org-1" << QByteArray() << QByteArray();
}

void TstRequestHandler::headersByMode()
{
    QFETCH(bool, relay);
    QFETCH(QString, token);
    QFETCH(QString, organization);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, orgHeader);

    relayKey().setValue(relay);
    if (relay)
        customHostKey().setValue(QStringLiteral("http://127.0.0.1:1")); // the relay wins over it
    if (!token.isEmpty())
        quillora::test::setUserToken(token);

    m_server->enqueue(ScriptedResponse::events({sse(chunkJson("a")), "data: [DONE]\n\n"}));
    RequestHandler h = handler();
    h.configuration.organization = organization;
    auto stream = h.stream<Chat>(chatRequest());
    Outcome out;
    QCoro::waitFor(drain(stream, out));
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");

    QCOMPARE(m_server->requests().size(), 1);
    const auto &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.header("Host"), m_server->hostAndPort().toUtf8());
    QCOMPARE(request.header("Authorization"), authorization);
    QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
    QCOMPARE(request.header("OpenAI-Organization"), orgHeader);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
    QCOMPARE(body.value("max_tokens").toInt(), 100);
    QVERIFY(body.contains("top_p"));
}

void TstRequestHandler::streamDeliversEventsInOrderAndHeadersOnceAtTheEnd()
{
    ScriptedResponse r = ScriptedResponse::events(
        {"data: " + chunkJson("Hel").left(20),
            chunkJson("Hel").mid(20) + "\n\n" + sse(chunkJson("lo")),
            sse(chunkJson("!",
                R"(,"x-quillora-tokens":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})")),
            "data: [DONE]\n\n"},
        30);
    r.headers.append(qMakePair(QByteArray("x-request-id"), QByteArray("r-1")));
    r.headers.append(
        qMakePair(QByteArray("x-quillora-tokens"), QByteArray("{\"total_tokens\":3}")));
    m_server->enqueue(r);

    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    QCoro::waitFor(drain(stream, out, [&](qsizetype) { QCOMPARE(out.headerCalls, 0); }));

    QVERIFY(!out.error);
    QCOMPARE(out.values.size(), 3);
    QCOMPARE(deltaText(out.values.at(0)), QStringLiteral("Hel"));
    QCOMPARE(deltaText(out.values.at(1)), QStringLiteral("lo"));
    QCOMPARE(deltaText(out.values.at(2)), QStringLiteral("!"));
    QCOMPARE(out.values.at(0).created, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    QCOMPARE(out.headerCalls, 1);
    QCOMPARE(out.valuesAtHeaders, 3);
    QCOMPARE(headerValue(out.headers, "x-request-id"), std::optional<QByteArray>("r-1"));
    // This answer is not the relay's over https: its extras are not believed.
    QVERIFY(!headerValue(out.headers, "x-quillora-tokens"));
    QVERIFY(!out.values.at(2).x_quillora_tokens);
}

// A request sent with "stream" false answers one JSON object; read the streamed way it is one
// value, not an error.
void TstRequestHandler::wholeAnswerThroughTheStream()
{
    m_server->enqueue(ScriptedResponse::whole(200,
        R"({"id":"w","object":"chat.completion","created":3,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":"whole"},"finish_reason":"stop"}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})"));
    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    QCoro::waitFor(drain(stream, out));
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
    QCOMPARE(out.values.size(), 1);
    QCOMPARE(out.values.first().choices.first().message->text(),
        std::optional<QString>(QStringLiteral("whole")));
    QCOMPARE(out.values.first().usage, std::optional(Usage {1, 1, 2}));
    QCOMPARE(out.headerCalls, 1);
}

// Servers that leave out "id", "created" or "index" are read, streamed and whole; what cannot be
// read (no choices) is still refused as an unreadable answer.
void TstRequestHandler::answersWithoutIdCreatedOrIndex_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text"); // empty: the answer is refused
    const QByteArray noHeads
        = R"({"object":"chat.completion.chunk","model":"m","choices":[{"delta":{"content":"hi"}}]})";
    const QByteArray wholeNoHeads
        = R"({"object":"chat.completion","model":"m","choices":[{"message":{"role":"assistant","content":"hi"}}]})";
    const QByteArray noChoices = R"({"object":"chat.completion","model":"m"})";
    QTest::newRow("streamed without id, created, index") << true << noHeads << "hi";
    QTest::newRow("streamed without id")
        << true
        << QByteArray(
               R"({"object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"hi"}}]})")
        << "hi";
    QTest::newRow("streamed without created")
        << true
        << QByteArray(
               R"({"id":"c","object":"o","model":"m","choices":[{"index":0,"delta":{"content":"hi"}}]})")
        << "hi";
    QTest::newRow("streamed without index")
        << true
        << QByteArray(
               R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"delta":{"content":"hi"}}]})")
        << "hi";
    QTest::newRow("whole without id, created, index") << false << wholeNoHeads << "hi";
    QTest::newRow("streamed without choices") << true << noChoices << "";
    QTest::newRow("whole without choices") << false << noChoices << "";
}

void TstRequestHandler::answersWithoutIdCreatedOrIndex()
{
    QFETCH(bool, streamed);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    if (streamed)
        m_server->enqueue(ScriptedResponse::events({sse(answer), "data: [DONE]\n\n"}, 0));
    else
        m_server->enqueue(ScriptedResponse::whole(200, answer));
    const ChatProvider provider(handler());
    std::optional<CreateChatRequest> built;
    if (streamed) {
        Outcome out;
        auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
        QCoro::waitFor(drain(stream, out));
        if (text.isEmpty()) {
            QVERIFY(out.error);
            QCOMPARE(out.error->kind(), ModelApiError::Kind::NoValue);
            return;
        }
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
        QCOMPARE(out.values.size(), 1);
        QCOMPARE(deltaText(out.values.first()), text);
        QCOMPARE(out.values.first().choices.first().index, qint64(0));
        return;
    }
    const auto [result, error] = run(provider.create(ModelID(Model::GPT3::gpt3_5Turbo), {},
        std::nullopt, 0.5, 1.0, 1, false, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt, built));
    if (text.isEmpty()) {
        QVERIFY(error); // a whole body that is no answer is reported with its excerpt
        return;
    }
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(result->choices.first().message->text(), std::optional<QString>(text));
    QVERIFY(result->id.isEmpty());
    QVERIFY(!result->created.isValid());
}

void TstRequestHandler::twoStreamsRunIndependently()
{
    auto script = [](const QString &letter) {
        return ScriptedResponse::events({sse(chunkJson(letter + "1")), sse(chunkJson(letter + "2")),
                                            sse(chunkJson(letter + "3")), "data: [DONE]\n\n"},
            15);
    };
    m_server->enqueue(script("a"));
    m_server->enqueue(script("b"));
    const RequestHandler h = handler();
    auto first = h.stream<Chat>(chatRequest());
    auto second = h.stream<Chat>(chatRequest());
    Outcome one, two;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto a = drain(first, one);
        auto b = drain(second, two);
        co_await a;
        co_await b;
    }());
    QVERIFY(!one.error && !two.error);
    QStringList texts;
    for (const Outcome *o : {&one, &two}) {
        QCOMPARE(o->values.size(), 3);
        const QString letter = deltaText(o->values.first()).left(1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(deltaText(o->values.at(i)), letter + QString::number(i + 1));
        texts << letter;
    }
    texts.sort();
    QCOMPARE(texts, (QStringList {"a", "b"}));
}

void TstRequestHandler::errorStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("bodyKind"); // index into ErrorBody

    QTest::newRow("401 with the API's error")
        << 401
        << QByteArray(R"({"error":{"message":"Incorrect API key","type":"invalid_request_error"}})")
        << QByteArray("application/json") << "Incorrect API key" << 1;
    QTest::newRow("500 with the relay's error")
        << 500 << QByteArray(R"({"success":false,"error":"upstream failed"})")
        << QByteArray("application/json") << "upstream failed" << 3;
    QTest::newRow("502 HTML page")
        << 502
        << QByteArray(
               "<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>")
        << QByteArray("text/html") << "502 Bad Gateway" << 0;
    QTest::newRow("500 with an empty object")
        << 500 << QByteArray("{}") << QByteArray("application/json") << "{}" << 0;
    QTest::newRow("429 as an event")
        << 429 << QByteArray("data: {\"error\":{\"message\":\"slow down\"}}\n\n")
        << QByteArray("text/event-stream") << "slow down" << 1;
    QTest::newRow("302 with its page")
        << 302 << QByteArray("Found. Redirecting to https://elsewhere.example/")
        << QByteArray("text/plain") << "服务器要求转到别处，已拒绝" << 0;
    QTest::newRow("307 with an error body")
        << 307 << QByteArray(R"({"error":{"message":"moved"}})") << QByteArray("application/json")
        << "服务器要求转到别处，已拒绝" << 0;
}

void TstRequestHandler::errorStatuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, message);
    QFETCH(int, bodyKind);

    m_server->enqueue(ScriptedResponse::whole(status, body, contentType));
    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    QCoro::waitFor(drain(stream, out));
    QVERIFY(out.error);
    QCOMPARE(out.error->kind(), ModelApiError::Kind::HttpStatus);
    QCOMPARE(out.error->httpStatus(), status);
    QCOMPARE(out.error->message(), message);
    QCOMPARE(int(out.error->body().index()), bodyKind);
    QCOMPARE(out.headerCalls, 0);
}

void TstRequestHandler::performReportsTheStatusToo()
{
    m_server->enqueue(ScriptedResponse::whole(401, R"({"error":{"message":"no key"}})"));
    const RequestHandler h = handler();
    const auto [value, error] = run(h.perform<Chat>(chatRequest()));
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::HttpStatus);
    QCOMPARE(error->httpStatus(), 401);
    QCOMPARE(error->message(), QStringLiteral("no key"));
}

void TstRequestHandler::brokenStreams_data()
{
    QTest::addColumn<ChunkList>("chunks");
    QTest::addColumn<ScriptedResponse::Ending>("ending");
    QTest::addColumn<ModelApiError::Kind>("kind");
    QTest::addColumn<int>("values");
    QTest::addColumn<QString>("message");

    const QByteArray one = sse(chunkJson("a"));
    QTest::newRow("body ends inside an event")
        << ChunkList {one, "data: {\"id\":\"c1\",\"obj"} << Ending::Complete
        << ModelApiError::Kind::IncompleteStream << 1 << "回答在中途被截断";
    QTest::newRow("body ends without the end marker")
        << ChunkList {one} << Ending::Complete << ModelApiError::Kind::IncompleteStream << 1
        << "回答缺少结束标记，可能不完整";
    QTest::newRow("connection drops mid-body")
        << ChunkList {one, "data: {\"id\""} << Ending::CloseAbruptly << ModelApiError::Kind::Network
        << 1 << "服务器提前关闭了连接";
    QTest::newRow("error body as an event of a 200")
        << ChunkList {one, sse(R"({"error":{"message":"quota exceeded"}})")} << Ending::Complete
        << ModelApiError::Kind::ErrorBody << 1 << "quota exceeded";
    QTest::newRow("error body over lines in a 200")
        << ChunkList {"{\n  \"error\": {\n    \"message\": \"bad model\"\n  }\n}\n"}
        << Ending::Complete << ModelApiError::Kind::ErrorBody << 0 << "bad model";
    QTest::newRow("plain text before the end marker")
        << ChunkList {"upstream error\n", "data: [DONE]\n\n"} << Ending::Complete
        << ModelApiError::Kind::PlainText << 0 << "upstream error";
    QTest::newRow("empty object is no answer and no error body")
        << ChunkList {sse("{}"), "data: [DONE]\n\n"} << Ending::Complete
        << ModelApiError::Kind::NoValue << 0 << "无法读取的回答：{}";
    QTest::newRow("body without a single event")
        << ChunkList {"\n"} << Ending::Complete << ModelApiError::Kind::NoValue << 0 << "回答为空";
    ChunkList endless {one, "data: {\"id\":\""};
    for (qsizetype sent = 0; sent <= EventStreamDecoder::kEventCap; sent += 256 * 1024)
        endless << QByteArray(256 * 1024, 'x');
    QTest::newRow("an event line that never ends")
        << endless << Ending::Hang << ModelApiError::Kind::TooLarge << 1
        << "回答中的一条消息超过 4 MiB，已停止接收";
}

void TstRequestHandler::brokenStreams()
{
    QFETCH(ChunkList, chunks);
    QFETCH(ScriptedResponse::Ending, ending);
    QFETCH(ModelApiError::Kind, kind);
    QFETCH(int, values);
    QFETCH(QString, message);

    ScriptedResponse r = ScriptedResponse::events(chunks, chunks.size() > 10 ? 0 : 20);
    r.ending = ending;
    m_server->enqueue(r);
    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    QCoro::waitFor(drain(stream, out));
    QVERIFY(out.error);
    QCOMPARE(out.error->kind(), kind);
    QCOMPARE(out.values.size(), values); // what came before the failure stays delivered
    QCOMPARE(out.error->message(), message);
    QCOMPARE(out.headerCalls, 0);
}

// An answer not asked to be streamed is read as it arrives: one JSON value however laid out,
// or events a server streams anyway, delivered before any fault; a body that never ends is
// refused at the cap while it arrives, not read whole.
void TstRequestHandler::oneShotIsReadAsItArrives_data()
{
    QTest::addColumn<ChunkList>("chunks");
    QTest::addColumn<ScriptedResponse::Ending>("ending");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message"); // empty: no error

    const QByteArray whole
        = R"({"id":"w","object":"chat.completion","created":3,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":"whole"}}]})";
    const QByteArray pretty = QJsonDocument::fromJson(whole).toJson(QJsonDocument::Indented);
    const QByteArray a = sse(chunkJson("a"));
    const QByteArray b = sse(chunkJson("b"));
    QTest::newRow("one JSON value")
        << ChunkList {whole} << Ending::Complete << QStringList {"whole"} << QString();
    QTest::newRow("one JSON value over lines, in pieces")
        << ChunkList {pretty.left(40), pretty.mid(40)} << Ending::Complete << QStringList {"whole"}
        << QString();
    QTest::newRow("events streamed anyway")
        << ChunkList {a, b, "data: [DONE]\n\n"} << Ending::Complete << QStringList {"a", "b"}
        << QString();
    QTest::newRow("closed early after two events")
        << ChunkList {a, b} << Ending::CloseAbruptly << QStringList {"a", "b"}
        << "服务器提前关闭了连接";
    QTest::newRow("events without the end marker")
        << ChunkList {a} << Ending::Complete << QStringList {"a"} << "回答缺少结束标记，可能不完整";
    QTest::newRow("stalls after an event")
        << ChunkList {a} << Ending::Hang << QStringList {"a"} << "服务器长时间没有回应，请求超时";
    QTest::newRow("an empty body")
        << ChunkList {} << Ending::Complete << QStringList {} << "服务器没有返回内容";
    ChunkList endless {R"({"id":"w","choices":[{"message":{"content":")"};
    for (qsizetype sent = 0; sent <= EventStreamDecoder::kEventCap; sent += 256 * 1024)
        endless << QByteArray(256 * 1024, 'x');
    QTest::newRow("a body without a line break that never ends")
        << endless << Ending::Hang << QStringList {} << "回答中的一条消息超过 4 MiB，已停止接收";
    ChunkList endlessLines {R"({"id":"w",)"};
    for (qsizetype sent = 0; sent <= EventStreamDecoder::kEventCap; sent += 256 * 1024)
        endlessLines << QByteArray(256 * 1024 - 1, ' ') + '\n';
    QTest::newRow("one JSON value over lines that never ends")
        << endlessLines << Ending::Hang << QStringList {}
        << "回答中的一条消息超过 4 MiB，已停止接收";
}

void TstRequestHandler::oneShotIsReadAsItArrives()
{
    QFETCH(ChunkList, chunks);
    QFETCH(ScriptedResponse::Ending, ending);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);

    ScriptedResponse r = ScriptedResponse::events(chunks, chunks.size() > 10 ? 0 : 20);
    r.ending = ending;
    m_server->enqueue(r);
    Outcome out;
    RequestHandler h = handler();
    h.performTimeoutMs = 500;
    auto answer = h.oneShot<Chat>(chatRequest());
    QCoro::waitFor(drain(answer, out));
    QStringList got;
    for (const Chat &value : std::as_const(out.values)) {
        const Chat::Choice &choice = value.choices.first();
        got << (choice.message ? choice.message->text() : choice.delta->text()).value_or(QString());
    }
    QCOMPARE(got, texts); // what came before the failure stays delivered
    QCOMPARE(out.error ? out.error->message() : QString(), message);
    if (ending == Ending::Hang)
        QTRY_COMPARE(m_server->clientAborts(), 1); // refused while it arrives
}

// Any other answer read whole is capped as it arrives too.
void TstRequestHandler::wholeBodyIsCappedAsItArrives()
{
    ChunkList endless;
    for (qsizetype sent = 0; sent <= PreparedRequest::kWholeBodyCap; sent += 1024 * 1024)
        endless << QByteArray(1024 * 1024, 'x');
    ScriptedResponse r = ScriptedResponse::events(endless, 0);
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    const RequestHandler h = handler();
    const auto [value, error] = run(h.perform<Chat>(chatRequest()));
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::TooLarge);
    QCOMPARE(error->message(), QStringLiteral("回答中的一条消息超过 16 MiB，已停止接收"));
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

void TstRequestHandler::endlessPeerIsReadNoFurtherThanItsCap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<EndlessServer::Mode>("mode");
    QTest::addColumn<qint64>("chunkBytes");
    QTest::addColumn<qint64>("cap");

    const qint64 eventCap = EventStreamDecoder::kEventCap;
    const qint64 wholeCap = PreparedRequest::kWholeBodyCap;
    const struct
    {
        const char *name;
        EndlessServer::Mode mode;
        qint64 chunkBytes;
    } framings[] = {
        {"no length", EndlessServer::Mode::LengthlessBody, 0},
        {"chunks of 64 KiB", EndlessServer::Mode::ChunkedBody, 64 * 1024},
        {"chunks of 1 MiB", EndlessServer::Mode::ChunkedBody, 1024 * 1024},
    };
    for (const auto &framing : framings) {
        QTest::addRow("stream, %s", framing.name)
            << "stream" << framing.mode << framing.chunkBytes << eventCap;
        QTest::addRow("one-shot, %s", framing.name)
            << "one-shot" << framing.mode << framing.chunkBytes << eventCap;
        QTest::addRow("whole, %s", framing.name)
            << "whole" << framing.mode << framing.chunkBytes << wholeCap;
    }
}

// A request with a body gets the reply's small read buffer too, so Qt takes from a peer that
// never ends no more than the cap and what is in flight, whatever its framing; the cap's text
// ends the exchange (bench_endless_peer measures the memory).
void TstRequestHandler::endlessPeerIsReadNoFurtherThanItsCap()
{
    QFETCH(QString, kind);
    QFETCH(EndlessServer::Mode, mode);
    QFETCH(qint64, chunkBytes);
    QFETCH(qint64, cap);

    EndlessServer peer(mode);
    if (chunkBytes > 0)
        peer.setChunkBytes(chunkBytes);
    if (kind == QLatin1String("stream")) {
        peer.setContentType("text/event-stream");
        peer.setBody("data: {\"id\":\"", 'x');
    } else {
        peer.setBody(R"({"id":"w","choices":[{"message":{"content":")", 'x');
    }
    QVERIFY(peer.listen());
    customHostKey().setValue(peer.url(QString()).toString());
    const RequestHandler h = handler();
    std::optional<ModelApiError> error;
    if (kind == QLatin1String("whole")) {
        error = run(h.perform<Chat>(chatRequest())).second;
    } else {
        auto stream = kind == QLatin1String("stream") ? h.stream<Chat>(chatRequest())
                                                      : h.oneShot<Chat>(chatRequest());
        Outcome out;
        QCoro::waitFor(drain(stream, out));
        error = out.error;
    }
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::TooLarge);
    QCOMPARE(error->message(),
        QStringLiteral("回答中的一条消息超过 %1 MiB，已停止接收").arg(cap / (1024 * 1024)));
    QTRY_COMPARE(peer.closedByClient(), 1);
    QVERIFY2(peer.sent() < cap + EndlessServer::kInFlightAllowance,
        qPrintable(QStringLiteral("%1 MB sent").arg(peer.sent() / 1e6)));
}

// A server may send far more events at once than the reader takes in one go: they wait in the
// reply and are decoded as the reader gets to them, every one of them, in order, before the end
// or the failure that came after them.
void TstRequestHandler::burstOfEventsIsDeliveredWhole_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<ScriptedResponse::Ending>("ending");
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<int>("values");
    QTest::addColumn<std::optional<ModelApiError::Kind>>("kind");

    const std::optional<ModelApiError::Kind> none;
    QTest::newRow("ends with the marker")
        << QByteArray("data: [DONE]\n\n") << Ending::Complete << 0 << 2000 << none;
    QTest::newRow("ends without the marker")
        << QByteArray() << Ending::Complete << 0 << 2000
        << std::optional(ModelApiError::Kind::IncompleteStream);
    QTest::newRow("connection drops inside the next event")
        << QByteArray("data: {\"id\"") << Ending::CloseAbruptly << 0 << 2000
        << std::optional(ModelApiError::Kind::Network);
    QTest::newRow("stopped inside the burst") << QByteArray() << Ending::Hang << 100 << 100
                                              << std::optional(ModelApiError::Kind::Cancelled);
}

void TstRequestHandler::burstOfEventsIsDeliveredWhole()
{
    QFETCH(QByteArray, end);
    QFETCH(ScriptedResponse::Ending, ending);
    QFETCH(int, stopAfter);
    QFETCH(int, values);
    QFETCH(std::optional<ModelApiError::Kind>, kind);

    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += sse(chunkJson(QString::number(i)));
    // What ends the answer comes a little later, as a server would send it.
    ScriptedResponse r
        = ScriptedResponse::events(end.isEmpty() ? ChunkList {burst} : ChunkList {burst, end}, 20);
    r.ending = ending;
    m_server->enqueue(r);

    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    const StreamHandle handle = stream.handle();
    // The first value waits until the whole burst is in the reply.
    QCoro::waitFor(drain(stream, out, [&](qsizetype n) {
        if (n == 1)
            QTest::qWait(200);
        if (n == stopAfter)
            handle.stop();
    }));

    QCOMPARE(out.values.size(), values);
    for (int i = 0; i < values; ++i)
        QCOMPARE(deltaText(out.values.at(i)), QString::number(i));
    QCOMPARE(out.error ? std::optional(out.error->kind()) : std::nullopt, kind);
    QCOMPARE(out.headerCalls, kind ? 0 : 1);
}

// A fast server on the same machine: Qt puts bytes in the reply while the reader is busy and
// announces them a moment later. The reader finds them as it looks for more; each of them is
// delivered, and the answer ends, without waiting for the idle timeout.
void TstRequestHandler::bytesInTheReplyBeforeTheirReadyReadAreDelivered_data()
{
    QTest::addColumn<QByteArray>("unannounced");
    QTest::addColumn<QByteArray>("announcedLater");

    QByteArray burst;
    for (int i = 1; i < 200; ++i)
        burst += sse(chunkJson(QString::number(i)));
    const QByteArray done("data: [DONE]\n\n");
    QTest::newRow("the end announced later") << burst << QByteArray(sse(chunkJson("200")) + done);
    QTest::newRow("the end among them")
        << QByteArray(burst + sse(chunkJson("200")) + done) << QByteArray();
}

void TstRequestHandler::bytesInTheReplyBeforeTheirReadyReadAreDelivered()
{
    QFETCH(QByteArray, unannounced);
    QFETCH(QByteArray, announcedLater);

    HeldReplyManager nam;
    RequestHandler h = quillora::test::serverHandler(nam, *m_server);
    Outcome out;
    auto stream = h.stream<Chat>(chatRequest(), recordHeaders(out));
    const StreamHandle handle = stream.handle();
    QVERIFY(nam.reply);
    QPointer<HeldReply> reply = nam.reply;
    bool drained = false;
    // Named: the coroutine reads its captures through this object.
    const auto read = [&]() -> QCoro::Task<> {
        co_await drain(stream, out, [&](qsizetype n) {
            if (n != 1 || !reply)
                return;
            reply->arrive(unannounced, false);
            if (!announcedLater.isEmpty())
                QMetaObject::invokeMethod(
                    reply, [&] { reply->arrive(announcedLater, true); }, Qt::QueuedConnection);
        });
        drained = true;
    };
    QCoro::Task<> reading = read();
    // A reader left waiting is stopped before the test's objects go.
    const auto stopReader = qScopeGuard([&] {
        handle.stop();
        (void)QTest::qWaitFor([&] { return drained; });
    });
    reply->arrive(sse(chunkJson("0")), true);

    QTRY_VERIFY_WITH_TIMEOUT(drained, 10'000);
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
    QCOMPARE(out.values.size(), 201);
    for (int i = 0; i < 201; ++i)
        QCOMPARE(deltaText(out.values.at(i)), QString::number(i));
    QCOMPARE(out.headerCalls, 1);
}

void TstRequestHandler::stopAbortsTheConnection()
{
    ScriptedResponse r = ScriptedResponse::events({sse(chunkJson("a")), sse(chunkJson("b"))}, 10);
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    Outcome out;
    auto stream = handler().stream<Chat>(chatRequest(), recordHeaders(out));
    const StreamHandle handle = stream.handle();
    QCoro::waitFor(drain(stream, out, [&](qsizetype n) {
        if (n == 2)
            handle.stop();
    }));
    QVERIFY(out.error);
    QCOMPARE(out.error->kind(), ModelApiError::Kind::Cancelled);
    QCOMPARE(out.values.size(), 2);
    QVERIFY(!handle.isRunning());
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

void TstRequestHandler::leavingTheLoopAndDroppingTheStreamAbortsIt()
{
    ScriptedResponse r = ScriptedResponse::events({sse(chunkJson("a")), sse(chunkJson("b"))}, 10);
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    int seen = 0;
    {
        auto stream = std::make_unique<ResponseStream<Chat>>(handler().stream<Chat>(chatRequest()));
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                QCORO_FOREACH(const Chat &chunk, stream->values())
                {
                    Q_UNUSED(chunk);
                    ++seen;
                    break;
                }
            } catch (const ModelApiError &) {
            }
        }());
    }
    QCOMPARE(seen, 1);
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

void TstRequestHandler::streamTimeout()
{
    ScriptedResponse r = ScriptedResponse::events({sse(chunkJson("a"))});
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    RequestHandler h = handler();
    h.streamTimeoutMs = 300;
    Outcome out;
    auto stream = h.stream<Chat>(chatRequest());
    QCoro::waitFor(drain(stream, out));
    QVERIFY(out.error);
    QCOMPARE(out.error->kind(), ModelApiError::Kind::Timeout);
    QCOMPARE(out.error->message(), QStringLiteral("服务器长时间没有回应，请求超时"));
    QCOMPARE(out.values.size(), 1);
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

void TstRequestHandler::tricklingServerMeetsTheOverallTimeout_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::newRow("stream") << true;
    QTest::newRow("one-shot") << false;
}

// A byte now and then keeps the idle timer from firing; the overall limit still ends it.
void TstRequestHandler::tricklingServerMeetsTheOverallTimeout()
{
    QFETCH(bool, streamed);
    ChunkList trickle {sse(chunkJson("a"))};
    for (int i = 0; i < 200; ++i)
        trickle << ":\n";
    ScriptedResponse r = ScriptedResponse::events(trickle, 20);
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    RequestHandler h = handler();
    h.streamTimeoutMs = 2000;
    h.performTimeoutMs = 2000;
    h.overallTimeoutMs = 300;
    std::optional<ModelApiError> error;
    Outcome out;
    if (streamed) {
        auto stream = h.stream<Chat>(chatRequest());
        QCoro::waitFor(drain(stream, out));
        error = out.error;
        QCOMPARE(out.values.size(), 1);
    } else {
        error = run(h.perform<Chat>(chatRequest())).second;
    }
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::Timeout);
    QCOMPARE(error->message(), QStringLiteral("回答用时过长，请求超时"));
    QTRY_COMPARE(m_server->clientAborts(), 1);
}

void TstRequestHandler::performTimeout()
{
    ScriptedResponse r = ScriptedResponse::events({});
    r.ending = Ending::Hang;
    m_server->enqueue(r);
    RequestHandler h = handler();
    h.performTimeoutMs = 300;
    const auto [value, error] = run(h.perform<Chat>(chatRequest()));
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::Timeout);
    QCOMPARE(error->message(), QStringLiteral("服务器长时间没有回应，请求超时"));
}

void TstRequestHandler::notFiniteNumberIsRefusedBeforeSending()
{
    const ChatProvider provider(handler());
    std::optional<CreateChatRequest> built = chatRequest(0.25);
    for (double bad : {std::nan(""), double(INFINITY)}) {
        try {
            (void)provider.stream(ModelID(Model::GPT3::gpt4), {}, std::nullopt, bad, 1.0, 1, true,
                {}, std::nullopt, 0.0, 0.0, {}, std::nullopt, built);
            QFAIL("no error");
        } catch (const ModelApiError &e) {
            QCOMPARE(e.kind(), ModelApiError::Kind::InvalidValue);
        }
        const auto [value, error] = run(provider.create(ModelID(Model::GPT3::gpt4), {},
            std::nullopt, 0.5, 1.0, 1, false, {}, std::nullopt, bad, 0.0, {}, std::nullopt, built));
        QVERIFY(error);
        QCOMPARE(error->kind(), ModelApiError::Kind::InvalidValue);
    }
    QCOMPARE(built->bodyData->temperature, 0.25); // the earlier request stays
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
}

void TstRequestHandler::refusedCustomHostSendsNothing()
{
    customHostKey().setValue(QStringLiteral("http://example.com"));
    try {
        (void)handler().stream<Chat>(chatRequest());
        QFAIL("no error");
    } catch (const ModelApiError &e) {
        QCOMPARE(e.kind(), ModelApiError::Kind::InvalidUrl);
        QCOMPARE(e.requestHandlerError(), std::optional(RequestHandlerError::invalidURLGenerated));
        QCOMPARE(e.message(),
            QStringLiteral("自定义服务器地址不安全：只有本机地址可以使用 http，请使用 https"));
    }
}

void TstRequestHandler::createJoinsTheChoicesOfEveryLine()
{
    const QByteArray first
        = R"({"id":"a","object":"chat.completion","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":"one"}}],"usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7}})";
    const QByteArray second
        = R"({"id":"b","object":"chat.completion","created":2,"model":"m","choices":[{"index":1,"message":{"role":"assistant","content":"two"}}]})";
    m_server->enqueue(ScriptedResponse::whole(200, first + "\n" + second + "\n"));
    const ChatProvider provider(handler());
    std::optional<CreateChatRequest> built;
    const auto [result, error] = run(provider.create(ModelID(Model::GPT3::gpt3_5Turbo), {},
        std::nullopt, 0.5, 1.0, 1, false, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt, built));
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    const Chat chat = *result;
    QVERIFY(built);
    QCOMPARE(chat.id, QStringLiteral("a"));
    QCOMPARE(chat.choices.size(), 2);
    QCOMPARE(chat.choices.at(1).message->text(), std::optional<QString>(QStringLiteral("two")));
    QCOMPARE(chat.usage, std::optional(Usage {3, 4, 7}));
    QVERIFY(!QJsonDocument::fromJson(m_server->requests().first().body)
                 .object()
                 .value("stream")
                 .toBool());
}

// A whole answer far longer than an error page is still an answer, not plain text.
void TstRequestHandler::longOneShotAnswerIsRead()
{
    const QString text = QString(40'000, QChar(0x4E2D)); // 120 kB of UTF-8
    m_server->enqueue(ScriptedResponse::whole(200,
        R"({"id":"a","object":"chat.completion","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":")"
            + text.toUtf8() + "\"}}]}"));
    const RequestHandler h = handler();
    const auto [values, error] = run(h.perform<Chat>(chatRequest()));
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(values->size(), 1);
    QCOMPARE(values->first().choices.first().message->text(), std::optional(text));
}

// A completion answers its first object alone; a vision exchange joins the choices of every
// object and always asks for a whole answer; a body without any answer fails either way.
void TstRequestHandler::completionAndVisionCreate()
{
    const QByteArray firstCompletion
        = R"({"id":"a","object":"text_completion","created":1,"model":"davinci","choices":[{"text":"one","index":0}]})";
    const QByteArray secondCompletion
        = R"({"id":"b","object":"text_completion","created":2,"model":"davinci","choices":[{"text":"two","index":1}]})";
    const QByteArray firstVision
        = R"({"id":"v","object":"chat.completion","created":1,"model":"gpt-4-vision-preview","choices":[{"index":0,"message":{"role":"assistant","content":"one"}}],"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})";
    const QByteArray secondVision
        = R"({"id":"w","object":"chat.completion","created":2,"model":"gpt-4-vision-preview","choices":[{"index":1,"message":{"role":"assistant","content":"two"}}],"usage":{"prompt_tokens":0,"completion_tokens":0,"total_tokens":0}})";
    m_server->enqueue(
        ScriptedResponse::whole(200, firstCompletion + "\n" + secondCompletion + "\n"));
    m_server->enqueue(ScriptedResponse::whole(200, firstVision + "\n" + secondVision + "\n"));
    m_server->enqueue(ScriptedResponse::whole(200, "data: [DONE]\n\n"));
    m_server->enqueue(ScriptedResponse::whole(200, "data: [DONE]\n\n"));

    const CompletionProvider completions(handler());
    std::optional<CreateCompletionRequest> built;
    const auto [completion, completionError] = run(
        completions.create(ModelID(Model::GPT3::davinci), {QStringLiteral("say")}, std::nullopt, 16,
            0.5, 1.0, 1, false, std::nullopt, false, {}, 0.0, 0.0, 1, {}, std::nullopt, built));
    QVERIFY2(!completionError, completionError ? qPrintable(completionError->message()) : "");
    QVERIFY(built);
    QCOMPARE(completion->id, QStringLiteral("a"));
    QCOMPARE(completion->choices.size(), 1);
    QCOMPARE(completion->choices.first().text, QStringLiteral("one"));

    const ChatWithImageProvider vision(handler());
    const QList<ChatWithImage::Message> messages {
        ChatWithImage::Message::user({ChatWithImage::Content::text(QStringLiteral("what is it")),
            ChatWithImage::Content::imageUrl({QStringLiteral("https://example.com/a.png")})})};
    const auto [joined, visionError] = run(vision.create(
        ModelID(Model::GPT3::gpt4), messages, 0.5, 1.0, 1, {}, 300, 0.0, 0.0, {}, std::nullopt));
    QVERIFY2(!visionError, visionError ? qPrintable(visionError->message()) : "");
    QCOMPARE(joined->id, QStringLiteral("v"));
    QCOMPARE(joined->choices.size(), 2);
    QCOMPARE(joined->choices.at(1).message.text, QStringLiteral("two"));
    QCOMPARE(joined->usage, (Usage {1, 2, 3}));
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().at(1).body).object();
    QCOMPARE(sent.value("stream"), QJsonValue(false));
    QCOMPARE(sent.value("max_tokens"), QJsonValue(300));

    const auto [noCompletion, noCompletionError]
        = run(completions.create(ModelID(Model::GPT3::davinci), {}, std::nullopt, 16, 0.5, 1.0, 1,
            false, std::nullopt, false, {}, 0.0, 0.0, 1, {}, std::nullopt, built));
    QVERIFY(noCompletionError);
    QCOMPARE(noCompletionError->kind(), ModelApiError::Kind::NoValue);
    const auto [noVision, noVisionError] = run(vision.create(ModelID(Model::GPT3::gpt4), messages,
        0.5, 1.0, 1, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt));
    QVERIFY(noVisionError);
    QCOMPARE(noVisionError->kind(), ModelApiError::Kind::NoValue);
}

void TstRequestHandler::emptyBodyIsReported()
{
    m_server->enqueue(ScriptedResponse::whole(200, {}));
    m_server->enqueue(ScriptedResponse::whole(200, {}));
    const RequestHandler h = handler();
    const auto [value, error] = run(h.perform<Chat>(chatRequest()));
    QVERIFY(error);
    QCOMPARE(error->requestHandlerError(), std::optional(RequestHandlerError::responseBodyMissing));
    Outcome out;
    auto stream = h.stream<Chat>(chatRequest());
    QCoro::waitFor(drain(stream, out));
    QVERIFY(out.error);
    QCOMPARE(out.error->kind(), ModelApiError::Kind::NoValue);
}

void TstRequestHandler::modelsAreListedAndRetrieved()
{
    const QByteArray model
        = R"({"id":"gpt-4","object":"model","created":1000,"owned_by":"openai","permission":[],"root":"gpt-4","parent":null})";
    m_server->enqueue(ScriptedResponse::whole(200, R"({"object":"list","data":[)" + model + "]}"));
    m_server->enqueue(ScriptedResponse::whole(200, model));
    const ModelProvider provider(handler());
    const auto [models, listError] = run(provider.list());
    QVERIFY(!listError);
    QCOMPARE(models->size(), 1);
    QCOMPARE(models->first().ownedBy, QStringLiteral("openai"));
    const auto [one, oneError] = run(provider.retrieve(QStringLiteral("gpt-4")));
    QVERIFY(!oneError);
    QCOMPARE(one->created, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    QCOMPARE(m_server->requests().at(0).method, QByteArray("GET"));
    QCOMPARE(m_server->requests().at(0).path, QByteArray("/v1/models"));
    QCOMPARE(m_server->requests().at(1).path, QByteArray("/v1/models/gpt-4"));
    QVERIFY(m_server->requests().at(1).body.isEmpty());

    // An id is one path segment, whatever it holds.
    m_server->enqueue(ScriptedResponse::whole(200, model));
    const auto [odd, oddError] = run(provider.retrieve(QStringLiteral("ft:a/../b c?d#e%2F")));
    QVERIFY2(!oddError, oddError ? qPrintable(oddError->message()) : "");
    QCOMPARE(
        m_server->requests().at(2).path, QByteArray("/v1/models/ft%3Aa%2F..%2Fb%20c%3Fd%23e%252F"));
    for (const char *climbing : {"..", "."}) {
        const auto [none, refused] = run(provider.retrieve(QLatin1String(climbing)));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), ModelApiError::Kind::InvalidUrl);
    }
    QCOMPARE(m_server->requests().size(), 3);
}

void TstRequestHandler::completionStream()
{
    auto piece = [](const char *text) {
        return sse(
            QByteArray(
                R"({"id":"x","object":"text_completion","created":5,"model":"davinci","choices":[{"text":")")
            + text + R"(","index":0,"logprobs":null,"finish_reason":null}]})");
    };
    m_server->enqueue(
        ScriptedResponse::events({piece("a"), piece("b") + piece("c"), "data: [DONE]\n\n"}));
    const CompletionProvider provider(handler());
    std::optional<CreateCompletionRequest> built;
    auto stream
        = provider.stream(ModelID(Model::GPT3::davinci), {QStringLiteral("say")}, std::nullopt, 16,
            0.5, 1.0, 1, true, std::nullopt, false, {}, 0.0, 0.0, 1, {}, std::nullopt, built);
    QStringList texts;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            QCORO_FOREACH(const Completion &c, stream.values())
            texts << c.choices.first().text;
        } catch (const ModelApiError &e) {
            texts << QStringLiteral("error: ") + e.message();
        }
    }());
    QCOMPARE(texts, (QStringList {"a", "b", "c"}));
    QCOMPARE(m_server->requests().first().path, QByteArray("/v1/completions"));
}

QTEST_GUILESS_MAIN(TstRequestHandler)
#include "tst_request_handler.moc"
