// Routing, headers, stored requests, usage, error bodies, the model catalogue and the client.

#include "foundation/deployment.h"
#include "foundation/settings_key.h"
#include "foundation/settings_store.h"
#include "model_api_settings.h"
#include "modelapi/client.h"
#include "modelapi/model.h"
#include "modelapi/request_handler.h"
#include "modelapi/stored_request.h"
#include "platform/secret_store.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace quillora;
using quillora::test::customHostKey;
using quillora::test::relayKey;
using G = Model::GPT3;

// Checks the rules around sending a request and reading what comes back: which host and headers
// are used, how requests are stored, how usage, error bodies and error texts are read, and what
// the model catalogue says. Most tests are table-driven, with a data function filling rows that
// the test of the same name fetches by column name. Relay mode, the custom host, the user token,
// the deployment and the extra settings are process-wide, so tests set them first and cleanup()
// puts them back afterwards. Handlers are built locally over a network manager, and no request is
// sent.
Q_DECLARE_METATYPE(HeaderList)
Q_DECLARE_METATYPE(Model::GPT3)
Q_DECLARE_METATYPE(ModelApiError)
Q_DECLARE_METATYPE(ModelApiError::Kind)

namespace {

// Text that does not parse, or is not an object, gives an empty object. A typing mistake in a
// literal therefore shows up as missing keys and not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An empty optional stands for having no token at all, which is the state cleanup() returns to.
void setToken(const std::optional<QString> &token)
{
    SecretStore::shared().setValue(QStringLiteral("currentQuilloraUserToken"), token);
}

} // namespace

// Holds no members of its own: what one test leaves for the next lives in the settings, the secret
// store and the deployment.
class TstTransportRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void keyConversion_data();
    void keyConversion();
    void customHost_data();
    void customHost();
    void makeURL_data();
    void makeURL();
    void relayWithoutConfiguredHostSendsNowhere();
    void relayHostOfTheDeployment_data();
    void relayHostOfTheDeployment();
    void configurationHeaders_data();
    void configurationHeaders();
    void preparedRequestAgreesWithItsMode();
    void trustedRelay_data();
    void trustedRelay();
    void relayExtrasAreDroppedFromOtherAnswers();
    void redactedHeaders();
    void bodyExcerpt_data();
    void bodyExcerpt();
    void multipartBytes();

    void storedRequestOfAChatRequest();
    void storedRequestRead();
    void usageReadAndWrite();
    void errorBodies_data();
    void errorBodies();
    void errorTexts_data();
    void errorTexts();

    void catalogueIds();
    void familyTests();
    void contextLimits_data();
    void contextLimits();
    void maxTokensLeftIsNeverNegative();
    void azurePaths();
    void modelRecords();

    void clientProvidersShareOneHandler();
};

// Qt calls this after each test function and after each data row, even when the row failed.
// Without it, relay mode switched on by one row would still be on in the next and send its URL to
// the relay.
void TstTransportRules::cleanup()
{
    Deployment::setCurrentForTesting(Deployment());
    relayKey().reset();
    customHostKey().reset();
    setToken(std::nullopt);
    // These are the two keys that contextLimits() writes. Both go, so that a row without an
    // override sees the built-in limits.
    SettingsStore::appGroup().remove(QStringLiteral("QuilloraExtraSetting"));
    SettingsStore::appGroup().remove(QStringLiteral("currentExtraSetting"));
}

void TstTransportRules::keyConversion_data()
{
    QTest::addColumn<QString>("camel");
    QTest::addColumn<QString>("snake");
    QTest::newRow("two words") << "maxTokens"
                               << "max_tokens";
    QTest::newRow("single capital") << "topP"
                                    << "top_p";
    QTest::newRow("already snake") << "function_call"
                                   << "function_call";
    QTest::newRow("one word") << "model"
                              << "model";
    // A run of capitals at the end counts as one word, giving "user_id" and not "user_i_d".
    QTest::newRow("capital run") << "userID"
                                 << "user_id";
    // The last capital of a run belongs to the word that follows: "URLPath" is split into "URL"
    // and "Path".
    QTest::newRow("capital run before a word") << "myURLPath"
                                               << "my_url_path";
}

void TstTransportRules::keyConversion()
{
    QFETCH(QString, camel);
    QFETCH(QString, snake);
    QCOMPARE(json::snakeCase(camel), snake);
    // These three do not survive the way back, because the snake form no longer says which letters
    // were capitals: "user_id" gives "userId", and "function_call" gives "functionCall".
    if (camel != QLatin1String("userID") && camel != QLatin1String("myURLPath")
        && camel != QLatin1String("function_call"))
        QCOMPARE(json::convertKeyFromSnakeCase(snake), camel);
    // Underscores at either end are kept; the ones between words are what gets removed.
    QCOMPARE(json::convertKeyFromSnakeCase(QStringLiteral("_leading_key_")),
        QStringLiteral("_leadingKey_"));
    // A hyphen does not separate words, so the relay's extra keys keep their spelling.
    QCOMPARE(json::convertKeyFromSnakeCase(QStringLiteral("x-quillora-tokens")),
        QStringLiteral("x-quillora-tokens"));
    // Each later word gets one capital and the rest in lower case, so "FINE" becomes "Fine".
    QCOMPARE(json::convertKeyFromSnakeCase(QStringLiteral("allow_FINE_tuning")),
        QStringLiteral("allowFineTuning"));
}

