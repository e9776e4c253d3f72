/*
 * Runs table-driven checks on a request layer from both ends: the bytes and headers a request
 * turns into, and the result, message and cookies an answer turns into. The outgoing tests call
 * prepareRequest and inspect what it returns, so no traffic is needed. The incoming tests build a
 * response or failure by hand, pass it through NetworkCustomPlugin::process with a local cookie
 * jar, and hand the result to handleNetworkError. Base URL, user token, secret store and shared
 * jar are process-wide state, so init() resets them before each test. The last tests cover the
 * date formats in both directions.
 */
#include "platform/secret_store.h"
#include "server/date_transforms.h"
#include "server/multipart_writer.h"
#include "server/network_api.h"
#include "server/network_cookies.h"
#include "server/network_custom_plugin.h"
#include "server/network_error_handling.h"
#include "server/network_requests.h"
#include "server/user_token.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace quillora;

namespace {

// The path part matters as well as the host: a request for "/sample" is expected at "/v1/sample",
// and the cookie tests treat api.example.test as the jar's own host.
const QString base = QStringLiteral("https://api.example.test/v1");

// A request whose verb and fields come from the test row, so that placement of parameters can be
// checked apart from any real endpoint.
class SampleRequest : public NetworkAPI
{
public:
    SampleRequest(HttpMethod method, QJsonObject fields)
        : m_method(method)
        , m_fields(std::move(fields))
    {
    }
    QString path() const override { return QStringLiteral("/sample"); }
    HttpMethod method() const override { return m_method; }
    QJsonObject parameters() const override { return m_fields; }

private:
    HttpMethod m_method;
    QJsonObject m_fields;
};

// JSON written with single quotes, so the test reads without escapes.
QByteArray j(const char *text)
{
    // Each single quote is replaced, so a value written through this helper cannot itself contain
    // an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse, or is not an object, gives an empty object here. A typo in a row would
// therefore look like a request without fields.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

NetworkResponse answer(int status, const QByteArray &body, const QByteArray &setCookie = {})
{
    NetworkResponse r;
    r.statusCode = status;
    r.body = body;
    // Cookie capture compares hosts, so the answer has to appear to come from the base host or its
    // cookies would be refused.
    r.url = QUrl(base + QStringLiteral("/user"));
    if (!setCookie.isEmpty())
        r.headers.append({"Set-Cookie", setCookie});
    return r;
}

QStringList cookieTexts(const QList<QNetworkCookie> &cookies)
{
    QStringList out;
    for (const auto &c : cookies)
        out << QString::fromUtf8(c.name() + '=' + c.value());
    // Sorting makes the comparison independent of the jar's order, so expected lists must be
    // written sorted too. Attributes such as path and expiry are left out of the text.
    out.sort();
    return out;
}

} // namespace

// QTest passes column values through QVariant, which needs these types registered. The macro has
// to stand at global scope, outside the class and any namespace.
Q_DECLARE_METATYPE(HttpMethod)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TstRequestLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and each data row. The stored cookies are removed
    // before reload(), because reloading first would fill the shared jar again from what an
    // earlier test had saved.
    void init()
    {
        NetworkAPI::setBaseURLString(base);
        SecretStore::shared().setValue(
            QString::fromLatin1(NetworkCookies::storageKey), std::nullopt);
        UserToken::setValue(std::nullopt);
        NetworkCookies::shared().reload();
    }

