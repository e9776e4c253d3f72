#include "server/multipart_writer.h"

#include <QUuid>

namespace quillora {

MultipartWriter::MultipartWriter()
    : m_boundary("quillora.boundary." + QUuid::createUuid().toByteArray(QUuid::Id128))
{
}

MultipartWriter::MultipartWriter(QByteArray boundary)
    : m_boundary(std::move(boundary))
{
}

QByteArray MultipartWriter::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartWriter::escapeParameter(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray MultipartWriter::write(const QList<MultipartPart> &parts) const
{
    QByteArray body;
    for (const MultipartPart &part : parts) {
        body += "--" + m_boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + escapeParameter(part.name) + '"';
        if (!part.fileName.isEmpty())
            body += "; filename=\"" + escapeParameter(part.fileName) + '"';
        body += "\r\n";
        if (!part.mimeType.isEmpty()) {
            QByteArray type = part.mimeType;
            type.replace('\r', "").replace('\n', "");
            body += "Content-Type: " + type + "\r\n";
        }
        body += "\r\n";
        body += part.data;
        body += "\r\n";
    }
    body += "--" + m_boundary + "--\r\n";
    return body;
}

} // namespace quillora
