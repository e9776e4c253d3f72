#include "modelapi/stored_request.h"

#include "foundation/json_text.h"
#include "modelapi/logging.h"
#include "modelapi/model_api_error.h"

namespace quillora {

using namespace jsonio;

StoredRequest StoredRequest::fromRequest(const Request &request)
{
    StoredRequest s;
    s.method = request.method();
    s.scheme = request.scheme();
    s.host = request.host();
    s.path = request.path();
    try {
        if (const auto body = request.storedBody())
            s.bodyData = jsonTextFromObject(*body);
    } catch (const ModelApiError &error) {
        qCWarning(lcModelApi).noquote() << QStringLiteral("JSONEncoder.requestEncoder 报错:") + error.message();
    }
    return s;
}

QJsonObject StoredRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("method"), httpMethodName(method)},
                  {QStringLiteral("scheme"), scheme},
                  {QStringLiteral("host"), host},
                  {QStringLiteral("path"), path}};
    if (bodyData)
        o.insert(QStringLiteral("bodyData"), *bodyData);
    return o;
}

StoredRequest StoredRequest::fromJson(const QJsonObject &o)
{
    StoredRequest s;
    const QString method = requireString(o, QStringLiteral("method"));
    const auto parsed = httpMethodFromName(method);
    if (!parsed)
        throw JsonReadError(JsonReadError::Kind::DataCorrupted, QStringLiteral("method"),
                            QStringLiteral("Invalid method"));
    s.method = *parsed;
    s.scheme = requireString(o, QStringLiteral("scheme"));
    s.host = requireString(o, QStringLiteral("host"));
    s.path = requireString(o, QStringLiteral("path"));
    s.bodyData = optionalString(o, QStringLiteral("bodyData"));
    return s;
}

} // namespace quillora
