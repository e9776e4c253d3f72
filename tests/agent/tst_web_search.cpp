// The search tool against a fake search service on 127.0.0.1: the request it sends, what it
// reads back, and what it does without an address or a key.
#include "agent/web_search.h"
#include "foundation/deployment.h"
#include "log_capture.h"
#include "platform/bounded_reply.h"
#include "platform/secret_store.h"
#include "support/endless_server.h"
#include "support/fake_product_server.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

using namespace quillora;
using quillora::test::EndlessServer;
using quillora::test::FakeAnswer;
using quillora::test::FakeProductServer;
using quillora::test::RecordedCall;

// Makes the type known to Qt's meta-type system, which carries values through test data columns.
// The macro specialises a Qt template, so it stands outside any namespace and spells the type in
// full.
Q_DECLARE_METATYPE(quillora::test::FakeAnswer)

namespace {
// Sixty-four characters in a fixed pattern: long enough that finding it in a log line cannot be
// chance.
const QString kKey
    = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
} // namespace

// Every search goes through the search() helper to a server on this machine, and the tests then
// compare the returned text, the calls the server recorded and the captured log.
class TstWebSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sendsTheQueryWhole_data();
    void sendsTheQueryWhole();
    void readsTheAnswer_data();
    void readsTheAnswer();
    void endlessAnswerStopsAtItsCap_data();
    void endlessAnswerStopsAtItsCap();
    void sendsNothingWithoutAddressOrKey_data();
    void sendsNothingWithoutAddressOrKey();
    void keyNeverReachesTheLog();
    void endpointComesFromSecretsThenDeployment();
    void refusesAddressesThatExposeTheKey_data();
    void refusesAddressesThatExposeTheKey();

private:
    QString search(const WebSearchEndpoint &endpoint, const QString &query)
    {
        // waitFor runs an event loop until the coroutine has finished, so the tests read as plain
        // sequential code while the network manager still gets its events.
        return QCoro::waitFor(webSearch(&m_nam, endpoint, query, nullptr));
    }
    WebSearchEndpoint endpoint() const { return {m_server->baseUrl(), kKey}; }

    QNetworkAccessManager m_nam;
    // Held by pointer so that init() can replace it for each run and keyNeverReachesTheLog() can
    // take it away in the middle of a test.
    std::unique_ptr<FakeProductServer> m_server;
};

// Qt Test calls this before each test function and again before each data row, so the call counts
// start from a new server every time.
void TstWebSearch::init()
{
    m_server = std::make_unique<FakeProductServer>();
    QVERIFY(m_server->start());
    // An empty object decodes without error, so tests that only look at the request need not set
    // up an answer.
    m_server->setDefaultResponse(FakeAnswer::json(QJsonObject {}));
}

void TstWebSearch::sendsTheQueryWhole_data()
{
    QTest::addColumn<QString>("query");
    // Each of these characters means something in a URL: & would start another parameter, = would
    // split one and # would cut off the rest as a fragment.
    QTest::newRow("delimiters and Chinese") << "a+b & c=d #1 三阶";
    QTest::newRow("percent and question mark") << "100% ?x=y;z/w";
    // An empty query is still sent; the test expects one call with an empty q.
    QTest::newRow("empty") << "";
}

void TstWebSearch::sendsTheQueryWhole()
{
    QFETCH(QString, query);
    search(endpoint(), query);
    QCOMPARE(m_server->count(), 1);
    const RecordedCall call = m_server->last();
    QCOMPARE(call.method, QByteArray("GET"));
    QCOMPARE(call.path, QStringLiteral("/search"));
    // Compares a list, so the order counts as well: api_key first, then q. Decoding fully shows
    // whether the query survived the trip unchanged.
    QCOMPARE(call.query.queryItems(QUrl::FullyDecoded),
        (QList<QPair<QString, QString>> {
            {QStringLiteral("api_key"), kKey}, {QStringLiteral("q"), query}}));
    QVERIFY(call.body.isEmpty());
    // A bare "+" would reach the service as a blank.
    QVERIFY(!call.query.query(QUrl::FullyEncoded).contains(u'+'));
}

