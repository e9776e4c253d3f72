#pragma once

#include "app/script_command.h"

#include <QObject>
#include <QTextStream>
#include <optional>

namespace quillora {

// "quillora ask …" and "quillora continue …": true when the arguments are one of them.
[[nodiscard]] bool isIntentCommandLine(int argc, char *argv[]);

// Runs the command without a window: through the running program's service when one holds
// the name on the session bus, otherwise here, after the same start-up as the program's.
// Returns the exit status.
int runIntentCommandLine(int argc, char *argv[]);

// The start both programs share: the heap's settings, the names the program's folders and
// settings are found by, and its version. Then runs "quillora ask", "continue" or "script" when
// the arguments are one of them and gives back its exit status; nothing otherwise.
[[nodiscard]] std::optional<int> startAndRunCommandLine(
    int argc, char *argv[], const char *version);

// Keeps start-up's notes off standard error, which carries a command's errors.
void quietCommandLog();

// The program's start-up without a window, for a command that runs in this process: the
// intents' services over the shared store. A store notice and any banner go to `err`, which
// must outlive the command.
[[nodiscard]] IntentServices startWindowless(QTextStream &err);
// The same, but the store opens on first use (IntentServices::openedStore()), so that an ask's
// request leaves before it, and the secrets may still be being read: await
// SecretStore::shared().load() before anything that needs one.
[[nodiscard]] IntentServices startWindowlessStoreLater(QTextStream &err);

} // namespace quillora
