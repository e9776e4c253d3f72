#pragma once

#include "server/network_api.h"

#include <QList>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace quillora {

class SecretStore;

// The common headers of every request and the cookies the product server sets. Cookies are
// kept in a real cookie jar (domain, path, expiry and secure matching), persisted in the secret
// store, taken only from answers of the product server's host and sent only back to it.
class NetworkCookies
{
public:
    static NetworkCookies &shared();

    // secrets: where the cookies persist (the shared secret store when null).
    explicit NetworkCookies(SecretStore *secrets = nullptr);
    ~NetworkCookies();

    static constexpr auto storageKey = "customCookiesStringKey";

    // "Content-Type", "Cookie" (the jar's cookies for this address, each "name=value;", empty
    // values skipped, empty text when none), "X-Request-Device", "X-Request-UTM-Source".
    [[nodiscard]] HeaderList getHeaders(const QUrl &url);

    // Stores the cookies of the answer's "Set-Cookie" fields (names "Set-Cookie" or
    // "set-cookie" exactly) when the answer came from the product server's host.
    void captureCookies(const HeaderList &responseHeaders, const QUrl &url);
    void setCookies(const QList<QNetworkCookie> &cookies, const QUrl &url);
    // Forgets every cookie: the jar, its stored copy, and whatever the clear hook reaches (the
    // embedded web view's cookie store, once the window installs it).
    void clearCookies();
    void setClearHook(std::function<void()> hook);

    [[nodiscard]] QList<QNetworkCookie> cookies() const;
    [[nodiscard]] QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const;

    // Reads the stored cookies again (tests; a second instance of the program).
    void reload();

    // The host that may receive cookies: the host of the request layer's base address.
    [[nodiscard]] static bool isProductHost(const QUrl &url);

private:
    void persist();

    class Jar;
    std::unique_ptr<Jar> m_jar;
    SecretStore *m_secrets;
    std::function<void()> m_clearHook;
    QMetaObject::Connection m_loadedConnection;
};

} // namespace quillora
