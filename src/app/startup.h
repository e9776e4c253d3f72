#pragma once

#include "app/module_wiring.h"
#include "foundation/app_init.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace quillora {

class BotFileOpener;
class CoreDataStack;
class SettingsStore;

// What the program entry hands to start-up: the URL pre-handlers go to the account module's URL
// handler, the accent to the UI kit, the addresses to the server and account configuration.
AppInitHooks makeStartupHooks();

// Readies a QML engine of the program before it loads any QML: pictures named by answers reach
// the network only through the image policy (https and data: only, a byte cap, a decoding limit).
void prepareQmlEngine(QQmlEngine &engine);

// Start-up leaves garbage behind: objects its QML made and dropped, heap pages freed in the middle
// of the heap (the parsed catalogues, the store's first reads). A while after the window's first
// frame, when the rest of the lists has been read, the engine collects once and the freed pages go
// back to the system.
inline constexpr std::chrono::milliseconds kStartupSettled{2000};
void releaseStartupGarbage(QQmlEngine &engine, QQuickWindow &window,
                           std::chrono::milliseconds settled = kStartupSettled);

// The one bot-file importer of the program: an opened ".gpt" file becomes a saved conversation;
// a refused one is logged and shown in a banner.
BotFileOpener *makeBotFileOpener(QObject *parent);

// What the user must know about the store (its file moved aside, kept in memory, read only)
// goes to `show` now, when there is something, and again when it changes: the check of a file
// opened after a clean end runs beside the start and may find it broken.
void reportStoreNotices(CoreDataStack &store, std::function<void(const QString &notice)> show);

// A settings file that could not be read (and where it was moved) goes to `show`, when there is one.
void reportSettingsNotice(const SettingsStore &settings, const std::function<void(const QString &notice)> &show);

// The command line's file and URL arguments as URLs, relative paths taken from `workingDir`.
QList<QUrl> openedUrls(const QStringList &arguments, const QString &workingDir);

} // namespace quillora
