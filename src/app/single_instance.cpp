/*
 * Connects the desktop to the running program over D-Bus, on the receiving and on the sending
 * side. ApplicationAdaptor takes the bus calls, turns URI texts into URLs and passes them to
 * DesktopEntry, which offers each URL to the bot file opener first and then to the URL handler. In
 * a second start, forwardToRunningInstance looks for the program's name on the bus and makes the
 * matching Activate or Open call. Until setRaise and setUrlHandler have supplied their callbacks,
 * raising the window and following links end in a log line.
 */
#include "app/single_instance.h"

#include "app/intents/intents_service.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "foundation/bot_file_opener.h"

#include <QCoreApplication>
#include <QDBusError>

namespace quillora {

namespace {

constexpr auto kAppScheme = "quillora";
constexpr int kForwardTimeoutMs = 10'000;

// The launcher's start-up notification, so the running window may take the focus.
QVariantMap platformData()
{
    // An unset variable reads as empty and adds no key, so the receiver sees just what the
    // launcher gave.
    QVariantMap data;
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), startupId);
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    return data;
}

} // namespace

DesktopEntry::DesktopEntry(BotFileOpener *botFiles, QObject *parent)
    : QObject(parent)
    , m_botFiles(botFiles)
{
}

void DesktopEntry::activate()
{
    if (m_raise)
        m_raise();
    else
        qCDebug(lcApp) << "no window to raise";
}

void DesktopEntry::open(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // A false result from handleOpenURL ends this URL's turn; true sends it on to the scheme
        // check. Without an opener every URL goes straight there.
        if (m_botFiles && !m_botFiles->handleOpenURL(url))
            continue;
        // A sign-in link carries a token: only scheme and host reach the log, made harmless for
        // the terminal it goes to.
        const QString shown = terminalSafe(url.scheme() + QStringLiteral("://") + url.host());
        if (url.scheme() != QLatin1String(kAppScheme)) {
            qCInfo(lcApp).noquote() << "not a bot file or a link of the program, ignored:" << shown;
            continue;
        }
        qCDebug(lcApp).noquote() << "link from outside:" << shown;
        if (m_urlHandler)
            m_urlHandler(url);
        else
            qCInfo(lcApp) << "no window takes the link";
    }
}

ApplicationAdaptor::ApplicationAdaptor(QObject *object, DesktopEntry *entry)
    : QDBusAbstractAdaptor(object)
    , m_entry(entry)
    , m_connection(QDBusConnection::sessionBus())
{
}

void ApplicationAdaptor::Activate(const QVariantMap &platform_data)
{
    qCDebug(lcApp) << "Activate" << platform_data.keys();
    m_entry->activate();
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platform_data)
{
    qCDebug(lcApp) << "Open:" << uris.size() << "URIs" << platform_data.keys();
    QList<QUrl> urls;
    for (const QString &uri : uris) {
        // Strict parsing refuses malformed text instead of repairing it, and a bare path such as
        // "/tmp/a" fails for want of a scheme. The text itself stays out of the log.
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
        else
            qCInfo(lcApp) << "not a URI, ignored";
    }
    m_entry->open(urls);
    // The window is raised even when no URI was usable, since the user did start the program.
    m_entry->activate();
}

void ApplicationAdaptor::ActivateAction(const QString &action_name, const QVariantList &parameter,
    const QVariantMap &platform_data, const QDBusMessage &message)
{
    // Marks the reply as sent by hand; otherwise Qt would add its own empty success reply to the
    // error below.
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(QDBusError::InvalidArgs,
        QCoreApplication::translate("Program", "没有这个操作：%1").arg(action_name)));
}

Forwarding forwardToRunningInstance(
    const QDBusConnection &bus, const QList<QUrl> &urls, QString *why)
{
    if (!isServiceRunning(bus))
        return Forwarding::NoInstance;
    QDBusMessage call;
    if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
            QLatin1String(dbus_names::kObjectPath),
            QLatin1String(dbus_names::kApplicationInterface), QStringLiteral("Activate"));
        call.setArguments({platformData()});
    } else {
        // Fully encoded text passes the strict parsing in Open: a space in a file name travels as
        // %20.
        QStringList uris;
        for (const QUrl &url : urls)
            uris.append(url.toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
            QLatin1String(dbus_names::kObjectPath),
            QLatin1String(dbus_names::kApplicationInterface), QStringLiteral("Open"));
        call.setArguments({uris, platformData()});
    }
    // Blocks this start until the reply comes or the timeout passes; a timeout arrives as an error
    // message and so ends as Failed.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kForwardTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Forwarding::Forwarded;
    if (why)
        *why = QCoreApplication::translate("Program", "无法交给正在运行的 Quillora：%1")
                   .arg(reply.errorMessage());
    return Forwarding::Failed;
}

} // namespace quillora
