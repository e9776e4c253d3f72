/*
 * Checks which links are handed to the desktop and which pictures the image network manager will
 * load. A plain HTTP server holds the pictures, and a TLS relay in front of it gives them https
 * addresses, so the same content can be asked for under both schemes. Both are started once,
 * before the data-driven tests, and the picture rows get the two ports filled into their URLs. The
 * endless-body test runs its own TLS server instead, and the last test looks at the QML engine the
 * manager is installed in.
 */
#include "markdown/image_network_factory.h"
#include "markdown/inkarel_global_keys.h"
#include "markdown/markdown_links.h"
#include "platform/bounded_reply.h"
#include "support/endless_server.h"
#include "tls_relay.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QImageReader>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace quillora;

namespace {

// Records what the desktop was asked to open, instead of starting a browser.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, "open", through the meta-object system, so it has
    // to stay a slot taking one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestMarkdownPolicy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensOnlyWebLinks_data();
    void opensOnlyWebLinks();
    void shareContentSetsTheFlag();
    void imagePolicy_data();
    void imagePolicy();
    void endlessImageStopsAtItsCap_data();
    void endlessImageStopsAtItsCap();
    void installsInAnEngine();

private:
    QHttpServer m_backend;
    quint16 m_backendPort = 0;
    std::unique_ptr<TlsRelay> m_relay;
    QByteArray m_png;
};

void TestMarkdownPolicy::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_png = pngBytes();
    m_backend.route(
        QStringLiteral("/ok.png"), [this] { return QHttpServerResponse("image/png", m_png); });
    m_backend.route(QStringLiteral("/big.png"), [] {
        return QHttpServerResponse(
            "image/png", QByteArray(ImageNetworkAccessManager::kMaxImageBytes + 1, 'x'));
    });
    // The port is read when a request arrives, so this route can be set up before listen() has
    // filled m_backendPort in.
    m_backend.route(QStringLiteral("/to-http"), [this] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader(
            "Location", QStringLiteral("http://127.0.0.1:%1/ok.png").arg(m_backendPort).toUtf8());
        return response;
    });
    // No port is given, so the system picks a free one, and 0 means that listening failed. The
    // relay takes the number in its constructor and has to come after.
    m_backendPort = quint16(m_backend.listen(QHostAddress::LocalHost));
    QVERIFY(m_backendPort != 0);
    m_relay = std::make_unique<TlsRelay>(m_backendPort,
        QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_cert.pem"),
        QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_key.pem"));
    QVERIFY(m_relay->start());
    m_relay->trustCertificate();
}

void TestMarkdownPolicy::opensOnlyWebLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.org/a?b=c" << true;
    QTest::newRow("http") << "http://example.org/" << true;
    // QUrl lower-cases the scheme while parsing, so this must open and also equal QUrl(link)
    // later.
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("own scheme") << "quillora://signin?token=x" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // The scheme alone would pass; the missing host is what makes this one fail.
    QTest::newRow("https without host") << "https:///path" << false;
    QTest::newRow("relative") << "/local/path" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("mailto") << "mailto:a@example.org" << false;
}

