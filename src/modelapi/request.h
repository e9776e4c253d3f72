#pragma once

#include "modelapi/json_io.h"

#include "json/compact_writer.h"
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace quillora {

// The method of a model-API request (the product server's request layer has its own).
enum class ApiMethod { Get, Post, Put, Patch, Delete, Head };

[[nodiscard]] QString httpMethodName(ApiMethod method);
[[nodiscard]] std::optional<ApiMethod> httpMethodFromName(const QString &name);

// Ordered (name, value) pairs; a name may repeat.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The first value of a header, its name compared without regard to case.
[[nodiscard]] std::optional<QByteArray> headerValue(const HeaderList &headers, QByteArrayView name);

// The account settings of the client. Copied into every request handler, never changed.
struct Configuration
{
    QString apiKey;
    std::optional<QString> organization;
    QString azureKey; // carried along; nothing here reads it

    // The authorisation headers for the mode given. In relay mode the signed-in user's token
    // (when one is stored) authorises the request, otherwise the user's own key.
    [[nodiscard]] HeaderList headers(bool relayMode) const;
    // Same, reading the relay setting now.
    [[nodiscard]] HeaderList headers() const;
};

// The settings the client reads on every request, by their literal names.
namespace modelapi_settings {
[[nodiscard]] bool relayMode(); // "use_azure_api", default on with a relay host
[[nodiscard]] std::optional<QString> customHost(); // "customHost", default none
[[nodiscard]] std::optional<QString> userToken(); // "currentQuilloraUserToken", a secret
} // namespace modelapi_settings

// The public host of the model API, used unless "customHost" names another.
inline constexpr auto kPublicModelApiHost = "api.openai.com";

// One call to the model API. The executor reads everything it sends from here.
class Request
{
public:
    virtual ~Request() = default;

    [[nodiscard]] virtual ApiMethod method() const = 0;
    // Percent-encoded, as it goes on the wire.
    [[nodiscard]] virtual QString path() const = 0;
    [[nodiscard]] virtual QString scheme() const { return QStringLiteral("https"); }
    // "customHost" when set and not empty, otherwise the public host.
    [[nodiscard]] virtual QString host() const;
    [[nodiscard]] virtual HeaderList headers() const;

    // The body encoded when the request was built.
    [[nodiscard]] virtual std::optional<QByteArray> encodedBody() const = 0;
    [[nodiscard]] virtual bool hasBodyData() const = 0;
    // The typed body encoded afresh for the wire; nullopt without a typed body. Throws
    // ModelApiError (InvalidValue) for a body that cannot be sent.
    [[nodiscard]] virtual std::optional<QByteArray> jsonBody() const = 0;
    // The typed body as a bot keeps it: a record with its own field names, or (for a body of
    // raw bytes) a string of Base64; nullopt without one.
    [[nodiscard]] virtual std::optional<QJsonValue> storedBody() const = 0;
    // storedBody() written straight to UTF-8; false (nothing written) without one. Throws as
    // storedBody() does.
    virtual bool writeStoredBody(json::CompactWriter &writer) const;
};

// A request whose typed body is a JSON record with toJson(KeyStyle) and fromJson(object,
// KeyStyle). `body` keeps the bytes of the body as it was when built; assigning `bodyData`
// later does not change them, and the executor always sends the current `bodyData`.
template<class Body> class JsonBodyRequest : public Request
{
public:
    using InnerBody = Body;

    std::optional<Body> bodyData;
    std::optional<QByteArray> body;

    [[nodiscard]] std::optional<QByteArray> encodedBody() const override { return body; }
    [[nodiscard]] bool hasBodyData() const override { return bodyData.has_value(); }
    [[nodiscard]] std::optional<QByteArray> jsonBody() const override
    {
        if (!bodyData)
            return std::nullopt;
        return encoded(*bodyData, jsonio::KeyStyle::Wire);
    }
    [[nodiscard]] std::optional<QJsonValue> storedBody() const override
    {
        if (!bodyData)
            return std::nullopt;
        return QJsonValue(bodyData->toJson(jsonio::KeyStyle::Stored));
    }
    bool writeStoredBody(json::CompactWriter &writer) const override
    {
        if (!bodyData)
            return false;
        if constexpr (writesItself)
            bodyData->writeJson(writer, jsonio::KeyStyle::Stored);
        else
            writer.value(bodyData->toJson(jsonio::KeyStyle::Stored));
        return true;
    }

protected:
    // The request from a typed body: stores it and encodes it once. Throws the encoder's
    // error (a number that is not finite), so no request results.
    void setTypedBody(std::optional<Body> typed)
    {
        bodyData = std::move(typed);
        body = bodyData ? std::optional(encoded(*bodyData, jsonio::KeyStyle::Wire)) : std::nullopt;
    }

private:
    // Bodies that carry a conversation write it without a tree of the whole history.
    static constexpr bool writesItself = requires(const Body &b, json::CompactWriter &w)
    {
        b.writeJson(w, jsonio::KeyStyle::Wire);
    };
    static QByteArray encoded(const Body &typed, jsonio::KeyStyle style)
    {
        if constexpr (writesItself) {
            QByteArray out;
            json::CompactWriter writer(out);
            typed.writeJson(writer, style);
            return out;
        } else {
            return jsonio::compact(typed.toJson(style));
        }
    }
};

// A request without a typed body.
class BodilessRequest : public Request
{
public:
    std::optional<QByteArray> body;

    [[nodiscard]] std::optional<QByteArray> encodedBody() const override { return body; }
    [[nodiscard]] bool hasBodyData() const override { return false; }
    [[nodiscard]] std::optional<QByteArray> jsonBody() const override { return std::nullopt; }
    [[nodiscard]] std::optional<QJsonValue> storedBody() const override { return std::nullopt; }
};

// Multipart form bodies of the upload-style requests. Texts are written as UTF-8, unescaped.
[[nodiscard]] QByteArray multipartFilePart(const QString &name, const QString &filename,
    const QByteArray &data, const QString &mimeType, const QString &boundary);
[[nodiscard]] QByteArray multipartFieldPart(
    const QString &name, const QString &value, const QString &boundary);
QByteArray appendMultipartEnd(const QString &boundary, QByteArray &buffer);

} // namespace quillora
