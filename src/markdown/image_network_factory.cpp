#include "markdown/image_network_factory.h"

#include "platform/bounded_reply.h"

#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTimer>

namespace quillora {

namespace {

// The answer to a request we do not make: it fails at once, without touching the network.
class RefusedReply : public QNetworkReply
{
    Q_OBJECT
public:
    RefusedReply(
        const QNetworkRequest &request, QNetworkAccessManager::Operation op, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setOpenMode(QIODevice::ReadOnly);
        setError(ProtocolUnknownError, tr("不支持的图像地址"));
        setFinished(true);
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(error());
            emit finished();
        });
    }
    void abort() override { }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

ImageNetworkAccessManager::ImageNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    setStrictTransportSecurityEnabled(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!folder.isEmpty()) {
        auto *cache = new QNetworkDiskCache(this);
        cache->setCacheDirectory(folder + QLatin1String("/images"));
        cache->setMaximumCacheSize(kMaxCacheBytes);
        setCache(cache);
    }
}

bool ImageNetworkAccessManager::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return true;
    return scheme == QLatin1String("https") && !url.host().isEmpty();
}

QNetworkReply *ImageNetworkAccessManager::createRequest(
    Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (op != GetOperation || !isAllowed(request.url()))
        return new RefusedReply(request, op, this);
    QNetworkRequest safe(request);
    safe.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    safe.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, safe, outgoingData);
    // The image's readers take its bytes only at the end, so Qt may buffer just over the cap
    // and no more; without a read buffer it reads ahead of the abort below without limit.
    reply->setReadBufferSize(kMaxImageBytes + kReplyReadBufferBytes);
    // A body over the cap is cut off, whether the server announces its size or not.
    const auto overCap = [reply](qint64 bytes) {
        if (bytes > kMaxImageBytes && !reply->isFinished()) {
            reply->setProperty(kOverCapProperty, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, overCap] {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            overCap(length);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
        [overCap](qint64 received, qint64) { overCap(received); });
    // Qt reports progress at most every 100 ms, and not at all once the read buffer is full
    // and nothing more arrives: what is buffered is checked as it comes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, overCap] { overCap(reply->bytesAvailable()); });
    return reply;
}

QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent)
{
    return new ImageNetworkAccessManager(parent);
}

void ImageNetworkFactory::install(QQmlEngine &engine)
{
    static ImageNetworkFactory factory;
    QImageReader::setAllocationLimit(ImageNetworkAccessManager::kAllocationLimitMb);
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace quillora

#include "image_network_factory.moc"