void TestMarkdownPolicy::opensOnlyWebLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, opens);
    OpenedUrls opened;
    // Handlers cover the refused schemes as well: a link let through by mistake is then recorded
    // here, and fails the count, instead of starting a program on the desktop.
    const QStringList schemes {"http", "https", "javascript", "quillora", "file", "mailto"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
    QCOMPARE(MarkdownLinks::open(link), opens);
    QCOMPARE(opened.urls.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(opened.urls.first(), QUrl(link));
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestMarkdownPolicy::shareContentSetsTheFlag()
{
    InkarelGlobalKeys &keys = InkarelGlobalKeys::shared();
    QCOMPARE(&keys, &InkarelGlobalKeys::shared());
    QVERIFY(!keys.shouldShowShareSheet());
    QSignalSpy flag(&keys, &InkarelGlobalKeys::shouldShowShareSheetChanged);

    keys.setShareSheetContent(QVariant());
    QVERIFY(!keys.shouldShowShareSheet());
    keys.setShareSheetContent(QStringLiteral("an answer"));
    QVERIFY(keys.shouldShowShareSheet());
    QCOMPARE(keys.shareSheetContent(), QVariant(QStringLiteral("an answer")));
    // An empty assignment leaves the request standing.
    keys.setShareSheetContent(QVariant());
    QVERIFY(keys.shouldShowShareSheet());
    QVERIFY(!keys.shareSheetContent().isValid());
    // Of the three assignments only the one with a value raises the flag; the empty ones before
    // and after it send no change signal.
    QCOMPARE(flag.count(), 1);
    keys.setShouldShowShareSheet(false);
}

void TestMarkdownPolicy::imagePolicy_data()
{
    QTest::addColumn<QString>("url"); // RELAY and PLAIN stand for the two servers' ports
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("https") << "https://127.0.0.1:RELAY/ok.png" << QNetworkReply::NoError;
    QTest::newRow("data") << "data:image/png;base64,PNG" << QNetworkReply::NoError;
    QTest::newRow("plain http") << "http://127.0.0.1:PLAIN/ok.png"
                                << QNetworkReply::ProtocolUnknownError;
    QTest::newRow("over the byte cap")
        << "https://127.0.0.1:RELAY/big.png" << QNetworkReply::OperationCanceledError;
    QTest::newRow("missing") << "https://127.0.0.1:RELAY/missing.png"
                             << QNetworkReply::ContentNotFoundError;
    // The redirect points at a picture that exists on the plain port, so it is the step from https
    // down to http that has to fail.
    QTest::newRow("redirect to http")
        << "https://127.0.0.1:RELAY/to-http" << QNetworkReply::InsecureRedirectError;
    QTest::newRow("file") << "file:///etc/hostname" << QNetworkReply::ProtocolUnknownError;
    QTest::newRow("own scheme") << "quillora://image" << QNetworkReply::ProtocolUnknownError;
}

void TestMarkdownPolicy::imagePolicy()
{
    QFETCH(QString, url);
    QFETCH(QNetworkReply::NetworkError, error);
    url.replace(QLatin1String("RELAY"), QString::number(m_relay->baseUrl().port()));
    url.replace(QLatin1String("PLAIN"), QString::number(m_backendPort));
    // Case matters in these replacements, so PNG leaves "image/png" and "/ok.png" alone. The
    // base64 text goes in last, where its letters cannot be taken for one of the other two
    // markers.
    url.replace(QLatin1String("PNG"), QString::fromLatin1(m_png.toBase64()));

    ImageNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The spy is attached after get() returns and wait() needs a new signal, so refused URLs too
    // must report finished from the event loop, not inside get().
    QVERIFY(finished.wait(20000));
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    QCOMPARE(reply->error(), error);
    if (error == QNetworkReply::NoError) {
        QCOMPARE(body, m_png);
        QVERIFY(!QImage::fromData(body).isNull());
    } else {
        QVERIFY(!reply->errorString().isEmpty());
        QVERIFY(body.size() <= ImageNetworkAccessManager::kMaxImageBytes);
    }
}

void TestMarkdownPolicy::endlessImageStopsAtItsCap_data()
{
    quillora::test::EndlessServer::addEndlessBodyRows();
}

// The image's readers wait for the end; Qt must not read ahead of the cap meanwhile.
void TestMarkdownPolicy::endlessImageStopsAtItsCap()
{
    using quillora::test::EndlessServer;
    QFETCH(EndlessServer::Mode, mode);
    EndlessServer server(mode);
    server.setContentType("image/png");
    // The first 16 bytes of the PNG are its signature and the length and type of the header chunk,
    // so the body starts like a real picture but holds no size.
    server.setBody(m_png.left(16), 'x');
    QVERIFY(server.listenTls(QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_cert.pem"),
        QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_key.pem")));
    ImageNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(server.url(QStringLiteral("/endless.png")))));
    // The image's readers take its bytes only at the end: meanwhile the reply holds no more than
    // the cap and one read buffer, however fast the peer sends.
    qint64 mostHeld = 0;
    connect(reply.get(), &QNetworkReply::readyRead, this,
        [&mostHeld, r = reply.get()] { mostHeld = qMax(mostHeld, r->bytesAvailable()); });
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // OperationCanceledError can have other causes; the property ties this one to the cap.
    QVERIFY(reply->property(ImageNetworkAccessManager::kOverCapProperty).toBool());
    QCOMPARE_LE(mostHeld, ImageNetworkAccessManager::kMaxImageBytes + 2 * kReplyReadBufferBytes);
    // The server learns of the closed connection through the event loop, perhaps later than the
    // reply finishes, so the count is polled.
    QTRY_COMPARE(server.closedByClient(), 1);
}

void TestMarkdownPolicy::installsInAnEngine()
{
    QQmlEngine engine;
    ImageNetworkFactory::install(engine);
    QVERIFY(engine.networkAccessManagerFactory());
    QVERIFY(qobject_cast<ImageNetworkAccessManager *>(engine.networkAccessManager()));
    // QImageReader keeps one limit for the whole process, so it applies to pictures decoded
    // outside this engine too.
    QCOMPARE(QImageReader::allocationLimit(), ImageNetworkAccessManager::kAllocationLimitMb);
}

QTEST_MAIN(TestMarkdownPolicy)
#include "tst_markdown_policy.moc"
