#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quillora {

// What HEIC and HEIF pictures take from libheif. It lives in a module of its own
// (libquillora_heif.so, src/screens/heif), loaded with the first such picture, so the program
// starts without libheif and its codecs.
class HeifDecoder
{
public:
    struct Decoded
    {
        QImage image; // the primary picture, null when it could not be had
        QString error; // libheif's reason, empty when it gave none
        bool tooLarge = false;
    };

    virtual ~HeifDecoder() = default;
    // The file's first bytes are those of a HEIF container libheif can read.
    [[nodiscard]] virtual bool isSupported(const QByteArray &head) = 0;
    // Refuses a picture of more than `maxPixels` before anything is unpacked.
    [[nodiscard]] virtual Decoded decode(const QByteArray &fileName, qint64 maxPixels) = 0;
};

// The module's one entry point, answering an object that lives as long as the process.
inline constexpr char kGetHeifDecoder[] = "quilloraHeifDecoder";

} // namespace quillora
