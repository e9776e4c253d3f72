#pragma once

#include <QObject>

namespace quillora {

// "quillora ask …" and "quillora continue …": true when the arguments are one of them.
[[nodiscard]] bool isIntentCommandLine(int argc, char *argv[]);

// Runs the command without a window: through the running program's service when one holds
// the name on the session bus, otherwise here, after the same start-up as the program's.
// Returns the exit status.
int runIntentCommandLine(int argc, char *argv[]);

enum class AppServiceStart { Offered, NoBus, NameTaken };

// Offers the intents of this running program on the session bus. The program works without it
// when there is no bus; when another instance holds the name, `why` says so for the user.
AppServiceStart startAppService(QObject *parent, QString *why = nullptr);

} // namespace quillora