void TstTransportRules::customHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // empty: refused

    // An address without a scheme is taken as https.
    QTest::newRow("host") << "api.example.com"
                          << "https://api.example.com";
    QTest::newRow("host and port") << "api.example.com:8443"
                                   << "https://api.example.com:8443";
    QTest::newRow("https with port") << "https://api.example.com:8443"
                                     << "https://api.example.com:8443";
    // The bare slash is dropped, so that the host can be joined to a path such as
    // /v1/chat/completions.
    QTest::newRow("trailing slash") << "https://api.example.com/"
                                    << "https://api.example.com";
    QTest::newRow("http to loopback") << "http://127.0.0.1:11434"
                                      << "http://127.0.0.1:11434";
    QTest::newRow("http to localhost") << "http://localhost:8080"
                                       << "http://localhost:8080";
    QTest::newRow("http to IPv6 loopback") << "http://[::1]:8080"
                                           << "http://[::1]:8080";
    QTest::newRow("http to another host") << "http://api.example.com"
                                          << "";
    QTest::newRow("user info") << "https://user:pw@api.example.com"
                               << "";
    // Request paths already begin with /v1, so the setting may name no more than scheme, host and
    // port.
    QTest::newRow("path") << "https://api.example.com/v1"
                          << "";
    QTest::newRow("query") << "https://api.example.com?x=1"
                           << "";
    QTest::newRow("fragment") << "https://api.example.com#x"
                              << "";
    QTest::newRow("other scheme") << "ftp://api.example.com"
                                  << "";
    // The parser refuses blank text. Falling back to the public host for an empty setting is
    // decided in makeURL(), not here.
    QTest::newRow("blank") << "   "
                           << "";
}

void TstTransportRules::customHost()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    const auto parsed = parseCustomHost(text);
    // A refusal is turned into an empty string so that accepted and refused addresses can share
    // one column.
    QCOMPARE(parsed ? parsed->toString() : QString(), url);
}

void TstTransportRules::makeURL_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("customHost"); // "<none>" for unset
    QTest::addColumn<QString>("url");

    QTest::newRow("public host") << false << "<none>"
                                 << "https://api.openai.com/v1/chat/completions";
    // An empty setting behaves like an unset one and does not produce a URL without a host.
    QTest::newRow("empty custom host") << false << ""
                                       << "https://api.openai.com/v1/chat/completions";
    QTest::newRow("custom host with port") << false << "http://127.0.0.1:9000"
                                           << "http://127.0.0.1:9000/v1/chat/completions";
    // Both are configured here, and relay mode decides; the custom host is ignored.
    QTest::newRow("relay wins over the custom host")
        << true << "http://127.0.0.1:9000"
        << "https://relay.example.net/v1/chat/completions";
}

void TstTransportRules::makeURL()
{
    QFETCH(bool, relay);
    QFETCH(QString, customHost);
    QFETCH(QString, url);
    relayKey().setValue(relay);
    if (customHost != QLatin1String("<none>"))
        customHostKey().setValue(customHost);
    // The handler keeps a pointer to the manager, so the manager is declared first and destroyed
    // last.
    QNetworkAccessManager nam;
    RequestHandler handler(nam, {});
    // Set directly, so these rows do not depend on the deployment's relay host.
    handler.relayBase = QUrl(QStringLiteral("https://relay.example.net"));
    QCOMPARE(handler.makeURL(CreateChatRequest()).toString(), url);
}

void TstTransportRules::relayWithoutConfiguredHostSendsNowhere()
{
    relayKey().setValue(true);
    QNetworkAccessManager nam;
    RequestHandler handler(nam, {});
    handler.relayBase = QUrl();
    // Relay mode without a relay has to fail. Falling back to the public or custom host would send
    // the request somewhere the mode did not ask for.
    QVERIFY_THROWS_EXCEPTION(ModelApiError, (void)handler.makeURL(CreateChatRequest()));
}

void TstTransportRules::relayHostOfTheDeployment_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url"); // empty: refused
    QTest::addColumn<QString>("error"); // the text shown when refused

    const QString path = QStringLiteral("/v1/chat/completions");
    QTest::newRow("host") << "relay.example.net"
                          << "https://relay.example.net" + path << QString();
    QTest::newRow("host and port") << "relay.example.net:8443"
                                   << "https://relay.example.net:8443" + path << QString();
    // The scheme may be written out and a trailing slash may follow; the result is the same as for
    // the bare host.
    QTest::newRow("written with https") << "https://relay.example.net/"
                                        << "https://relay.example.net" + path << QString();
    QTest::newRow("http on this machine") << "http://127.0.0.1:9000"
                                          << "http://127.0.0.1:9000" + path << QString();
    // This refusal has its own text, naming https as the remedy, while an address with a path gets
    // the general one.
    QTest::newRow("written with http")
        << "http://relay.example.net" << QString()
        << "中转服务器地址不安全：只有本机地址可以使用 http，请使用 https";
    QTest::newRow("with a path") << "https://relay.example.net/v2" << QString()
                                 << "中转服务器地址无效";
    // An empty host is reported as not configured, which is a different message from an invalid
    // address.
    QTest::newRow("not configured") << "" << QString() << "未配置中转服务器地址";
}

// The deployment's relay is read as an address; "http://…" never becomes "https://http://…".
void TstTransportRules::relayHostOfTheDeployment()
{
    QFETCH(QString, host);
    QFETCH(QString, url);
    QFETCH(QString, error);
    Deployment d;
    d.apiRelayHost = host;
    Deployment::setCurrentForTesting(d);
    relayKey().setValue(true);
    QNetworkAccessManager nam;
    // Unlike in makeURL(), no relayBase is assigned, so the address has to come from the
    // deployment installed above.
    const RequestHandler handler(nam, {});
    // One body serves both outcomes. An accepted row must get past the URL comparison and have no
    // error text. A refused row must end in the catch; if it did not throw, its empty url would
    // fail the first comparison.
    try {
        QCOMPARE(handler.makeURL(CreateChatRequest()).toString(), url);
        QVERIFY(error.isEmpty());
    } catch (const ModelApiError &e) {
        QCOMPARE(e.kind(), ModelApiError::Kind::InvalidUrl);
        QCOMPARE(e.message(), error);
        QVERIFY(url.isEmpty());
    }
}