    void parameterPlacement_data()
    {
        QTest::addColumn<HttpMethod>("method");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");

        // QJsonObject keeps its keys sorted, so the query comes out as ids, n, off, on although
        // the text lists on before off and n. The list becomes one ids[] pair per element, with
        // the brackets encoded as %5B%5D.
        const QJsonObject mixed = object(j("{'ids':[1,2],'on':true,'off':false,'n':7}"));
        QTest::newRow("GET without fields has no query")
            << HttpMethod::Get << QJsonObject() << QByteArray("GET") << QByteArray()
            << QByteArray();
        QTest::newRow("GET sends lists with brackets and Booleans as numbers")
            << HttpMethod::Get << mixed << QByteArray("GET")
            << QByteArray("ids%5B%5D=1&ids%5B%5D=2&n=7&off=0&on=1") << QByteArray();
        QTest::newRow("PUT sends its fields in the query, not the body")
            << HttpMethod::Put << object(j("{'a':'x'}")) << QByteArray("PUT") << QByteArray("a=x")
            << QByteArray();
        // The keys are given as b, a and expected as a, b, since the object sorts them. The body
        // is compared as bytes, so any added whitespace would fail the row.
        QTest::newRow("POST sends one compact JSON body")
            << HttpMethod::Post << object(j("{'b':'y','a':1}")) << QByteArray("POST")
            << QByteArray() << (j("{'a':1,'b':'y'}"));
        QTest::newRow("POST without fields sends an empty object")
            << HttpMethod::Post << QJsonObject() << QByteArray("POST") << QByteArray()
            << QByteArray("{}");
        QTest::newRow("DELETE sends none of its fields")
            << HttpMethod::Delete << object(j("{'a':'x'}")) << QByteArray("DELETE") << QByteArray()
            << QByteArray();
        // The space becomes %20, + becomes %2B, & becomes %26, = becomes %3D, # becomes %23 and /
        // becomes %2F. Left raw, & would start a new pair and # would end the query.
        QTest::newRow("query values cannot break out of their pair")
            << HttpMethod::Get << object(j("{'id':'a b+c&d=e#f/g'}")) << QByteArray("GET")
            << QByteArray("id=a%20b%2Bc%26d%3De%23f%2Fg") << QByteArray();
    }

    void parameterPlacement()
    {
        QFETCH(HttpMethod, method);
        QFETCH(QJsonObject, fields);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);

