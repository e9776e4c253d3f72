#include "markdown/image_network_factory.h"

#include "platform/bounded_reply.h"

#include <QImageReader>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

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

// A picture answered from the disk cache while it is fresh, as Qt itself would answer it, but
// without making the request first: that alone starts the TLS library, which the window's
// start (the user's picture, the cards' pictures) would wait for and keep in memory.
class CachedReply : public QNetworkReply
{
    Q_OBJECT
public:
    CachedReply(const QNetworkRequest &request, const QNetworkCacheMetaData &metaData,
        QByteArray body, QObject *parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        for (const QNetworkCacheMetaData::RawHeader &header : metaData.rawHeaders())
            setRawHeader(header.first, header.second);
        const QNetworkCacheMetaData::AttributesMap attributes = metaData.attributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            setAttribute(it.key(), it.value());
        setAttribute(QNetworkRequest::SourceIsFromCacheAttribute, true);
        setOpenMode(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit metaDataChanged();
            emit downloadProgress(m_body.size(), m_body.size());
            if (!m_body.isEmpty())
                emit readyRead();
            emit finished();
        });
    }
    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_read >= m_body.size())
            return -1;
        const qint64 n = qMin(maxSize, m_body.size() - m_read);
        memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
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
    if (QNetworkReply *cached = fromFreshCache(safe))
        return cached;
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
    connect(reply, &QNetworkReply::readyRead, reply,
        [reply, overCap] { overCap(reply->bytesAvailable()); });
    return reply;
}

QNetworkReply *ImageNetworkAccessManager::fromFreshCache(const QNetworkRequest &request)
{
    QAbstractNetworkCache *store = cache();
    if (!store
        || request
                .attribute(
                    QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork)
                .value<QNetworkRequest::CacheLoadControl>()
            == QNetworkRequest::AlwaysNetwork)
        return nullptr;
    // Fresh only by the expiry the server gave; anything else is asked for again, as before.
    const QNetworkCacheMetaData metaData = store->metaData(request.url());
    if (!metaData.isValid() || !metaData.expirationDate().isValid()
        || metaData.expirationDate() <= QDateTime::currentDateTimeUtc())
        return nullptr;
    const std::unique_ptr<QIODevice> data(store->data(request.url()));
    if (!data || data->size() > kMaxImageBytes)
        return nullptr;
    return new CachedReply(request, metaData, data->readAll(), this);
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
