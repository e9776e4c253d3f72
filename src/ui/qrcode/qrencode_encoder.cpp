/*
 * Encodes UTF-8 text with libqrencode and copies the symbol into rows of 0 and 1 that do not
 * depend on the library's buffer.
 */
#include "ui/qr_encoder.h"

#include <memory>
#include <qrencode.h>

namespace quillora {

namespace {

class LibqrencodeEncoder final : public QrEncoder
{
public:
    QList<QByteArray> encode(const QByteArray &utf8) override
    {
        // Version 0 lets the library choose the symbol size; the final 1 keeps upper and lower
        // case distinct.
        std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        if (!code)
            return {};
        QList<QByteArray> rows;
        rows.reserve(code->width);
        for (int y = 0; y < code->width; ++y) {
            QByteArray row(code->width, 0);
            // Only the lowest bit tells dark from light; the higher bits are library flags, so
            // 0x03 becomes 1.
            for (int x = 0; x < code->width; ++x)
                row[x] = char(code->data[y * code->width + x] & 1);
            rows.append(row);
        }
        return rows;
    }
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::QrEncoder *quilloraQrEncoder()
{
    static quillora::LibqrencodeEncoder encoder;
    return &encoder;
}
