#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace quillora {

// The sharing services a Linux desktop offers: mail through the desktop portal (the file
// attached, or the text as the body) and showing a written file in the file manager. A
// service that does not answer on the session bus is not listed.
class SharingServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Service { Email, ShowInFolder };
    Q_ENUM(Service)

    explicit SharingServices(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Services for a text (a file URL also offers the folder) or for a written file, in menu
    // order. Each entry: {service, title}.
    Q_INVOKABLE QVariantList servicesForText(const QString &text) const;
    Q_INVOKABLE QVariantList servicesForFile(const QUrl &file) const;
    // Asks the service; answers whether the request was sent. Its outcome comes later as
    // shareFinished: the service's reply, and for mail the portal's answer to its request.
    // A failure, now or later, shows "分享失败".
    Q_INVOKABLE bool shareText(int service, const QString &text);
    Q_INVOKABLE bool shareFile(int service, const QUrl &file);

    // The image as the PNG file a service shares: the cache's one shared picture, replaced by
    // the next. Empty, with "分享失败" shown, when it cannot be written.
    Q_INVOKABLE QUrl imageFile(const QImage &image);

    [[nodiscard]] static QString title(Service service);

Q_SIGNALS:
    // shared is false for a failure and for a share the user cancelled.
    void shareFinished(int service, bool shared);

private:
    bool composeEmail(const QVariantMap &options);
    bool sendFailed(Service service);
    void finish(Service service, bool shared, bool failed);
    [[nodiscard]] bool answers(const QString &service) const;
    [[nodiscard]] QVariantList entries(bool file) const;
    QDBusConnection m_bus;
};

} // namespace quillora
