#pragma once

// Multipart bodies as the wire must carry them, written out piece by piece, for tests that
// compare sent bytes exactly.

#include <QByteArray>
#include <QList>

namespace quillora::test {

struct ExpectedPart
{
    QByteArray name;
    QByteArray filename; // empty: a text field
    QByteArray type; // a file's media type; fields are UTF-8 text
    QByteArray content;
};

inline QByteArray expectedMultipart(const QByteArray &boundary, const QList<ExpectedPart> &parts)
{
    QByteArray out;
    for (const ExpectedPart &part : parts) {
        out += "--" + boundary + "\r\n";
        if (part.filename.isEmpty()) {
            out += "Content-Disposition: form-data; name=\"" + part.name + "\"\r\n";
            out += "Content-Type: text/plain; charset=utf-8\r\n";
        } else {
            out += "Content-Disposition: form-data; name=\"" + part.name + "\"; filename=\""
                + part.filename + "\"\r\n";
            out += "Content-Type: " + part.type + "\r\n";
        }
        out += "\r\n" + part.content + "\r\n";
    }
    return out + "--" + boundary + "--";
}

// The boundary a Content-Type value names, without quotes; empty when it is no multipart one.
inline QByteArray boundaryOf(const QByteArray &contentType)
{
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(prefix))
        return {};
    QByteArray boundary = contentType.mid(prefix.size());
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    return boundary;
}

} // namespace quillora::test
