/*
 * Sends answers that have no end, over plain TCP or TLS, and counts what was handed to the
 * sockets. After listening starts, the first bytes from a client set off a head that depends on
 * the mode, and then one prepared block is written over and over. The write signals call back into
 * the pump, so a client that stops reading also stops the sending. Prefix, fill, chunk size and
 * block are shared by the connections, so they have to be set before a request arrives.
 */
#include "support/endless_server.h"

#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

namespace quillora::test {

namespace {

constexpr qint64 kBlockBytes = 64 * 1024;
// What the server keeps queued for one client at most.
constexpr qint64 kQueuedBytes = 256 * 1024;
constexpr char kStarted[] = "endlessStarted";

} // namespace

void EndlessServer::addEndlessBodyRows()
{
    QTest::addColumn<Mode>("mode");
    // The other two modes get stuck in a chunk size or a header and so deliver no body to bound.
    QTest::newRow("no length, never closed") << Mode::LengthlessBody;
    QTest::newRow("chunks without end") << Mode::ChunkedBody;
}

EndlessServer::EndlessServer(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

EndlessServer::~EndlessServer() = default;

bool EndlessServer::listen()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
        &EndlessServer::onNewConnection);
    // No port is given, so the system picks a free one, which url() reads back.
    return m_server->listen(QHostAddress::LocalHost);
}

bool EndlessServer::listenTls(const QString &certificateFile, const QString &keyFile)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    // Leaving here keeps the server and certificate that were there before.
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = QSslCertificate(certificate.readAll());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    // QSslServer makes a connection pending once its handshake is done; this signal comes at that
    // moment, while newConnection can come too early for nextPendingConnection.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
        &EndlessServer::onNewConnection);
    // A file without a readable PEM certificate gives a null one. A non-null certificate is also
    // what turns the scheme in url() into https.
    return !m_certificate.isNull() && m_server->listen(QHostAddress::LocalHost);
}

QUrl EndlessServer::url(const QString &path) const
{
    QUrl u;
    u.setScheme(m_certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_server ? m_server->serverPort() : 0);
    u.setPath(path);
    return u;
}

void EndlessServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        // A pending socket starts as a child of the QTcpServer; from here this object owns it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            socket->deleteLater();
            Q_EMIT clientClosed();
        });
        // The answer starts once the request's head is in; what it asked is not looked at.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Later bytes are read and dropped, so a socket gets a single head however its request
            // is split up.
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
                // An empty prefix must not become a chunk, as size 0 marks the end of a chunked
                // body. A prefix of 12 bytes is framed with the size "c".
                if (!m_prefix.isEmpty())
                    head += QByteArray::number(m_prefix.size(), 16) + "\r\n" + m_prefix + "\r\n";
                // The block holds a chunk with its framing, so repeats stay well-formed; 65536
                // bytes give the size line "10000".
                m_block = QByteArray::number(m_chunkBytes, 16) + "\r\n"
                    + QByteArray(m_chunkBytes, m_fill) + "\r\n";
                break;
            }
            case Mode::EndlessChunkSize:
                // The size line starts with 1 and goes on with zeros, without a line end. The
                // sixteenth zero brings the value to 2^64, past what 64 bits hold.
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
        // For TLS, bytesWritten tells of plain bytes; the encrypted queue drains later, and
        // without this signal the pump could stay stopped.
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(
                tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] { pump(socket); });
    }
}

void EndlessServer::pump(QTcpSocket *socket)
{
    // A TLS socket encrypts at once and queues the encrypted bytes out of bytesToWrite's sight.
    const auto *tls = qobject_cast<QSslSocket *>(socket);
    const auto queued = [socket, tls] {
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    };
    // The limit is checked before a write, so the queue can pass it by up to one block. With 64
    // KiB blocks and an empty queue, four writes reach 256 KiB and the loop stops.
    while (socket->state() == QAbstractSocket::ConnectedState && queued() < kQueuedBytes) {
        const qint64 n = socket->write(m_block);
        if (n <= 0)
            return;
        // Counts plain bytes the socket accepted, framing included, whether or not the client has
        // read them.
        m_sent += n;
    }
}

} // namespace quillora::test