void TstTransportRules::configurationHeaders_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("organization"); // "<none>" for absent
    QTest::addColumn<QString>("token"); // "<none>" for absent
    QTest::addColumn<HeaderList>("headers");

    // Turns a name and a value into the pair type that HeaderList holds, so the rows below stay
    // readable.
    auto h = [](const char *n, const QByteArray &v) { return qMakePair(QByteArray(n), v); };
    // The user's own key and organisation are set but must not reach the relay. Without a token
    // there is no Authorization header at all, rather than an empty one.
    QTest::newRow("relay without token")
        << true << "sk"
        << "org"
        << "<none>" << HeaderList {h("content-type", "application/json")};
    QTest::newRow("relay with token")
        << true << "sk"
        << "org"
        << "t"
        << HeaderList {h("Authorization", "Bearer t"), h("content-type", "application/json")};
    // With the user's own key the token is ignored. An empty key still yields the header, with the
    // space after "Bearer" kept.
    QTest::newRow("own key, empty, no organisation")
        << false << ""
        << "<none>"
        << "t" << HeaderList {h("Authorization", "Bearer ")};
    // An empty organisation counts as absent, so no header with an empty value is sent.
    QTest::newRow("own key, empty organisation")
        << false << "sk"
        << ""
        << "<none>" << HeaderList {h("Authorization", "Bearer sk")};
    QTest::newRow("own key with organisation")
        << false << "sk"
        << "org"
        << "<none>"
        << HeaderList {h("Authorization", "Bearer sk"), h("OpenAI-Organization", "org")};
}

void TstTransportRules::configurationHeaders()
{
    QFETCH(bool, relay);
    QFETCH(QString, apiKey);
    QFETCH(QString, organization);
    QFETCH(QString, token);
    QFETCH(HeaderList, headers);
    setToken(token == QLatin1String("<none>") ? std::nullopt : std::optional(token));
    Configuration c {apiKey,
        organization == QLatin1String("<none>") ? std::nullopt : std::optional(organization), {}};
    QCOMPARE(c.headers(relay), headers);
}

// Relay mode is read once per request: the URL and the headers of one request agree.
void TstTransportRules::preparedRequestAgreesWithItsMode()
{
    // Token, custom host, own key and relay base are all set, so each mode has a full set of
    // values and any mixture of the two would show.
    setToken(QStringLiteral("t"));
    customHostKey().setValue(QStringLiteral("https://own.example.com"));
    QNetworkAccessManager nam;
    RequestHandler handler(nam, {QStringLiteral("sk"), std::nullopt, {}});
    handler.relayBase = QUrl(QStringLiteral("https://relay.example.net"));
    // The same handler serves both passes and the setting changes in between, so the mode has to
    // be read when the request is prepared and not when the handler is built.
    for (bool relay : {true, false}) {
        relayKey().setValue(relay);
        const PreparedRequest p = handler.prepare(CreateChatRequest(), 1000);
        QCOMPARE(p.relay, relay);
        QCOMPARE(p.url.host(),
            relay ? QStringLiteral("relay.example.net") : QStringLiteral("own.example.com"));
        // In relay mode the token is used, otherwise the user's own key; the key must not travel
        // to the relay's host.
        QCOMPARE(headerValue(p.headers, "Authorization"),
            std::optional<QByteArray>(relay ? "Bearer t" : "Bearer sk"));
        // Configuration::headers() gives no content type for the user's own key, so in that mode
        // prepare() has to supply it. The lookup also ignores case, since the relay's header is
        // written "content-type".
        QCOMPARE(
            headerValue(p.headers, "Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(p.method, QByteArray("POST"));
        // A default-constructed chat request has no body, and the prepared one must not invent
        // one.
        QVERIFY(!p.body);
    }
}

void TstTransportRules::trustedRelay_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("relay");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("relay over https") << "https://relay.example.net/v1/chat/completions"
                                      << "https://relay.example.net" << true;
    // Host names do not depend on case, so the different spelling still names the same relay.
    QTest::newRow("host differs only in case") << "https://RELAY.example.net/x"
                                               << "https://relay.example.net" << true;
    // Port 443 is what https uses when none is written, so the two addresses are equal.
    QTest::newRow("explicit default port") << "https://relay.example.net:443/x"
                                           << "https://relay.example.net" << true;
    // The host matches, but an answer over http does not count as the relay's.
    QTest::newRow("plain http") << "http://relay.example.net/x"
                                << "https://relay.example.net" << false;
    // The relay's name is just the beginning of this host. The whole host has to match, not a
    // prefix.
    QTest::newRow("another host") << "https://relay.example.net.evil.com/x"
                                  << "https://relay.example.net" << false;
    QTest::newRow("another port") << "https://relay.example.net:8443/x"
                                  << "https://relay.example.net" << false;
    // Without a relay there is nothing to match, so no answer may pass as one.
    QTest::newRow("no relay configured") << "https://relay.example.net/x"
                                         << "" << false;
    // makeURL() accepts a relay over http on this machine, but its answers are not given the
    // relay's standing; the base must be https too.
    QTest::newRow("relay base over http") << "https://127.0.0.1:1/x"
                                          << "http://127.0.0.1:1" << false;
}

void TstTransportRules::trustedRelay()
{
    QFETCH(QString, answer);
    QFETCH(QString, relay);
    QFETCH(bool, trusted);
    QCOMPARE(isTrustedRelayAnswer(QUrl(answer), QUrl(relay)), trusted);
}

void TstTransportRules::relayExtrasAreDroppedFromOtherAnswers()
{
    // The prefix is matched without regard to case, and a header that is not the relay's own
    // passes through unchanged.
    const HeaderList in {
        {"x-quillora-tokens", "1"}, {"X-Quillora-User", "{}"}, {"x-request-id", "r"}};
    QCOMPARE(withoutRelayExtras(in), (HeaderList {{"x-request-id", "r"}}));
    // Both readers get these same bytes, so the flag given to their constructor is the one thing
    // that decides whether the two extra fields survive.
    const QByteArray chunk
        = R"({"id":"c","object":"o","created":1,"model":"m","choices":[],"x-quillora-tokens":{"total_tokens":3},"x-quillora-user":{"UserID":"u"}})";
    answer::Reader<Chat> untrusted(false);
    const auto dropped = untrusted.event(chunk);
    QVERIFY(!dropped.x_quillora_tokens && !dropped.x_quillora_user);
    answer::Reader<Chat> trusted(true);
    const auto kept = trusted.event(chunk);
    // The chunk gives just the total; the two missing counts read as 0.
    QCOMPARE(kept.x_quillora_tokens, std::optional(Usage {0, 0, 3}));
    QVERIFY(kept.x_quillora_user);
}

void TstTransportRules::redactedHeaders()
{
    // The qualified name is needed because this test has the same name and would hide the
    // function. Names are matched without regard to case and keep their spelling; the whole value
    // is replaced, including the word "Bearer".
    const HeaderList out = quillora::redactedHeaders({{"Authorization", "Bearer sk-secret"},
        {"cookie", "hanko=abc"}, {"Content-Type", "application/json"}});
    QCOMPARE(out,
        (HeaderList {{"Authorization", "<redacted>"}, {"cookie", "<redacted>"},
            {"Content-Type", "application/json"}}));
}

void TstTransportRules::bodyExcerpt_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("excerpt");
    // The title is preferred over the rest of the page, and the line break and outer spaces inside
    // it are collapsed.
    QTest::newRow("html title") << QByteArray(
        "<!DOCTYPE html><html><head><title> 503 Service\n Unavailable </title></head></html>")
                                << "503 Service Unavailable";
    // Without a title the tags are removed and the remaining text is joined with single spaces.
    QTest::newRow("html without title")
        << QByteArray("<html><body><h1>Bad</h1> <p>gateway</p></body></html>") << "Bad gateway";
    QTest::newRow("plain text") << QByteArray("upstream   error\n") << "upstream error";
    // The limit is 300 UTF-16 units, and the ellipsis comes on top of it: 400 letters become 300
    // and the mark.
    QTest::newRow("long text is cut")
        << QByteArray(400, 'a') << QString(300, QLatin1Char('a')) + QStringLiteral("…");
    // Cuts that would fall inside one character keep it out whole.
    const QByteArray a299(299, 'a');
    const QString cut299 = QString(299, QLatin1Char('a')) + QStringLiteral("…");
    // The emoji takes units 300 and 301, so a plain cut at 300 would leave half a pair. It is
    // dropped whole, leaving 299 letters.
    QTest::newRow("cut inside a surrogate pair") << a299 + "😀" + QByteArray(10, 'b') << cut299;
    // Three emoji and two joiners make 8 units, so 295 + 8 = 303 passes the limit. The family
    // counts as one character, so the text goes back to 295 and does not keep its first members.
    QTest::newRow("cut inside a joined emoji") << QByteArray(295, 'a') + "👨‍👩‍👧"
            + "b" << QString(295, QLatin1Char('a')) + QStringLiteral("…");
    // A flag is two regional indicators of two units each; neither may be left without the other.
    QTest::newRow("cut inside a flag") << a299 + "🇨🇳" + "b" << cut299;
    // The letter e is unit 300 and would fit, but its accent is unit 301. Keeping the letter alone
    // would change the character, so both go. The "b" is a separate literal because it would
    // otherwise be read as part of the hex escape.
    QTest::newRow("cut before a combining accent") << a299 + "e\xCC\x81" + "b" << cut299;
    // 298 + 2 is exactly 300, so the emoji stays and the cut falls before the "b". This guards
    // against cutting one character too early.
    QTest::newRow("emoji just fits") << QByteArray(298, 'a') + "😀" + "b"
                                     << QString(298, QLatin1Char('a')) + QStringLiteral("😀…");
}

