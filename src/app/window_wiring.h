#pragma once

#include "foundation/app_init.h"

class QObject;

namespace quillora {

class BotFileOpener;

// What the window's start-up hands on: the command line's hooks, and the URL pre-handlers to the
// account module's URL handler and the accent to the UI kit.
AppInitHooks makeStartupHooks();

// Tells the window what the later modules show in it (the agent screen as the agent sheet, the
// account's banner in the sidebar, the account's handler of opened URLs, and whatever else is
// built by the time the window loads) and installs the application delegate, which turns the
// hot keys on and off with the application's activation. Call once the application object
// exists and before the window loads.
void wireWindow();

// The one bot-file importer of the program: an opened ".gpt" file becomes a saved conversation;
// a refused one is logged and shown in a banner.
BotFileOpener *makeBotFileOpener(QObject *parent);

} // namespace quillora
