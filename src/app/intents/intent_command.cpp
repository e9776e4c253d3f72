/*
 * Carries out "ask" and "continue" on the command line: reads the options, fetches a missing title
 * or prompt from standard input, puts the question to a backend and turns the result into output
 * and an exit status. One backend calls the running program over the session bus, the other runs
 * the intents in this process; both return an IntentAnswer or throw an IntentError, so the command
 * functions need not know which one answers. The backend is made only after the options are
 * accepted, so help and usage errors never start one. Answers go to standard output, while
 * questions, errors and candidate lists go to standard error.
 */
#include "app/intents/intent_command.h"

#include "app/intents/ai_intent.h"
#include "app/intents/continue_intent.h"
#include "app/intents/intents_service.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "chat/view_model.h"
#include "foundation/qt_translations.h"
#include "platform/session_bus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <mutex>
#include <variant>

namespace quillora {

namespace {

// An answer can take minutes; the bus itself sets no limit on a pending reply.
constexpr int kBusCallTimeoutMs = 30 * 60 * 1000;

// Puts the calls to the program that is already running. It holds the bus by reference, so the bus
// must outlive it.
class BusBackend : public IntentBackend
{
public:
    explicit BusBackend(SessionBus &bus)
        : m_bus(bus)
    {
    }

    IntentAnswer ask(GPT3AppEnum model, const QString &prompt, double temperature) override
    {
        // The model travels as its raw name, the same text the --model option takes.
        return call(QStringLiteral("Ask"), {rawValue(model), prompt, temperature});
    }
    IntentAnswer continueConversation(
        const QString &title, const QString &prompt, const QString &conversation) override
    {
        // Without a chosen conversation the two-argument method is called; the identifier has a
        // method of its own with three.
        if (conversation.isEmpty())
            return call(QStringLiteral("Continue"), {title, prompt});
        return call(QStringLiteral("ContinueConversation"), {title, prompt, conversation});
    }

private:
    // Turns a bus reply into an answer or an exception. An answer that was not kept arrives as an
    // error whose message is the answer's text, so that error name must be tested before errors in
    // general, or the answer would be thrown as a failure.
    IntentAnswer call(const QString &method, const QVariantList &arguments)
    {
        using Type = SessionBus::Reply::Type;
        const SessionBus::Reply reply = m_bus.call(QLatin1String(dbus_names::kService),
            QLatin1String(dbus_names::kObjectPath), QLatin1String(dbus_names::kIntentsInterface),
            method, arguments, kBusCallTimeoutMs);
        if (reply.type == Type::Reply && !reply.arguments.isEmpty())
            return {reply.arguments.first().toString(), true};
        // Answered, but the running program's store did not keep the exchange.
        if (reply.type == Type::Error
            && reply.errorName == QLatin1String(dbus_names::kNotSavedError))
            return {reply.errorMessage, false};
        if (reply.type == Type::Error)
            throw IntentError::fromDBus(reply.errorName, reply.errorMessage);
        // Reached by a reply that carries no arguments or is neither a reply nor an error.
        throw IntentError(IntentError::Kind::RequestFailed,
            QCoreApplication::translate("Intents", "程序没有回答"));
    }

    SessionBus &m_bus;
};

using Outcome = std::variant<IntentAnswer, IntentError>;

// Catches the intent's exceptions inside the coroutine and hands them on as a value, so none has
// to pass through waitFor(). An IntentError keeps its kind and candidates; another standard
// exception becomes a failed request with its own text.
QCoro::Task<Outcome> guarded(QCoro::Task<IntentAnswer> work)
{
    try {
        co_return Outcome(co_await std::move(work));
    } catch (const IntentError &e) {
        co_return Outcome(e);
    } catch (const std::exception &e) {
        co_return Outcome(
            IntentError(IntentError::Kind::RequestFailed, QString::fromUtf8(e.what())));
    }
}

// The other half of guarded(): throws the carried error again, now in the caller's ordinary code,
// or moves the answer out.
IntentAnswer valueOrThrow(Outcome outcome)
{
    if (auto *error = std::get_if<IntentError>(&outcome))
        throw *error;
    return std::get<IntentAnswer>(std::move(outcome));
}

// Runs the intents in this process. waitFor() blocks the command while it runs an event loop, so
// each call returns with the finished result, and the kept services serve repeated calls from
// runContinue().
class LocalBackend : public IntentBackend
{
public:
    explicit LocalBackend(IntentServices services)
        : m_services(std::move(services))
    {
    }

