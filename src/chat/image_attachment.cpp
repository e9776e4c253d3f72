#include "chat/image_attachment.h"

#include "server/network_api_interactor.h"

#include <QBuffer>
#include <QImageReader>
#include <QUuid>

namespace quillora::attachment {

QSize aspectFillSize(const QSize &size, int side)
{
    if (size.isEmpty() || std::min(size.width(), size.height()) <= side)
        return size;
    return size.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding);
}

std::optional<QByteArray> loadScaledPng(const QUrl &url, const std::function<void(const QString &)> &onReadError)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(aspectFillSize(full));
    QImage image = reader.read();
    if (image.isNull()) {
        if (onReadError)
            onReadError(reader.errorString());
        return std::nullopt;
    }
    const QSize target = aspectFillSize(image.size());
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

QCoro::Task<std::optional<QString>> uploadPng(NetworkAPIInteractor *uploader, QByteArray png,
                                              std::function<void(double)> progress)
{
    NetworkAPIInteractor &network = uploader ? *uploader : NetworkAPIInteractor::shared();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto task = network.uploadAvatar(name, std::move(png), std::move(progress));
    const auto answer = co_await std::move(task);
    if (!answer || !answer->data)
        co_return std::nullopt;
    co_return answer->data->preferredVariant();
}

} // namespace quillora::attachment
