#pragma once

#include "foundation/app_init.h"

class QObject;

namespace quillora {

class BotFileOpener;

// How the program's modules reach one another: a lower module takes a callback or a registry
// entry, and these hand it the later module's real one.

// What start-up hands on: the URL pre-handlers go to the account module's URL handler, the
// accent to the UI kit, the addresses to the server and account configuration.
AppInitHooks makeStartupHooks();

// The process-wide wiring of the lower modules to one another: the model-API client behind the
// chat core's shared client, and the signed-in user's avatar. Called once, before start-up.
void wireModules();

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