    IntentAnswer ask(GPT3AppEnum model, const QString &prompt, double temperature) override
    {
        AIIntent intent;
        intent.model = model;
        intent.prompts = prompt;
        intent.temperature = temperature;
        return valueOrThrow(QCoro::waitFor(guarded(intent.perform(m_services))));
    }
    IntentAnswer continueConversation(
        const QString &title, const QString &prompt, const QString &conversation) override
    {
        ContinueIntent intent;
        intent.title = title;
        intent.prompts = prompt;
        intent.conversation = conversation;
        return valueOrThrow(QCoro::waitFor(guarded(intent.perform(m_services))));
    }

private:
    IntentServices m_services;
};

// Every line on standard error may hold outside text (an error page, a stored answer).
void errLine(const CommandTerminal &t, const QString &text)
{
    *t.err << terminalSafe(text) << Qt::endl;
}

// An answer's text on standard output, flushed before anything goes to standard error. It goes
// in pieces: the stream would otherwise hold the whole answer once more, encoded.
void outText(const CommandTerminal &t, const QString &text)
{
    // Only a terminal gets the text through terminalSafe(); a file or pipe receives the answer
    // unchanged.
    const QString shown = t.outputIsTerminal ? terminalSafe(text) : text;
    constexpr qsizetype kPiece = 16 * 1024;
    // An answer of 40000 units goes out as 16384, 16384 and 7232, each flushed before the next is
    // encoded.
    for (qsizetype at = 0; at < shown.size();) {
        qsizetype size = qMin(kPiece, shown.size() - at);
        // When the cut would fall between the two halves of a surrogate pair, the piece grows by
        // one unit to 16385, as a lone half cannot be encoded.
        if (at + size < shown.size() && shown.at(at + size - 1).isHighSurrogate())
            ++size; // a pair stays in one piece
        *t.out << QStringView(shown).sliced(at, size);
        t.out->flush();
        at += size;
    }
    *t.out << Qt::endl;
}

void printError(const CommandTerminal &t, const IntentError &e)
{
    // What came before a failure is part of the answer: it goes where the answer goes.
    if (!e.partial().isEmpty())
        outText(t, e.partial());
    errLine(t, e.message());
    if (!e.offered().isEmpty())
        errLine(t, e.offered().join(QStringLiteral(", ")));
    // The identifier comes first on each line, since it is what --conversation takes on the next
    // run.
    for (const ConversationCandidate &c : e.candidates()) {
        errLine(t,
            QStringLiteral("  ") + c.identifier + QStringLiteral("  ")
                + c.timestamp.toLocalTime().toString(Qt::ISODate) + QStringLiteral("  ")
                + candidateExcerpt(c.lastAnswer.value_or(QString())));
    }
}

QString askLine(const CommandTerminal &t, const QString &question)
{
    // The question goes to standard error, so redirected output holds just the answer. errLine()
    // flushes, so it is visible before the read blocks.
    errLine(t, question);
    return t.in->readLine();
}

// Standard input that is not a terminal holds the prompt whole; the line break an echo or a
// file leaves at its end is not part of it.
QString readPrompt(const CommandTerminal &t)
{
    QString text = t.in->readAll();
    // Strips every trailing line break, including the pair "\r\n"; breaks inside the prompt and
    // spaces at its end stay.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// Lets the user pick one candidate by its number or identifier; empty when nothing fits.
QString chooseCandidate(const CommandTerminal &t, const IntentError &e)
{
    errLine(t, e.message());
    const QList<ConversationCandidate> &candidates = e.candidates();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ConversationCandidate &c = candidates[i];
        errLine(t,
            QString::number(i + 1) + QStringLiteral(") ")
                + c.timestamp.toLocalTime().toString(Qt::ISODate) + QStringLiteral("  ")
                + candidateExcerpt(c.lastAnswer.value_or(QString())) + QStringLiteral("  [")
                + c.identifier + QLatin1Char(']'));
    }
    const QString choice = t.in->readLine().trimmed();
    bool isNumber = false;
    const qsizetype number = choice.toLongLong(&isNumber);
    // Numbers start at 1, so "2" picks candidates[1]. An identifier made of digits, such as
    // 1700000000, also parses as a number, but lies beyond the list's size and goes on to the
    // comparison below.
    if (isNumber && number >= 1 && number <= candidates.size())
        return candidates[number - 1].identifier;
    for (const ConversationCandidate &c : candidates) {
        if (c.identifier == choice)
            return c.identifier;
    }
    // The caller takes an empty result as no choice and ends with the error.
    return {};
}

QString helpOf(const QCommandLineParser &parser, const QString &command)
{
    return helpWithUsage(parser, QStringLiteral("quillora %1 [options] [PROMPT...]").arg(command));
}

// Writes the message, a blank line and the command's help to standard error, and returns the
// status so that callers can return it directly.
int usageError(const CommandTerminal &t, const QString &message, const QCommandLineParser &parser,
    const QString &command)
{
    *t.err << terminalSafe(message) << Qt::endl << Qt::endl << helpOf(parser, command);
    t.err->flush();
    return command_status::kUsage;
}

// The answer is printed even when it was not kept, so that it is not lost as well.
int answered(const CommandTerminal &t, const IntentAnswer &answer)
{
    outText(t, answer.text);
    if (answer.saved)
        return command_status::kAnswered;
    // The note follows the answer, and the separate status lets a script tell an unkept answer
    // from a failed request.
    errLine(t, exchangeNotSavedText());
    return command_status::kNotSaved;
}

// Checks the model and temperature before it reads standard input or makes the backend, so a
// mistyped option costs no waiting and sends no request.
int runAsk(const QStringList &arguments, const CommandTerminal &t,
    const std::function<std::unique_ptr<IntentBackend>()> &backend)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("Intents", "向模型提一个新问题，回答写到标准输出。"));
    addHelpOptions(parser);
    const QCommandLineOption model({QStringLiteral("m"), QStringLiteral("model")},
        QCoreApplication::translate("Intents", "Turbo (默认), GPT4 或 GPT4_32"),
        QStringLiteral("model"), QStringLiteral("Turbo"));
    const QCommandLineOption temperature({QStringLiteral("t"), QStringLiteral("temperature")},
        QCoreApplication::translate("Intents", "随机性，默认 0.5"), QStringLiteral("T"),
        QStringLiteral("0.5"));
    parser.addOption(model);
    parser.addOption(temperature);
    parser.addPositionalArgument(QStringLiteral("prompt"),
        QCoreApplication::translate("Intents", "问题；没有时从终端或标准输入读取"),
        QStringLiteral("[PROMPT...]"));
    // parse() reports an error by its result, whereas process() would print and exit by itself;
    // the stream and the exit status are thus chosen here.
    if (!parser.parse(arguments))
        return usageError(t, parserError(parser), parser, QStringLiteral("ask"));
    // Tested before the values are, so help is shown even beside an unknown model or a bad
    // temperature.
    if (helpAsked(parser)) {
        *t.out << helpOf(parser, QStringLiteral("ask"));
        return 0;
    }

