#include "chat/image_attachment.h"

#include "server/network_api_interactor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <memory>

namespace quillora::attachment {

QSize aspectFillSize(const QSize &size, int side)
{
    if (size.isEmpty() || std::min(size.width(), size.height()) <= side)
        return size;
    return size.scaled(QSize(side, side), Qt::KeepAspectRatioByExpanding);
}

namespace {

std::function<void()> &decodeHook()
{
    static std::function<void()> hook;
    return hook;
}

// Runs on a pool thread: touches nothing but its own reader and image.
ScaledPng decodeAndScale(const QUrl &url)
{
    ScaledPng out;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (QFileInfo(path).size() > kMaxFileBytes) {
        out.tooLarge = true;
        return out;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && qint64(full.width()) * full.height() > kMaxPixels) {
        out.tooLarge = true;
        return out;
    }
    if (full.isValid())
        reader.setScaledSize(aspectFillSize(full));
    QImage image = reader.read();
    if (image.isNull()) {
        out.readError = reader.errorString();
        return out;
    }
    const QSize target = aspectFillSize(image.size());
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG") && !png.isEmpty())
        out.png = std::move(png);
    return out;
}

} // namespace

QString tooLargeText()
{
    return QCoreApplication::translate(
        "ImageAttachment", "❌图片太大：请选择不超过 %1 MB、%2 万像素的图片")
        .arg(kMaxFileBytes >> 20)
        .arg(kMaxPixels / 10'000);
}

void setDecodeHookForTesting(std::function<void()> hook)
{
    decodeHook() = std::move(hook);
}

QCoro::Task<ScaledPng> loadScaledPng(QUrl url)
{
    auto promise = std::make_shared<QPromise<ScaledPng>>();
    QFuture<ScaledPng> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, url, hook = decodeHook()] {
        if (hook)
            hook();
        promise->addResult(decodeAndScale(url));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<std::optional<QString>> uploadPng(
    NetworkAPIInteractor *uploader, QByteArray png, std::function<void(double)> progress)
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
