#pragma once

#include <QDBusConnection>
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

    explicit SharingServices(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Services for a text (a file URL also offers the folder) or for a written file, in menu
    // order. Each entry: {service, title}.
    Q_INVOKABLE QVariantList servicesForText(const QString &text) const;
    Q_INVOKABLE QVariantList servicesForFile(const QUrl &file) const;
    // Asks the service; answers whether the request was sent.
    Q_INVOKABLE bool shareText(int service, const QString &text) const;
    Q_INVOKABLE bool shareFile(int service, const QUrl &file) const;

    [[nodiscard]] static QString title(Service service);

private:
    [[nodiscard]] bool answers(const QString &service) const;
    [[nodiscard]] QVariantList entries(bool file) const;
    QDBusConnection m_bus;
};

} // namespace quillora
