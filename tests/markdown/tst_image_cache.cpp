#include "markdown/image_network_factory.h"

#include <QAbstractNetworkCache>
#include <QFile>
#include <QNetworkCacheMetaData>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace quillora;

namespace {

// Whether this process has the TLS library's Qt back end mapped.
bool tlsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqopensslbackend");
}

// A picture the manager's disk cache holds for `url`, kept until `expires` (none when invalid).
void cachePicture(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body,
    const QDateTime &expires)
{
    QNetworkCacheMetaData metaData;
    metaData.setUrl(url);
    metaData.setSaveToDisk(true);
    metaData.setExpirationDate(expires);
    metaData.setRawHeaders({{"Content-Type", "image/png"}});
    metaData.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
    QIODevice *data = manager.cache()->prepare(metaData);
    QVERIFY(data);
    data->write(body);
    manager.cache()->insert(data);
}

} // namespace

// The window's pictures (the user's, the cards') come from the disk cache while they are fresh.
class TestImageCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // First, while nothing of this process has started the TLS library.
    void freshPictureNeedsNoNetwork();
    void otherwiseAskedAgain_data();
    void otherwiseAskedAgain();
};

void TestImageCache::freshPictureNeedsNoNetwork()
{
    ImageNetworkAccessManager manager;
    QVERIFY(manager.cache());
    // Nothing listens there: only the cache can answer.
    const QUrl url(QStringLiteral("https://127.0.0.1:1/fresh.png"));
    cachePicture(manager, url, "picture bytes", QDateTime::currentDateTimeUtc().addDays(1));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("picture bytes"));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(
        reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
    QVERIFY(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
    QVERIFY(!tlsLoaded());
}

void TestImageCache::otherwiseAskedAgain_data()
{
    QTest::addColumn<int>("expiresInSeconds"); // 0: the server gave no expiry
    QTest::addColumn<bool>("alwaysNetwork");
    QTest::newRow("expired") << -60 << false;
    QTest::newRow("no expiry given") << 0 << false;
    QTest::newRow("fresh, but the request wants the network") << 3600 << true;
}

void TestImageCache::otherwiseAskedAgain()
{
    QFETCH(int, expiresInSeconds);
    QFETCH(bool, alwaysNetwork);
    ImageNetworkAccessManager manager;
    const QUrl url(
        QStringLiteral("https://127.0.0.1:1/%1.png").arg(QLatin1String(QTest::currentDataTag())));
    cachePicture(manager, url, "picture bytes",
        expiresInSeconds ? QDateTime::currentDateTimeUtc().addSecs(expiresInSeconds) : QDateTime());
    QNetworkRequest request(url);
    if (alwaysNetwork)
        request.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
}

QTEST_MAIN(TestImageCache)
#include "tst_image_cache.moc"
