#include "support/endless_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace quillora::test {

namespace {

constexpr qint64 kBlockBytes = 64 * 1024;
// What the server keeps queued for one client at most.
constexpr qint64 kQueuedBytes = 256 * 1024;
constexpr char kStarted[] = "endlessStarted";

} // namespace

EndlessServer::EndlessServer(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &EndlessServer::onNewConnection);
}

EndlessServer::~EndlessServer() = default;

bool EndlessServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl EndlessServer::url(const QString &path) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_server.serverPort());
    u.setPath(path);
    return u;
}

void EndlessServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            socket->deleteLater();
            Q_EMIT clientClosed();
        });
        // The answer starts once the request's head is in; what it asked is not looked at.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            socket->readAll();
            if (socket->property(kStarted).toBool())
                return;
            socket->setProperty(kStarted, true);
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\n";
            switch (m_mode) {
            case Mode::LengthlessBody:
                head += "Connection: close\r\n\r\n" + m_prefix;
                m_block = QByteArray(kBlockBytes, m_fill);
                break;
            case Mode::ChunkedBody: {
                head += "Transfer-Encoding: chunked\r\n\r\n";
                if (!m_prefix.isEmpty())
                    head += QByteArray::number(m_prefix.size(), 16) + "\r\n" + m_prefix + "\r\n";
                m_block = QByteArray::number(kBlockBytes, 16) + "\r\n" + QByteArray(kBlockBytes, m_fill) + "\r\n";
                break;
            }
            case Mode::EndlessChunkSize:
                head += "Transfer-Encoding: chunked\r\n\r\n1";
                m_block = QByteArray(kBlockBytes, '0');
                break;
            case Mode::EndlessHeader:
                head += "X-Padding: ";
                m_block = QByteArray(kBlockBytes, 'a');
                break;
            }
            m_sent += socket->write(head);
            pump(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    }
}

void EndlessServer::pump(QTcpSocket *socket)
{
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kQueuedBytes) {
        const qint64 n = socket->write(m_block);
        if (n <= 0)
            return;
        m_sent += n;
    }
}

} // namespace quillora::test
