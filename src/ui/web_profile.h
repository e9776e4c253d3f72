#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>

namespace quillora {

// Registers the application's own scheme and starts Qt WebEngine. Call once, before the
// application object exists.
void initializeWebEngine();

// The one profile of the embedded pages: off the record, so page cookies never reach the disk.
// It starts with the product server's cookies and the login site's sign-in cookie and takes no
// other cookie from the program; its handler of the application's scheme refuses every
// request, so such a load never reaches the desktop (which would hand it back to us).
class WebProfile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)

public:
    static WebProfile &shared();
    static WebProfile *create(QQmlEngine *, QJSEngine *);
    ~WebProfile() override;

    [[nodiscard]] QQuickWebEngineProfile *profile() const { return m_profile; }

    // A cookie the program may put into the pages: one the product server's host receives, or
    // the login site's sign-in cookie.
    [[nodiscard]] static bool admitsCookie(
        const QNetworkCookie &cookie, const QString &productHost, const QString &loginHost);
    // Sets the cookie when admitsCookie allows it; answers whether it did. Any thread.
    bool setCookie(const QNetworkCookie &cookie);
    // Removes every cookie and the page caches.
    void clearWebsiteData();

private:
    WebProfile();
    void copyProgramCookies();

    QQuickWebEngineProfile *m_profile = nullptr;
};

} // namespace quillora
