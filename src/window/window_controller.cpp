/*
 * Turns window-level events into state and signals for the root view. Notifications, changes of
 * the stored user and of the viewer image, and sheet registrations arrive through connections made
 * in the constructor; QML calls in for appearance, drops and logging. Dropped files wait in a
 * queue that importNext() empties one file per event-loop turn, rescheduling itself until the
 * queue is empty. Messages for the user leave through notify(), which signals them as well as
 * showing them.
 */
#include "window/window_controller.h"

#include "bots/bot_file.h"
#include "bots/gpt_robot.h"
#include "foundation/app_enviroment.h"
#include "foundation/deployment.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_key.h"
#include "hud/container_manager.h"
#include "hud/sheet_model.h"
#include "server/main_user.h"
#include "store/bot_type.h"
#include "window/app_delegate.h"
#include "window/logging.h"
#include "window/notification_names.h"
#include "window/three_store.h"
#include "window/window_registry.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTimer>

namespace quillora {

namespace {

// Reads true until firstAppear() has written false, because true is the key's default.
const SettingsKey<bool> &appIsFirstInstalledKey()
{
    static const SettingsKey<bool> key(AppEnviroment::defaultsAppIsFirstInstalledKey(), true);
    return key;
}

// Embeds the picture as base64 PNG text, so QML can load it as an ordinary image source without a
// file or an image provider.
QUrl dataUrl(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
}

} // namespace

WindowController::WindowController(QObject *parent)
    : QObject(parent)
{
    connect(
        &NotificationBus::shared(), &NotificationBus::posted, this, [this](const QString &name) {
            if (name == notifications::jwtExpired)
                handleJWTExpired();
        });
    connect(&MainUser::store(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String(MainUser::storageKey))
            refreshUser();
    });
    connect(&GlobalKeys::shared(), &GlobalKeys::viewerImageChanged, this,
        &WindowController::refreshViewerImage);
    // A sign-in page registered later may make the sheet due.
    connect(&WindowRegistry::shared(), &WindowRegistry::changed, this,
        &WindowController::userStoredChanged);
    // The starting values are set directly, without signals: nothing can be connected to this
    // object while it is being constructed.
    m_userStored = MainUser::current().has_value();
    m_viewerImageUrl = dataUrl(GlobalKeys::shared().viewerImage());
}

bool WindowController::isSignInRequired() const
{
    // Depends on the registry as well as the user, which is why the constructor forwards registry
    // changes as userStoredChanged even though m_userStored stays the same.
    return !m_userStored && !Deployment::current().loginUrl.isEmpty()
        && WindowRegistry::shared().hasSheet(WindowRegistry::Sheet::SignIn);
}

int WindowController::robotCount() const
{
    return int(builtinRobotCount());
}

QString WindowController::jwtExpiredText()
{
    return tr("⚠️ 登录已过期，请重新登陆");
}

void WindowController::firstAppear()
{
    if (appIsFirstInstalledKey().value())
        appIsFirstInstalledKey().setValue(false);
    // A window that comes back on screen keeps the selection it had; the default page is set once
    // per controller.
    if (m_appeared)
        return;
    m_appeared = true;
    ThreeStore::shared().setContentID(Page::mine());
}

void WindowController::handleJWTExpired()
{
    VelitraGlobalKeys &sheets = VelitraGlobalKeys::shared();
    // Has to come before presenting: done afterwards, the reset would act on the sign-in sheet
    // itself.
    sheets.resetSheetModel();
    WindowRegistry &registry = WindowRegistry::shared();
    // A registered component wins over a source URL. With neither, no sheet opens, but the banner
    // below still tells the user.
    if (QQmlComponent *component = registry.sheetComponent(WindowRegistry::Sheet::SignIn))
        sheets.presentSheetComponent(component);
    else if (const QUrl source = registry.sheetSource(WindowRegistry::Sheet::SignIn);
             !source.isEmpty())
        sheets.presentSheet(source);
    else
        qCDebug(lcWindow) << "no sign-in page registered for the expired sign-in";
    notify(jwtExpiredText());
}

void WindowController::refreshUser()
{
    const bool stored = MainUser::current().has_value();
    // Changes to the stored user's data that leave a user in place announce nothing; only a switch
    // between some user and none does.
    if (stored == m_userStored)
        return;
    m_userStored = stored;
    Q_EMIT userStoredChanged();
}

void WindowController::refreshViewerImage()
{
    m_viewerImageUrl = dataUrl(GlobalKeys::shared().viewerImage());
    Q_EMIT viewerImageUrlChanged();
}

bool WindowController::importDroppedFiles(const QList<QUrl> &urls)
{
    // The same file dropped twice is imported once.
    for (const QUrl &url : urls) {
        // Normalizing lets different spellings match: "/tmp/./a" and "/tmp/a" become the same
        // entry.
        const QUrl normalized = url.adjusted(QUrl::NormalizePathSegments);
        if (!m_pending.contains(normalized))
            m_pending.append(normalized);
    }
    // While a run is going, new files just join its queue; the count goes on and no second chain
    // of timers starts.
    if (!m_importing && !m_pending.isEmpty()) {
        m_importing = true;
        m_imported = 0;
        Q_EMIT importingChanged();
        // One file per turn of the event loop, so the window stays live and shows the indicator.
        QTimer::singleShot(0, this, &WindowController::importNext);
    }
    // Every drop is taken. The outcome follows later through notices and importFinished.
    return true;
}

void WindowController::importNext()
{
    // The end is noticed one turn after the last file, so files dropped in between still belong to
    // this run. m_importing is already false when importFinished goes out.
    if (m_pending.isEmpty()) {
        m_importing = false;
        Q_EMIT importingChanged();
        Q_EMIT importFinished(m_imported);
        return;
    }
    const QUrl url = m_pending.takeFirst();
    // Only files on this machine: a web address would block the window on the network.
    if (!url.isLocalFile()) {
        notify(tr("只能导入本机文件：%1").arg(url.toDisplayString()));
    } else {
        const QString path = url.toLocalFile();
        const BotImport result = importBotFile(path, BotType::conversaion(), m_store);
        // Only stored files count: three files with one refused end in importFinished(2) and one
        // notice.
        if (result.ok())
            ++m_imported;
        else
            notify(tr("%1：%2").arg(QFileInfo(path).fileName(), result.message));
    }
    // Scheduled after a refusal too, so one bad file does not stop the rest.
    QTimer::singleShot(0, this, &WindowController::importNext);
}

void WindowController::logApplicationState(int state) const
{
    // States without a line of their own give an empty text and are not logged.
    if (const QString line = AppDelegate::scenePhaseLine(Qt::ApplicationState(state));
        !line.isEmpty())
        qCDebug(lcWindow).noquote() << line;
}

void WindowController::logWindowVisibility(int visibility) const
{
    if (const QString line = AppDelegate::scenePhaseLine(QWindow::Visibility(visibility));
        !line.isEmpty())
        qCDebug(lcWindow).noquote() << line;
}

void WindowController::notify(const QString &title)
{
    // Emitted whether or not a sink is set; the sink replaces only the HUD banner.
    Q_EMIT noticed(title);
    if (m_noticeSink)
        m_noticeSink(title);
    else
        ContainerManager::showHUDMessage(title);
}

} // namespace quillora