        SampleRequest request(method, fields);
        // The loading flag and the token are properties of the request object, not fields of
        // parameters(). Setting both to recognisable values lets the checks at the end prove that
        // neither leaks into the body, nor the token into the URL.
        request.showLoading();
        request.token = QStringLiteral("never-sent");
        const PreparedServerRequest prepared = prepareRequest(request);
        QCOMPARE(prepared.verb, verb);
        QCOMPARE(prepared.request.url().path(), QStringLiteral("/v1/sample"));
        // The fully encoded form is what goes over the wire. The default form of query() may
        // decode some escapes and would hide a missing one.
        QCOMPARE(prepared.request.url().query(QUrl::FullyEncoded).toLatin1(), query);
        QCOMPARE(prepared.body, body);
        QVERIFY(!prepared.body.contains("isShowLoading"));
        QVERIFY(!prepared.body.contains("never-sent"));
        QVERIFY(!prepared.request.url().toString().contains(QLatin1String("never-sent")));
    }

    void encodedQueryDecodesToTheSameValues()
    {
        // The percent sign catches double or missing encoding, and the Chinese characters catch a
        // loss of non-Latin text. Decoding must give back the identical string, whatever escapes
        // were chosen on the way.
        const QString tricky = QStringLiteral("a b+c&d=e#f/中文%");
        SampleRequest request(HttpMethod::Get, QJsonObject {{QStringLiteral("id"), tricky}});
        const QUrlQuery query(prepareRequest(request).request.url());
        QCOMPARE(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), tricky);
    }

    void timeouts_data()
    {
        QTest::addColumn<NetworkAPIPointer>("api");
        QTest::addColumn<int>("timeout");
        QTest::newRow("upload") << Network::uploadAvatar(QStringLiteral("u1"), "png") << 180000;
        QTest::newRow("GET") << Network::getUserInfo() << 60000;
        QTest::newRow("POST") << Network::createUser(QStringLiteral("a@b.c"), std::nullopt)
                              << 60000;
        // The shared pointer is converted explicitly because QTest requires the streamed type to
        // equal the column type, and does not convert a pointer to a derived class.
        QTest::newRow("plain") << NetworkAPIPointer(
            std::make_shared<SampleRequest>(HttpMethod::Delete, QJsonObject()))
                               << 60000;
    }

    void timeouts()
    {
        QFETCH(NetworkAPIPointer, api);
        QFETCH(int, timeout);
        // The value is in milliseconds: uploads get 180000, which is three minutes, and the other
        // rows get one minute.
        QCOMPARE(prepareRequest(*api).request.transferTimeout(), timeout);
    }

    void userAndSettingsBypassTheCache()
    {
        const auto policy = [](const NetworkAPIPointer &api) {
            return prepareRequest(*api).request.attribute(
                QNetworkRequest::CacheLoadControlAttribute);
        };
        QCOMPARE(policy(Network::getUserInfo()).toInt(), int(QNetworkRequest::AlwaysNetwork));
        QCOMPARE(policy(Network::extraSettings()).toInt(), int(QNetworkRequest::AlwaysNetwork));
        // An attribute that was not set reads back as an invalid QVariant, so this shows that the
        // request is left with Qt's default cache policy.
        QVERIFY(!policy(Network::createEmoji(QStringLiteral("x"))).isValid());
    }

    void commonHeadersAndBearer()
    {
        // Builds a new request on each call, so a token changed between two calls shows up in the
        // second one.
        const auto headersOf = [] { return prepareRequest(*Network::getUserInfo()).request; };
        QNetworkRequest request = headersOf();
        QCOMPARE(request.rawHeader("Content-Type"), QByteArray("application/json"));
        // Without cookies the field is left out rather than sent empty.
        QVERIFY(!request.hasRawHeader("Cookie"));
        QCOMPARE(request.rawHeader("X-Request-Device"), QByteArray("ios"));
        QCOMPARE(request.rawHeader("X-Request-UTM-Source"), QByteArray("appstore"));
        QVERIFY(!request.hasRawHeader("Authorization"));

        // The token contains a space to show that it is placed after "Bearer " unchanged, without
        // trimming or encoding.
        UserToken::setValue(QStringLiteral("tok en.1"));
        QCOMPARE(headersOf().rawHeader("Authorization"), QByteArray("Bearer tok en.1"));
        UserToken::setValue(std::nullopt);
        QVERIFY(!headersOf().hasRawHeader("Authorization"));
    }

    void multipartIsWrittenByteForByte()
    {
        const MultipartWriter writer(QByteArray("BOUNDARY"));
        QCOMPARE(writer.contentType(), QByteArray("multipart/form-data; boundary=BOUNDARY"));
        // The length 8 is given because the data holds a zero byte: without it the array would
        // stop after "\r\n" and lose the last two bytes. The second part has no file name or type,
        // so its filename parameter and Content-Type line must be absent from the output.
        const QByteArray body = writer.write({
            MultipartPart {"file", "u1.png", "image/png", QByteArray("\x89PNG\r\n\0x", 8)},
            MultipartPart {"uid", {}, {}, "u1"},
        });
        const QByteArray expected
            = QByteArray("--BOUNDARY\r\n"
                         "Content-Disposition: form-data; name=\"file\"; filename=\"u1.png\"\r\n"
                         "Content-Type: image/png\r\n"
                         "\r\n")
            + QByteArray("\x89PNG\r\n\0x", 8)
            + QByteArray("\r\n"
                         "--BOUNDARY\r\n"
                         "Content-Disposition: form-data; name=\"uid\"\r\n"
                         "\r\n"
                         "u1\r\n"
                         "--BOUNDARY--\r\n");
        QCOMPARE(body, expected);
    }

    void multipartNamesAreEscaped_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("plain") << QByteArray("u1.png") << QByteArray("u1.png");
        QTest::newRow("quote cannot end the parameter")
            << QByteArray("a\".png") << QByteArray("a%22.png");
        // Each line-break byte is escaped on its own, CR to %0D and LF to %0A, so the text after
        // it stays inside the quoted parameter.
        QTest::newRow("line breaks cannot add a header")
            << QByteArray("a\r\nContent-Type: x") << QByteArray("a%0D%0AContent-Type: x");
    }

    void multipartNamesAreEscaped()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, escaped);
        QCOMPARE(MultipartWriter::escapeParameter(raw), escaped);
        // The raw text is used both as name and as file name. If line breaks passed through, the
        // third row would give eight breaks instead of six, one extra for each use.
        const QByteArray body
            = MultipartWriter("B").write({MultipartPart {raw, raw, "image/png", "x"}});
        // Opening line, disposition, type, blank, data end, closing: nothing more.
        QCOMPARE(body.count("\r\n"), 6);
    }

    void uploadRequestCarriesOneFilePartAndUidInQuery()
    {
        // Unlike a plain POST, whose fields form a JSON body, an upload keeps its uid in the query
        // because the body is taken up by the file part. The user id also gives the file name:
        // "u1" leads to "u1.png".
        const PreparedServerRequest prepared
            = prepareRequest(*Network::uploadAvatar(QStringLiteral("u1"), "DATA"));
        QCOMPARE(prepared.verb, QByteArray("POST"));
        QCOMPARE(prepared.request.url().path(), QStringLiteral("/v1/uploadAvtar"));
        QCOMPARE(prepared.request.url().query(), QStringLiteral("uid=u1"));
        const QByteArray type = prepared.request.rawHeader("Content-Type");
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
        // The boundary is not known beforehand, so it is read from the header and used to build
        // the expected body. This also proves that header and body use the same one.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        QCOMPARE(prepared.body,
            "--" + boundary
                + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"u1.png\"\r\n"
                  "Content-Type: image/png\r\n\r\nDATA\r\n--"
                + boundary + "--\r\n");
    }

    // The outcome of one answer through the plugin and the error operator: whether the caller
    // sees a success, the message it gets, and the cookies kept afterwards.
    void errorMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("cookies");

        const QStringList none;
        QTest::newRow("201 is a success")
            << 201 << QByteArray() << QByteArray() << true << QString() << none;
        QTest::newRow("code 0 is a success")
            << 200 << (j("{'code':0,'message':'ok'}")) << QByteArray() << true << QString() << none;
        QTest::newRow("body without code is a success")
            << 200 << (j("{'success':true}")) << QByteArray() << true << QString() << none;
        QTest::newRow("non-zero code fails with its message")
            << 200 << (j("{'code':3,'message':'bad'}")) << QByteArray() << false
            << QStringLiteral("bad") << none;
        // The message is empty both here and on success, which is why the success column is needed
        // to tell the two apart.
        QTest::newRow("non-zero code without message fails empty")
            << 200 << (j("{'code':3}")) << QByteArray() << false << QString() << none;
        QTest::newRow("error text in a 200 answer is reported")
            << 200 << (j("{'success':false,'error':'JWT is expired'}")) << QByteArray() << false
            << QStringLiteral("JWT is expired") << none;
        // Together with the next row this pins both ends of the accepted range: 199 and 300 fail,
        // while 200 and 201 pass.
        QTest::newRow("199 is a status failure")
            << 199 << QByteArray() << QByteArray() << false << QString() << none;
        QTest::newRow("300 is a status failure") << 300 << QByteArray("moved") << QByteArray()
                                                 << false << QStringLiteral("moved") << none;
        // The fixed text does not depend on the status alone. The later row with a 404 and an
        // empty body expects an empty message.
        QTest::newRow("404 says Not Found whatever the body says")
            << 404 << (j("{'message':'m'}")) << QByteArray() << false
            << QStringLiteral("404 Not Found") << none;
        QTest::newRow("error wins over message")
            << 500 << (j("{'error':'e','message':'m'}")) << QByteArray() << false
            << QStringLiteral("e") << none;
        // The fallback is for a body that parses as JSON but holds neither error nor message. An
        // empty body gives an empty message instead, and text that is not JSON is passed on as it
        // stands.
        QTest::newRow("empty JSON object gives the fallback")
            << 500 << QByteArray("{}") << QByteArray() << false << QStringLiteral("😭 出现错误")
            << none;
        QTest::newRow("HTML body is the message")
            << 502 << QByteArray("<html>bad gateway</html>") << QByteArray() << false
            << QStringLiteral("<html>bad gateway</html>") << none;
        QTest::newRow("empty 500 gives an empty message")
            << 500 << QByteArray() << QByteArray() << false << QString() << none;
        // The byte 0xFF cannot occur in UTF-8, so decoding puts the replacement character U+FFFD
        // in its place and keeps the readable part.
        QTest::newRow("invalid UTF-8 still gives a message")
            << 500 << QByteArray("ab\xff") << QByteArray() << false << QStringLiteral("ab\uFFFD")
            << none;
        QTest::newRow("a cookie is kept") << 200 << QByteArray("{}") << QByteArray("a=1") << true
                                          << QString() << QStringList {"a=1"};
        // Only the first = separates name from value, so the name is a and the value is "b=c".
        QTest::newRow("a value holding = survives")
            << 200 << QByteArray("{}") << QByteArray("a=b=c") << true << QString()
            << QStringList {"a=b=c"};
        // The expiry date contains a comma, which must not be taken as the start of another
        // cookie. The year is far ahead so that the row does not begin to fail as time passes.
        QTest::newRow("attributes are not cookies")
            << 200 << QByteArray("{}")
            << QByteArray("sid=xyz; Path=/; HttpOnly; Expires=Wed, 01 Jan 2099 00:00:00 GMT")
            << true << QString() << QStringList {"sid=xyz"};
        // Cookies depend on the HTTP status and not on the code in the body: this answer has
        // status 200, so its cookie stays although the caller gets an error. The next row shows
        // the opposite with a 404.
        QTest::newRow("cookie of a coded failure is still kept")
            << 200 << (j("{'code':3,'message':'bad'}")) << QByteArray("a=1") << false
            << QStringLiteral("bad") << QStringList {"a=1"};
        QTest::newRow("cookies of a failed status are not kept")
            << 404 << QByteArray() << QByteArray("a=1") << false << QStringLiteral("") << none;
        QTest::newRow("an expired cookie is not kept")
            << 200 << QByteArray("{}") << QByteArray("a=1; Expires=Thu, 01 Jan 2000 00:00:00 GMT")
            << true << QString() << none;
        QTest::newRow("a cookie for another domain is refused")
            << 200 << QByteArray("{}") << QByteArray("a=1; Domain=evil.test") << true << QString()
            << none;
    }

    void errorMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, setCookie);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QStringList, cookies);

        // A jar loads what the secret store holds when it is created, so it starts empty here
        // because init() has removed the stored value.
        NetworkCookies jar;
        const NetworkResult result
            = NetworkCustomPlugin::process(answer(status, body, setCookie), jar);
        // The optional serves as the success flag and also catches a second report.
        std::optional<BaseError> reported;
        int nextCalls = 0;
        handleNetworkError(
            result, [&](const NetworkResponse &) { ++nextCalls; },
            [&](const BaseError &e) {
                // Inside a lambda this macro returns from the lambda alone. The failure is still
                // recorded, but the test function carries on.
                QVERIFY2(!reported, "reported twice");
                reported = e;
            });
        QCOMPARE(!reported.has_value(), success);
        if (reported)
            QCOMPARE(reported->message, message);
        // An answer goes on to the caller even when its body named an error.
        QCOMPARE(nextCalls, std::holds_alternative<NetworkResponse>(result) ? 1 : 0);
        QCOMPARE(cookieTexts(jar.cookies()), cookies);
    }

    void errorBodyCodeBecomesTheName()
    {
        NetworkCookies jar;
        const auto result
            = NetworkCustomPlugin::process(answer(500, j("{'code':42,'message':'m'}")), jar);
        // std::get throws if the result is not a failure, so a 500 that came through as a response
        // would end the test here.
        const BaseError error = errorOf(std::get<NetworkFailure>(result));
        QCOMPARE(error.message, QStringLiteral("m"));
        // The numeric code 42 becomes the text "42" in the name, while the message comes from the
        // body's own field.
        QCOMPARE(error.name, std::optional<QString>(QStringLiteral("42")));
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("offline") << QStringLiteral("The Internet connection appears to be offline.")
                                 << QStringLiteral("Please check your network");
        // This wording and the "Connection refused" in the next row must lead to the same message,
        // so the mapping has to know both.
        QTest::newRow("cannot connect") << QStringLiteral("Could not connect to the server.")
                                        << QStringLiteral("Unable to connect to the server!");
        QTest::newRow("refused as Qt says it") << QStringLiteral(
            "Connection refused") << QStringLiteral("Unable to connect to the server!");
        // Qt's own English, often with the whole address, goes to the log only.
        QTest::newRow("anything else is said in our words")
            << QStringLiteral("SSL handshake failed") << QStringLiteral("网络请求失败");
        QTest::newRow("an address in Qt's text is not shown") << QStringLiteral(
            "Error transferring https://img.test/missing.png - server replied: Not Found")
                                                              << QStringLiteral("网络请求失败");
        QTest::newRow("a missing scheme")
            << QStringLiteral("Protocol \"\" is unknown") << QStringLiteral("网络请求失败");
    }

    void transportFailures()
    {
        QFETCH(QString, description);
        QFETCH(QString, message);
        // With just a description filled in, this stands for a request that got no answer at all,
        // so there is no body to take a message from.
        NetworkFailure failure;
        failure.description = description;
        NetworkCookies jar;
        const auto result = NetworkCustomPlugin::process(failure, jar);
        std::optional<BaseError> reported;
        // The response callback is left empty because a failure goes to the error callback alone.
        handleNetworkError(result, {}, [&](const BaseError &e) { reported = e; });
        QVERIFY(reported);
        QCOMPARE(reported->message, message);
        // A name comes from a code in an answer's body, and here there was no body.
        QVERIFY(!reported->name);
    }

    void cookieMatching_data()
    {
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<QString>("requestUrl");
        QTest::addColumn<QByteArray>("cookieHeader");
        // The expected header ends each pair with a semicolon, including the last one.
        QTest::newRow("host cookie goes back to its host")
            << QByteArray("a=1") << QStringLiteral("https://api.example.test/v1/user")
            << QByteArray("a=1;");
        QTest::newRow("path outside the cookie's path")
            << QByteArray("a=1; Path=/other") << QStringLiteral("https://api.example.test/v1/user")
            << QByteArray();
        QTest::newRow("path inside the cookie's path")
            << QByteArray("a=1; Path=/v1") << QStringLiteral("https://api.example.test/v1/user")
            << QByteArray("a=1;");
        QTest::newRow("secure cookie never goes over http")
            << QByteArray("a=1; Secure") << QStringLiteral("http://api.example.test/v1/user")
            << QByteArray();
        // By ordinary cookie rules a cookie for example.test would also match
        // gallery.example.test. The jar is stricter, and code that sends requests to a second host
        // cannot count on shared cookies.
        QTest::newRow("cookies never go to another host")
            << QByteArray("a=1; Domain=example.test")
            << QStringLiteral("https://gallery.example.test/x") << QByteArray();
        QTest::newRow("empty values are skipped")
            << QByteArray("a=") << QStringLiteral("https://api.example.test/v1/user")
            << QByteArray();
    }

    void cookieMatching()
    {
        QFETCH(QByteArray, setCookie);
        QFETCH(QString, requestUrl);
        QFETCH(QByteArray, cookieHeader);
        NetworkCookies jar;
        jar.captureCookies({{"set-cookie", setCookie}}, QUrl(base + QStringLiteral("/user")));
        // The expected value is an optional that holds an empty array, not an absent one:
        // getHeaders returns a Cookie entry even when no cookie matches. The header test above
        // shows that the prepared request then omits it.
        QCOMPARE(
            headerValue(jar.getHeaders(QUrl(requestUrl)), "Cookie"), std::optional(cookieHeader));
    }

    void cookiesFromOtherHostsAreIgnoredAndCapitalNamesUnread()
    {
        NetworkCookies jar;
        // The cookie would be valid for the host that sent it, but that host is not the base URL's
        // host. The second call uses the right host, so it is the all-capitals header name that
        // keeps its cookie out.
        jar.captureCookies({{"Set-Cookie", "a=1"}}, QUrl(QStringLiteral("https://gallery.test/x")));
        jar.captureCookies({{"SET-COOKIE", "b=1"}}, QUrl(base));
        QVERIFY(jar.cookies().isEmpty());
    }

    void cookiesPersistInTheSecretStoreOnly()
    {
        {
            // The inner scope destroys this jar before the store is read, so what follows relies
            // on saved data alone. The cookie s2 has no expiry date, which would normally make it
            // a session cookie, yet it must be saved too.
            NetworkCookies jar;
            jar.captureCookies({{"Set-Cookie", "sid=a=b; Expires=Wed, 01 Jan 2099 00:00:00 GMT"},
                                   {"Set-Cookie", "s2=x"}},
                QUrl(base + QStringLiteral("/user")));
        }
        const auto stored
            = SecretStore::shared().value(QString::fromLatin1(NetworkCookies::storageKey));
        QVERIFY(stored);
        QVERIFY(stored->contains(QLatin1String("sid=a=b")));

        // Creating a new jar stands in for a restart of the program: it has to find both cookies
        // without an explicit reload.
        NetworkCookies later;
        QCOMPARE(cookieTexts(later.cookies()), (QStringList {"s2=x", "sid=a=b"}));
        const auto header
            = headerValue(later.getHeaders(QUrl(base + QStringLiteral("/user"))), "Cookie");
        // Each pair is looked for separately, because the order of cookies within the header is
        // not part of the check.
        QVERIFY(header && header->contains("sid=a=b;") && header->contains("s2=x;"));

        int hookCalls = 0;
        later.setClearHook([&] { ++hookCalls; });
        later.clearCookies();
        QVERIFY(later.cookies().isEmpty());
        QCOMPARE(hookCalls, 1);
        // Clearing has to remove the stored entry itself, so the store returns no value rather
        // than an empty text.
        QVERIFY(!SecretStore::shared().value(QString::fromLatin1(NetworkCookies::storageKey)));
        NetworkCookies afterClear;
        QVERIFY(afterClear.cookies().isEmpty());
    }

    void dateTransforms_data()
    {
        // An index into the transforms array in dateTransforms(): 0 for sss, 1 for normal, 2 for
        // ssz and 3 for ssZ. Changing the order there changes the meaning of every row here.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<std::optional<QDateTime>>("expected");

        const QDateTime t(QDate(2023, 4, 1), QTime(8, 30, 0, 123), Qt::UTC);
        const QDateTime whole(QDate(2023, 4, 1), QTime(8, 30, 0), Qt::UTC);
        const std::optional<QDateTime> none;
        QTest::newRow("millis with Z is UTC")
            << 0 << QJsonValue("2023-04-01T08:30:00.123Z") << std::optional(t);
        QTest::newRow("millis needs three digits")
            << 0 << QJsonValue("2023-04-01T08:30:00.12Z") << none;
        QTest::newRow("millis form rejects the plain form")
            << 0 << QJsonValue("2023-04-01 08:30:00") << none;
        QTest::newRow("plain form is UTC")
            << 1 << QJsonValue("2023-04-01 08:30:00") << std::optional(whole);
        QTest::newRow("plain form rejects trailing text")
            << 1 << QJsonValue("2023-04-01 08:30:00Z") << none;
        // The text has the right shape, but February has no 30th day. It must give no date instead
        // of rolling over into March.
        QTest::newRow("impossible date") << 1 << QJsonValue("2023-02-30 08:30:00") << none;
        QTest::newRow("a number is no date") << 1 << QJsonValue(1680337800) << none;
        // The lower-case z is part of this format and must also come back in lower case when the
        // date is written.
        QTest::newRow("lower z form")
            << 2 << QJsonValue("2023-04-01T08:30:00z") << std::optional(whole);
        QTest::newRow("seconds with Z is UTC")
            << 3 << QJsonValue("2023-04-01T08:30:00Z") << std::optional(whole);
        QTest::newRow("seconds form rejects millis")
            << 3 << QJsonValue("2023-04-01T08:30:00.123Z") << none;
    }

    void dateTransforms()
    {
        QFETCH(int, shape);
        QFETCH(QJsonValue, json);
        QFETCH(std::optional<QDateTime>, expected);
        const ISO8601SSSDateTransform sss;
        const ISO8601NormalDateTransform normal;
        const ISO8601sszDateTransform ssz;
        const ISO8601ssZDateTransform ssZ;
        const DateTransform *transforms[] = {&sss, &normal, &ssz, &ssZ};
        const DateTransform &transform = *transforms[shape];
        const auto read = transform.fromJson(json);
        QCOMPARE(read, expected);
        if (read) {
            // QDateTime compares instants, so a local time for the same moment would pass the
            // comparison above. The time specification is therefore checked separately.
            QCOMPARE(read->timeSpec(), Qt::UTC);
            // Writing the date just read must reproduce the input exactly, so each accepted row
            // tests both directions.
            QCOMPARE(transform.toJson(read), json);
        }
    }

    void datesAreWrittenInUtcWhateverTheirZone()
    {
        // Shanghai is eight hours ahead of UTC, so 16:30 there is written as 08:30. The 5
        // milliseconds are padded to "005" in the first form and dropped in the plain one.
        const QDateTime shanghai(
            QDate(2023, 4, 1), QTime(16, 30, 0, 5), QTimeZone("Asia/Shanghai"));
        QCOMPARE(
            ISO8601SSSDateTransform().toJson(shanghai), QJsonValue("2023-04-01T08:30:00.005Z"));
        QCOMPARE(ISO8601NormalDateTransform().toJson(shanghai), QJsonValue("2023-04-01 08:30:00"));
        // An undefined value differs from null: a QJsonObject drops a key that is set to it, so a
        // missing date leaves no field behind.
        QVERIFY(ISO8601NormalDateTransform().toJson(std::nullopt).isUndefined());
    }
};

// Starts a QCoreApplication without any GUI. The moc output has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstRequestLayer)
#include "tst_request_layer.moc"
