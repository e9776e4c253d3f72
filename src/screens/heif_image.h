#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <optional>

// HEIC and HEIF pictures for attachments: Qt on this platform reads neither, so they are
// decoded through libheif and handed on as PNG files.
namespace quillora::heif {

// The file's first bytes say it is a HEIF container libheif can read.
[[nodiscard]] bool isHeifFile(const QString &path);
// The primary picture; null (and *error set) when the file is unreadable or larger than an
// attachment may be.
[[nodiscard]] QImage decode(const QString &path, QString *error = nullptr);
// Decodes and writes a PNG into the cache's attachment folder; answers its path.
[[nodiscard]] std::optional<QString> convertToPng(const QString &path, QString *error = nullptr);

// What a conversion made: the PNG's path, or why there is none.
struct Converted
{
    std::optional<QString> png;
    QString error;
};
// convertToPng on the thread pool: decoding a camera picture takes a while.
[[nodiscard]] QFuture<Converted> convertToPngLater(const QString &path);

} // namespace quillora::heif
