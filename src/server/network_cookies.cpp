/*
 * Keeps the product server's cookies in a jar and mirrors them in the secret store, and builds the
 * headers a request carries. Cookies come in through captureCookies and setCookies, which change
 * the jar and then persist it; getHeaders reads them back for a matching address. reload goes the
 * other way, replacing the jar with the stored text, at construction and again when the store
 * signals that it has loaded. The host in NetworkAPI's base address decides which answers may set
 * cookies and which requests get them.
 */
#include "server/network_cookies.h"

#include "platform/secret_store.h"
#include "server/logging.h"

#include <QDateTime>
#include <QNetworkCookieJar>

namespace quillora {

// QNetworkCookieJar keeps these two members protected; saving, reloading and clearing need the
// whole list, not just the cookies for one address.
class NetworkCookies::Jar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

NetworkCookies &NetworkCookies::shared()
{
    static NetworkCookies *cookies = new NetworkCookies;
    return *cookies;
}

NetworkCookies::NetworkCookies(SecretStore *secrets)
    : m_jar(std::make_unique<Jar>())
    , m_secrets(secrets ? secrets : &SecretStore::shared())
{
    reload();
    // The secret store reads the keyring after start-up; take the stored cookies once it has.
    m_loadedConnection
        = QObject::connect(m_secrets, &SecretStore::loaded, m_secrets, [this] { reload(); });
}

NetworkCookies::~NetworkCookies()
{
    // This class is not a QObject, so Qt does not drop the connection by itself. Its lambda holds
    // this, and a later loaded signal would call reload on a destroyed object.
    QObject::disconnect(m_loadedConnection);
}

bool NetworkCookies::isProductHost(const QUrl &url)
{
    const QString host = QUrl(NetworkAPI::baseURLString()).host();
    // Compares the host alone, not scheme or port. While no base address is set the host is empty
    // and nothing matches, not even an address without a host.
    return !host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0;
}

HeaderList NetworkCookies::getHeaders(const QUrl &url)
{
    QByteArray cookieText;
    // Another host still gets all four fields, with an empty "Cookie" text.
    if (isProductHost(url)) {
        for (const QNetworkCookie &cookie : m_jar->cookiesForUrl(url)) {
            if (cookie.value().isEmpty())
                continue;
            cookieText += cookie.toRawForm(QNetworkCookie::NameAndValueOnly) + ';';
        }
    }
    HeaderList headers {
        {"Content-Type", "application/json"},
        {"Cookie", cookieText},
        {"X-Request-Device", "ios"},
        {"X-Request-UTM-Source", "appstore"},
    };
    qCDebug(lcServer) << "getHeaders:" << headers.size() << "fields,"
                      << (cookieText.isEmpty() ? "no" : "with") << "cookies";
    return headers;
}

void NetworkCookies::captureCookies(const HeaderList &responseHeaders, const QUrl &url)
{
    QList<QNetworkCookie> found;
    for (const auto &header : responseHeaders) {
        if (header.first != "Set-Cookie" && header.first != "set-cookie")
            continue;
        // One field may carry several cookies on separate lines (Qt joins repeated fields so).
        found += QNetworkCookie::parseCookies(header.second);
    }
    if (!found.isEmpty())
        setCookies(found, url);
}

void NetworkCookies::setCookies(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    // Checked here and not in captureCookies, so direct callers are held to the same rule.
    if (!isProductHost(url)) {
        qCDebug(lcServer) << "cookies from another host ignored:" << url.host();
        return;
    }
    // The jar checks each cookie's domain and path against the answer's address; an expired
    // cookie deletes the one it names.
    m_jar->setCookiesFromUrl(cookies, url);
    persist();
}

void NetworkCookies::clearCookies()
{
    m_jar->setAllCookies({});
    m_secrets->setValue(QString::fromLatin1(storageKey), std::nullopt);
    // The hook runs last, when the jar and the stored copy are already empty, and may be unset.
    if (m_clearHook)
        m_clearHook();
}

void NetworkCookies::setClearHook(std::function<void()> hook)
{
    m_clearHook = std::move(hook);
}

QList<QNetworkCookie> NetworkCookies::cookies() const
{
    return m_jar->allCookies();
}

QList<QNetworkCookie> NetworkCookies::cookiesForUrl(const QUrl &url) const
{
    return m_jar->cookiesForUrl(url);
}

// Replaces the jar instead of merging, so with nothing stored the jar ends up empty. The text
// holds one cookie per line, as persist writes it.
void NetworkCookies::reload()
{
    QList<QNetworkCookie> loaded;
    const auto stored = m_secrets->value(QString::fromLatin1(storageKey));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (stored) {
        for (const QByteArray &line : stored->toUtf8().split('\n')) {
            if (line.isEmpty())
                continue;
            for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line)) {
                // A session cookie has no valid expiry date and is therefore kept; only a date
                // that has passed drops a cookie.
                if (cookie.expirationDate().isValid() && cookie.expirationDate() <= now)
                    continue;
                loaded << cookie;
            }
        }
    }
    m_jar->setAllCookies(loaded);
}

void NetworkCookies::persist()
{
    QByteArrayList lines;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : m_jar->allCookies()) {
        if (cookie.expirationDate().isValid() && cookie.expirationDate() <= now)
            continue;
        // The full form carries domain, path and expiry, which reload needs because it has no
        // answer address to take them from.
        lines << cookie.toRawForm(QNetworkCookie::Full);
    }
    if (lines.isEmpty())
        m_secrets->setValue(QString::fromLatin1(storageKey), std::nullopt);
    else
        m_secrets->setValue(QString::fromLatin1(storageKey), QString::fromUtf8(lines.join('\n')));
}

} // namespace quillora
