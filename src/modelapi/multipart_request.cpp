/*
 * Keeps a multipart body and the boundary in its Content-Type header in agreement. A body arrives
 * either as finished bytes, whose first line supplies the boundary, or as parts that finishBody()
 * closes with the request's own. Both ways fill bodyData and body with the same bytes.
 * storedBody() and storedMultipartBytes() are the two directions of the Base64 form.
 */
#include "modelapi/multipart_request.h"

#include "foundation/json_text.h"
#include "modelapi/model_api_error.h"
#include "modelapi/stored_request.h"

#include <QUuid>

namespace quillora {

namespace {

constexpr qsizetype kMaxBoundary = 70;

// RFC 2046's bchars; a space may not end the boundary.
bool isBoundaryChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return QByteArrayView("'()+_,-./:=? ").contains(c);
}

bool isBoundary(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxBoundary || text.back() == ' ')
        return false;
    for (char c : text) {
        if (!isBoundaryChar(c))
            return false;
    }
    return true;
}

// Some boundary characters are separators in a header value; such a boundary goes quoted.
bool needsQuotes(const QString &boundary)
{
    // A UUID, with only hex digits and hyphens, goes bare; "a:b" is quoted. A boundary accepted by
    // isBoundary holds no quote or backslash, so nothing needs escaping inside the quotes.
    for (QChar c : boundary) {
        if (QStringView(u"()<>@,;:\\\"/[]?= ").contains(c))
            return true;
    }
    return false;
}

} // namespace

MultipartRequest::MultipartRequest()
    : boundary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

HeaderList MultipartRequest::headers() const
{
    const QByteArray value
        = needsQuotes(boundary) ? '"' + boundary.toUtf8() + '"' : boundary.toUtf8();
    return {qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + value)};
}

std::optional<QJsonValue> MultipartRequest::storedBody() const
{
    if (!bodyData)
        return std::nullopt;
    return QJsonValue(QString::fromLatin1(bodyData->toBase64()));
}

std::optional<QString> MultipartRequest::declaredBoundary(const QByteArray &bytes)
{
    if (!bytes.startsWith("--"))
        return std::nullopt;
    const qsizetype end = bytes.indexOf("\r\n");
    if (end < 0)
        return std::nullopt;
    // For "--AB" and CR LF, end is 4 and the slice of 2 bytes from offset 2 is "AB". With nothing
    // after the dashes the slice is empty and is refused below.
    const QByteArrayView text = QByteArrayView(bytes).sliced(2, end - 2);
    if (!isBoundary(text))
        throw ModelApiError::invalidBoundary();
    return QString::fromLatin1(text);
}

void MultipartRequest::setFinishedBytes(std::optional<QByteArray> bytes)
{
    if (bytes) {
        // Bytes that declare no boundary leave the one drawn by the constructor. A throw here
        // comes before either body is assigned.
        if (auto declared = declaredBoundary(*bytes))
            boundary = std::move(*declared);
    }
    bodyData = bytes;
    body = std::move(bytes);
}

void MultipartRequest::finishBody(QByteArray parts)
{
    // The parts must already carry this same boundary, or the end marker would not close them.
    QByteArray finished = appendMultipartEnd(boundary, parts);
    bodyData = finished;
    body = std::move(finished);
}

std::optional<QByteArray> storedMultipartBytes(const StoredRequest &stored)
{
    if (!stored.bodyData)
        return std::nullopt;
    const std::optional<QJsonValue> value = jsonObjectFromText(*stored.bodyData);
    if (!value || !value->isString())
        return std::nullopt;
    // A character outside the Base64 alphabet fails the whole decode instead of being skipped, so
    // damaged text never yields altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(
        value->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace quillora
