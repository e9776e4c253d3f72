/*
 * Carries out the script command: the arguments are parsed and checked, a backend is chosen, and
 * its one result string goes to standard output or, when it bears the error prefix, to standard
 * error. runScriptCommandLine supplies the real streams and a factory that prefers a running
 * program, starts one for a jump, and otherwise works in this process. runScriptCommand calls the
 * factory only when the arguments are good. Backends report failure as prefixed text, so one
 * string carries both outcomes.
 */
#include "app/script_command_line.h"

#include "app/intent_entry.h"
#include "app/intents/intents_service.h"
#include "app/intents/service_lock.h"
#include "app/intents/terminal_text.h"
#include "app/logging.h"
#include "app/program_files.h"
#include "app/script_command.h"
#include "platform/secret_store.h"
#include "platform/session_bus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace quillora {

namespace {

// An answer can take minutes; the bus itself sets no limit on a pending reply.
constexpr int kBusCallTimeoutMs = 30 * 60 * 1000;
// How long a program started for the jump may take to appear on the bus.
constexpr int kStartTimeoutMs = 30'000;

// Must equal the interface named in ScriptAdaptor's Q_CLASSINFO, or the running program does not
// find Run.
constexpr auto kScriptInterface = "org.quillora.Quillora.Script";

// Keeps only a reference, so the bus must outlive the backend.
class BusScriptBackend : public ScriptBackend
{
public:
    explicit BusScriptBackend(SessionBus &bus)
        : m_bus(bus)
    {
    }

    QString run(const QString &text, const QString &title) override
    {
        // The arguments follow Run(CMD, COVS), text before title.
        const SessionBus::Reply reply = m_bus.call(QLatin1String(dbus_names::kService),
            QLatin1String(dbus_names::kObjectPath), QLatin1String(kScriptInterface),
            QStringLiteral("Run"), {text, title}, kBusCallTimeoutMs);
        if (reply.type == SessionBus::Reply::Type::Reply && !reply.arguments.isEmpty())
            return reply.arguments.first().toString();
        return scriptError(reply.errorMessage.isEmpty()
                ? QCoreApplication::translate("Intents", "程序没有回答")
                : reply.errorMessage);
    }

private:
    SessionBus &m_bus;
};

class LocalScriptBackend : public ScriptBackend
{
public:
    explicit LocalScriptBackend(IntentServices services)
        : m_services(std::move(services))
    {
    }

    QString run(const QString &text, const QString &title) override
    {
        // waitFor spins an event loop until the coroutine ends, so the application object must
        // exist. The title goes first here, the reverse of run.
        return QCoro::waitFor(runScriptConversation(m_services, title, text));
    }

private:
    IntentServices m_services;
};

// A backend that gives one fixed result, for a command that cannot be delivered.
class RefusingScriptBackend : public ScriptBackend
{
public:
    explicit RefusingScriptBackend(QString result)
        : m_result(std::move(result))
    {
    }
    QString run(const QString &, const QString &) override { return m_result; }

private:
    QString m_result;
};

// The jump needs the window, so a program is started when none runs.
std::unique_ptr<ScriptBackend> startProgramForJump(SessionBus *bus)
{
    if (!bus || !bus->isConnected())
        return std::make_unique<RefusingScriptBackend>(scriptError(
            QCoreApplication::translate("Script", "没有会话总线，无法跳转到正在运行的 Quillora")));
    QProcess program;
    // The window's program, installed beside this one.
    program.setProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(program_files::kWindow));
    // The started program outlives this command. With inherited streams it would hold a caller's
    // pipe open, and a script reading the output would wait until the window closed.
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!program.startDetached(&pid))
        return std::make_unique<RefusingScriptBackend>(
            scriptError(QCoreApplication::translate("Script", "无法启动 Quillora")));
    qCDebug(lcApp) << "started the program for the jump, process" << pid;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // The name is tested before the deadline, so a program that appears during the last 50 ms
    // pause still counts.
    while (!bus->hasOwner(QLatin1String(dbus_names::kService))) {
        if (deadline.hasExpired())
            return std::make_unique<RefusingScriptBackend>(scriptError(
                QCoreApplication::translate("Script", "Quillora 没有在会话总线上出现")));
        QThread::msleep(50);
    }
    return makeBusScriptBackend(*bus);
}