    // The match is case-sensitive: "GPT4" is accepted, while "gpt4" gets the list of names.
    const std::optional<GPT3AppEnum> chosen = gpt3AppEnumFromRaw(parser.value(model));
    if (!chosen) {
        QStringList offered;
        for (GPT3AppEnum m : allGPT3AppEnums())
            offered.append(rawValue(m));
        return usageError(t,
            intentText(intent_texts::kNeedsModel) + QStringLiteral(": ")
                + offered.join(QStringLiteral(", ")),
            parser, QStringLiteral("ask"));
    }
    bool numeric = false;
    const double temp = parser.value(temperature).toDouble(&numeric);
    if (!numeric)
        return usageError(t, QStringLiteral("--temperature: ") + parser.value(temperature), parser,
            QStringLiteral("ask"));
    try {
        // The intent checks this again; checking it here as well makes a bad value a usage error
        // with help, before a backend exists.
        checkTemperature(temp);
    } catch (const IntentError &e) {
        return usageError(
            t, QStringLiteral("--temperature: ") + e.message(), parser, QStringLiteral("ask"));
    }

    // Words left unquoted in the shell are joined by single spaces, so the arguments what, is, Qt
    // become "what is Qt".
    QString prompt = parser.positionalArguments().join(QLatin1Char(' '));
    if (prompt.isEmpty())
        prompt = t.interactive ? askLine(t, intentText(intent_texts::kNeedsPrompt)) : readPrompt(t);

