#pragma once

#include <QSslConfiguration>
#include <QSslServer>
#include <QUrl>

// The product relay as the engine meets it: https on 127.0.0.1 with a certificate of the
// tests' own, passing every byte on to a plain scripted server. Only answers that come this
// way are believed to carry the relay's token count and user record.
class TlsRelay : public QSslServer
{
    Q_OBJECT

public:
    TlsRelay(quint16 backendPort, const QString &certificateFile, const QString &keyFile);

    bool start();
    // https://127.0.0.1:<port>
    [[nodiscard]] QUrl baseUrl() const;
    // Makes the program's TLS trust this relay's certificate.
    void trustCertificate() const;

private:
    void onConnection();

    quint16 m_backendPort;
    QSslCertificate m_certificate;
};
