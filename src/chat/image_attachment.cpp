/*
 * Shrinks, decodes and uploads picked images without blocking the caller. Decoding goes through an
 * installable function that loadScaledPng runs on the global thread pool, handing the result back
 * through a future. The PNG bytes then go to uploadPng, which yields the stored image's address.
 * The decoder and the test hook are process-wide, so set them before loading starts.
 */
#include "chat/image_attachment.h"

#include "server/network_api_interactor.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <memory>

namespace quillora::attachment {

QSize aspectFillSize(const QSize &size, int side)
{
    // The shorter edge decides: with side 100, 400x300 becomes 133x100, while 400x80 stays as it
    // is.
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

Decoder &installedDecoder()
{
    static Decoder decoder = nullptr;
    return decoder;
}

ScaledPng decode(const QUrl &url)
{
    // With no decoder installed, the caller gets a readable error in the result.
    if (const Decoder decoder = installedDecoder())
        return decoder(url);
    ScaledPng out;
    out.readError = QCoreApplication::translate("ImageAttachment", "无法读取图片");
    return out;
}

} // namespace

QString tooLargeText()
{
    // The shift turns bytes into MB; 万 is ten thousand, hence the division.
    return QCoreApplication::translate(
        "ImageAttachment", "❌图片太大：请选择不超过 %1 MB、%2 万像素的图片")
        .arg(kMaxFileBytes >> 20)
        .arg(kMaxPixels / 10'000);
}

void setDecoder(Decoder decoder)
{
    installedDecoder() = decoder;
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
    // QPromise is move-only, so sharing it keeps the lambda copyable. The hook is copied here, on
    // the calling thread; the decoder is looked up when the job runs.
    QThreadPool::globalInstance()->start([promise, url, hook = decodeHook()] {
        if (hook)
            hook();
        promise->addResult(decode(url));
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
    // A failed request and a reply without data both end as nullopt.
    if (!answer || !answer->data)
        co_return std::nullopt;
    co_return answer->data->preferredVariant();
}

} // namespace quillora::attachment
