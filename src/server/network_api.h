#pragma once

#include "modelapi/request.h"
#include "server/multipart_writer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillora {

enum class HttpMethod { Get, Post, Put, Delete, Patch };
QByteArray methodName(HttpMethod method);

// Header fields are the model API's HeaderList (ordered pairs; headerValue() finds one without
// regard to case). setHeader() replaces a field of the same name.
void setHeader(HeaderList &headers, const QByteArray &name, const QByteArray &value);

// How a request's own fields travel.
struct RequestTask
{
    enum class Kind { Plain, RawBody, QueryParameters, Upload };
    Kind kind = Kind::Plain;
    QByteArray body; // RawBody
    QJsonObject parameters; // QueryParameters, and the query of an Upload
    QList<MultipartPart> parts; // Upload

    [[nodiscard]] bool isUpload() const { return kind == Kind::Upload; }
};

// The base of every request to the product server and the gallery. A subclass names its path,
// overrides the method where it is not GET, and lists its own fields in parameters() (absent
// optionals left out); task() then sends them as a JSON body for POST and as the query for GET
// and PUT.
class NetworkAPI
{
public:
    NetworkAPI() = default;
    virtual ~NetworkAPI() = default;
    NetworkAPI(const NetworkAPI &) = default;
    NetworkAPI &operator=(const NetworkAPI &) = default;

    // Where requests go unless a subclass says otherwise; set once at start-up.
    static void setBaseURLString(const QString &url);
    [[nodiscard]] static QString baseURLString();

    // Declared for symmetry with the server's requests; nothing sets it and it is never sent.
    std::optional<QString> token;
    // A mark for the runner's activity hook; never sent.
    bool isShowLoading = false;

    [[nodiscard]] virtual QString path() const = 0;
    [[nodiscard]] virtual HttpMethod method() const { return HttpMethod::Get; }
    [[nodiscard]] virtual QUrl baseURL() const;
    [[nodiscard]] virtual QJsonObject parameters() const { return {}; }
    [[nodiscard]] virtual RequestTask task() const;
    [[nodiscard]] virtual HeaderList headers() const;
    // Set for requests that must never be answered from a cache.
    [[nodiscard]] virtual std::optional<QNetworkRequest::CacheLoadControl> cachePolicy() const
    {
        return std::nullopt;
    }

    NetworkAPI &showLoading()
    {
        isShowLoading = true;
        return *this;
    }

    // Base address joined with the path, plus the query of a GET/PUT or an upload.
    [[nodiscard]] QUrl requestURL() const;
};

// Query-string form of parameters: keys in sorted order, lists as key[]=value for each element,
// Booleans as 1 and 0, everything but unreserved characters percent-encoded ("+", "&", "="
// and "#" inside a value cannot change the query).
QByteArray encodeQuery(const QJsonObject &parameters);

// The request ready for the network: address, headers, time-out, cache policy and body.
struct PreparedServerRequest
{
    QNetworkRequest request;
    QByteArray verb;
    QByteArray body;
};
PreparedServerRequest prepareRequest(const NetworkAPI &api);

} // namespace quillora
