#pragma once

#include <QByteArray>
#include <QList>

namespace quillora {

// One part of a multipart/form-data body: a file when fileName is set, else a plain field.
struct MultipartPart
{
    QByteArray name;
    QByteArray fileName;
    QByteArray mimeType;
    QByteArray data;
};

// Writes multipart/form-data bodies byte for byte: each part opens with "--boundary", its
// headers and a blank line, and ends in CRLF; the body closes with "--boundary--" CRLF.
class MultipartWriter
{
public:
    // A fresh random boundary.
    MultipartWriter();
    explicit MultipartWriter(QByteArray boundary);

    [[nodiscard]] const QByteArray &boundary() const { return m_boundary; }
    [[nodiscard]] QByteArray contentType() const;
    [[nodiscard]] QByteArray write(const QList<MultipartPart> &parts) const;

    // A name or file name as it may stand inside a quoted header parameter: quotes, CR and LF
    // are percent-encoded, so outside text cannot end the parameter or add a header line.
    static QByteArray escapeParameter(const QByteArray &value);

private:
    QByteArray m_boundary;
};

} // namespace quillora
