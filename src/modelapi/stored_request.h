#pragma once

#include "modelapi/request.h"

#include "json/record.h"
#include "json/strict_codec.h"

namespace quillora {

// The snapshot of a request that a bot keeps with it: where it went and its typed body as
// JSON text with the body's own field names (a body of raw bytes as a JSON string of Base64).
// It never decides where a request goes: the executor takes scheme, host and path from the
// request type and the settings.
struct StoredRequest
{
    ApiMethod method = ApiMethod::Post;
    QString scheme;
    QString host;
    QString path;
    std::optional<QString> bodyData;

    // Never fails: a body that cannot be written leaves bodyData absent (and is logged).
    [[nodiscard]] static StoredRequest fromRequest(const Request &request);
    // The compact JSON text of fromRequest(request), written straight from the request's
    // records: a long history is never held as a tree or as text more than once.
    [[nodiscard]] static QByteArray encodedText(const Request &request);
    // The same with the host given, read from the settings beforehand: another thread may
    // encode a long request this way.
    [[nodiscard]] static QByteArray encodedText(const Request &request, const QString &host);

    // "method", "scheme", "host", "path" and, when present, "bodyData".
    [[nodiscard]] QJsonObject toJson() const;
    // Throws JsonReadError for a missing or mistyped key, or an unknown method.
    [[nodiscard]] static StoredRequest fromJson(const QJsonObject &object);

    // For json::decode<StoredRequest>() (a bot's stored request text, read leniently) and
    // fromJson() (strictly).
    static constexpr auto fields = std::tuple {
        json::field("method", &StoredRequest::method).require(),
        json::field("scheme", &StoredRequest::scheme).require(),
        json::field("host", &StoredRequest::host).require(),
        json::field("path", &StoredRequest::path).require(),
        json::field("bodyData", &StoredRequest::bodyData),
    };
};

template<> struct json::EnumTable<ApiMethod>
{
    static constexpr std::array values {std::pair {ApiMethod::Get, "GET"},
        std::pair {ApiMethod::Post, "POST"}, std::pair {ApiMethod::Put, "PUT"},
        std::pair {ApiMethod::Patch, "PATCH"}, std::pair {ApiMethod::Delete, "DELETE"},
        std::pair {ApiMethod::Head, "HEAD"}};
    static constexpr ApiMethod fallback = ApiMethod::Post;
    static constexpr const char *name = "HTTPMethod";
};

// Read strictly, a method outside the table is an error, never the lenient fallback.
template<> struct json::StrictCodec<ApiMethod>
{
    static ApiMethod decode(const json::WireElement &value, json::KeyForm form);
};

} // namespace quillora
