/*
 * Ends TLS for each incoming connection and passes the bytes both ways to a plain TCP server on
 * the same machine. The constructor loads certificate and key, start() listens, and only then does
 * baseUrl() have a port to name. A client that relies on the default TLS configuration needs
 * trustCertificate() first.
 */
#include "tls_relay.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

TlsRelay::TlsRelay(quint16 backendPort, const QString &certificateFile, const QString &keyFile)
    : m_backendPort(backendPort)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    // A file that can't be opened leaves the certificate null, which start() reports as false.
    if (certificate.open(QIODevice::ReadOnly))
        m_certificate = QSslCertificate(certificate.readAll());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    setSslConfiguration(configuration);
    connect(this, &QTcpServer::pendingConnectionAvailable, this, &TlsRelay::onConnection);
}

bool TlsRelay::start()
{
    // No port is given, so the system picks a free one.
    return !m_certificate.isNull() && listen(QHostAddress::LocalHost);
}

QUrl TlsRelay::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(serverPort());
    return url;
}

void TlsRelay::trustCertificate() const
{
    // This changes the default of the whole process; configurations copied earlier do not get the
    // certificate.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void TlsRelay::onConnection()
{
    while (QTcpSocket *client = nextPendingConnection()) {
        // The client owns its backend socket, so deleting the client frees both.
        auto *backend = new QTcpSocket(client);
        connect(client, &QTcpSocket::readyRead, backend,
            [client, backend] { backend->write(client->readAll()); });
        connect(backend, &QTcpSocket::readyRead, client,
            [client, backend] { client->write(backend->readAll()); });
        // Bytes that were already waiting when the handlers were attached raise no new readyRead,
        // so they are read once the backend is connected.
        connect(backend, &QTcpSocket::connected, client,
            [client, backend] { backend->write(client->readAll()); });
        connect(
            backend, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client, backend] {
            backend->abort();
            // Deletion has to wait, because this runs inside the client's own signal.
            client->deleteLater();
        });
        backend->connectToHost(QHostAddress::LocalHost, m_backendPort);
    }
}
