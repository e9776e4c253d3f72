#pragma once

#include <QObject>
#include <QTextStream>

#include "app/script_command.h"

namespace quillora {

// "quillora ask …" and "quillora continue …": true when the arguments are one of them.
[[nodiscard]] bool isIntentCommandLine(int argc, char *argv[]);

// Runs the command without a window: through the running program's service when one holds
// the name on the session bus, otherwise here, after the same start-up as the program's.
// Returns the exit status.
int runIntentCommandLine(int argc, char *argv[]);

// Keeps start-up's notes off standard error, which carries a command's errors.
void quietCommandLog();

// The program's start-up without a window, for a command that runs in this process: the
// intents' services over the shared store. A store notice goes to `err`.
[[nodiscard]] IntentServices startWindowless(QTextStream &err);

class DesktopEntry;

enum class AppServiceStart { Offered, NoBus, NameTaken, Failed };

// Offers this running program on the session bus under its name: the intents, the script
// command and what the desktop opens (through `entry`). The program works without it when there
// is no bus; `why` says for the user why another instance or the bus kept it from being offered.
AppServiceStart startAppService(QObject *parent, DesktopEntry *entry, ScriptWindow window, QString *why = nullptr);

} // namespace quillora
