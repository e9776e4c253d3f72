#pragma once

#include <QSize>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace quillora {

class CheckForUpdatesViewModel;

inline constexpr QSize kDefaultWindowSize {1000, 940};
inline constexpr QSize kMinimumWindowSize {700, 680};

// The window's first size: the default, made to fit a screen of this available size, never
// below the minimum.
[[nodiscard]] QSize initialWindowSize(const QSize &available);

// Readies a QML engine of the program before it loads any QML: pictures named by answers reach
// the network only through the image policy (https and data: only, a byte cap, a decoding limit).
void prepareQmlEngine(QQmlEngine &engine);

// Imports the window's modules, then starts compiling the window, its menu bar and the screens
// the window makes at once on the engine's loader thread, so that the set-up before
// openMainWindow runs beside it. The engine is readied for the window first; the style, the
// interface font and the registries' sources must be set by then.
void startLoadingMainWindow(QQmlApplicationEngine &engine);

// Loads the program's one window on the engine, sized for its screen, with the application menu
// bar over `updateCheck`. Null (with the reason logged) when it did not load.
QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck);

} // namespace quillora
