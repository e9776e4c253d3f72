#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/gpt3_app_enum.h"
#include "app/intents/intent_error.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace quillora {

class SessionBus;

// The command forms' exit statuses.
namespace command_status {
inline constexpr int kAnswered = 0;
inline constexpr int kFailed = 1; // refused or failed; nothing was answered
inline constexpr int kUsage = 2; // a bad option or argument; nothing was sent
inline constexpr int kNotSaved = 3; // answered, but the store did not keep the exchange
} // namespace command_status

// Where a command's calls go: the running program's service on the bus, or the same code in
// this process. Each call gives the answer or throws IntentError.
class IntentBackend
{
public:
    virtual ~IntentBackend() = default;
    virtual IntentAnswer ask(GPT3AppEnum model, const QString &prompt, double temperature) = 0;
    virtual IntentAnswer continueConversation(
        const QString &title, const QString &prompt, const QString &conversation)
        = 0;
};

// Calls the service of the program that holds the name on the bus.
std::unique_ptr<IntentBackend> makeBusBackend(SessionBus &bus);
// Runs the intents here, over these services.
std::unique_ptr<IntentBackend> makeLocalBackend(IntentServices services);

// The terminal of one command: what it reads when it must ask, where answers and errors go.
struct CommandTerminal
{
    QTextStream *in = nullptr;
    QTextStream *out = nullptr;
    QTextStream *err = nullptr;
    bool interactive = false; // standard input is a terminal: ask, do not read it whole
    // Standard output is a terminal: control characters of an answer are shown, not obeyed.
    // Standard error is always written that way.
    bool outputIsTerminal = false;
};

// "ask" and "continue" as the first argument after the program name.
[[nodiscard]] bool isIntentCommand(const QStringList &arguments);

// Runs `quillora ask [--model Turbo|GPT4|GPT4_32] [--temperature T] [PROMPT]` or
// `quillora continue --title TITLE [--conversation ID] [PROMPT]`. The answer goes to `out`,
// an error to `err`. Returns one of command_status. `backend` is asked for once the arguments
// are known to be good.
int runIntentCommand(const QStringList &arguments, const CommandTerminal &terminal,
    const std::function<std::unique_ptr<IntentBackend>()> &backend);

// The parser's help with its first line the usage `synopsis` ("quillora ask [options] …"; the
// parser names the program by its path alone, or not at all without an application object).
// The parser's own words (headings, "[options]", its errors) are Qt's, in the interface's
// language: Qt's catalogue is read when the first of them is shown, so that a command that
// shows none never reads it.
[[nodiscard]] QString helpWithUsage(const QCommandLineParser &parser, const QString &synopsis);
[[nodiscard]] QString parserError(const QCommandLineParser &parser);

// -h and --help, said in the interface's language; --help-all is still taken, unlisted.
QCommandLineOption addHelpOptions(QCommandLineParser &parser);
[[nodiscard]] bool helpAsked(const QCommandLineParser &parser);

} // namespace quillora
