/*
 * Drives the HankoAPI client against a local fake HTTP server and checks both the request that
 * went out and the result or error that came back. A _data slot builds rows, and its partner sets
 * one canned answer per row, runs one coroutine to its end with QCoro::waitFor, then compares. The
 * server is started once and shared, so init() empties its record before each slot and row. The
 * transport slots at the end do without it: one calls a closed port, the other a server that does
 * not finish its answer.
 */
#include "account/authservice/hanko_api.h"
#include "platform/bounded_reply.h"
#include "support/endless_server.h"
#include "support/fake_product_server.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace quillora;
using test::EndlessServer;
using test::FakeAnswer;
using test::FakeProductServer;

namespace {

// Single quotes stand for double quotes.
QJsonObject j(const char *text)
{
    // The replacement hits each single quote, so the text cannot hold an apostrophe. Text that
    // does not parse gives an empty object rather than an error, and then shows up as a failed
    // body comparison.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Written with single quotes, so it has to go through the same replacement before it is served.
// The id p1 and the ttl 300 are checked again in passcodeFinish().
const char *const passcodeBody = "{'id':'p1','ttl':300,'created_at':'2023-01-01T00:00:00Z'}";

// Runs one operation and reports its error kind (or nothing on success).
using Operation = std::function<std::optional<AuthServiceError>(HankoAPI &)>;

// Drops the value type, so that operations with different result types fit the one Operation
// signature. The error is copied into the optional and so outlives the temporary result it came
// from.
template<class T> std::optional<AuthServiceError> errorOf(const AuthResult<T> &result)
{
    return result ? std::nullopt : std::optional(result.error);
}

Operation createUser()
{
    // waitFor() runs an event loop until the coroutine is done, so the call looks synchronous to
    // the test while network events are still handled.
    return [](HankoAPI &api) {
        return errorOf(QCoro::waitFor(api.createUser(QStringLiteral("a@b"))));
    };
}

// Serves as the argument of the call and, through toJson(), as the expected body, so both sides of
// that comparison start from the same value.
HankoInitializeWebauthnRegistrationRequest startRequest()
{
    return {{QStringLiteral("u1"), {}, {}},
        {{}, HankoInitializeWebauthnRegistrationRequest::ConveyancePreference::None}};
}

// Keeps the Authorization header of each request as the client built it, before HTTP trims it.
class RecordingManager : public QNetworkAccessManager
{
public:
    // One entry per request, in the order sent. An empty optional means the header was absent,
    // which is not the same as a header with an empty value.
    QList<std::optional<QByteArray>> authorizations;

protected:
    // QNetworkAccessManager sends its get, post and similar calls through this virtual, so one
    // override sees them before anything is written to the socket. The request itself is passed on
    // unchanged.
    QNetworkReply *createRequest(
        Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // hasRawHeader() has to be asked first: rawHeader() returns an empty array for a missing
        // header too, and the two cases would look alike.
        authorizations.append(request.hasRawHeader("Authorization")
                ? std::optional(request.rawHeader("Authorization"))
                : std::nullopt);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

// addColumn and QFETCH need these types known to Qt's meta-type system. The macro specializes a Qt
// template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<quillora::AuthServiceError::Kind>)

class TstHankoApi : public QObject
{
    Q_OBJECT

    FakeProductServer m_server;
    // Only clients made by run() use this manager. The slots that build a HankoAPI from a URL
    // alone leave nothing in its list.
    RecordingManager m_manager;

    // The client lives just for this call. That works because an operation waits for its coroutine
    // before it returns; one that merely started a request would outlive its client.
    std::optional<AuthServiceError> run(const Operation &operation, const QUrl &base)
    {
        HankoAPI api(base, &m_manager);
        return operation(api);
    }

private Q_SLOTS:
    // If this check fails, Qt Test runs none of the test slots, so they can rely on a listening
    // server.
    void initTestCase() { QVERIFY(m_server.start()); }

    void init()
    {
        // Needed because requests() expects exactly one recorded call and exactly one recorded
        // header; leftovers of an earlier row would break both counts.
        m_server.clear();
        m_server.setHandler({});
        m_manager.authorizations.clear();
    }

    // Every operation: one JSON POST to its path under the base path, its body and its header.
    void requests_data()
    {
        // Rows must stream their values in this order and with these exact types. An empty
        // authorization says that no such header may be sent; answer is the body the server gives
        // back.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<std::optional<QByteArray>>("authorization");
        QTest::addColumn<QByteArray>("answer");
        const std::optional<QByteArray> none;
        QTest::newRow("create user") << createUser() << "/api/users" << j("{'email':'a@b'}") << none
                                     << QByteArray("{\"id\":\"u1\"}");
        // A null QString is still sent as the key with an empty string; the key is not left out.
        QTest::newRow("user details") << Operation(
            [](HankoAPI &api) { return errorOf(QCoro::waitFor(api.getUserDetails(QString()))); })
                                      << "/api/user" << j("{'email':''}") << none
                                      << QByteArray("{\"id\":\"u\",\"verified\":true,\"email_id\":"
                                                    "\"e\",\"has_webauthn_credential\":false}");
        QTest::newRow("passcode start") << Operation([](HankoAPI &api) {
            return errorOf(QCoro::waitFor(api.initializePasscodeLogin(QStringLiteral("u1"))));
        }) << "/api/passcode/login/initialize"
                                        << j("{'user_id':'u1'}") << none
                                        << QByteArray(passcodeBody).replace('\'', '"');
        // requests() recognizes this row by the end of its path and expects a Decoding error for
        // it. Another row with the same path would inherit that expectation, whatever its answer.
        QTest::newRow("passkey start, empty token") << Operation([](HankoAPI &api) {
            return errorOf(
                QCoro::waitFor(api.initializeWebauthnRegistration(QString(), startRequest())));
        }) << "/api/webauthn/registration/initialize"
                                                    << startRequest().toJson()
                                                    << std::optional<QByteArray>("Bearer ")
                                                    << QByteArray("{}");
        // Captured by value below, because the operation is stored in the row and runs after this
        // function has returned.
        const HankoFinalizeWebauthnRegistrationRequest finish(
            PasskeyCredential {"id", "data", "att"});
        QTest::newRow("passkey finish")
            << Operation([finish](HankoAPI &api) {
                   return errorOf(QCoro::waitFor(
                       api.finalizeWebauthnRegistration(QStringLiteral("t.o.k"), finish)));
               })
            << "/api/webauthn/registration/finalize" << finish.toJson()
            << std::optional<QByteArray>("Bearer t.o.k")
            << QByteArray("{\"credential_id\":\"c\",\"user_id\":\"u\"}");
    }

    void requests()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(std::optional<QByteArray>, authorization);
        QFETCH(QByteArray, answer);
        // The answer is tied to the expected path, so a client that posts elsewhere does not get
        // it.
        m_server.setResponse(path, FakeAnswer::text(answer, 200, "application/json"));
        // The base ends in a slash while the expected path is for example "/api/users", so the
        // client has to join the two with a single slash.
        const auto error = run(operation, m_server.baseUrl(QStringLiteral("/api/")));
        QCOMPARE(m_server.count(), 1);
        const auto call = m_server.last();
        QCOMPARE(call.method, QByteArray("POST"));
        QCOMPARE(call.path, path);
        QCOMPARE(call.header("Content-Type"), std::optional<QByteArray>("application/json"));
        // Compared as parsed objects, so key order and spacing do not matter. For the empty token
        // the header checks that follow expect "Bearer " as recorded by the manager and "Bearer"
        // as received by the server.
        QCOMPARE(call.json(), body);
        // The header as the client built it: "Bearer " keeps its blank, an empty token included.
        QCOMPARE(m_manager.authorizations, QList {authorization});
        // On the wire the server drops trailing blanks of a header value.
        QCOMPARE(call.header("Authorization"),
            authorization ? std::optional(authorization->trimmed()) : std::nullopt);
        // The passkey start answer here is empty: that one is refused as a record.
        if (path.endsWith(QLatin1String("registration/initialize")))
            QCOMPARE(error->kind, AuthServiceError::Kind::Decoding);
        else
            QVERIFY2(!error, qPrintable(error ? error->detail : QString()));
    }

    // Only 200 succeeds; any other status is read as the service's error body.
    void statuses_data()
    {
        // An empty kind stands for success. The code is the number inside the error body: the 409
        // row, whose body holds it as text, expects no code, so the HTTP status does not fill in
        // for it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<AuthServiceError::Kind>>("kind");
        QTest::addColumn<std::optional<qint64>>("code");
        const QByteArray user = "{\"user_id\":\"u1\",\"email\":\"a@b\"}";
        QTest::newRow("200") << 200 << user << std::optional<AuthServiceError::Kind>()
                             << std::optional<qint64>();
        // The body that succeeds with 200 fails here: read as an error body it has neither code
        // nor message.
        QTest::newRow("201 with a user")
            << 201 << user << std::optional(AuthServiceError::Kind::Decoding)
            << std::optional<qint64>();
        QTest::newRow("400 error body")
            << 400 << QByteArray("{\"code\":400,\"message\":\"bad email\"}")
            << std::optional(AuthServiceError::Kind::HttpError) << std::optional<qint64>(400);
        // The code has to be a JSON number. With "409" as text the error body does not decode as a
        // whole, so the kind is Decoding and not HttpError, and the message is not reported alone.
        QTest::newRow("code as text")
            << 409 << QByteArray("{\"code\":\"409\",\"message\":\"taken\"}")
            << std::optional(AuthServiceError::Kind::Decoding) << std::optional<qint64>();
        QTest::newRow("not JSON") << 500 << QByteArray("Internal Server Error")
                                  << std::optional(AuthServiceError::Kind::Decoding)
                                  << std::optional<qint64>();
        QTest::newRow("empty") << 502 << QByteArray()
                               << std::optional(AuthServiceError::Kind::Decoding)
                               << std::optional<qint64>();
        // Status 200 alone is not enough: a body that does not fit the user record is a decoding
        // error as well.
        QTest::newRow("200 with a list credential")
            << 200 << QByteArray("{\"webauthn_credentials\":[{\"id\":\"k\"}]}")
            << std::optional(AuthServiceError::Kind::Decoding) << std::optional<qint64>();
    }

    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<AuthServiceError::Kind>, kind);
        QFETCH(std::optional<qint64>, code);
        m_server.setResponse(
            QStringLiteral("/users"), FakeAnswer::text(body, status, "application/json"));
        HankoAPI api(m_server.baseUrl());
        const auto result = QCoro::waitFor(api.createUser(QStringLiteral("a@b")));
        // Turning success into an empty optional lets one comparison cover both outcomes, so an
        // unexpected success fails the row just as a wrong kind does.
        QCOMPARE(result ? std::nullopt : std::optional(result.error.kind), kind);
        if (result) {
            QCOMPARE(result->resolvedUserID(), std::optional<QString>(QStringLiteral("u1")));
            QCOMPARE(result->resolvedEmail(), std::optional<QString>(QStringLiteral("a@b")));
        }
        // Read after a success too, where the error part must hold no code.
        QCOMPARE(result.error.code, code);
        // Only the 400 row sets a code, hence the fixed text; a new row with a code would need the
        // same message.
        if (code)
            QCOMPARE(result.error.message, std::optional<QString>(QStringLiteral("bad email")));
    }

    // The status comes before the token: a refused finish is the service's error, a good
    // answer without a token has none.
    void passcodeFinish_data()
    {
        // Each row adds exactly one extra header. Rows that are to have no token use X-Other as
        // filler, because passcodeFinish() adds the header without a condition.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("headerName");
        QTest::addColumn<QByteArray>("headerValue");
        QTest::addColumn<std::optional<AuthServiceError::Kind>>("kind");
        QTest::addColumn<QString>("token");
        const QByteArray good = QByteArray(passcodeBody).replace('\'', '"');
        const std::optional<AuthServiceError::Kind> ok;
        QTest::newRow("header") << 200 << good << QByteArray("X-Auth-Token") << QByteArray("h.e.t")
                                << ok << "h.e.t";
        // Only the value of the hanko cookie counts as the token: "hanko=c.o.k; Path=/; HttpOnly;
        // Secure" gives "c.o.k", without the attributes.
        QTest::newRow("cookie") << 200 << good << QByteArray("Set-Cookie")
                                << QByteArray("hanko=c.o.k; Path=/; HttpOnly; Secure") << ok
                                << "c.o.k";
        QTest::newRow("neither") << 200 << good << QByteArray("X-Other") << QByteArray("x")
                                 << std::optional(AuthServiceError::Kind::NoJwt) << "";
        QTest::newRow("401 without token")
            << 401 << QByteArray("{\"code\":401,\"message\":\"wrong code\"}")
            << QByteArray("X-Other") << QByteArray("x")
            << std::optional(AuthServiceError::Kind::HttpError) << "";
        // A token in the header does not make up for an incomplete body: without ttl the whole
        // result is refused.
        QTest::newRow("token but no ttl")
            << 200 << QByteArray("{\"id\":\"p1\",\"created_at\":\"t\"}")
            << QByteArray("X-Auth-Token") << QByteArray("h.e.t")
            << std::optional(AuthServiceError::Kind::Decoding) << "";
    }

    void passcodeFinish()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, headerName);
        QFETCH(QByteArray, headerValue);
        QFETCH(std::optional<AuthServiceError::Kind>, kind);
        QFETCH(QString, token);
        m_server.setResponse(QStringLiteral("/passcode/login/finalize"),
            FakeAnswer::text(body, status, "application/json").withHeader(headerName, headerValue));
        HankoAPI api(m_server.baseUrl());
        const auto result
            = QCoro::waitFor(api.finalizePasscodeLogin(QStringLiteral("p1"), QString()));
        // The code was passed as a null QString and must arrive as an empty string under its key.
        QCOMPARE(m_server.last().json(), j("{'id':'p1','code':''}"));
        QCOMPARE(result ? std::nullopt : std::optional(result.error.kind), kind);
        if (result) {
            QCOMPARE(result->token, token);
            QCOMPARE(result->response.id, QStringLiteral("p1"));
            QCOMPARE(result->response.ttl, 300);
        }
        // Comparing an optional with a plain value is false when the optional is empty, so success
        // rows skip this block.
        if (kind == AuthServiceError::Kind::HttpError) {
            QCOMPARE(result.error.code, std::optional<qint64>(401));
            QCOMPARE(result.error.message, std::optional<QString>(QStringLiteral("wrong code")));
        }
    }

    void clientKeepsNoCookie()
    {
        m_server.setResponse(QStringLiteral("/passcode/login/finalize"),
            FakeAnswer::text(QByteArray(passcodeBody).replace('\'', '"'), 200, "application/json")
                .withHeader("Set-Cookie", "hanko=c.o.k; Path=/; HttpOnly"));
        // Both calls must go through this one client: a second client would start without cookies
        // anyway and prove nothing.
        HankoAPI api(m_server.baseUrl());
        QVERIFY(QCoro::waitFor(
            api.finalizePasscodeLogin(QStringLiteral("p1"), QStringLiteral("123456"))));
        // The result is ignored; only the request it sends is of interest, as it would carry the
        // cookie had the first answer's been kept.
        QCoro::waitFor(api.finalizePasscodeLogin(QStringLiteral("p1"), QStringLiteral("123456")));
        QVERIFY(!m_server.last().hasHeader("Cookie"));
    }

    void transportFailure()
    {
        // A port nobody listens on any more.
        QTcpServer closed;
        // Without a port number the system picks a free one. It has to be read before close(),
        // since serverPort() is 0 once the server no longer listens.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HankoAPI api(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        QCOMPARE(api.baseURL().port(), int(port));
        const auto result = QCoro::waitFor(api.createUser(QStringLiteral("a@b")));
        QVERIFY(!result);
        QCOMPARE(result.error.kind, AuthServiceError::Kind::Transport);
        // The Qt network code is kept next to the general kind, so a refused connection can be
        // told from other transport errors.
        QCOMPARE(result.error.network, QNetworkReply::ConnectionRefusedError);
    }

    void endlessAnswerStopsAtItsCap_data() { quillora::test::EndlessServer::addEndlessBodyRows(); }
    // A peer that never ends its answer is cut off at the cap, as bytes arrive, and its text said
    // (bench/net measures what it costs in memory).
    void endlessAnswerStopsAtItsCap()
    {
        QFETCH(EndlessServer::Mode, mode);
        EndlessServer server(mode);
        // The body opens a JSON string and does not close it, so no complete record can come of it
        // and the cap is what ends the request.
        server.setBody("{\"id\":\"", 'a');
        QVERIFY(server.listen());
        HankoAPI api(server.url(QString()));
        const auto result = QCoro::waitFor(api.createUser(QStringLiteral("a@b")));
        QVERIFY(!result);
        QCOMPARE(result.error.kind, AuthServiceError::Kind::Transport);
        // Both the cap and its wording come from the product code, so changing maxAnswerBytes does
        // not break this check.
        QCOMPARE(result.error.detail, BoundedReply::overCapText(HankoAPI::maxAnswerBytes));
        // The server learns of the closed connection through the event loop, possibly after the
        // client already has its result, hence the polling.
        QTRY_COMPARE(server.closedByClient(), 1);
    }
};

// The guiless main creates a QCoreApplication, which is enough for sockets and an event loop. The
// moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstHankoApi)
#include "tst_hanko_api.moc"
