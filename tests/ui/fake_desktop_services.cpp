/*
 * Plays the desktop portal and a file manager on a session bus connection of its own. A mail call
 * is stored as plain values, with its attachments read into memory; its reply is a request path,
 * and the outcome follows as a signal on that path. startPortal() and startFileManager() put the
 * objects on the bus, and stop() takes both off.
 */
#include "fake_desktop_services.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QTimer>
#include <unistd.h>

QDBusObjectPath FakeEmailPortal::ComposeEmail(const QString &, const QVariantMap &options)
{
    QVariantMap plain;
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (it.key() != QLatin1String("attachment_fds")) {
            plain.insert(it.key(), it.value());
            continue;
        }
        QList<QDBusUnixFileDescriptor> fds;
        // Inside a variant map the descriptor list arrives still encoded, as a QDBusArgument. Only
        // its length goes into the record; the contents go to attachments.
        qvariant_cast<QDBusArgument>(it.value()) >> fds;
        plain.insert(it.key(), fds.size());
        for (const QDBusUnixFileDescriptor &fd : fds) {
            QFile file;
            QByteArray content;
            // QFile closes the copy and the QDBusUnixFileDescriptor its own, so neither is closed
            // twice.
            const int copy = ::dup(fd.fileDescriptor());
            if (file.open(copy, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                // A duplicate shares its offset with the sender's descriptor, which may stand at
                // the end after writing.
                file.seek(0);
                content = file.readAll();
            }
            // Appended even when opening failed, as an empty entry, so the order still matches the
            // descriptors.
            attachments.append(content);
        }
    }
    // Recorded before the refusal, so a test sees refused calls too.
    requests.append(plain);
    const auto *root = static_cast<const FakePortalRoot *>(parent());
    if (refuse) {
        root->refuse(QDBusError::AccessDenied, QStringLiteral("mail is not allowed"));
        // The error reply has already been sent, so this value does not reach the caller.
        return {};
    }
    // Caller ":1.42" with token "t1" gets a path ending in "1_42/t1", which it can work out and
    // listen on before it calls.
    QString sender = root->call().service().mid(1);
    sender.replace(u'.', u'_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    // The answer follows the reply, as the portal's does once the mail client has started.
    QDBusConnection bus = root->bus();
    // The lambda works on copies, so changing responseCode later does not alter this answer.
    const uint code = responseCode;
    QTimer::singleShot(0, [bus, path, code]() mutable {
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << QVariantMap();
        bus.send(response);
    });
    return QDBusObjectPath(path);
}

// The adaptors are children of portalRoot, which deletes them. It must stay declared before the
// two references, since members are built in that order.
FakeDesktopServices::FakeDesktopServices(const QString &connectionName)
    : settings(*new FakeSettingsPortal(&portalRoot))
    , email(*new FakeEmailPortal(&portalRoot))
    , m_name(connectionName)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

FakeDesktopServices::~FakeDesktopServices()
{
    stop();
    QDBusConnection::disconnectFromBus(m_name);
}

bool FakeDesktopServices::startPortal()
{
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    // The object is registered before the name, so a client that sees the name finds the object in
    // place.
    return m_bus.registerObject(path, &portalRoot, QDBusConnection::ExportAdaptors)
        && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

bool FakeDesktopServices::startFileManager()
{
    return m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
               QDBusConnection::ExportAllSlots)
        && m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

void FakeDesktopServices::stop()
{
    // Results are ignored, so this works after only one service was started and again from the
    // destructor.
    m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void FakeDesktopServices::sendColorScheme(uint scheme)
{
    // Stored first, so a Read() made on receiving the signal returns the same value.
    settings.colorScheme = scheme;
    QDBusMessage signal
        = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // The value is wrapped in one variant here, while Read() wraps it in two.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    m_bus.send(signal);
}
