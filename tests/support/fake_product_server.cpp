/*
 * Records each HTTP request as plain data, picks an answer for it and writes that answer straight
 * to the socket. The request is stored and signalled before the answer is chosen, so a handler
 * already finds the call in requests(). A handler beats the path's own response, which beats the
 * default one, which beats an empty successful envelope. The connection is closed after each
 * answer. start() has to come before baseUrl(), which puts the port into the address.
 */
#include "support/fake_product_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>

namespace quillora::test {

std::optional<QByteArray> RecordedCall::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return std::nullopt;
}

QJsonObject RecordedCall::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeAnswer FakeAnswer::envelope(const QJsonValue &data, bool success, const QString &error)
{
    QJsonObject o {{QStringLiteral("success"), success}};
    // A JSON null is not undefined, so passing QJsonValue::Null does send "data": null.
    if (!data.isUndefined())
        o.insert(QStringLiteral("data"), data);
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    // The status stays 200 even when success is false; a test that wants an HTTP error sets status
    // on the result.
    return json(o);
}

FakeAnswer FakeAnswer::json(const QJsonObject &object, int status)
{
    FakeAnswer r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

FakeAnswer FakeAnswer::text(const QByteArray &body, int status, const QByteArray &type)
{
    FakeAnswer r;
    r.status = status;
    r.body = body;
    // Replaces the default application/json instead of adding to it, or the answer would carry two
    // Content-Type fields.
    r.headers = {{"Content-Type", type}};
    return r;
}

FakeAnswer &FakeAnswer::withHeader(const QByteArray &name, const QByteArray &value)
{
    // Earlier fields of the same name are kept, so two Set-Cookie calls send two fields. A
    // Content-Type added here likewise follows the default one rather than replacing it.
    headers.append({name, value});
    return *this;
}

FakeProductServer::FakeProductServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

bool FakeProductServer::start()
{
    // Port 0 lets the system choose a free port; listen() returns the chosen one, or 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl FakeProductServer::baseUrl(const QString &basePath) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(basePath));
}

void FakeProductServer::setResponse(const QString &path, const FakeAnswer &response)
{
    // The key is matched against the decoded path, and the request's query plays no part in it. A
    // second call for the same path replaces the first.
    m_responses.insert(path, response);
}

void FakeProductServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void FakeProductServer::setDefaultResponse(const FakeAnswer &response)
{
    m_default = response;
}

static QByteArray methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // Any other code still needs some phrase: 199 goes out as "HTTP/1.1 199 Status".
    default:
        return "Status";
    }
}

bool FakeProductServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedCall recorded;
    recorded.method = methodText(request.method());
    recorded.path = request.url().path();
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.append(recorded);
    Q_EMIT requestReceived(recorded);

    FakeAnswer response;
    if (m_handler)
        response = m_handler(recorded);
    else if (m_responses.contains(recorded.path))
        response = m_responses.value(recorded.path);
    else if (m_default)
        response = *m_default;
    else
        response = FakeAnswer::envelope();

    // Written by hand so that status codes outside Qt's list (199) and repeated fields pass.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // These two fields are added to every answer, so one that sets them itself would send them
    // twice.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    socket->flush();
    // Closes only after the pending bytes are written, so the body is not cut short.
    socket->disconnectFromHost();
    return true;
}

// The base class demands this override, but handleRequest() always returns true, so no request is
// left over for it.
void FakeProductServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) { }

} // namespace quillora::test
