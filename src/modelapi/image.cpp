/*
 * Creates, edits and varies images through three endpoints that share one answer type,
 * ImageResponse. Generation sends a typed JSON body, while edits and variations join multipart
 * parts with pngPart and tailFields and close them with finishBody. Each ImageProvider method
 * builds its request with make and awaits performFirst, which returns the first decoded answer or
 * fails when there is none.
 */
#include "modelapi/image.h"

#include "modelapi/answer_fields.h"
#include "modelapi/record_body.h"

#include "json/record_writer.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

namespace {

// The fields every image edit and variation ends with: n, size and the user when given.
QByteArray tailFields(
    qint64 n, Image::Size size, const std::optional<QString> &user, const QString &boundary)
{
    // Multipart fields are text, so the number goes out in decimal and the size by its table name:
    // n 2 and tenTwentyFour become "2" and "1024x1024".
    QByteArray parts = multipartFieldPart(QStringLiteral("n"), QString::number(n), boundary);
    parts
        += multipartFieldPart(QStringLiteral("size"), json::toJsonValue(size).toString(), boundary);
    // No value means no part at all; a user that is set but empty still sends an empty "user"
    // field.
    if (user)
        parts += multipartFieldPart(QStringLiteral("user"), *user, boundary);
    return parts;
}

// One name serves as both field name and file name stem: "mask" gives the field "mask" with the
// file name "mask.png". The bytes are not inspected.
QByteArray pngPart(const char *name, const QByteArray &bytes, const QString &boundary)
{
    const QString part = QLatin1String(name);
    return multipartFilePart(
        part, part + QStringLiteral(".png"), bytes, QStringLiteral("image/png"), boundary);
}

} // namespace

QJsonObject ImageResponse::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

ImageResponse ImageResponse::fromJson(const QJsonObject &object)
{
    return readStored<ImageResponse>(object);
}

ImageResponse ImageResponse::fromWire(QByteArrayView bytes)
{
    return readAnswer<ImageResponse>(bytes);
}

QJsonObject ImageRequestBody::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

ImageRequestBody ImageRequestBody::fromJson(const QJsonObject &object)
{
    return readStored<ImageRequestBody>(object);
}

CreateImageRequest CreateImageRequest::fromBody(std::optional<Body> body)
{
    CreateImageRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateImageRequest CreateImageRequest::make(
    const QString &prompt, qint64 n, Image::Size size, const std::optional<QString> &user)
{
    // Filled by member order, so the struct's defaults for n and size play no role here; a new
    // member placed between these four would shift the values.
    return fromBody(Body {prompt, n, size, user});
}

CreateImageEditRequest CreateImageEditRequest::make(const QByteArray &image,
    const std::optional<QByteArray> &mask, const QString &prompt, qint64 n, Image::Size size,
    const std::optional<QString> &user)
{
    // The request comes first because each part must use its boundary, the same one finishBody
    // closes with. Parts built with another request's boundary would not be split apart by the
    // receiver.
    CreateImageEditRequest r;
    QByteArray parts = pngPart("image", image, r.boundary);
    // Tests for presence, not content: a mask that is set but holds no bytes still adds an empty
    // "mask.png" part.
    if (mask)
        parts += pngPart("mask", *mask, r.boundary);
    parts += multipartFieldPart(QStringLiteral("prompt"), prompt, r.boundary);
    parts += tailFields(n, size, user, r.boundary);
    r.finishBody(std::move(parts));
    return r;
}

CreateImageEditRequest CreateImageEditRequest::fromBody(std::optional<QByteArray> bytes)
{
    return fromFinishedBytes<CreateImageEditRequest>(std::move(bytes));
}

CreateImageVariationRequest CreateImageVariationRequest::make(
    const QByteArray &image, qint64 n, Image::Size size, const std::optional<QString> &user)
{
    CreateImageVariationRequest r;
    QByteArray parts = pngPart("image", image, r.boundary);
    // The same tail as an edit, so a change in tailFields alters both kinds of request.
    parts += tailFields(n, size, user, r.boundary);
    r.finishBody(std::move(parts));
    return r;
}

CreateImageVariationRequest CreateImageVariationRequest::fromBody(std::optional<QByteArray> bytes)
{
    return fromFinishedBytes<CreateImageVariationRequest>(std::move(bytes));
}

QCoro::Task<ImageResponse> ImageProvider::create(
    const QString &prompt, qint64 n, Image::Size size, const std::optional<QString> &user) const
{
    // The arguments are references, so they are copied into the request before the first wait; the
    // request then stays in the coroutine frame until the answer is in.
    const CreateImageRequest request = CreateImageRequest::make(prompt, n, size, user);
    co_return co_await performFirst<ImageResponse>(requestHandler, request);
}

QCoro::Task<ImageResponse> ImageProvider::edit(const QByteArray &image,
    const std::optional<QByteArray> &mask, const QString &prompt, qint64 n, Image::Size size,
    const std::optional<QString> &user) const
{
    const CreateImageEditRequest request
        = CreateImageEditRequest::make(image, mask, prompt, n, size, user);
    co_return co_await performFirst<ImageResponse>(requestHandler, request);
}

QCoro::Task<ImageResponse> ImageProvider::variation(
    const QByteArray &image, qint64 n, Image::Size size, const std::optional<QString> &user) const
{
    const CreateImageVariationRequest request
        = CreateImageVariationRequest::make(image, n, size, user);
    // ImagesPair binds the inherited perform() to CreateImageRequest, so this request type has to
    // go through performFirst. That call keeps a reference to requestHandler, so the provider must
    // stay alive while the task runs.
    co_return co_await performFirst<ImageResponse>(requestHandler, request);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_WRITABLE(quillora::ImageRequestBody)
QUILLORA_JSON_WRITABLE(quillora::ImageResponse)