void TstWebSearch::readsTheAnswer_data()
{
    QTest::addColumn<FakeAnswer>("answer");
    QTest::addColumn<QString>("observation");
    QTest::addColumn<QString>("logged");

    QTest::newRow("answer box") << FakeAnswer::json(
        QJsonObject {{"answer_box", QJsonObject {{"answer", "3.13 s"}}}})
                                << "3.13 s"
                                << "";
    QTest::newRow("organic snippet") << FakeAnswer::json(
        QJsonObject {{"organic_results", QJsonArray {QJsonObject {{"snippet", "Max Park"}}}}})
                                     << "Max Park"
                                     << "";
    // The body would decode and has an answer in it. The status alone must keep it from being
    // used.
    QTest::newRow("error status is not read") << FakeAnswer::json(
        QJsonObject {{"answer_box", QJsonObject {{"answer", "from an error page"}}}}, 401)
                                              << ""
                                              << "status 401";
    QTest::newRow("server error") << FakeAnswer::text("oops", 503) << ""
                                  << "status 503";
    // The status is 200, so the body is read, and it is the decoder that refuses it. The error's
    // text goes to the log and the search returns an empty text.
    QTest::newRow("HTML page") << FakeAnswer::text("<html>busy</html>", 200, "text/html") << ""
                               << "SuperJSONDecoder Error: The given data was not valid JSON.";
}

void TstWebSearch::readsTheAnswer()
{
    QFETCH(FakeAnswer, answer);
    QFETCH(QString, logged);
    m_server->setDefaultResponse(answer);
    // Must exist before the search starts, or the messages the search logs would be missed.
    LogCapture log;
    QTEST(search(endpoint(), QStringLiteral("rubik")), "observation");
    QCOMPARE(m_server->count(), 1);
    // Rows that expect no message skip this check; the key check below it applies to each row.
    if (!logged.isEmpty())
        QVERIFY2(log.anyContains(logged), qPrintable(log.lines.join(u'\n')));
    QVERIFY(!log.anyContains(kKey));
}

void TstWebSearch::endlessAnswerStopsAtItsCap_data()
{
    quillora::test::EndlessServer::addEndlessBodyRows();
}

// A peer that never ends its answer is cut off at the cap, as bytes arrive, and its text said
// (bench/net measures what it costs in memory).
void TstWebSearch::endlessAnswerStopsAtItsCap()
{
    QFETCH(EndlessServer::Mode, mode);
    EndlessServer service(mode);
    // The opening bytes stop inside a JSON string that is not closed, so what has arrived by the
    // time of the cap is no complete document.
    service.setBody(R"({"answer_box":{"answer":")", 'a');
    QVERIFY(service.listen());
    LogCapture log;
    QCOMPARE(search({service.url(QString()), kKey}, QStringLiteral("rubik")), QString());
    // The expected text is built from the same constant, so the limit can change without touching
    // this test.
    const QString cap = BoundedReply::overCapText(kMaxWebSearchBytes);
    QVERIFY2(log.anyContains(cap), qPrintable(log.lines.join(u'\n')));
    // The search may return before the server has noticed the disconnection, hence the retrying
    // comparison. It shows that the client hung up and did not just stop reading.
    QTRY_COMPARE(service.closedByClient(), 1);
}

void TstWebSearch::sendsNothingWithoutAddressOrKey_data()
{
    QTest::addColumn<bool>("withAddress");
    QTest::addColumn<bool>("withKey");
    QTest::newRow("no key") << true << false;
    QTest::newRow("no address") << false << true;
    QTest::newRow("neither") << false << false;
}

void TstWebSearch::sendsNothingWithoutAddressOrKey()
{
    QFETCH(bool, withAddress);
    QFETCH(bool, withKey);
    LogCapture log;
    // An empty QUrl and a null string stand for the missing parts. The server is running in every
    // row, so a count of 0 means that no request was made.
    const WebSearchEndpoint e {
        withAddress ? m_server->baseUrl() : QUrl(), withKey ? kKey : QString()};
    QCOMPARE(search(e, QStringLiteral("rubik")), QString());
    QCOMPARE(m_server->count(), 0);
    // The refusal is logged exactly once, whichever part is missing.
    QCOMPARE(log.lines.size(), 1);
}

