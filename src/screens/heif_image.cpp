/*
 * Recognises HEIF files and turns them into QImages or PNG files for attachments. A cheap look at
 * the first bytes comes before the native module is loaded, and the file's size is checked before
 * decoding. convertToPngLater runs convertToPng on a pool thread, which in turn calls decode; the
 * reason for a failure travels up through the error pointer.
 */
#include "screens/heif_image.h"

#include "chat/image_attachment.h"
#include "platform/native_module.h"
#include "screens/heif_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <memory>

namespace quillora::heif {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("quillora::heif", text);
}

// libheif comes with the first file that could be HEIF.
HeifDecoder *decoder()
{
    return native_module::load<HeifDecoder>("heif", kGetHeifDecoder);
}

// Every HEIF file starts with an ISO media "ftyp" box; libheif answers no for anything else.
bool mayBeHeif(const QByteArray &head)
{
    // Bytes 0 to 3 hold the box size, 4 to 7 its type and 8 to 11 the major brand, hence at least
    // 12.
    return head.size() >= 12 && head.mid(4, 4) == "ftyp";
}

QImage fail(QString *error, const QString &why)
{
    // Callers may pass no error pointer; the null image returned is the failure signal itself.
    if (error)
        *error = why;
    return {};
}

} // namespace

bool isHeifFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A shorter file yields fewer bytes, and mayBeHeif turns away anything under 12.
    const QByteArray head = file.read(64);
    if (!mayBeHeif(head))
        return false;
    // Without the module such a file is taken as HEIF, so that decoding says why it fails.
    HeifDecoder *heif = decoder();
    return !heif || heif->isSupported(head);
}

QImage decode(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(error, tr("文件不存在"));
    // Tested before decoder(), so an oversized file does not cause the module to be loaded.
    if (info.size() > attachment::kMaxFileBytes)
        return fail(error, attachment::tooLargeText());
    HeifDecoder *heif = decoder();
    if (!heif)
        return fail(error, tr("HEIF 图片解码模块无法加载，图片打不开。"));
    const HeifDecoder::Decoded decoded
        = heif->decode(QFile::encodeName(path), attachment::kMaxPixels);
    if (decoded.tooLarge)
        return fail(error, attachment::tooLargeText());
    if (decoded.image.isNull())
        return fail(error, decoded.error.isEmpty() ? tr("无法读取图片") : decoded.error);
    return decoded.image;
}

std::optional<QString> convertToPng(const QString &path, QString *error)
{
    // decode has already set the error when the image is null.
    const QImage image = decode(path, error);
    if (image.isNull())
        return std::nullopt;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/attachments");
    if (!QDir().mkpath(folder)) {
        fail(error, tr("无法写入图片"));
        return std::nullopt;
    }
    // A fresh UUID per conversion keeps parallel ones, even of the same picture, from writing to
    // one file.
    const QString target = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".png");
    QSaveFile file(target);
    // QSaveFile writes to a temporary file and puts it at the target only on commit, so a failed
    // save leaves no partial PNG there.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        fail(error, tr("无法写入图片"));
        return std::nullopt;
    }
    return target;
}

QFuture<Converted> convertToPngLater(const QString &path)
{
    // The pool's task is kept in a copyable std::function, while QPromise can only be moved, hence
    // the shared pointer.
    auto promise = std::make_shared<QPromise<Converted>>();
    QFuture<Converted> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        Converted converted;
        converted.png = convertToPng(path, &converted.error);
        // A failed conversion is delivered as a normal result with no png and the error filled in,
        // so the receiver must check png.
        promise->addResult(converted);
        promise->finish();
    });
    return future;
}

} // namespace quillora::heif
