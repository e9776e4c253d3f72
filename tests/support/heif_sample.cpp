/*
 * Turns a picture into a HEIF file through libheif: the pixels are converted to RGBA, copied into
 * a libheif image, encoded and written out. Each failure falls through to the cleanup at the end,
 * and the result is true only once the file was written.
 */
#include "support/heif_sample.h"

#include <QFile>
#include <cstring>
#include <libheif/heif.h>

namespace quillora::test {

bool writeHeifSample(const QImage &picture, const QString &path)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGBA8888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
        if (heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok)
            break;
        // Back to null after a failed try, so that a non-null encoder below means one was really
        // obtained.
        encoder = nullptr;
    }
    bool written = false;
    heif_image *image = nullptr;
    if (encoder
        && heif_image_create(source.width(), source.height(), heif_colorspace_RGB,
               heif_chroma_interleaved_RGBA, &image)
                .code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8)
                .code
            == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Row by row, because libheif may pad its rows: a picture 10 pixels wide has 40 bytes per
        // row, while stride may be larger.
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(plane + y * stride, source.constScanLine(y), size_t(source.width()) * 4);
        written = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code
                == heif_error_Ok
            && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code
                == heif_error_Ok;
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

} // namespace quillora::test
