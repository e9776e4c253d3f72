#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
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

// The local picture at url, scaled and encoded as PNG. A file that cannot be read calls
// onReadError with a readable reason; nothing comes back then, nor when no PNG can be made.
[[nodiscard]] std::optional<QByteArray> loadScaledPng(const QUrl &url,
                                                      const std::function<void(const QString &)> &onReadError);

// Uploads the PNG under a new upper-case UUID name to the product server's image host and
// answers the address to use (the "/public" variant, else the "/thumbnail" one); nothing when
// the upload fails or the answer names no such address. uploader defaults to the shared one.
[[nodiscard]] QCoro::Task<std::optional<QString>> uploadPng(NetworkAPIInteractor *uploader, QByteArray png,
                                                            std::function<void(double)> progress);

} // namespace quillora::attachment
