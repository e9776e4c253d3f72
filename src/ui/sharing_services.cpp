#include "ui/sharing_services.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QLoggingCategory>

namespace quillora {

Q_LOGGING_CATEGORY(lcSharing, "quillora.ui.share")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

SharingServices::SharingServices(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

QString SharingServices::title(Service service)
{
    return service == Email ? QCoreApplication::translate("SharingServices", "邮件")
                            : QCoreApplication::translate("SharingServices", "在文件夹中显示");
}

bool SharingServices::answers(const QString &service) const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(service);
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = m_bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

QVariantList SharingServices::entries(bool file) const
{
    QVariantList list;
    const auto add = [&list](Service service) {
        list.append(QVariantMap{{QStringLiteral("service"), int(service)}, {QStringLiteral("title"), title(service)}});
    };
    if (answers(portalService))
        add(Email);
    if (file && answers(fileManagerService))
        add(ShowInFolder);
    return list;
}

QVariantList SharingServices::servicesForText(const QString &text) const
{
    const QUrl url(text);
    return entries(url.isLocalFile());
}

QVariantList SharingServices::servicesForFile(const QUrl &file) const { return entries(file.isLocalFile()); }

bool SharingServices::shareText(int service, const QString &text) const
{
    const QUrl url(text);
    if (url.isLocalFile())
        return shareFile(service, url);
    if (service != Email)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Email"),
                                                       QStringLiteral("ComposeEmail"));
    call << QString() << QVariantMap{{QStringLiteral("body"), text}};
    return m_bus.send(call);
}

bool SharingServices::shareFile(int service, const QUrl &file) const
{
    if (!file.isLocalFile())
        return false;
    if (service == ShowInFolder) {
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
        return m_bus.send(call);
    }
    if (service != Email)
        return false;
    QFile attachment(file.toLocalFile());
    if (!attachment.open(QIODevice::ReadOnly)) {
        qCWarning(lcSharing) << "cannot attach" << attachment.errorString();
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Email"),
                                                       QStringLiteral("ComposeEmail"));
    const QList<QDBusUnixFileDescriptor> fds{QDBusUnixFileDescriptor(attachment.handle())};
    call << QString() << QVariantMap{{QStringLiteral("attachment_fds"), QVariant::fromValue(fds)}};
    return m_bus.send(call);
}

} // namespace quillora
