#include "ui/web_profile.h"

#include "server/main_user.h"
#include "server/network_api.h"
#include "server/network_cookies.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick>

// Debug lines only, so they stay off unless asked for.
Q_LOGGING_CATEGORY(lcWebProfile, "quillora.ui.web", QtInfoMsg)

namespace quillora {

namespace {

constexpr auto appScheme = "quillora";

// The desktop would route a quillora: address back to this very program; inside a page such
// a URL only ever means something to the navigation handlers, never as a page.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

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

} // namespace

void initializeWebEngine()
{
    QWebEngineUrlScheme scheme(appScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    QtWebEngineQuick::initialize();
}

WebProfile::WebProfile()
    : QObject(QCoreApplication::instance())
    , m_profile(new QQuickWebEngineProfile(this))
{
    // No storage name: off the record, cookies and caches in memory only.
    m_profile->installUrlSchemeHandler(appScheme, new RefusingSchemeHandler(this));
    copyProgramCookies();
    MainUser::setWebCookieHooks([this](const QNetworkCookie &cookie) { setCookie(cookie); },
        [this] { clearWebsiteData(); });
    NetworkCookies::shared().setClearHook([this] { clearWebsiteData(); });
}

WebProfile::~WebProfile()
{
    MainUser::setWebCookieHooks({}, {});
    NetworkCookies::shared().setClearHook({});
}

WebProfile &WebProfile::shared()
{
    // Made on first use and owned by the application, so it goes before WebEngine shuts down.
    static QPointer<WebProfile> profile;
    if (!profile)
        profile = new WebProfile;
    return *profile;
}

WebProfile *WebProfile::create(QQmlEngine *, QJSEngine *)
{
    WebProfile *profile = &shared();
    QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
    return profile;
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
    if (!admitsCookie(cookie, productHost(), AccountConfig::loginHost)) {
        qCDebug(lcWebProfile) << "cookie kept out of the web pages:" << cookie.name() << bareDomain(cookie);
        return false;
    }
    QMetaObject::invokeMethod(
        this, [this, cookie] { m_profile->cookieStore()->setCookie(cookie); });
    return true;
}

void WebProfile::clearWebsiteData()
{
    QMetaObject::invokeMethod(this, [this] {
        m_profile->cookieStore()->deleteAllCookies();
        m_profile->clearHttpCache();
    });
}

void WebProfile::copyProgramCookies()
{
    for (const QNetworkCookie &cookie : NetworkCookies::shared().cookies())
        setCookie(cookie);
    if (const auto signIn = MainUser::makeHankoCookie())
        setCookie(*signIn);
}

} // namespace quillora
