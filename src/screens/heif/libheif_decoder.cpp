/*
 * Reads the primary picture of a HEIC or HEIF file through libheif's C API and returns it as a
 * QImage that owns its pixels. Callers reach one shared, stateless decoder through the exported C
 * function at the end. Decoding runs from context to image handle, size check, unpacked pixels and
 * copy. Each libheif object sits in a unique_ptr, so an early return frees whatever exists by
 * then.
 */
#include "screens/heif_decoder.h"

#include <libheif/heif.h>
#include <memory>

namespace quillora {

namespace {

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

HeifDecoder::Decoded failed(const heif_error &result)
{
    // fromUtf8 copies the message, so the answer stays valid after decode frees its context.
    return {QImage(), QString::fromUtf8(result.message), false};
}

class LibheifDecoder final : public HeifDecoder
{
public:
    bool isSupported(const QByteArray &head) override
    {
        // libheif can also answer "maybe" or "unsupported"; both count as no here.
        return heif_check_filetype(
                   reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
            == heif_filetype_yes_supported;
    }

    Decoded decode(const QByteArray &fileName, qint64 maxPixels) override
    {
        std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
        heif_error result
            = heif_context_read_from_file(context.get(), fileName.constData(), nullptr);
        if (result.code != heif_error_Ok)
            return failed(result);
        heif_image_handle *rawHandle = nullptr;
        result = heif_context_get_primary_image_handle(context.get(), &rawHandle);
        // Taken over before the result is checked; after a failure that left it null, the deleter
        // is not called.
        std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
        if (result.code != heif_error_Ok)
            return failed(result);
        // The header's size is checked before anything is unpacked.
        const qint64 pixels = qint64(heif_image_handle_get_width(handle.get()))
            * qint64(heif_image_handle_get_height(handle.get()));
        // The factors are widened first: 70000 x 70000 is 4.9 billion, too much for a 32-bit int.
        // A size of zero or less is reported as too large as well.
        if (pixels <= 0 || pixels > maxPixels)
            return {QImage(), QString(), true};
        heif_image *rawImage = nullptr;
        // Interleaved RGBA gives one plane of four bytes per pixel, the layout Format_RGBA8888
        // expects below.
        result = heif_decode_image(
            handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
        std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
        if (result.code != heif_error_Ok)
            return failed(result);
        // Bytes per row, which may be more than width * 4 because of padding, so QImage must be
        // told.
        int stride = 0;
        const uint8_t *plane
            = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
        // Leaves both the image and the error text empty; the caller then supplies its own
        // wording.
        if (!plane || width <= 0 || height <= 0)
            return {};
        // The plane belongs to the decoded image, which goes at the end of this scope.
        return {
            QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy(), QString(), false};
    }
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::HeifDecoder *quilloraHeifDecoder()
{
    // Built on the first call and owned by this module, so callers must not delete it.
    static quillora::LibheifDecoder decoder;
    return &decoder;
}
