/*
 * Makes the one profile shared by the embedded pages, loading the web engine module during
 * construction, and passes the program's cookies into it. On creation it copies the cookies it
 * admits, then registers hooks with MainUser and NetworkCookies, through which later cookies and
 * clear requests arrive. Both reach the engine on this object's thread. If the engine does not
 * load, the object still exists, but profile() is null, setCookie answers false and clearing does
 * nothing.
 */
#include "ui/web_profile.h"

#include "platform/native_module.h"
#include "server/main_user.h"
#include "server/network_api.h"
#include "server/network_cookies.h"
#include "ui/web_page_engine.h"
#include "ui/web_pages.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>

// Debug lines only, so they stay off unless asked for.
Q_LOGGING_CATEGORY(lcWebProfile, "quillora.ui.web", QtInfoMsg)

namespace quillora {

namespace {

constexpr auto appScheme = "quillora";

QPointer<WebProfile> &sharedProfile()
{
    // The QPointer turns null when the application deletes the profile, so existing() then answers
    // null instead of a dangling pointer.
    static QPointer<WebProfile> profile;
    return profile;
}

QString bareDomain(const QNetworkCookie &cookie)
{
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain;
}

QString productHost()
{
    return QUrl(NetworkAPI::baseURLString()).host().toLower();
}

std::unique_ptr<WebPageEngine> loadEngine()
{
    const auto make = native_module::entry<MakeWebPageEngine>("web", kMakeWebPageEngine);
    return make ? std::unique_ptr<WebPageEngine>(make(appScheme)) : nullptr;
}

} // namespace

void prepareWebPages()
{
    if (!WebPages::allowed())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

WebProfile::WebProfile()
    : QObject(QCoreApplication::instance())
    , m_engine(loadEngine())
{
    // Hooks are set only with an engine, and the destructor clears them under the same test, since
    // their lambdas hold this.
    if (!m_engine)
        return;
    copyProgramCookies();
    MainUser::setWebCookieHooks([this](const QNetworkCookie &cookie) { setCookie(cookie); },
        [this] { clearWebsiteData(); });
    NetworkCookies::shared().setClearHook([this] { clearWebsiteData(); });
}

WebProfile::~WebProfile()
{
    if (!m_engine)
        return;
    MainUser::setWebCookieHooks({}, {});
    NetworkCookies::shared().setClearHook({});
}

WebProfile &WebProfile::shared()
{
    // Made on first use and owned by the application, so it goes before WebEngine shuts down.
    QPointer<WebProfile> &profile = sharedProfile();
    if (!profile)
        profile = new WebProfile;
    return *profile;
}

WebProfile *WebProfile::existing()
{
    return sharedProfile();
}

WebProfile *WebProfile::create(QQmlEngine *, QJSEngine *)
{
    WebProfile *profile = &shared();
    // Without this the QML engine would take ownership and could delete an object that the
    // application already owns.
    QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
    return profile;
}

QObject *WebProfile::profile() const
{
    return m_engine ? m_engine->profile() : nullptr;
}

QString WebProfile::failure()
{
    return tr("网页引擎无法加载，网页打不开。");
}

bool WebProfile::admitsCookie(
    const QNetworkCookie &cookie, const QString &productHost, const QString &loginHost)
{
    const QString domain = bareDomain(cookie);
    if (domain.isEmpty())
        return false;
    if (!productHost.isEmpty() && domain == productHost.toLower())
        return true;
    return !loginHost.isEmpty() && domain == loginHost.toLower()
        && cookie.name() == QByteArray(MainUser::hankoCookieName);
}

bool WebProfile::setCookie(const QNetworkCookie &cookie)
{
    if (!m_engine || !admitsCookie(cookie, productHost(), AccountConfig::loginHost)) {
        qCDebug(lcWebProfile) << "cookie kept out of the web pages:" << cookie.name()
                              << bareDomain(cookie);
        return false;
    }
    // Runs at once on this object's thread and is queued from another, hence the copied cookie.
    QMetaObject::invokeMethod(this, [this, cookie] { m_engine->setCookie(cookie); });
    return true;
}

void WebProfile::clearWebsiteData()
{
    if (m_engine)
        QMetaObject::invokeMethod(this, [this] { m_engine->clearWebsiteData(); });
}

void WebProfile::copyProgramCookies()
{
    for (const QNetworkCookie &cookie : NetworkCookies::shared().cookies())
        setCookie(cookie);
    if (const auto signIn = MainUser::makeHankoCookie())
        setCookie(*signIn);
}

} // namespace quillora