int usageError(const CommandTerminal &t, const QString &message, const QCommandLineParser &parser)
{
    *t.err << terminalSafe(message) << Qt::endl
           << Qt::endl
           << helpWithUsage(parser, QStringLiteral("quillora script --title COVS [TEXT...]"));
    t.err->flush();
    return command_status::kUsage;
}

} // namespace

std::unique_ptr<ScriptBackend> makeBusScriptBackend(SessionBus &bus)
{
    return std::make_unique<BusScriptBackend>(bus);
}

std::unique_ptr<ScriptBackend> makeLocalScriptBackend(IntentServices services)
{
    return std::make_unique<LocalScriptBackend>(std::move(services));
}

bool isScriptCommand(const QStringList &arguments)
{
    return arguments.size() >= 2 && arguments[1] == QLatin1String("script");
}

int runScriptCommand(const QStringList &arguments, const CommandTerminal &terminal,
    const std::function<std::unique_ptr<ScriptBackend>(bool jump)> &backend)
{
    if (!isScriptCommand(arguments))
        return command_status::kUsage;
    QStringList rest = arguments;
    // The parser skips the first element as the program's name: "quillora", "script", "--title",
    // "T", "hi" becomes "quillora script", "--title", "T", "hi", so "script" is not taken for text
    // to send.
    rest[0] = rest[0] + QLatin1Char(' ') + rest.takeAt(1);

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("Script",
        "把 TEXT 发到标题为 COVS 的对话里（没有时新建），回答写到标准输出。\n"
        "TEXT 为“跳转到洛禾”时，打开 Quillora 并显示最新的对话。"));
    addHelpOptions(parser);
    const QCommandLineOption title(QStringLiteral("title"),
        QCoreApplication::translate("Script", "对话标题"), QStringLiteral("COVS"));
    parser.addOption(title);
    parser.addPositionalArgument(QStringLiteral("text"),
        QCoreApplication::translate("Script", "要发送的内容"), QStringLiteral("[TEXT...]"));
    if (!parser.parse(rest))
        return usageError(terminal, parserError(parser), parser);
    if (helpAsked(parser)) {
        *terminal.out << helpWithUsage(
            parser, QStringLiteral("quillora script --title COVS [TEXT...]"));
        terminal.out->flush();
        return command_status::kAnswered;
    }
    // value() is empty for an absent option too, so a missing and an empty title are refused
    // alike.
    const QString covs = parser.value(title);
    if (covs.isEmpty())
        return usageError(
            terminal, QCoreApplication::translate("Script", "缺少对话标题 COVS"), parser);
    const QString text = parser.positionalArguments().join(QLatin1Char(' '));

    // Making a backend may start a program or the windowless set-up, so it waits until the
    // arguments have passed. The whole joined text decides the jump: one extra word makes it an
    // ordinary message.
    const QString result = backend(isJumpCommand(text))->run(text, covs);
    int status = command_status::kAnswered;
    // A piped answer is written as it came; on a terminal it passes through terminalSafe, as an
    // error does in both cases.
    if (isScriptError(result)) {
        *terminal.err << terminalSafe(result) << Qt::endl;
        status = command_status::kFailed;
    } else {
        *terminal.out << (terminal.outputIsTerminal ? terminalSafe(result) : result) << Qt::endl;
    }
    terminal.out->flush();
    terminal.err->flush();
    return status;
}

bool isScriptCommandLine(int argc, char *argv[])
{
    // Works on the raw argv, so it can be asked before an application object exists.
    return argc >= 2 && qstrcmp(argv[1], "script") == 0;
}

int runScriptCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quietCommandLog();

    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const CommandTerminal terminal {
        &in, &out, &err, isatty(fileno(stdin)) != 0, isatty(fileno(stdout)) != 0};

    // Set when the work runs in this process, whose own secret store is then flushed before
    // leaving.
    bool local = false;
    const int status = runScriptCommand(
        app.arguments(), terminal, [&](bool jump) -> std::unique_ptr<ScriptBackend> {
            // Tried first for jumps and messages alike, so a running program gets both.
            if (SessionBus *bus = runningServiceBus())
                return makeBusScriptBackend(*bus);
            // A null bus makes startProgramForJump refuse with an error text instead of starting a
            // program it could not reach.
            if (jump)
                return startProgramForJump(sessionBusMayBeReachable() ? sessionBus() : nullptr);
            local = true;
            return makeLocalScriptBackend(startWindowless(err));
        });
    if (local)
        QCoro::waitFor(SecretStore::shared().flush());
    return status;
}

} // namespace quillora