void TstTransportRules::bodyExcerpt()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, excerpt);
    // Qualified for the same reason as in redactedHeaders(): the test's own name would be found
    // first.
    QCOMPARE(quillora::bodyExcerpt(body), excerpt);
}

void TstTransportRules::multipartBytes()
{
    // The part ends with a line break after its value, so the next boundary starts on a line of
    // its own.
    QCOMPARE(multipartFieldPart("purpose", "fine-tune", "B"),
        QByteArray("--B\r\nContent-Disposition: form-data; name=\"purpose\"\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\nfine-tune\r\n"));
    QCOMPARE(multipartFilePart("file", "a.json", "{}", "application/json", "B"),
        QByteArray("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.json\"\r\n"
                   "Content-Type: application/json\r\n\r\n{}\r\n"));
    // The closing boundary is appended to the caller's buffer, and the result shows its full
    // content: 1 byte already there plus the 5 of "--B--". No line break is added in front, since
    // each part already ends with one.
    QByteArray buffer = "x";
    QCOMPARE(appendMultipartEnd("B", buffer), QByteArray("x--B--"));
    QCOMPARE(buffer.size(), 6);
    // A file name cannot end its header line and write headers of its own.
    const QByteArray part
        = multipartFilePart("file", "a\"\r\nX-Evil: 1.json", "", "text/plain", "B");
    // The quote and the line break are percent-encoded, so the injected text remains inside the
    // quoted file name as plain characters. Left raw, the quote would close the name and the line
    // break would start a new header.
    QVERIFY(!part.contains("\r\nX-Evil"));
    QVERIFY(part.contains("filename=\"a%22%0D%0AX-Evil: 1.json\""));
}

