#pragma once

#include <QImage>
#include <QString>

namespace quillora::test {

// Writes the picture as a HEIF file with whatever encoder this libheif has (HEVC or AV1).
// False when it has none, so a test can skip.
[[nodiscard]] bool writeHeifSample(const QImage &picture, const QString &path);

} // namespace quillora::test
