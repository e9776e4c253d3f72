#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/gpt3_app_enum.h"
#include "app/intents/intent_error.h"

#include <QDBusConnection>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace quillora {

// Where a command's calls go: the running program's service on the bus, or the same code in
// this process. Each call gives the answer or throws IntentError.
class IntentBackend
{
public:
    virtual ~IntentBackend() = default;
    virtual QString ask(GPT3AppEnum model, const QString &prompt, double temperature) = 0;
    virtual QString continueConversation(const QString &title, const QString &prompt,
                                         const QString &conversation) = 0;
};

// Calls the service of the program that holds the name on the bus.
std::unique_ptr<IntentBackend> makeBusBackend(const QDBusConnection &connection);
// Runs the intents here, over these services.
std::unique_ptr<IntentBackend> makeLocalBackend(IntentServices services);

// The terminal of one command: what it reads when it must ask, where answers and errors go.
struct CommandTerminal
{
    QTextStream *in = nullptr;
    QTextStream *out = nullptr;
    QTextStream *err = nullptr;
    bool interactive = false; // standard input is a terminal: ask, do not read it whole
};

// "ask" and "continue" as the first argument after the program name.
[[nodiscard]] bool isIntentCommand(const QStringList &arguments);

// Runs `quillora ask [--model Turbo|GPT4|GPT4_32] [--temperature T] [PROMPT]` or
// `quillora continue --title TITLE [--conversation ID] [PROMPT]`. The answer goes to `out`,
// an error to `err`. Returns the exit status: 0 answered, 1 refused or failed, 2 a usage
// error. `backend` is asked for once the arguments are known to be good.
int runIntentCommand(const QStringList &arguments, const CommandTerminal &terminal,
                     const std::function<std::unique_ptr<IntentBackend>()> &backend);

} // namespace quillora
