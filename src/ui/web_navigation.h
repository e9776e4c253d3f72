#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace quillora {

// A handler takes a URL of its scheme and answers whether it took it (true: the page must not
// load it).
using SchemeHandler = std::function<bool(const QUrl &)>;
using SchemeHandlers = QHash<QString, SchemeHandler>;

// The kinds of navigation the web view reports, in its own order.
enum class WebNavigationType {
    LinkClicked,
    Typed,
    FormSubmitted,
    BackForward,
    Reload,
    Other,
    Redirect,
};

// One navigation the page is about to make.
struct WebNavigation
{
    QUrl url;
    bool mainFrame = true;
    WebNavigationType type = WebNavigationType::Other;
    QUrl currentPage; // what the view shows now
    QUrl previousHop; // for a redirect: the address that answered with it
    bool fromNewWindow = false; // a page's new-window request, loaded in place
};

struct WebNavigationPolicy
{
    // Origins ("https://host:port") whose pages may hand URLs to the handlers.
    QStringList allowedOrigins;
    // Host fragments whose pages never load.
    QStringList restrictedPages;
    SchemeHandlers handlers;
};

enum class WebNavigationVerdict {
    Load,
    Restricted, // cancelled by a restricted host fragment
    Handled, // a handler took the URL
    Refused, // a handled scheme from a page that may not use the handlers
};

// Restricted host fragments first; then a URL whose scheme has a handler goes to it only when
// the main frame navigates away from a page of an allowed origin (for a redirect, the previous
// hop must be on one). Callback URLs from frames, pop-ups or other sites never reach a handler:
// http(s) loads as a plain page and any other scheme is refused.
[[nodiscard]] WebNavigationVerdict decideNavigation(
    const WebNavigation &navigation, const WebNavigationPolicy &policy);

// A page's request for a new window loads in the same view, and only for http(s).
[[nodiscard]] bool loadsInPlace(const QUrl &requested);

// "scheme://host:port" of an http(s) address with a host, the default port filled in; empty for
// every other address (about:blank, data:, file:), which is never an allowed origin.
[[nodiscard]] QString webOrigin(const QUrl &url);

} // namespace quillora
