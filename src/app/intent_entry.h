#pragma once

#include <QObject>

namespace quillora {

// "quillora ask …" and "quillora continue …": true when the arguments are one of them.
[[nodiscard]] bool isIntentCommandLine(int argc, char *argv[]);

// Runs the command without a window: through the running program's service when one holds
// the name on the session bus, otherwise here, after the same start-up as the program's.
// Returns the exit status.
int runIntentCommandLine(int argc, char *argv[]);

// Offers the intents of this running program on the session bus; the program works without
// it when there is no bus or another instance holds the name.
void startAppService(QObject *parent);

} // namespace quillora
