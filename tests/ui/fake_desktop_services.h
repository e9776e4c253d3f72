#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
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
    explicit FakeSettingsPortal(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint colorScheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme))); // a variant in a variant
        return QDBusVariant(QVariant(QString()));
    }
};

class FakeEmailPortal : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Email")

public:
    explicit FakeEmailPortal(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QList<QVariantMap> requests;
    QList<QByteArray> attachments;

public Q_SLOTS:
    QDBusObjectPath ComposeEmail(const QString &parentWindow, const QVariantMap &options);
};

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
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

    QObject portalRoot;
    FakeSettingsPortal &settings;
    FakeEmailPortal &email;
    FakeFileManager fileManager;

private:
    QString m_name;
    QDBusConnection m_bus;
};
