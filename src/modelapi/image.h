#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/multipart_request.h"

#include "json/decoder_traits.h"
#include "json/field.h"
#include <QDateTime>
#include <array>

namespace quillora {

// One generated image.
struct Image
{
    enum class Size { twoFiftySix, fiveTwelve, tenTwentyFour };

    QString url;

    static constexpr auto fields = std::tuple {json::field("url", &Image::url).require()};
};

template<> struct json::EnumTable<Image::Size>
{
    static constexpr std::array values {std::pair {Image::Size::twoFiftySix, "256x256"},
        std::pair {Image::Size::fiveTwelve, "512x512"},
        std::pair {Image::Size::tenTwentyFour, "1024x1024"}};
    static constexpr const char *name = "Size";
};

// The answer of the three image endpoints; both members are required.
struct ImageResponse
{
    QDateTime created; // UTC; the API sends seconds since 1970
    QList<Image> data;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // Both throw JsonReadError naming the key.
    [[nodiscard]] static ImageResponse fromJson(const QJsonObject &object);
    [[nodiscard]] static ImageResponse fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("created", &ImageResponse::created)
            .date(json::DateFormat::SecondsSince1970)
            .require(),
        json::field("data", &ImageResponse::data).require(),
    };
};

// The typed body of an image generation request; "user" only when given.
struct ImageRequestBody
{
    QString prompt;
    qint64 n = 1;
    Image::Size size = Image::Size::tenTwentyFour;
    std::optional<QString> user;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The stored form; a size other than the three is refused. Throws JsonReadError naming the key.
    [[nodiscard]] static ImageRequestBody fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("prompt", &ImageRequestBody::prompt).require(),
        json::field("n", &ImageRequestBody::n).require(),
        json::field("size", &ImageRequestBody::size).require(),
        json::field("user", &ImageRequestBody::user),
    };
};

// "POST" "/v1/images/generations".
class CreateImageRequest : public JsonBodyRequest<ImageRequestBody>
{
public:
    using Body = ImageRequestBody;

    CreateImageRequest() = default;

    [[nodiscard]] static CreateImageRequest fromBody(std::optional<Body> body);
    [[nodiscard]] static CreateImageRequest make(
        const QString &prompt, qint64 n, Image::Size size, const std::optional<QString> &user);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/images/generations"); }
};

// "POST" "/v1/images/edits": the image, the mask when given, prompt, n, size and the user when
// given. Image and mask are labelled PNG whatever they hold.
class CreateImageEditRequest : public MultipartRequest
{
public:
    CreateImageEditRequest() = default;

    [[nodiscard]] static CreateImageEditRequest make(const QByteArray &image,
        const std::optional<QByteArray> &mask, const QString &prompt, qint64 n, Image::Size size,
        const std::optional<QString> &user);
    // From finished bytes. Throws ModelApiError (InvalidValue) for bytes that declare no valid
    // boundary.
    [[nodiscard]] static CreateImageEditRequest fromBody(std::optional<QByteArray> bytes);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/images/edits"); }
};

// "POST" "/v1/images/variations": the image, n, size and the user when given.
class CreateImageVariationRequest : public MultipartRequest
{
public:
    CreateImageVariationRequest() = default;

    [[nodiscard]] static CreateImageVariationRequest make(
        const QByteArray &image, qint64 n, Image::Size size, const std::optional<QString> &user);
    // From finished bytes. Throws ModelApiError (InvalidValue) for bytes that declare no valid
    // boundary.
    [[nodiscard]] static CreateImageVariationRequest fromBody(std::optional<QByteArray> bytes);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/images/variations"); }
};

struct ImagesPair
{
    using Request = CreateImageRequest;
    using Result = ImageResponse;
};

// The image endpoints, for a caller that holds a request handler. Each operation fails with
// ModelApiError (NoValue) when the answer holds no image response.
class ImageProvider : public HandlerProvider<ImagesPair>
{
public:
    using HandlerProvider::HandlerProvider;

    [[nodiscard]] QCoro::Task<ImageResponse> create(const QString &prompt, qint64 n,
        Image::Size size, const std::optional<QString> &user) const;
    [[nodiscard]] QCoro::Task<ImageResponse> edit(const QByteArray &image,
        const std::optional<QByteArray> &mask, const QString &prompt, qint64 n, Image::Size size,
        const std::optional<QString> &user) const;
    [[nodiscard]] QCoro::Task<ImageResponse> variation(const QByteArray &image, qint64 n,
        Image::Size size, const std::optional<QString> &user) const;
};

} // namespace quillora
