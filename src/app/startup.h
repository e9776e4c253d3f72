#pragma once

#include "foundation/app_init.h"

#include <QStringList>
#include <QUrl>

namespace quillora {

class BotFileOpener;

// What the program entry hands to start-up. Modules that do not exist yet (store, request
// layer, account, UI kit) are represented by log lines; each hook is replaced by the real call
// once its module is there.
AppInitHooks makeStartupHooks();

// Imports the bot files the user opened; until the bots module exists, it only logs.
BotFileOpener *makeBotFileOpener(QObject *parent);

// The command line's file and URL arguments as URLs, relative paths taken from `workingDir`.
QList<QUrl> openedUrls(const QStringList &arguments, const QString &workingDir);

} // namespace quillora
