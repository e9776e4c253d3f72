#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace quillora::test {

// One request as the fake server received it.
struct RecordedCall
{
    QByteArray method; // "GET", "POST", …
    QString path; // decoded path, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (case-insensitive name); nothing when absent.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
    // The body as a JSON object (empty when it is not one).
    [[nodiscard]] QJsonObject json() const;
};

// The answer the fake server gives. Header fields may repeat (several Set-Cookie).
struct FakeAnswer
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers {{"Content-Type", "application/json"}};

    // {"success": success, "data": data, "error": error}; data and error are left out when
    // undefined / empty.
    static FakeAnswer envelope(const QJsonValue &data = QJsonValue::Undefined, bool success = true,
        const QString &error = {});
    static FakeAnswer json(const QJsonObject &object, int status = 200);
    static FakeAnswer text(
        const QByteArray &body, int status = 200, const QByteArray &type = "text/plain");
    FakeAnswer &withHeader(const QByteArray &name, const QByteArray &value);
};

// A product server on 127.0.0.1 for tests: records every request and answers each path with
// what the test set (by default an empty successful envelope).
class FakeProductServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<FakeAnswer(const RecordedCall &)>;

    explicit FakeProductServer(QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool start();
    [[nodiscard]] quint16 port() const { return m_port; }
    // http://127.0.0.1:<port> plus an optional base path ("/api").
    [[nodiscard]] QUrl baseUrl(const QString &basePath = {}) const;

    // The answer for one path (the path as the client sends it, base path included).
    void setResponse(const QString &path, const FakeAnswer &response);
    // Decides every answer (takes precedence over setResponse()).
    void setHandler(Handler handler);
    void setDefaultResponse(const FakeAnswer &response);

    [[nodiscard]] const QList<RecordedCall> &requests() const { return m_requests; }
    [[nodiscard]] RecordedCall last() const
    {
        return m_requests.isEmpty() ? RecordedCall {} : m_requests.last();
    }
    [[nodiscard]] int count() const { return int(m_requests.size()); }
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const quillora::test::RecordedCall &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    QList<RecordedCall> m_requests;
    QHash<QString, FakeAnswer> m_responses;
    std::optional<FakeAnswer> m_default;
    Handler m_handler;
};

} // namespace quillora::test
