#pragma once

#include "platform/native_module.h"

#include <QByteArray>
#include <QList>

namespace quillora {

// What the shared picture's QR code takes from libqrencode. It lives in a module of its own
// (libquillora_qrcode.so, src/ui/qrcode), loaded with the first code drawn.
class QrEncoder
{
public:
    virtual ~QrEncoder() = default;
    // The dark modules of the code of `utf8` (error correction M), row by row, one byte a
    // module; empty when it cannot be encoded.
    [[nodiscard]] virtual QList<QByteArray> encode(const QByteArray &utf8) = 0;

    // The module, loaded on the first call; null when it cannot load.
    static QrEncoder *shared();
};

inline constexpr char kGetQrEncoder[] = "quilloraQrEncoder";

inline QrEncoder *QrEncoder::shared()
{
    return native_module::load<QrEncoder>("qrcode", kGetQrEncoder);
}

} // namespace quillora
