#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace quillora::test {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One request as the fake server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path; // with the query, as sent
    Headers headers;
    QByteArray body;

    // The first value of a header, its name compared without regard to case; empty if none.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] bool hasHeader(QByteArrayView name) const;
    [[nodiscard]] int headerCount(QByteArrayView name) const;
};

// One scripted answer: status, headers and the body in chunks with pauses between them.
struct ScriptedResponse
{
    struct Chunk
    {
        QByteArray bytes;
        int pauseBeforeMs = 0;
    };
    enum class Ending {
        Complete, // the body ends as HTTP says it ends
        CloseAbruptly, // the connection is closed before the body is complete
        Hang, // after the chunks nothing more is sent and the connection stays open
    };

    int status = 200;
    Headers headers;
    QList<Chunk> chunks;
    // Chunked transfer encoding; otherwise a Content-Length of the whole body is sent.
    bool chunked = true;
    Ending ending = Ending::Complete;

    // A whole answer with a Content-Length.
    static ScriptedResponse whole(
        int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // An event stream, one chunk per entry, `pauseMs` before each chunk after the first.
    static ScriptedResponse events(const QList<QByteArray> &chunks, int pauseMs = 0);
};

// A model server on 127.0.0.1 for tests: answers each request with the next scripted
// response (404 when none is left), records every request, and tells when a client closed
// its connection before the answer was complete.
class FakeModelServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeModelServer(QObject *parent = nullptr);
    ~FakeModelServer() override;

    bool listen();
    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QUrl baseUrl() const;
    // "127.0.0.1:<port>"
    [[nodiscard]] QString hostAndPort() const;

    void enqueue(ScriptedResponse response);
    [[nodiscard]] const QList<RecordedRequest> &requests() const { return m_requests; }
    // For a benchmark of the client's memory: the requests recorded so far are dropped.
    void forgetRequests() { m_requests.clear(); }
    // Connections the client closed while the server was still sending.
    [[nodiscard]] int clientAborts() const { return m_clientAborts; }
    // Connections a client opened, whether or not a request came over them.
    [[nodiscard]] int connectionsAccepted() const { return m_connectionsAccepted; }

Q_SIGNALS:
    void requestReceived();
    void clientAborted();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(Connection *c);
    void respond(Connection *c);
    void sendNext(Connection *c);
    void writeChunk(Connection *c);

    QTcpServer m_server;
    QList<ScriptedResponse> m_queue;
    QList<RecordedRequest> m_requests;
    QList<Connection *> m_connections;
    int m_clientAborts = 0;
    int m_connectionsAccepted = 0;
};

} // namespace quillora::test