    try {
        return answered(t, backend()->ask(*chosen, prompt, temp));
    } catch (const IntentError &e) {
        printError(t, e);
        return command_status::kFailed;
    }
}

// Repeats the call until it is answered or fails for good, filling in on a terminal whatever the
// error says is lacking. Away from a terminal nothing can be asked, so the first error ends the
// command.
int runContinue(const QStringList &arguments, const CommandTerminal &t,
    const std::function<std::unique_ptr<IntentBackend>()> &backend)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "Intents", "在标题为 TITLE 的对话里继续提问，回答写到标准输出。"));
    addHelpOptions(parser);
    const QCommandLineOption title(QStringLiteral("title"),
        QCoreApplication::translate("Intents", "对话标题"), QStringLiteral("TITLE"));
    const QCommandLineOption conversation(QStringLiteral("conversation"),
        QCoreApplication::translate("Intents", "同名对话有多个时，选中的对话标识"),
        QStringLiteral("ID"));
    parser.addOption(title);
    parser.addOption(conversation);
    parser.addPositionalArgument(QStringLiteral("prompt"),
        QCoreApplication::translate("Intents", "问题；没有时从终端或标准输入读取"),
        QStringLiteral("[PROMPT...]"));
    if (!parser.parse(arguments))
        return usageError(t, parserError(parser), parser, QStringLiteral("continue"));
    if (helpAsked(parser)) {
        *t.out << helpOf(parser, QStringLiteral("continue"));
        return 0;
    }

    QString wantedTitle = parser.value(title);
    if (wantedTitle.isEmpty()) {
        // Standard input that is not a terminal belongs to the prompt, so a title cannot be read
        // from it.
        if (!t.interactive)
            return usageError(
                t, intentText(intent_texts::kNeedsTitle), parser, QStringLiteral("continue"));
        wantedTitle = askLine(t, intentText(intent_texts::kNeedsTitle));
    }
    QString prompt = parser.positionalArguments().join(QLatin1Char(' '));
    // On a terminal an empty prompt is left empty on purpose: the call then reports which
    // conversation is meant before it asks for the prompt.
    if (prompt.isEmpty() && !t.interactive)
        prompt = readPrompt(t);
    QString chosen = parser.value(conversation);

    // Made once, outside the loop, so the repeated calls share one backend.
    const std::unique_ptr<IntentBackend> calls = backend();
    bool promptAsked = false;
    // On a terminal the questions come in the order the call meets them: which conversation,
    // then the prompt. Each answer is one more call.
    for (;;) {
        try {
            return answered(t, calls->continueConversation(wantedTitle, prompt, chosen));
        } catch (const IntentError &e) {
            // A chosen conversation may be gone by the next call; the error then offers the
            // remaining matches, and the user can pick again.
            const bool choose = e.kind() == IntentError::Kind::Ambiguous
                || e.kind() == IntentError::Kind::NotFound;
            if (t.interactive && choose && !e.candidates().isEmpty()) {
                chosen = chooseCandidate(t, e);
                // A pick that fits no candidate falls through to the error output below and ends
                // the command.
                if (!chosen.isEmpty())
                    continue;
            } else if (t.interactive && e.kind() == IntentError::Kind::NeedsValue
                && e.parameter() == QLatin1String("prompts") && !promptAsked) {
                // The prompt is asked for once; if the call still reports it missing after that,
                // the error is printed instead of asking without end.
                promptAsked = true;
                prompt = askLine(t, e.message());
                if (!prompt.isEmpty())
                    continue;
                errLine(t, ViewModel::emptyInputText());
                return command_status::kFailed;
            }
            printError(t, e);
            return command_status::kFailed;
        }
    }
}

} // namespace