void TstWebSearch::keyNeverReachesTheLog()
{
    // A connection refused: Qt's error text names the whole address, query and key included.
    QUrl closed = m_server->baseUrl();
    // The address was copied above because the server can no longer be asked for it. From here
    // nothing listens on that port and the connection is refused.
    m_server.reset();
    LogCapture log;
    QCOMPARE(search({closed, kKey}, QStringLiteral("rubik")), QString());
    QVERIFY(log.anyContains(QStringLiteral("SuperJSONDecoder Error: ")));
    QVERIFY2(!log.anyContains(kKey), qPrintable(log.lines.join(u'\n')));
    // Even the parameter's name must be gone, so masking only the key's value would not be enough.
    QVERIFY(!log.anyContains(QStringLiteral("api_key")));

    // Whatever form the address takes in a text, the query goes.
    const QUrl url = *webSearchUrl(closed, kKey, QStringLiteral("a b"));
    // Puts the same address into one text in three spellings. The blank in "a b" is %20 in the
    // encoded form but not in the readable one, so replacing a single spelling would leave the
    // others behind.
    const QString text = QStringLiteral("Error transferring ") + url.toString()
        + QStringLiteral(" / ") + url.toDisplayString() + QStringLiteral(" / ")
        + QString::fromLatin1(url.toEncoded());
    const QString cleaned = withoutQuery(text, url, kKey);
    QVERIFY(!cleaned.contains(kKey));
    // The host has to survive, so that the message still tells which service failed.
    QVERIFY(cleaned.contains(closed.host()));
}

// A key in the secret store wins over the deployment's; the address comes from the deployment. The
// steps build on each other, so their order matters.
void TstWebSearch::endpointComesFromSecretsThenDeployment()
{
    Deployment deployment = Deployment::load();
    QVERIFY(deployment.webSearchUrl.isEmpty()); // nothing ships in the binary
    deployment.webSearchUrl = QStringLiteral("https://search.example.test");
    deployment.serpApiKey = QStringLiteral("deployment-key");
    // Replaces the deployment for the whole process, which is why the last line of this test loads
    // the regular one again.
    Deployment::setCurrentForTesting(deployment);

    // Clears a key that may already be stored; otherwise the deployment's key would not be the one
    // returned.
    SecretStore::shared().setValue(QStringLiteral("webSearchAPIKey"), std::nullopt);
    WebSearchEndpoint e = currentWebSearchEndpoint();
    QCOMPARE(e.base, QUrl(QStringLiteral("https://search.example.test")));
    QCOMPARE(e.key, QStringLiteral("deployment-key"));

    SecretStore::shared().setValue(QStringLiteral("webSearchAPIKey"), kKey);
    QCOMPARE(currentWebSearchEndpoint().key, kKey);
    SecretStore::shared().setValue(QStringLiteral("webSearchAPIKey"), std::nullopt);

    deployment.webSearchUrl = QStringLiteral("http://search.example.test");
    Deployment::setCurrentForTesting(deployment);
    // Plain http to another machine yields an empty base, and with that
    // sendsNothingWithoutAddressOrKey applies: no request goes out.
    QVERIFY(currentWebSearchEndpoint().base.isEmpty());
    Deployment::setCurrentForTesting(Deployment::load());
}

// An empty expected address means that webSearchUrl refuses the base. In the accepted rows the
// query a+b must appear as a%2Bb.
void TstWebSearch::refusesAddressesThatExposeTheKey_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << QUrl("https://serp.example.test")
                           << "https://serp.example.test/search?api_key=k&q=a%2Bb";
    // The base's own path is kept and joined with a single slash: /api/ becomes /api/search.
    QTest::newRow("base path") << QUrl("https://x.test/api/")
                               << "https://x.test/api/search?api_key=k&q=a%2Bb";
    // Plain http is accepted here because the request does not leave the machine; the next row has
    // the same scheme with another host and is refused.
    QTest::newRow("loopback http")
        << QUrl("http://127.0.0.1:9") << "http://127.0.0.1:9/search?api_key=k&q=a%2Bb";
    QTest::newRow("remote http") << QUrl("http://serp.example.test") << "";
    QTest::newRow("another scheme") << QUrl("ftp://serp.example.test") << "";
    QTest::newRow("no host") << QUrl() << "";
}

void TstWebSearch::refusesAddressesThatExposeTheKey()
{
    QFETCH(QUrl, base);
    const auto url = webSearchUrl(base, QStringLiteral("k"), QStringLiteral("a+b"));
    // Compares the encoded bytes, as decoding could hide a wrongly written plus sign. A refusal
    // becomes an empty text to fit the column.
    QTEST(url ? QString::fromLatin1(url->toEncoded()) : QString(), "url");
}

QTEST_GUILESS_MAIN(TstWebSearch)
#include "tst_web_search.moc"
