/*
 * Turns a local picture into PNG bytes. File size and header dimensions are checked before the
 * pixels are decoded, and each early return leaves png empty.
 */
#include "chat/image_decoding.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace quillora::attachment {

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
    // Widened to 64 bits before multiplying, since the product of two int sides can overflow.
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
    // Catches pictures whose header gave no size and so were decoded whole: 4000x2000 becomes
    // 1024x512 here.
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

} // namespace quillora::attachment
