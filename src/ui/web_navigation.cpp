/*
 * Decides what becomes of a page's navigation, without touching the view. decideNavigation lets
 * restricted hosts win, loads addresses whose scheme has no handler, and consults a handler only
 * once mayUseHandlers has matched the origin the navigation comes from. Origins are compared as
 * the normalised strings of webOrigin, on both sides.
 */
#include "ui/web_navigation.h"

namespace quillora {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isRestricted(const QUrl &url, const QStringList &restrictedPages)
{
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    for (const QString &fragment : restrictedPages) {
        // A fragment matches anywhere in the host, so "host" also restricts "myhost".
        if (host.contains(fragment, Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool mayUseHandlers(const WebNavigation &navigation, const QStringList &allowedOrigins)
{
    if (!navigation.mainFrame || navigation.fromNewWindow)
        return false;
    // A redirect is judged by the address that sent it, not by the page still on show, which may
    // be of another site.
    const QUrl &from = navigation.type == WebNavigationType::Redirect ? navigation.previousHop
                                                                      : navigation.currentPage;
    const QString origin = webOrigin(from);
    // Must come before the loop: an allowed entry that is no web address also gives an empty
    // origin and would match.
    if (origin.isEmpty())
        return false;
    for (const QString &allowed : allowedOrigins) {
        if (webOrigin(QUrl(allowed)) == origin)
            return true;
    }
    return false;
}

} // namespace

QString webOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !isWebScheme(scheme) || url.host().isEmpty())
        return {};
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(port);
}

bool loadsInPlace(const QUrl &requested)
{
    return requested.isValid() && isWebScheme(requested.scheme().toLower());
}

WebNavigationVerdict decideNavigation(
    const WebNavigation &navigation, const WebNavigationPolicy &policy)
{
    const QUrl &url = navigation.url;
    if (!policy.restrictedPages.isEmpty() && isRestricted(url, policy.restrictedPages))
        return WebNavigationVerdict::Restricted;

    const QString scheme = url.scheme();
    const auto handler = policy.handlers.constFind(scheme);
    if (scheme.isEmpty() || handler == policy.handlers.cend())
        return WebNavigationVerdict::Load;
    if (!mayUseHandlers(navigation, policy.allowedOrigins))
        return isWebScheme(scheme.toLower()) ? WebNavigationVerdict::Load
                                             : WebNavigationVerdict::Refused;
    // An empty function counts as declining; calling it would throw.
    if (*handler && (*handler)(url))
        return WebNavigationVerdict::Handled;
    // A declined web address goes on as a page. Any other scheme can only end in the engine's
    // error page, which would show the whole address: a refused sign-in callback with its token.
    return isWebScheme(scheme.toLower()) ? WebNavigationVerdict::Load
                                         : WebNavigationVerdict::Refused;
}

} // namespace quillora
