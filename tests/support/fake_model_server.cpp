/*
 * Plays an HTTP server from a script: it records a request per connection and answers with the
 * next queued response. Incoming bytes gather until head and body are complete; then the head is
 * written and the chunks follow, with their pauses, up to the scripted ending. Responses are
 * handed out in the order in which requests become complete, not in the order of connecting. The
 * connection records live until the server's destructor, so the socket and timer callbacks can
 * hold plain pointers to them while sockets come and go.
 */
#include "support/fake_model_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace quillora::test {

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    // The first match wins when a header was sent twice; headerCount() shows the repeat.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header with an empty value from an absent one, which both look empty through header().
bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return headerCount(name) > 0;
}

int RecordedRequest::headerCount(QByteArrayView name) const
{
    int n = 0;
    for (const auto &header : headers)
        n += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

ScriptedResponse ScriptedResponse::whole(
    int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.headers = {{"Content-Type", contentType}};
    // Even an empty body makes one chunk, which gives a Content-Length of 0.
    r.chunks = {{body, 0}};
    r.chunked = false;
    return r;
}

ScriptedResponse ScriptedResponse::events(const QList<QByteArray> &chunks, int pauseMs)
{
    ScriptedResponse r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    // The first chunk goes out at once and the pause stands before the later ones: three chunks
    // with a pause of 50 ms leave at about 0, 50 and 100 ms.
    for (qsizetype i = 0; i < chunks.size(); ++i)
        r.chunks.append({chunks.at(i), i == 0 ? 0 : pauseMs});
    return r;
}

struct FakeModelServer::Connection
{
    // Becomes null once the socket is deleted, while this record stays, so it is tested before
    // use.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool responding = false;
    // Set when the server ends the answer or the client leaves; it also stops a chunk that is
    // waiting for its timer.
    bool done = false;
    ScriptedResponse response;
    qsizetype next = 0;
};

FakeModelServer::FakeModelServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModelServer::onNewConnection);
}

FakeModelServer::~FakeModelServer()
{
    for (Connection *c : std::as_const(m_connections)) {
        // The sockets belong to m_server, which is destroyed after this body. Still connected,
        // their disconnected signal would reach a deleted record.
        if (c->socket)
            c->socket->disconnect(this);
        delete c;
    }
}

bool FakeModelServer::listen()
{
    // Port 0 lets the system choose, so port() and the URLs built from it are of use after this
    // call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeModelServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeModelServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QString FakeModelServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void FakeModelServer::enqueue(ScriptedResponse response)
{
    m_queue.append(std::move(response));
}

void FakeModelServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        m_connections.append(c);
        ++m_connectionsAccepted;
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            // A client that leaves before its request is complete is not counted. One that leaves
            // a hanging answer is, since that ending keeps done false.
            if (c->responding && !c->done) {
                c->done = true;
                ++m_clientAborts;
                Q_EMIT clientAborted();
            }
            if (c->socket)
                c->socket->deleteLater();
        });
    }
}

void FakeModelServer::onReadyRead(Connection *c)
{
    if (!c->socket)
        return;
    // Once a request is taken, further bytes are dropped, a second request on the same connection
    // included.
    if (c->responding) {
        c->socket->readAll();
        return;
    }
    c->buffer += c->socket->readAll();
    const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
    // The buffer is kept and parsed again from its start when more arrives.
    if (headEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off.
    const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // Without this header, or with a value that is no number, the length stays 0 and the body
        // is recorded as empty.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the blank line's two line ends: with the head ending at 100 and a length of 20, 124
    // bytes are needed.
    if (c->buffer.size() < headEnd + 4 + length)
        return;
    request.body = c->buffer.mid(headEnd + 4, length);
    // One request a connection: what it read is not kept twice for the server's life.
    c->buffer = QByteArray();
    m_requests.append(request);
    c->responding = true;
    // Emitted before the queue is looked at, so a directly connected slot can still enqueue the
    // answer to this request.
    Q_EMIT requestReceived();
    respond(c);
}

void FakeModelServer::respond(Connection *c)
{
    if (m_queue.isEmpty()) {
        c->response
            = ScriptedResponse::whole(404, "{\"error\":{\"message\":\"no scripted answer\"}}");
    } else {
        c->response = m_queue.takeFirst();
    }
    const ScriptedResponse &r = c->response;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\n";
    for (const auto &[name, value] : r.headers)
        head += name + ": " + value + "\r\n";
    if (r.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        // Chunks of 10 and 20 bytes announce 30, or 1030 with the abrupt ending, so the client is
        // left waiting for bytes when the connection drops.
        qsizetype total = 0;
        for (const auto &chunk : r.chunks)
            total += chunk.bytes.size();
        // A body cut off early announces more than it sends.
        if (r.ending == ScriptedResponse::Ending::CloseAbruptly)
            total += 1000;
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    c->socket->write(head);
    c->next = 0;
    sendNext(c);
}

void FakeModelServer::sendNext(Connection *c)
{
    // Chunks without a pause go out in this loop: a call per chunk, each making the next,
    // nested as deep as a long answer has chunks and ran out of stack.
    while (c->socket && !c->done) {
        const ScriptedResponse &r = c->response;
        if (c->next >= r.chunks.size()) {
            switch (r.ending) {
            case ScriptedResponse::Ending::Complete:
                if (r.chunked)
                    c->socket->write("0\r\n\r\n");
                // Set before disconnecting, or the disconnected handler would count the server's
                // own close as an abort by the client.
                c->done = true;
                c->socket->disconnectFromHost();
                break;
            case ScriptedResponse::Ending::CloseAbruptly:
                c->done = true;
                // abort() throws away what is still queued, so the flush first gives the system
                // what it will take.
                c->socket->flush();
                c->socket->abort();
                break;
            case ScriptedResponse::Ending::Hang:
                break;
            }
            return;
        }
        if (const int pause = r.chunks.at(c->next).pauseBeforeMs; pause > 0) {
            // The callback writes this chunk itself: going back through sendNext() would meet the
            // same pause and start the timer again. The client may have left meanwhile, hence the
            // new check.
            QTimer::singleShot(pause, this, [this, c] {
                if (!c->socket || c->done)
                    return;
                writeChunk(c);
                sendNext(c);
            });
            return;
        }
        writeChunk(c);
    }
}

// Expects a live socket and next within the list. A chunk of 26 bytes is framed with the size
// "1a"; an empty one would read as the end of a chunked body.
void FakeModelServer::writeChunk(Connection *c)
{
    const ScriptedResponse::Chunk &chunk = c->response.chunks.at(c->next);
    if (c->response.chunked)
        c->socket->write(
            QByteArray::number(chunk.bytes.size(), 16) + "\r\n" + chunk.bytes + "\r\n");
    else
        c->socket->write(chunk.bytes);
    // Hands the chunk over now rather than on return to the event loop, so chunks without a pause
    // are not first gathered in Qt's buffer.
    c->socket->flush();
    ++c->next;
}

} // namespace quillora::test
