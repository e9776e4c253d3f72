#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/intent_command.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace quillora {

// Where the script command goes: the running program's Run on the bus, or the same code here.
class ScriptBackend
{
public:
    virtual ~ScriptBackend() = default;
    // The result text: an answer, "跳转成功", or a text starting with "[quillora-error]".
    virtual QString run(const QString &text, const QString &title) = 0;
};

std::unique_ptr<ScriptBackend> makeBusScriptBackend(SessionBus &bus);
std::unique_ptr<ScriptBackend> makeLocalScriptBackend(IntentServices services);

// "script" as the first argument after the program name.
[[nodiscard]] bool isScriptCommand(const QStringList &arguments);

// Runs `quillora script --title COVS [TEXT...]`: an answer goes to `out` (status 0), a result
// starting with "[quillora-error]" to `err` (status 1); a missing or empty title shows the usage
// (status 2). `backend` is asked for once the arguments are good, told whether the text is the
// jump command.
int runScriptCommand(const QStringList &arguments, const CommandTerminal &terminal,
    const std::function<std::unique_ptr<ScriptBackend>(bool jump)> &backend);

[[nodiscard]] bool isScriptCommandLine(int argc, char *argv[]);

// The script command of the program: through the running program when one holds the name,
// otherwise here without a window; the jump command starts the program first.
int runScriptCommandLine(int argc, char *argv[]);

} // namespace quillora
