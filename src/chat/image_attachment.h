#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillora {
class NetworkAPIInteractor;
}

namespace quillora::attachment {

// The box an attached picture is scaled to cover: the shorter side becomes 512 and the longer
// follows the ratio; nothing is cropped. A picture already inside the box keeps its size.
inline constexpr int kReferenceSide = 512;
[[nodiscard]] QSize aspectFillSize(const QSize &size, int side = kReferenceSide);

// Pictures past these are refused before they are decoded: a file larger than kMaxFileBytes, or
// one whose header gives more than kMaxPixels (so a small file cannot unpack into gigabytes).
inline constexpr qint64 kMaxFileBytes = qint64(50) << 20;
inline constexpr qint64 kMaxPixels = 64'000'000;
// The banner for a refused picture.
[[nodiscard]] QString tooLargeText();

struct ScaledPng
{
    std::optional<QByteArray> png; // nothing when refused, unreadable, or no PNG could be made
    std::optional<QString> readError; // a readable reason when the file could not be read
    bool tooLarge = false;
};

// The local picture at url, scaled and encoded as PNG. Decoding and scaling run on the global
// thread pool; the task resumes on the thread that awaits it, which stays free meanwhile.
[[nodiscard]] QCoro::Task<ScaledPng> loadScaledPng(QUrl url);

// What reads and scales a picture, on a pool thread. The window's program sets it (the chat
// views library does when it is linked: decodeAndScale in image_decoding.h); without one a
// picture is refused as unreadable, so a program without a window loads no image library.
using Decoder = ScaledPng (*)(const QUrl &url);
void setDecoder(Decoder decoder);

// Tests: called on the thread that decodes, before it starts; empty removes it.
void setDecodeHookForTesting(std::function<void()> hook);

// Uploads the PNG under a new upper-case UUID name to the product server's image host and
// answers the address to use (the "/public" variant, else the "/thumbnail" one); nothing when
// the upload fails or the answer names no such address. uploader defaults to the shared one.
[[nodiscard]] QCoro::Task<std::optional<QString>> uploadPng(
    NetworkAPIInteractor *uploader, QByteArray png, std::function<void(double)> progress);

} // namespace quillora::attachment
