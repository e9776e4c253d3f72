#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>

namespace quillora {

class BotFileOpener;

namespace dbus_names {
inline constexpr auto kApplicationInterface = "org.freedesktop.Application";
} // namespace dbus_names

// Where what the desktop opens lands in the running program: ".gpt" files go to the bot import
// (a refusal shows in a banner), "quillora:" links to the window's URL handler marked as coming
// from outside, and the window comes to the front.
class DesktopEntry : public QObject
{
    Q_OBJECT

public:
    // Every link it is given comes from outside the program.
    using UrlHandler = std::function<void(const QUrl &url)>;

    explicit DesktopEntry(BotFileOpener *botFiles, QObject *parent = nullptr);

    void setRaise(std::function<void()> raise) { m_raise = std::move(raise); }
    void setUrlHandler(UrlHandler handler) { m_urlHandler = std::move(handler); }

    // Brings the window to the front.
    void activate();
    // Hands each URL to its taker; other URLs are logged and dropped.
    void open(const QList<QUrl> &urls);

private:
    BotFileOpener *m_botFiles;
    std::function<void()> m_raise;
    UrlHandler m_urlHandler;
};

// org.freedesktop.Application on the program's object, so that a second start, a launcher or the
// file manager reaches the running instance.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(QObject *object, DesktopEntry *entry);
    void setConnection(QDBusConnection connection) { m_connection = std::move(connection); }

public Q_SLOTS:
    void Activate(const QVariantMap &platform_data);
    void Open(const QStringList &uris, const QVariantMap &platform_data);
    // The program offers no actions; every name is refused with InvalidArgs.
    void ActivateAction(const QString &action_name, const QVariantList &parameter,
        const QVariantMap &platform_data, const QDBusMessage &message);

private:
    DesktopEntry *m_entry;
    QDBusConnection m_connection;
};

enum class Forwarding { Forwarded, NoInstance, Failed };

// Hands the URLs (Open) or, without any, a plain start (Activate) to the instance that holds the
// program's name on the bus. `why` says why a call failed.
Forwarding forwardToRunningInstance(
    const QDBusConnection &bus, const QList<QUrl> &urls, QString *why = nullptr);

} // namespace quillora
