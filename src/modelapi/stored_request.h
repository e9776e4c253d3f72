#pragma once

#include "modelapi/request.h"

namespace quillora {

// The snapshot of a request that a bot keeps with it: where it went and its typed body as
// JSON text with the body's own field names. It never decides where a request goes: the
// executor takes scheme, host and path from the request type and the settings.
struct StoredRequest
{
    HttpMethod method = HttpMethod::Post;
    QString scheme;
    QString host;
    QString path;
    std::optional<QString> bodyData;

    // Never fails: a body that cannot be written leaves bodyData absent (and is logged).
    [[nodiscard]] static StoredRequest fromRequest(const Request &request);

    // "method", "scheme", "host", "path" and, when present, "bodyData".
    [[nodiscard]] QJsonObject toJson() const;
    // Throws JsonReadError for a missing or mistyped key, or an unknown method.
    [[nodiscard]] static StoredRequest fromJson(const QJsonObject &object);
};

} // namespace quillora
