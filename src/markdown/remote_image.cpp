/*
 * Downloads a picture through the QML engine's network manager, decodes it and paints it cropped
 * to the item, with a short text for the user when that fails. A load starts once the component is
 * complete and again on each later change of the address; load() sends the request and finish()
 * turns the reply into an image or an error. m_reply names the one request whose result still
 * counts. Each outcome goes through setStatus(), which also notifies for the error text and the
 * image size, so m_image has to be set before it is called.
 */
#include "markdown/remote_image.h"

#include "markdown/image_network_factory.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QSaveFile>
#include <QTemporaryDir>

namespace quillora {

RemoteImage::RemoteImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RemoteImage::~RemoteImage()
{
    if (m_reply)
        m_reply->abort();
}

void RemoteImage::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    // Before completion the address is only stored; componentComplete() then starts a single load
    // with it.
    if (isComponentComplete())
        load();
}

void RemoteImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void RemoteImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void RemoteImage::setStatus(Status status, const QString &error)
{
    m_status = status;
    m_error = error;
    // Emitted even when the status is the same as before, since the error text or the image size
    // may have changed.
    emit statusChanged();
    update();
}

namespace {

Q_LOGGING_CATEGORY(lcRemoteImage, "quillora.ui.image")

} // namespace

// Qt's text is English and names the whole address: it goes to the log (as information: a
// missing picture in an answer is no fault of the program), the user reads a short text of ours.
QString RemoteImage::failureText(QNetworkReply *reply)
{
    // A refused address gets its own text and leaves no line in the log.
    if (!ImageNetworkAccessManager::isAllowed(reply->url()))
        return tr("不支持的图像地址");
    qCInfo(lcRemoteImage).noquote() << "picture not loaded:" << reply->errorString();
    switch (reply->error()) {
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return tr("图像不存在");
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return tr("无权访问图像");
    case QNetworkReply::TimeoutError:
    // Qt ends a request that exceeds its transfer timeout by aborting it, which arrives as a
    // cancelled operation.
    case QNetworkReply::OperationCanceledError:
        return tr("图像下载超时");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return tr("网络连接失败");
    case QNetworkReply::SslHandshakeFailedError:
        return tr("图像地址的安全连接失败");
    default:
        return tr("图像下载失败");
    }
}

void RemoteImage::load()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() and would run finish() for the old
        // reply, showing an error for an address no longer wanted.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_image = QImage();
    if (m_url.isEmpty()) {
        setStatus(Null);
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    QNetworkAccessManager *manager = engine ? engine->networkAccessManager() : nullptr;
    if (!manager) {
        setStatus(Error, tr("不支持的图像地址"));
        return;
    }
    QNetworkRequest request(m_url);
    // In milliseconds, so a transfer that stands still for one minute is given up.
    request.setTransferTimeout(60'000);
    m_reply = manager->get(request);
    setStatus(Loading);
    connect(
        m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] { finish(reply); });
}

void RemoteImage::finish(QNetworkReply *reply)
{
    // Scheduled before the checks, so that every return below releases the reply; the object stays
    // usable until control is back in the event loop.
    reply->deleteLater();
    // A reply that load() has since replaced must not touch the status or image of the newer one.
    if (reply != m_reply)
        return;
    m_reply.clear();
    // Looked at before the network error, so that a reply carrying both is reported as too large.
    // The shift turns bytes into units of 1024 * 1024: 10485760 >> 20 is 10.
    if (reply->property(ImageNetworkAccessManager::kOverCapProperty).toBool()) {
        setStatus(Error, tr("图像大于 %1 MB").arg(ImageNetworkAccessManager::kMaxImageBytes >> 20));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        setStatus(Error, failureText(reply));
        return;
    }
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Decoded under the process's allocation limit, which the factory sets.
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so imageSize() is the size as seen upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qCInfo(lcRemoteImage).noquote() << "picture not decoded:" << reader.errorString();
        setStatus(Error, tr("图像格式无法识别"));
        return;
    }
    m_image = std::move(image);
    setStatus(Ready);
}

QUrl RemoteImage::fileForDrag()
{
    if (m_status != Ready || m_image.isNull())
        return {};
    if (!m_dragFile.isEmpty() && QFileInfo::exists(m_dragFile))
        return QUrl::fromLocalFile(m_dragFile);
    static QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    // A hash gives a name of fixed length with only hex digits, whatever characters the address
    // holds.
    const QByteArray name
        = QCryptographicHash::hash(m_url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32);
    const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    // QSaveFile puts the file in place only on commit(), so a failed write leaves no partial
    // picture under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !m_image.save(&file, "PNG") || !file.commit())
        return {};
    m_dragFile = path;
    return QUrl::fromLocalFile(path);
}

void RemoteImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fill the frame, cutting what sticks out, as an aspect-fill image does.
    const QSizeF frame(width(), height());
    // Scales until both sides cover the frame, then centres the result. A 400x200 picture in a
    // 100x100 frame becomes 200x100 and starts at x = (100 - 200) / 2 = -50, losing 50 on the left
    // and on the right.
    QSizeF scaled = QSizeF(m_image.size()).scaled(frame, Qt::KeepAspectRatioByExpanding);
    const QRectF target((frame.width() - scaled.width()) / 2,
        (frame.height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(), frame), m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image);
}

} // namespace quillora