void TstTransportRules::storedRequestOfAChatRequest()
{
    // Given without a scheme, so the "https" expected below has to come from reading the address.
    customHostKey().setValue(QStringLiteral("api.example.com"));
    const CreateChatRequest request = CreateChatRequest::make(QStringLiteral("gpt-3.5-turbo"),
        {ChatMessage(ChatMessage::Role::user, QStringLiteral("x"))}, std::nullopt, 0.5, 1.0, 1,
        true, {}, 512, 0.0, 0.0, {}, std::nullopt);
    const StoredRequest stored = StoredRequest::fromRequest(request);
    const QJsonObject json = stored.toJson();
    QCOMPARE(json.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(json.value("scheme").toString(), QStringLiteral("https"));
    QCOMPARE(json.value("host").toString(), QStringLiteral("api.example.com"));
    QCOMPARE(json.value("path").toString(), QStringLiteral("/v1/chat/completions"));
    // bodyData is JSON text held in a string inside the outer JSON, so it needs a parse of its
    // own.
    const QJsonObject body
        = QJsonDocument::fromJson(json.value("bodyData").toString().toUtf8()).object();
    // Stored bodies use the camel-case keys. The wire spelling must be absent, or the stored text
    // would differ from what fromJson() is given back here.
    QCOMPARE(body.value("maxTokens").toInteger(), qint64(512));
    QVERIFY(!body.contains("max_tokens"));
    // The stored body turns back into the same request.
    const CreateChatRequest back = CreateChatRequest::fromBody(ChatRequestBody::fromJson(body));
    QCOMPARE(back.body, request.body);

    // A request without a body leaves the key out altogether instead of writing null.
    QVERIFY(!StoredRequest::fromRequest(ListModelsRequest()).toJson().contains("bodyData"));
    // A body that cannot be written leaves bodyData out instead of failing.
    CreateChatRequest bad = request;
    // JSON has no NaN. The rest of the stored request is still made; the body alone is missing.
    bad.bodyData->temperature = qQNaN();
    QVERIFY(!StoredRequest::fromRequest(bad).bodyData);
}

void TstTransportRules::storedRequestRead()
{
    // bodyData is the one member left out here, and reading still succeeds.
    const StoredRequest s = StoredRequest::fromJson(
        obj(R"({"method":"GET","scheme":"https","host":"h","path":"/p"})"));
    QCOMPARE(s.method, ApiMethod::Get);
    QVERIFY(!s.bodyData);
    // Without a path there is no request to rebuild, so reading throws instead of filling in an
    // empty one.
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
        StoredRequest::fromJson(obj(R"({"method":"GET","scheme":"https","host":"h"})")));
    // An unknown method is an error too and does not fall back to one of the known methods.
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
        StoredRequest::fromJson(
            obj(R"({"method":"FETCH","scheme":"https","host":"h","path":"/"})")));
    // The same record is read from raw bytes this time, with the outcome in an optional value. The
    // inner body stays the text "{}" and is not turned into an object.
    const auto lenient = json::decode<StoredRequest>(
        QByteArray(R"({"method":"GET","scheme":"https","host":"h","path":"/p","bodyData":"{}"})"));
    QVERIFY(lenient.value);
    QCOMPARE(lenient.value->method, ApiMethod::Get);
    QCOMPARE(lenient.value->bodyData, std::optional<QString>(QStringLiteral("{}")));
}

void TstTransportRules::usageReadAndWrite()
{
    // Missing counts are taken as 0, so an answer with partial usage can still be read.
    QCOMPARE(Usage::fromJson({}), (Usage {0, 0, 0}));
    // Wire text in snake case goes in through answer::readObject(), while the literals given to
    // obj() below already use the camel-case names.
    QCOMPARE(Usage::fromJson(*answer::readObject(
                 R"({"prompt_tokens":3,"completion_tokens":4,"total_tokens":7})")),
        (Usage {3, 4, 7}));
    // null is treated like a missing count, but a number written as text is an error and is not
    // converted.
    QCOMPARE(Usage::fromJson(obj(R"({"totalTokens":null})")), (Usage {0, 0, 0}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Usage::fromJson(obj(R"({"totalTokens":"7"})")));
    QVERIFY(!(Usage {1, 2, 3} == Usage {1, 2, 4}));
    // Zero counts are still written in both styles. The names are in alphabetical order because
    // QJsonObject sorts its keys.
    QCOMPARE(Usage({0, 0, 0}).toJson(jsonio::KeyStyle::Wire).keys(),
        (QStringList {"completion_tokens", "prompt_tokens", "total_tokens"}));
    QCOMPARE(Usage({0, 0, 0}).toJson(jsonio::KeyStyle::Stored).keys(),
        (QStringList {"completionTokens", "promptTokens", "totalTokens"}));
}

void TstTransportRules::errorBodies_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>(
        "kind"); // index into ErrorBody: 0 none, 1 envelope, 2 API, 3 relay, 4 other relay
    QTest::addColumn<QString>("text");

    QTest::newRow("empty object is no error") << QByteArray("{}") << 0 << QString();
    // An object without any recognised error field must not be taken for an error, because
    // ordinary answers are objects too.
    QTest::newRow("unrelated object is no error") << QByteArray(R"({"foo":1})") << 0 << QString();
    QTest::newRow("message alone") << QByteArray(R"({"message":"m"})") << 2 << "m";
    // The type of the code decides between two shapes that are otherwise alike: an integer gives
    // kind 4, text gives kind 2.
    QTest::newRow("integer code is the other relay's")
        << QByteArray(R"({"message":"m","code":429})") << 4 << "m";
    QTest::newRow("string code is the API's")
        << QByteArray(R"({"message":"m","code":"c"})") << 2 << "m";
    QTest::newRow("envelope") << QByteArray(R"({"error":{"message":"m","type":"t"}})") << 1 << "m";
    // The type of "error" decides here: an object is the envelope, as in the row above, and a text
    // is the relay's form.
    QTest::newRow("error as text is the relay's")
        << QByteArray(R"({"error":"text"})") << 3 << "text";
    // An empty error text says nothing, so the text shown comes from "data".
    QTest::newRow("relay data when error is empty")
        << QByteArray(R"({"success":false,"error":"","data":"d"})") << 3 << "d";
    // The status has the wrong type, so the object does not match the relay's form and counts as
    // no error, even though success is false.
    QTest::newRow("relay status as text")
        << QByteArray(R"({"success":false,"status":"401"})") << 0 << QString();
    // A null message is the same as none, so nothing marks this object as an error.
    QTest::newRow("null message") << QByteArray(R"({"message":null})") << 0 << QString();
}

