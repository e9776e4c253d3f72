/*
 * Builds the share menu from the services found on the bus and sends each share as an asynchronous
 * D-Bus call, to the file manager or to the mail portal. The share methods return at once whether
 * a request went out; an immediate failure goes through sendFailed and a later outcome through a
 * reply handler, and both end in finish, which shows the banner and emits shareFinished. Mail has
 * two answers: the method reply only accepts or refuses the request, while the Response signal
 * carries the outcome.
 */
#include "ui/sharing_services.h"

#include "hud/container_manager.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <functional>

namespace quillora {

Q_LOGGING_CATEGORY(lcSharing, "quillora.ui.share")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One mail request of the portal: its Response signal carries the outcome (0 done,
// 1 cancelled by the user, 2 failed).
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    std::function<void(uint)> answered;

public Q_SLOTS:
    void response(uint code, const QVariantMap &)
    {
        // The callback is emptied before it runs, so a second Response, or one after a refusal,
        // reports nothing.
        if (answered)
            std::exchange(answered, nullptr)(code);
        // The object is still inside its own slot here, so deletion waits for the event loop.
        deleteLater();
    }
};

} // namespace

SharingServices::SharingServices(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // QtDBus can only marshal the descriptor list inside the attachment_fds variant once its type
    // is registered.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

QString SharingServices::title(Service service)
{
    return service == Email ? QCoreApplication::translate("SharingServices", "邮件")
                            : QCoreApplication::translate("SharingServices", "在文件夹中显示");
}

// A service counts when it runs now or when the bus can start it on demand, so a file manager that
// is installed as activatable but not open is still offered. Both questions block until the bus
// replies.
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
    // The order of the checks is the menu order, mail before folder. The integer under "service"
    // is what shareText and shareFile take back.
    QVariantList list;
    const auto add = [&list](Service service) {
        list.append(QVariantMap {
            {QStringLiteral("service"), int(service)}, {QStringLiteral("title"), title(service)}});
    };
    if (answers(portalService))
        add(Email);
    if (file && answers(fileManagerService))
        add(ShowInFolder);
    return list;
}

QVariantList SharingServices::servicesForText(const QString &text) const
{
    // Only a text with the file scheme counts as a file; "hello" has no scheme and gets mail
    // alone.
    const QUrl url(text);
    return entries(url.isLocalFile());
}

QVariantList SharingServices::servicesForFile(const QUrl &file) const
{
    return entries(file.isLocalFile());
}

bool SharingServices::shareText(int service, const QString &text)
{
    // This is the same test servicesForText makes, so a folder entry offered for a file URL can be
    // carried out, and mail attaches the file instead of quoting its URL.
    const QUrl url(text);
    if (url.isLocalFile())
        return shareFile(service, url);
    if (service != Email)
        return sendFailed(Service(service));
    return composeEmail({{QStringLiteral("body"), text}});
}

bool SharingServices::shareFile(int service, const QUrl &file)
{
    if (!file.isLocalFile())
        return sendFailed(Service(service));
    if (service == ShowInFolder) {
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService,
            QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
            QStringLiteral("ShowItems"));
        // ShowItems takes URIs, so the URL goes fully encoded, with a space as %20. The second
        // argument is the startup id, left empty.
        call << QStringList {file.toString(QUrl::FullyEncoded)} << QString();
        if (!m_bus.isConnected())
            return sendFailed(ShowInFolder);
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (w->isError())
                    qCWarning(lcSharing) << "file manager refused" << w->error().name();
                // The file manager's reply is the whole outcome here: no error counts as shared,
                // an error as failed.
                finish(ShowInFolder, !w->isError(), w->isError());
            });
        return true;
    }
    if (service != Email)
        return sendFailed(Service(service));
    QFile attachment(file.toLocalFile());
    if (!attachment.open(QIODevice::ReadOnly)) {
        qCWarning(lcSharing) << "cannot attach" << attachment.errorString();
        return sendFailed(Email);
    }
    // QDBusUnixFileDescriptor duplicates the handle, so the descriptor stays open for the call
    // after the QFile closes at the end of this method.
    const QList<QDBusUnixFileDescriptor> fds {QDBusUnixFileDescriptor(attachment.handle())};
    return composeEmail({{QStringLiteral("attachment_fds"), QVariant::fromValue(fds)}});
}

QUrl SharingServices::imageFile(const QImage &image)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/share");
    const QString path = folder + QStringLiteral("/Quillora.png");
    QSaveFile file(path);
    // The order matters: the folder must exist before the file can open. QSaveFile writes to a
    // temporary file that replaces the old picture only on commit, so a failure at any step leaves
    // the previous one whole.
    if (image.isNull() || !QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)
        || !image.save(&file, "PNG") || !file.commit()) {
        qCWarning(lcSharing) << "cannot write the shared picture" << file.errorString();
        ContainerManager::showHUDMessage(tr("分享失败"));
        return {};
    }
    return QUrl::fromLocalFile(path);
}

bool SharingServices::composeEmail(const QVariantMap &options)
{
    if (!m_bus.isConnected())
        return sendFailed(Email);
    // The portal names its request after our bus name and a token we choose, so we listen
    // for the answer before asking: an answer that came before we listened would be lost.
    const QString token = QStringLiteral("quillora%1").arg(QRandomGenerator::global()->generate());
    // The portal builds the path from the unique bus name without its colon and with dots as
    // underscores: ":1.42" and token "quillora7" give ".../request/1_42/quillora7". Any difference
    // here would mean listening at the wrong path.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path
        = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    auto *request = new PortalRequest(this);
    // Code 0 finishes as shared, 1 as not shared but without a banner, since the user cancelled,
    // and 2 or more as failed with the banner.
    request->answered = [this](uint code) {
        if (code == 2)
            qCWarning(lcSharing) << "mail portal could not compose the mail";
        finish(Email, code == 0, code > 1);
    };
    // Called for the predicted path and again if the reply names another, so both may be connected
    // to the same request object. Deleting that object ends the connections.
    const auto listen = [this, request](const QString &at) {
        m_bus.connect(portalService, at, requestInterface, QStringLiteral("Response"), request,
            SLOT(response(uint, QVariantMap)));
    };
    listen(path);

    QVariantMap all = options;
    // The token must be the one used in the path above, or the portal would answer elsewhere.
    all.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService,
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    // The empty first argument is the parent window identifier, so the mail dialog is tied to no
    // window.
    call << QString() << all;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, request, path, listen](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
                qCWarning(lcSharing) << "mail portal refused" << reply.error().name();
                // A refused call brings no Response, so the callback is detached and the failure
                // is reported from here instead.
                request->answered = nullptr;
                request->deleteLater();
                finish(Email, false, true);
                return;
            }
            // An older portal may pick a path of its own.
            if (reply.value().path() != path)
                listen(reply.value().path());
        });
    return true;
}

// Returns false every time, so a caller can report the failure and return in one statement.
bool SharingServices::sendFailed(Service service)
{
    finish(service, false, true);
    return false;
}

// shared and failed are separate because a cancelled mail is neither: it emits shareFinished with
// false but shows no banner.
void SharingServices::finish(Service service, bool shared, bool failed)
{
    if (failed)
        ContainerManager::showHUDMessage(tr("分享失败"));
    emit shareFinished(int(service), shared);
}

} // namespace quillora

#include "sharing_services.moc"
