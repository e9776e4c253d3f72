#include "screens/heif_image.h"

#include "chat/image_attachment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <libheif/heif.h>
#include <memory>

namespace quillora::heif {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("quillora::heif", text);
}

struct ContextDeleter
{
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageDeleter
{
    void operator()(heif_image *i) const { heif_image_release(i); }
};

QImage fail(QString *error, const QString &why)
{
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
    const QByteArray head = file.read(64);
    return heif_check_filetype(
               reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

QImage decode(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(error, tr("文件不存在"));
    if (info.size() > attachment::kMaxFileBytes)
        return fail(error, attachment::tooLargeText());
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_error result
        = heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    if (result.code != heif_error_Ok)
        return fail(error, QString::fromUtf8(result.message));
    heif_image_handle *rawHandle = nullptr;
    result = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    if (result.code != heif_error_Ok)
        return fail(error, QString::fromUtf8(result.message));
    // The header's size is checked before anything is unpacked.
    const qint64 pixels = qint64(heif_image_handle_get_width(handle.get()))
        * qint64(heif_image_handle_get_height(handle.get()));
    if (pixels <= 0 || pixels > attachment::kMaxPixels)
        return fail(error, attachment::tooLargeText());
    heif_image *rawImage = nullptr;
    result = heif_decode_image(
        handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    if (result.code != heif_error_Ok)
        return fail(error, QString::fromUtf8(result.message));
    int stride = 0;
    const uint8_t *plane
        = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return fail(error, tr("无法读取图片"));
    // The plane belongs to the decoded image, which goes at the end of this scope.
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
}

std::optional<QString> convertToPng(const QString &path, QString *error)
{
    const QImage image = decode(path, error);
    if (image.isNull())
        return std::nullopt;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/attachments");
    if (!QDir().mkpath(folder)) {
        fail(error, tr("无法写入图片"));
        return std::nullopt;
    }
    const QString target = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".png");
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        fail(error, tr("无法写入图片"));
        return std::nullopt;
    }
    return target;
}

} // namespace quillora::heif
