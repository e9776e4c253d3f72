#pragma once

#include "app/script_command.h"

#include <QObject>

namespace quillora {

class DesktopEntry;

enum class AppServiceStart { Offered, NoBus, NameTaken, Failed };

// Offers this running program on the session bus under its name: the intents, the script
// command and what the desktop opens (through `entry`). The program works without it when there
// is no bus; `why` says for the user why another instance or the bus kept it from being offered.
AppServiceStart startAppService(
    QObject *parent, DesktopEntry *entry, ScriptWindow window, QString *why = nullptr);

} // namespace quillora