void TstTransportRules::errorBodies()
{
    QFETCH(QByteArray, json);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const ErrorBody body = readErrorBody(obj(json.constData()));
    // The number is the position in the ErrorBody variant, so reordering its alternatives changes
    // the kinds expected in the rows.
    QCOMPARE(int(body.index()), kind);
    QCOMPARE(errorBodyText(body), text);
    // Independent of the row: the error made from a handler error must still give back the code it
    // came from.
    QCOMPARE(ModelApiError::fromRequestHandlerError(RequestHandlerError::invalidURLGenerated)
                 .requestHandlerError(),
        std::optional(RequestHandlerError::invalidURLGenerated));
}

void TstTransportRules::errorTexts_data()
{
    using K = ModelApiError::Kind;
    QTest::addColumn<ModelApiError>("error");
    QTest::addColumn<ModelApiError::Kind>("kind");
    QTest::addColumn<QString>("text");

    // The expected texts are UTF-8 literals, so they are converted explicitly here, once for all
    // rows.
    const auto row = [](const char *name, const ModelApiError &e, K kind, const char *text) {
        QTest::newRow(name) << e << kind << QString::fromUtf8(text);
    };
    row("cancelled", ModelApiError::cancelled(), K::Cancelled, "回复取消");
    // The flag tells two timeouts apart: false for a server that stays silent, true for an
    // exchange that took too long overall. They share a kind and differ in their text.
    row("server silent", ModelApiError::timedOut(false), K::Timeout,
        "服务器长时间没有回应，请求超时");
    row("exchange too long", ModelApiError::timedOut(true), K::Timeout, "回答用时过长，请求超时");
    // The transport errors from here on share the kind Network; Qt's error code selects the text.
    row("connection refused", ModelApiError::network(QNetworkReply::ConnectionRefusedError),
        K::Network, "服务器拒绝连接");
    row("connection closed", ModelApiError::network(QNetworkReply::RemoteHostClosedError),
        K::Network, "服务器提前关闭了连接");
    row("host not found", ModelApiError::network(QNetworkReply::HostNotFoundError), K::Network,
        "找不到服务器");
    row("connect timeout", ModelApiError::network(QNetworkReply::TimeoutError), K::Network,
        "连接服务器超时");
    row("TLS", ModelApiError::network(QNetworkReply::SslHandshakeFailedError), K::Network,
        "无法建立安全连接（证书或加密握手失败）");
    row("network down", ModelApiError::network(QNetworkReply::TemporaryNetworkFailureError),
        K::Network, "网络暂时不可用");
    row("proxy", ModelApiError::network(QNetworkReply::ProxyConnectionRefusedError), K::Network,
        "无法通过代理服务器连接");
    row("proxy sign-in", ModelApiError::network(QNetworkReply::ProxyAuthenticationRequiredError),
        K::Network, "代理服务器需要身份验证");
    row("protocol", ModelApiError::network(QNetworkReply::ProtocolFailure), K::Network,
        "服务器的回答不符合 HTTP 协议");
    // A code without a text of its own falls back to showing its number; 99 is the value of
    // UnknownNetworkError.
    row("other transport error", ModelApiError::network(QNetworkReply::UnknownNetworkError),
        K::Network, "网络错误（代码 99）");
    row("no relay host", ModelApiError::noRelayHost(), K::InvalidUrl, "未配置中转服务器地址");
    // The wording for a refused relay address is checked through makeURL() in
    // relayHostOfTheDeployment().
    row("custom host refused", ModelApiError::hostRefused(false, false), K::InvalidUrl,
        "自定义服务器地址无效");
    row("no URL", ModelApiError::fromRequestHandlerError(RequestHandlerError::invalidURLGenerated),
        K::InvalidUrl, "无法生成请求地址");
    row("no body", ModelApiError::fromRequestHandlerError(RequestHandlerError::responseBodyMissing),
        K::BodyMissing, "服务器没有返回内容");
    row("cut off", ModelApiError::cutOffInsideEvent(), K::IncompleteStream, "回答在中途被截断");
    row("no end marker", ModelApiError::missingEndMarker(), K::IncompleteStream,
        "回答缺少结束标记，可能不完整");
    row("empty answer", ModelApiError::emptyAnswer(), K::NoValue, "回答为空");
    row("unreadable answer", ModelApiError::unreadableAnswer(QStringLiteral("{}")), K::NoValue,
        "无法读取的回答：{}");
    // The limit is passed in bytes and shown in MiB: 4 * 1024 * 1024 reads as 4.
    row("event too large", ModelApiError::eventTooLarge(4 * 1024 * 1024), K::TooLarge,
        "回答中的一条消息超过 4 MiB，已停止接收");
    row("not finite", ModelApiError::notFinite("temperature"), K::InvalidValue,
        "参数 temperature 不是有限的数，无法发送");
    // Without a text from the server the status code is shown; when there is one, as in the next
    // row, it replaces the general sentence.
    row("status without text", ModelApiError::httpStatus(503, {}, {}), K::HttpStatus,
        "服务器返回错误（HTTP 503）");
    row("status with the server's text",
        ModelApiError::httpStatus(401, QStringLiteral("Incorrect API key"), {}), K::HttpStatus,
        "Incorrect API key");
    // Neither optional text is set, so a general sentence is used and the user does not see an
    // empty error.
    row("error body without text",
        ModelApiError::errorBody(QuilloraAPIError {false, 500, std::nullopt, std::nullopt}),
        K::ErrorBody, "服务器返回了错误");
}

void TstTransportRules::errorTexts()
{
    QFETCH(ModelApiError, error);
    QFETCH(ModelApiError::Kind, kind);
    QFETCH(QString, text);
    QCOMPARE(error.kind(), kind);
    QCOMPARE(error.message(), text);
    // what() has to carry the same text in UTF-8, for code that catches the error as a plain
    // exception.
    QCOMPARE(QString::fromUtf8(error.what()), text);
}

