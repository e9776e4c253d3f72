#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QTcpServer>
#include <QUrl>
#include <memory>

class QTcpSocket;

namespace quillora::test {

// A peer on 127.0.0.1 whose answer never ends, for the memory bounds of every client. It writes
// as fast as the client reads, keeping only a little in its own send buffer, until the client
// closes the connection.
class EndlessServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        LengthlessBody, // 200 without a length; the body runs until the connection closes
        ChunkedBody, // 200, chunked, well-formed chunks forever
        EndlessChunkSize, // 200, chunked, and the first chunk-size line never ends
        EndlessHeader, // 200, and a header line that never ends
    };
    Q_ENUM(Mode)

    // What socket buffers and the server's own queue hold beyond what a client took before it
    // closed: a client that read no more than its cap has been sent less than cap + this.
    static constexpr qint64 kInFlightAllowance = 32 * 1024 * 1024;

    // The rows of a QTest table of the two bodies that never end: column "mode".
    static void addEndlessBodyRows();

    explicit EndlessServer(Mode mode, QObject *parent = nullptr);
    ~EndlessServer() override;

    bool listen();
    // Over TLS with the certificate and key in these PEM files; the URLs become https.
    bool listenTls(const QString &certificateFile, const QString &keyFile);
    [[nodiscard]] QSslCertificate certificate() const { return m_certificate; }
    // "http://127.0.0.1:<port>" plus the path.
    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/")) const;
    // The body starts with this, then repeats the fill byte; e.g. {"version":" then a's.
    void setBody(QByteArray prefix, char fill)
    {
        m_prefix = std::move(prefix);
        m_fill = fill;
    }
    void setContentType(QByteArray type) { m_contentType = std::move(type); }
    // The size of each chunk of ChunkedBody; Qt reads a chunk past its read buffer unless told.
    void setChunkBytes(qint64 bytes) { m_chunkBytes = bytes; }
    // Bytes sent so far over all connections.
    [[nodiscard]] qint64 sent() const { return m_sent; }
    [[nodiscard]] int connections() const { return m_connections; }
    // Connections the client has closed.
    [[nodiscard]] int closedByClient() const { return m_closed; }

Q_SIGNALS:
    void clientClosed();

private:
    void onNewConnection();
    void pump(QTcpSocket *socket);

    Mode m_mode;
    std::unique_ptr<QTcpServer> m_server;
    QSslCertificate m_certificate;
    QByteArray m_prefix;
    char m_fill = 'a';
    QByteArray m_contentType = "application/json";
    QByteArray m_block;
    qint64 m_chunkBytes = 64 * 1024;
    qint64 m_sent = 0;
    int m_connections = 0;
    int m_closed = 0;
};

} // namespace quillora::test
