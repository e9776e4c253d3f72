#include "server/network_api.h"

#include "server/network_cookies.h"
#include "server/network_custom_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace quillora {

namespace {

QMutex baseMutex;
QString &baseURLStorage()
{
    static QString url;
    return url;
}

QByteArray encodeComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray scalarText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? "1" : "0";
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    return encodeComponent(value.toString());
}

void appendQuery(QByteArrayList &pairs, const QString &key, const QJsonValue &value)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            appendQuery(pairs, key + QStringLiteral("[]"), item);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            appendQuery(pairs, key + u'[' + it.key() + u']', it.value());
    } else if (!value.isNull() && !value.isUndefined()) {
        pairs << encodeComponent(key) + '=' + scalarText(value);
    }
}

} // namespace

QByteArray methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    case HttpMethod::Patch:
        return "PATCH";
    }
    return "GET";
}

void setHeader(HeaderList &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void NetworkAPI::setBaseURLString(const QString &url)
{
    QMutexLocker lock(&baseMutex);
    baseURLStorage() = url;
}

QString NetworkAPI::baseURLString()
{
    QMutexLocker lock(&baseMutex);
    return baseURLStorage();
}

QUrl NetworkAPI::baseURL() const
{
    return QUrl(baseURLString());
}

RequestTask NetworkAPI::task() const
{
    RequestTask task;
    switch (method()) {
    case HttpMethod::Post:
        task.kind = RequestTask::Kind::RawBody;
        task.body = QJsonDocument(parameters()).toJson(QJsonDocument::Compact);
        break;
    case HttpMethod::Get:
    case HttpMethod::Put:
        task.kind = RequestTask::Kind::QueryParameters;
        task.parameters = parameters();
        break;
    default:
        task.kind = RequestTask::Kind::Plain;
        break;
    }
    return task;
}

HeaderList NetworkAPI::headers() const
{
    return NetworkCookies::shared().getHeaders(requestURL());
}

QUrl NetworkAPI::requestURL() const
{
    QUrl url = baseURL();
    QString joined = url.path();
    while (joined.endsWith(u'/'))
        joined.chop(1);
    const QString own = path();
    if (!own.isEmpty()) {
        if (!own.startsWith(u'/'))
            joined += u'/';
        joined += own;
    }
    url.setPath(joined);
    const RequestTask t = task();
    if ((t.kind == RequestTask::Kind::QueryParameters || t.kind == RequestTask::Kind::Upload)
        && !t.parameters.isEmpty()) {
        url.setQuery(QString::fromLatin1(encodeQuery(t.parameters)), QUrl::StrictMode);
    }
    return url;
}

QByteArray encodeQuery(const QJsonObject &parameters)
{
    QByteArrayList pairs;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        appendQuery(pairs, it.key(), it.value());
    return pairs.join('&');
}

PreparedServerRequest prepareRequest(const NetworkAPI &api)
{
    PreparedServerRequest prepared;
    const RequestTask task = api.task();
    QNetworkRequest &request = prepared.request;
    request.setUrl(api.requestURL());
    HeaderList headers = api.headers();
    if (task.kind == RequestTask::Kind::RawBody) {
        prepared.body = task.body;
    } else if (task.kind == RequestTask::Kind::Upload) {
        const MultipartWriter writer;
        prepared.body = writer.write(task.parts);
        setHeader(headers, "Content-Type", writer.contentType());
    }
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // The request layer decides alone which cookies travel and which are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    prepared.verb = methodName(api.method());
    NetworkCustomPlugin::prepare(request, task);
    CachePolicyPlugin::prepare(request, api);
    return prepared;
}

} // namespace quillora
