#include "ui/web_page_engine.h"

#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

namespace quillora {

namespace {

// The desktop would route an address of the program's scheme back to this very program; inside
// a page such a URL only ever means something to the navigation handlers, never as a page.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

class QtWebPageEngine final : public WebPageEngine
{
public:
    explicit QtWebPageEngine(const QByteArray &scheme)
    {
        // The engine takes schemes only before its first profile.
        QWebEngineUrlScheme own(scheme);
        own.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(own);
        // No storage name: off the record, cookies and caches in memory only.
        m_profile = std::make_unique<QQuickWebEngineProfile>();
        m_profile->installUrlSchemeHandler(scheme, new RefusingSchemeHandler(m_profile.get()));
    }

    [[nodiscard]] QObject *profile() const override { return m_profile.get(); }
    void setCookie(const QNetworkCookie &cookie) override
    {
        m_profile->cookieStore()->setCookie(cookie);
    }
    void clearWebsiteData() override
    {
        m_profile->cookieStore()->deleteAllCookies();
        m_profile->clearHttpCache();
    }

private:
    std::unique_ptr<QQuickWebEngineProfile> m_profile;
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::WebPageEngine *quilloraMakeWebPageEngine(const char *scheme)
{
    return new quillora::QtWebPageEngine(QByteArray(scheme));
}
