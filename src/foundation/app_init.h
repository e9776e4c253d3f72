#pragma once

#include "foundation/deployment.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace quillora {

class BotFileOpener;

// The places start-up hands values to that belong to later modules. The program entry wires
// each one to its module; an unset hook is skipped with a log line.
struct AppInitHooks
{
    using UrlPreHandler = std::function<bool(const QUrl &)>;

    // Replaces (never appends to) the account module's list of URL pre-handlers.
    std::function<void(QList<UrlPreHandler> handlers)> setUrlPreHandlers;
    // The UI kit's accent colour.
    std::function<void(const QColor &accent)> setAccentColor;
    // The product server's request runner: its base address.
    std::function<void(const QString &baseUrl)> setServerBaseUrl;
    // The account configuration: login host, login page and profile page.
    std::function<void(
        const QString &loginHost, const QString &loginUrl, const QString &profileUrl)>
        setAccountAddresses;
    // The update offer's settings: the store identifier, the app group and whether the program
    // is handed out through its own web page. Set by the window's program, which offers updates.
    std::function<void(const QString &appleID, const QString &appGroup, bool byCustomWeb)>
        configureUpdateCheck;
    // Starts crash and usage reporting; the platform stand-in when unset.
    std::function<void(const QString &appSecret)> startReporting;
};

// The one-shot start-up configuration, run on the GUI thread before any window exists.
class AppInit
{
public:
    static QColor brandOrange() { return QColor(254, 93, 35); }

    // Fills the static configuration and hands addresses to the later modules, in this order:
    // URL pre-handler, accent colour, server base address, static configuration, account
    // addresses, policy pages and distribution flag, update check settings, reporting.
    static void configure(const AppInitHooks &hooks, BotFileOpener *botFiles,
        const Deployment &deployment = Deployment::current());

    // The installed pre-handler: true when the URL is left to normal handling.
    static bool handleOpenURL(const QUrl &url);
};

} // namespace quillora