void TstTransportRules::catalogueIds()
{
    const QList<G> all = allGPT3Models();
    // A model added to the catalogue changes this number, and the lists in familyTests() if it
    // belongs to one of those families.
    QCOMPARE(all.size(), 26);
    // Going from model to id and back must give the same model. Two models sharing one id would
    // fail here, since the id can lead back to just one of them.
    for (G m : all)
        QCOMPARE(gpt3FromId(modelId(m)), std::optional(m));
    // The enumerator's name and its id differ: 001 in the code, 002 in the id. That is why
    // "text-embedding-ada-001" is refused below.
    QCOMPARE(modelId(G::textEmbeddingAda001), QStringLiteral("text-embedding-ada-002"));
    // Fixes the numeric value, which would move if an enumerator were inserted before this one.
    QCOMPARE(int(G::gpt4_vision), 8);
    // Ids are matched exactly: another case, a trailing space or an empty text finds no model.
    for (const char *bad : {"GPT-4", "gpt-4 ", "text-embedding-ada-001", ""})
        QCOMPARE(gpt3FromId(QLatin1String(bad)), std::nullopt);
    QCOMPARE(codexFromId(QStringLiteral("code-cushman-001")),
        std::optional(Model::Codex::codeCushman001));
    QCOMPARE(ModelID(G::gpt4).id(), QStringLiteral("gpt-4"));
    QCOMPARE(ModelID(Model::Codex::codeDavinci002).id(), QStringLiteral("code-davinci-002"));
}

void TstTransportRules::familyTests()
{
    QStringList gpt4, vision, yi;
    // Goes through the whole catalogue, so a model that wrongly joins a family is noticed as well
    // as one that is missing. The expected lists follow the catalogue's order.
    for (G m : allGPT3Models()) {
        if (isGPT4(m))
            gpt4 << modelId(m);
        if (isVision(m))
            vision << modelId(m);
        if (isYi(m))
            yi << modelId(m);
    }
    QCOMPARE(
        gpt4, (QStringList {"gpt-4", "gpt-4-32k", "gpt-4-0314", "gpt-4-32k-0314", "gpt-4-vision"}));
    // yi-vision is not in this list although its name suggests it; it counts as a yi model.
    QCOMPARE(vision, QStringList {"gpt-4-vision"});
    QCOMPARE(yi, (QStringList {"yi", "yi-200k", "yi-vision"}));
    // The vision model belongs to the GPT-4 family but not to its 8k group, so isGPT4() must not
    // be used to pick a context size.
    QVERIFY(isGPT4_8k(G::gpt4_0314) && !isGPT4_8k(G::gpt4_vision));
    QVERIFY(isGPT4_32k(G::gpt4_32_0314) && isGPT3_5_16k(G::gpt3_5Turbo_16));
}

void TstTransportRules::contextLimits_data()
{
    QTest::addColumn<QString>("key"); // settings key, "<none>"
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<G>("model");
    QTest::addColumn<qint64>("limit");

    const QString none = QStringLiteral("<none>");
    const QJsonValue nothing;
    QTest::newRow("gpt-3.5 default") << none << nothing << G::gpt3_5Turbo << qint64(4096);
    QTest::newRow("16k default") << none << nothing << G::gpt3_5Turbo_16 << qint64(16384);
    QTest::newRow("gpt-4 default") << none << nothing << G::gpt4 << qint64(8192);
    QTest::newRow("32k default") << none << nothing << G::gpt4_32_0314 << qint64(32768);
    // Although isGPT4() holds for this model, its limit is 4096 and not 8192.
    QTest::newRow("vision takes the 3.5 limit")
        << none << nothing << G::gpt4_vision << qint64(4096);
    QTest::newRow("yi default") << none << nothing << G::yi_vision << qint64(4000);
    QTest::newRow("yi-200k default") << none << nothing << G::yi_200k << qint64(2000000);

    const QString extra = QStringLiteral("QuilloraExtraSetting");
    // One setting covers the whole 8k group, so the dated model takes it as well as gpt4.
    QTest::newRow("override gpt-4")
        << extra << QJsonValue(R"({"limit_token_4_8": 8000})") << G::gpt4_0314 << qint64(8000);
    // The 32k models have a setting of their own, so the 8k override leaves them at 32768.
    QTest::newRow("override leaves 32k")
        << extra << QJsonValue(R"({"limit_token_4_8": 8000})") << G::gpt4_32 << qint64(32768);
    // The value must be a whole JSON number. Text such as "8000", or 8000.5 in the next row, is
    // ignored and the default of 8192 stays.
    QTest::newRow("text limit does not count")
        << extra << QJsonValue(R"({"limit_token_4_8": "8000"})") << G::gpt4 << qint64(8192);
    QTest::newRow("fraction does not count")
        << extra << QJsonValue(R"({"limit_token_4_8": 8000.5})") << G::gpt4 << qint64(8192);
    // Settings text that is not JSON, or is JSON but not an object, leaves the defaults in place
    // instead of failing.
    QTest::newRow("not JSON") << extra << QJsonValue("limits!") << G::gpt4 << qint64(8192);
    QTest::newRow("JSON array") << extra << QJsonValue("[8000]") << G::gpt4 << qint64(8192);
    // Zero is a valid stored limit and is not mistaken for a missing one.
    QTest::newRow("zero is taken")
        << extra << QJsonValue(R"({"limit_token_yi": 0})") << G::yi << qint64(0);

    // The server's extra settings as the signed-in user's record keeps them.
    const QString server = QStringLiteral("currentExtraSetting");
    QTest::newRow("server settings as text")
        << server << QJsonValue(R"({"limit_token_3_5": 3000})") << G::gpt3_5Turbo << qint64(3000);
    // The same settings may be stored as an object instead of JSON text; both forms have to be
    // understood.
    QTest::newRow("server settings as object")
        << server << QJsonValue(QJsonObject {{"limit_token_4_32", 30000}}) << G::gpt4_32
        << qint64(30000);
}

