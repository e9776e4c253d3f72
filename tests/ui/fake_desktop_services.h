#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

// The desktop portal (settings and mail) and a file manager, on their own connection to the
// test's private bus, recording what they were asked.
class FakeSettingsPortal : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakeSettingsPortal(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    uint colorScheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QLatin1String("org.freedesktop.appearance")
            && key == QLatin1String("color-scheme"))
            return QDBusVariant(
                QVariant::fromValue(QDBusVariant(colorScheme))); // a variant in a variant
        return QDBusVariant(QVariant(QString()));
    }
};

// The portal's object: D-Bus tells the object, not its adaptors, who is calling.
class FakePortalRoot : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    [[nodiscard]] QDBusMessage call() const { return message(); }
    [[nodiscard]] QDBusConnection bus() const { return connection(); }
    void refuse(QDBusError::ErrorType type, const QString &text) const
    {
        sendErrorReply(type, text);
    }
};

// Answers each mail request on the path named by the caller's handle token, with
// responseCode (0 done, 1 cancelled, 2 failed), or refuses the call itself.
class FakeEmailPortal : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Email")

public:
    explicit FakeEmailPortal(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    QList<QVariantMap> requests;
    QList<QByteArray> attachments;
    uint responseCode = 0;
    bool refuse = false;

public Q_SLOTS:
    QDBusObjectPath ComposeEmail(const QString &parentWindow, const QVariantMap &options);
};

class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    bool refuse = false;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no file manager window"));
            return;
        }
        shown.append(uris);
    }
};

class FakeDesktopServices
{
public:
    explicit FakeDesktopServices(const QString &connectionName);
    ~FakeDesktopServices();

    bool startPortal();
    bool startFileManager();
    void stop();
    void sendColorScheme(uint scheme);

    FakePortalRoot portalRoot;
    FakeSettingsPortal &settings;
    FakeEmailPortal &email;
    FakeFileManager fileManager;

private:
    QString m_name;
    QDBusConnection m_bus;
};