namespace {

void speakQtTexts()
{
    static std::once_flag once;
    // The application is tested outside call_once, so a call made before it exists does not use up
    // the flag and a later one can still install the translations.
    if (QCoreApplication *app = QCoreApplication::instance())
        std::call_once(once, [app] { installQtTranslations(*app); });
}

} // namespace

QString helpWithUsage(const QCommandLineParser &parser, const QString &synopsis)
{
    // The translations must be in place before the lookups below, which use the parser's own
    // context so that the usage line matches the rest of its help.
    speakQtTexts();
    QString usage = synopsis;
    usage.replace(
        QLatin1String("[options]"), QCoreApplication::translate("QCommandLineParser", "[options]"));
    usage = QCoreApplication::translate("QCommandLineParser", "Usage: %1").arg(usage);
    QString help = parser.helpText();
    // The first line of the parser's help is its own usage line, which is replaced by ours; the
    // rest stays. Help without a line break is left as it is.
    const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    if (lineEnd > 0)
        help.replace(0, lineEnd, usage);
    return help;
}

QString parserError(const QCommandLineParser &parser)
{
    speakQtTexts();
    return parser.errorText();
}

QCommandLineOption addHelpOptions(QCommandLineParser &parser)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("Intents", "显示命令行选项的帮助。"));
    // Accepted like --help but kept out of the listed options.
    QCommandLineOption helpAll(QStringLiteral("help-all"));
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(helpAll);
    return help;
}

// Expects a parser prepared by addHelpOptions(), which declares both names.
bool helpAsked(const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
}

std::unique_ptr<IntentBackend> makeBusBackend(SessionBus &bus)
{
    return std::make_unique<BusBackend>(bus);
}

std::unique_ptr<IntentBackend> makeLocalBackend(IntentServices services)
{
    return std::make_unique<LocalBackend>(std::move(services));
}

bool isIntentCommand(const QStringList &arguments)
{
    // The first entry is the program's name, so the command must come right after it; an "ask"
    // further along does not count.
    return arguments.size() >= 2
        && (arguments[1] == QLatin1String("ask") || arguments[1] == QLatin1String("continue"));
}

int runIntentCommand(const QStringList &arguments, const CommandTerminal &terminal,
    const std::function<std::unique_ptr<IntentBackend>()> &backend)
{
    if (!isIntentCommand(arguments))
        return command_status::kUsage;
    // The parser sees "quillora ask …" as a program with its own options.
    QStringList rest = arguments;
    // The check above guarantees two entries, so taking the second is valid. ["quillora", "ask",
    // "-m", "GPT4", "hi"] becomes ["quillora ask", "-m", "GPT4", "hi"], whose first entry the
    // parser skips as the program's name.
    const QString command = rest.takeAt(1);
    rest[0] = rest[0] + QLatin1Char(' ') + command;
    const int status = command == QLatin1String("ask") ? runAsk(rest, terminal, backend)
                                                       : runContinue(rest, terminal, backend);
    // Help is written without a flush of its own, so both streams are emptied here before the
    // status is returned.
    terminal.out->flush();
    terminal.err->flush();
    return status;
}

} // namespace quillora
