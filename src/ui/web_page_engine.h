#pragma once

#include <QNetworkCookie>
#include <QObject>

namespace quillora {

// What the embedded pages take from Qt WebEngine. It lives in a module of its own
// (libquillora_web.so, src/ui/web), loaded with the first page that opens, so the program
// starts without the engine's libraries.
class WebPageEngine
{
public:
    virtual ~WebPageEngine() = default;

    // The pages' one profile (a QQuickWebEngineProfile): off the record, its handler of the
    // program's scheme refusing every request.
    [[nodiscard]] virtual QObject *profile() const = 0;
    virtual void setCookie(const QNetworkCookie &cookie) = 0;
    // Removes every cookie and the page caches.
    virtual void clearWebsiteData() = 0;
};

// The module's one entry point: registers the scheme with the engine, then makes the profile.
// Called once, before any web view exists.
using MakeWebPageEngine = WebPageEngine *(*)(const char *scheme);
inline constexpr char kMakeWebPageEngine[] = "quilloraMakeWebPageEngine";

} // namespace quillora