void TstTransportRules::contextLimits()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, stored);
    QFETCH(G, model);
    QFETCH(qint64, limit);
    if (key != QLatin1String("<none>"))
        SettingsStore::appGroup().setValue(key, stored);
    QCOMPARE(contextTokenLimit(model), limit);
}

void TstTransportRules::maxTokensLeftIsNeverNegative()
{
    QCOMPARE(maxTokensLeft(4096, 1000), qint64(3096));
    // 4096 - 5000 would be -904; the result stops at 0, so a negative token count is never asked
    // for.
    QCOMPARE(maxTokensLeft(4096, 5000), qint64(0));
    QCOMPARE(maxTokensLeft(0, 10), qint64(0));
    // A negative limit is possible input as well and also gives 0.
    QCOMPARE(maxTokensLeft(-5, 0), qint64(0));
}

void TstTransportRules::azurePaths()
{
    // The dated model shares the deployment of its size group, so several models lead to one path.
    QCOMPARE(azureDeploymentPath(G::gpt4_0314),
        QStringLiteral("/openai/deployments/gpt4/chat/completions"));
    QCOMPARE(azureDeploymentPath(G::gpt4_32),
        QStringLiteral("/openai/deployments/gpt4_32/chat/completions"));
    // The vision model goes to the chatgpt deployment and not to gpt4, in line with the 3.5 limit
    // it gets in contextLimits().
    QCOMPARE(azureDeploymentPath(G::gpt4_vision),
        QStringLiteral("/openai/deployments/chatgpt/chat/completions"));
    // Returned as a complete name=value pair, ready to be used as a query.
    QCOMPARE(azureAPIVersion(G::yi), QStringLiteral("api-version=2023-05-15"));
}

void TstTransportRules::modelRecords()
{
    // "allowView" is written in camel case among snake-case keys on purpose: a key without
    // underscores must come through the key conversion unchanged.
    const char *permission
        = R"({"id":"p","object":"model_permission","created":1000,"allow_create_engine":false,)"
          R"("allow_sampling":true,"allow_logprobs":true,"allow_search_indices":false,"allowView":true,)"
          R"("allow_fine_tuning":false,"organization":"*","group":null,"is_blocking":false})";
    const QByteArray model
        = QByteArray(
              R"({"id":"m","object":"model","created":1000,"owned_by":"o","root":"m","parent":null,"permission":[)")
        + permission + "]}";
    const Model m = Model::fromJson(*answer::readObject(model));
    // The time is in seconds since 1970 in UTC, so 1000 is 00:16:40 on the first day. Reading it
    // as milliseconds or as local time would fail.
    QCOMPARE(m.created, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    // A null parent, like the null group below, reads as absent and not as an empty value.
    QVERIFY(!m.parent);
    QVERIFY(m.permission.first().allowView);
    QVERIFY(!m.permission.first().group);
    // Writes the record, reads it back and writes it again; a field lost or changed on the way
    // makes the two objects differ.
    QCOMPARE(Model::fromJson(m.toJson()).toJson(), m.toJson());
    QVERIFY(m.toJson(jsonio::KeyStyle::Wire).contains("owned_by"));

    // The list is accepted with its data alone, and an empty list is a valid answer.
    const ListModelsResponse list
        = ListModelsResponse::fromJson(*answer::readObject(R"({"data":[]})"));
    QVERIFY(list.data.isEmpty());
    QByteArray noOwner = model;
    // Takes the owner out of a copy of the good record, so that one missing field is the sole
    // difference. A single bad entry then fails the whole list and is not skipped silently.
    noOwner.replace("\"owned_by\":\"o\",", "");
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
        ListModelsResponse::fromJson(*answer::readObject("{\"data\":[" + noOwner + "]}")));
    QCOMPARE(
        RetrieveModelRequest(QStringLiteral("gpt-4")).path(), QStringLiteral("/v1/models/gpt-4"));
    // Without an id the path is empty, rather than "/v1/models/", which would address something
    // else.
    QCOMPARE(RetrieveModelRequest().path(), QString());
    QCOMPARE(ListModelsRequest().method(), ApiMethod::Get);
    QVERIFY(!ListModelsRequest().jsonBody());
}

void TstTransportRules::clientProvidersShareOneHandler()
{
    QNetworkAccessManager nam;
    // The client is const here, yet its providers can still be reached through it.
    const Client client(nam, {QStringLiteral("sk"), std::nullopt, {}});
    QCOMPARE(client.models->requestHandler.httpClient, &nam);
    QCOMPARE(client.chats->requestHandler.httpClient, &nam);
    QCOMPARE(client.chatsWithImage->requestHandler.httpClient, &nam);
    QCOMPARE(client.completions->requestHandler.httpClient, &nam);
    QCOMPARE(client.completions->requestHandler.configuration.apiKey, QStringLiteral("sk"));
    // The buffer for received bytes must start empty, or leftovers would be read as the beginning
    // of the first answer.
    QVERIFY(client.chats->requestHandler.resbyteBufferString.isEmpty());
    // Copying the client copies the pointers and not the providers, so both clients work on the
    // same objects and share their state.
    const Client copy = client;
    QCOMPARE(copy.chats.get(), client.chats.get());
    QCOMPARE(copy.models.get(), client.models.get());
    // The extra endpoints' places run over the same handler.
    for (const RequestHandler *handler : {&client.edits->requestHandler,
             &client.images->requestHandler, &client.embeddings->requestHandler,
             &client.uploadFiles->requestHandler, &client.moderations->requestHandler}) {
        QCOMPARE(handler->httpClient, &nam);
        QCOMPARE(handler->configuration.apiKey, QStringLiteral("sk"));
        QVERIFY(handler->resbyteBufferString.isEmpty());
    }
    // The extra endpoints are shared between copies in the same way as the main ones.
    QCOMPARE(copy.uploadFiles.get(), client.uploadFiles.get());
}

// Supplies a core application without a GUI, which the network manager needs and which lets the
// tests run without a display. The moc include after it is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TstTransportRules)
#include "tst_transport_rules.moc"
