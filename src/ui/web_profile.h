#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QQmlEngine>
#include <memory>

namespace quillora {

class WebPageEngine;

// What the web engine needs before the application object: the scene graph on OpenGL, with
// contexts shared with the engine's. Nothing where no page may open (WebPages). Links no part
// of the engine; the engine itself is loaded with the first page.
void prepareWebPages();

// The one profile of the embedded pages: off the record, so page cookies never reach the disk.
// It starts with the product server's cookies and the login site's sign-in cookie and takes no
// other cookie from the program; its handler of the application's scheme refuses every
// request, so such a load never reaches the desktop (which would hand it back to us).
// Made on first use, which loads the web engine.
class WebProfile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A QQuickWebEngineProfile; null when the engine could not be loaded.
    Q_PROPERTY(QObject *profile READ profile CONSTANT)
    // What a page shows when the engine could not be loaded.
    Q_PROPERTY(QString failure READ failure CONSTANT)

public:
    static WebProfile &shared();
    // The profile when it was made, else null: nothing to clear, no engine loaded for it.
    static WebProfile *existing();
    static WebProfile *create(QQmlEngine *, QJSEngine *);
    ~WebProfile() override;

    [[nodiscard]] QObject *profile() const;
    [[nodiscard]] static QString failure();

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

    std::unique_ptr<WebPageEngine> m_engine;
};

} // namespace quillora
