#pragma once

// A web host on 127.0.0.1 that serves one document to every request and can hold its answers
// back until the test lets them go: a server that is slow to answer, with no timing involved.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace quillora::test {

class HeldServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit HeldServer(QObject *parent = nullptr)
        : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray seen
                        = socket->property("seen").toByteArray() + socket->readAll();
                    socket->setProperty("seen", seen);
                    // One request per connection, without a body: it ends with its empty line.
                    if (!seen.contains("\r\n\r\n") || socket->property("counted").toBool())
                        return;
                    socket->setProperty("counted", true);
                    ++m_requests;
                    Q_EMIT requestsChanged();
                    m_waiting.append(socket);
                    if (!m_holding)
                        answerAll();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool start() { return listen(QHostAddress::LocalHost); }
    [[nodiscard]] QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
    }

    void setDocument(int status, const QByteArray &body)
    {
        m_status = status;
        m_body = body;
    }
    // A template document {"pageProps": {"apps": [...]}} of these apps.
    void serveApps(const QJsonArray &apps)
    {
        setDocument(200,
            QJsonDocument(QJsonObject {{"pageProps", QJsonObject {{"apps", apps}}}})
                .toJson(QJsonDocument::Compact));
    }
    void hold(bool holding)
    {
        m_holding = holding;
        if (!holding)
            answerAll();
    }
    [[nodiscard]] int requests() const { return m_requests; }
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }

Q_SIGNALS:
    void requestsChanged();

private:
    void answerAll()
    {
        for (const QPointer<QTcpSocket> &socket : std::exchange(m_waiting, {})) {
            if (!socket)
                continue;
            socket->write(QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_status)
                + QByteArrayLiteral(" X\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                    "Content-Length: ")
                + QByteArray::number(m_body.size()) + QByteArrayLiteral("\r\n\r\n") + m_body);
            socket->disconnectFromHost();
        }
    }

    QList<QPointer<QTcpSocket>> m_waiting;
    QByteArray m_body = QByteArrayLiteral(R"({"pageProps":{"apps":[]}})");
    int m_status = 200;
    bool m_holding = false;
    int m_requests = 0;
};

} // namespace quillora::test
