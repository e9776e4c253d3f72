#pragma once

#include "chat/image_attachment.h"

namespace quillora::attachment {

// The local picture at url, scaled to aspectFillSize() and encoded as PNG; refused past the
// file and pixel limits. Runs on any thread: it touches nothing but its own reader and image.
[[nodiscard]] ScaledPng decodeAndScale(const QUrl &url);

} // namespace quillora::attachment
