/*
 * Tests the "ask" and "continue" commands of the program at two levels. The first group calls
 * runIntentCommand and its helpers in this process: scripted replies go in through a backend
 * factory, and the recorded calls, the exit status and both output texts come back for comparison.
 * The second group, whose tests are named program… or runningInstance…, starts the built program
 * in a temporary home whose settings point at a fake model server in this process, then checks its
 * output, the requests the server saw and the store left on disk. Settings and server replies have
 * to be in place before the program starts, and the store is opened here only after the program
 * has ended. Tests that need a running window also need a session bus and are skipped without one.
 */
#include "app/intents/continue_intent.h"
#include "app/intents/intent_command.h"
#include "app/intents/terminal_text.h"
#include "app_fixtures.h"
#include "store/core_data_stack.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <pty.h>
#include <unistd.h>
#include <variant>

using namespace quillora;
using namespace quillora::test;

// QFETCH and addColumn carry row values as metatypes, so both types used as columns are declared
// here. The macro has to stand at global scope, which is why the names are written out in full and
// the lines come before the unnamed namespace.
Q_DECLARE_METATYPE(quillora::IntentError)
Q_DECLARE_METATYPE(quillora::test::ScriptedResponse)

namespace {

// Stands for the program's service: answers each call with the next scripted reply and
// writes the call down as "ask|<model>|<prompt>|<temperature>" or "continue|<title>|<prompt>|<id>".
struct Script
{
    // Consumed from the front, one for each backend call. A dialogue that calls the backend
    // several times, such as a choice among candidates followed by the answer, needs its replies
    // listed in the order of those calls.
    QList<std::variant<IntentAnswer, IntentError>> replies;
    QStringList calls;
    // Counts how often the command asked its factory for a backend. It is kept apart from calls
    // because making a backend is already too much for a usage error, even when nothing is asked
    // of it.
    int backendsMade = 0;
};

// Holds only a reference to the Script. The command owns the backend through a unique_ptr and may
// destroy it before returning, while the test still has to read the calls afterwards, so the
// Script must outlive the run.
class ScriptedBackend : public IntentBackend
{
public:
    explicit ScriptedBackend(Script &script)
        : m_script(script)
    {
    }

    IntentAnswer ask(GPT3AppEnum model, const QString &prompt, double temperature) override
    {
        // The call is recorded before next() can throw, so refused and failed calls show up in the
        // list too. QString::number writes the shortest usual form: 0.5 gives "0.5", while 2.0
        // gives "2" and 0 gives "0", which is how the expected rows spell them.
        m_script.calls.append(QStringList {
            QStringLiteral("ask"), rawValue(model), prompt, QString::number(temperature)}
                                  .join(QLatin1Char('|')));
        return next();
    }
    IntentAnswer continueConversation(
        const QString &title, const QString &prompt, const QString &conversation) override
    {
        // An empty prompt or conversation still takes its place between the bars.
        // "continue|工作|问题|" is a call with no conversation chosen, and "continue|工作||" is one that
        // has no prompt either.
        m_script.calls.append(
            QStringList {QStringLiteral("continue"), title, prompt, conversation}.join(
                QLatin1Char('|')));
        return next();
    }

private:
    IntentAnswer next()
    {
        // takeFirst needs a list that is not empty. A command that calls more often than its row
        // foresees gets an ordinary request failure instead, and the surplus call is already in
        // the record, so the comparison of the calls shows it.
        if (m_script.replies.isEmpty())
            throw IntentError(
                IntentError::Kind::RequestFailed, QStringLiteral("no reply scripted"));
        auto reply = m_script.replies.takeFirst();
        // Throwing copies the error out of the variant, so it outlives the local reply. The
        // command meets it as the same exception type that it would catch from any other backend.
        if (auto *error = std::get_if<IntentError>(&reply))
            throw *error;
        return std::get<IntentAnswer>(reply);
    }
    Script &m_script;
};

// "answer:<text>", "unsaved:<text>" (answered, not kept) or "<error kind>:<D-Bus message>", the
// way the bus would bring it.
std::variant<IntentAnswer, IntentError> replyFrom(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString kind = line.left(colon);
    const QString rest = line.mid(colon + 1);
    // The second member tells whether the exchange was kept. With true the command is expected to
    // end with 0, with false to print the answer all the same and end with 3.
    if (kind == QLatin1String("answer"))
        return IntentAnswer {rest, true};
    if (kind == QLatin1String("unsaved"))
        return IntentAnswer {rest, false};
    // Errors are built through the reader of bus errors, so what follows the colon must have the
    // wire form of that kind. For Ambiguous that is a question line followed by one line for each
    // candidate, with tabs between the fields.
    return IntentError::fromDBus(QStringLiteral("org.quillora.Quillora.Error.") + kind, rest);
}

struct Transcript
{
    int status = -1;
    QString out;
    QString err;
};

// Runs "quillora ARGUMENTS…" over the scripted backend, with `input` on standard input.
Transcript runScripted(QStringList arguments, Script &script, QString input, bool interactive,
    bool outputIsTerminal = false)
{
    // The streams work directly on these strings, so the output is in ran without a flush of its
    // own. The input is taken by value because a QTextStream needs a string it may hold by a
    // non-const pointer.
    Transcript ran;
    QTextStream in(&input, QIODevice::ReadOnly);
    QTextStream out(&ran.out, QIODevice::WriteOnly);
    QTextStream err(&ran.err, QIODevice::WriteOnly);
    // The command expects the program's name as the first argument, as in a real argument list, so
    // the rows can leave it out.
    arguments.prepend(QStringLiteral("quillora"));
    // The last two flags are independent. interactive says whether the command may put questions
    // and read replies from the input; outputIsTerminal says whether the answer's control
    // characters have to be made visible on standard output.
    ran.status = runIntentCommand(arguments, {&in, &out, &err, interactive, outputIsTerminal},
        [&script]() -> std::unique_ptr<IntentBackend> {
            ++script.backendsMade;
            return std::make_unique<ScriptedBackend>(script);
        });
    return ran;
}

// Makes every later insert into the store fail the way a full disk fails it.
bool fillStore(const QString &path)
{
    // The triggers become part of the store's schema, so they stay in the file and are met by
    // every program that opens it later. They refuse inserts into the two tables only: what is
    // already there can still be read. The store must exist beforehand, since a trigger needs its
    // table, and a second call on the same file fails because the triggers are already there.
    bool ok = true;
    {
        // The inner block ends the lives of the database handle and the query before
        // removeDatabase is called. Qt wants no copy of a connection left at that point, otherwise
        // it warns that the connection is still in use.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filler"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const char *table : {"bot", "chat_pair"}) {
            // Once opening or one statement has failed, the short circuit skips the rest and the
            // function returns false, which the callers check with QVERIFY.
            ok = ok
                && q.exec(
                    QStringLiteral("CREATE TRIGGER full_%1 BEFORE INSERT ON %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                        .arg(QLatin1String(table)));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("filler"));
    return ok;
}

// The transactions committed in a store's WAL, as SQLite left it: the frames of its current
// run (the header's salt) that end a commit, giving the file's size in pages.
int walCommits(const QString &storeFile)
{
    // Reads the file's bytes without opening the database, because a connection of its own could
    // move the log into the main file and change the very count that is wanted. A missing log, or
    // one too short for its 32-byte header, counts as no commits.
    QFile wal(storeFile + QStringLiteral("-wal"));
    if (!wal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = wal.readAll();
    if (all.size() < 32)
        return 0;
    // The log stores its numbers big-endian whatever the machine. The page size sits at byte 8 of
    // the header, and the eight salt bytes that mark the current run at byte 16.
    const qsizetype pageSize = qFromBigEndian<quint32>(all.constData() + 8);
    const QByteArray salt = all.mid(16, 8);
    int commits = 0;
    // Each frame is a 24-byte header and one page. With pages of 4096 bytes the frames start at
    // 32, 4152, 8272 and so on. The condition asks for a whole frame, so a frame cut off at the
    // end of the file is not counted.
    for (qsizetype at = 32; at + 24 + pageSize <= all.size(); at += 24 + pageSize) {
        // When SQLite starts the log again from the beginning it overwrites the old frames one by
        // one. Those not yet overwritten still carry the former salt, so the first frame that
        // differs ends the current run.
        if (all.mid(at + 8, 8) != salt)
            break;
        // Only the last frame of a transaction has a file size here; the others hold 0. A
        // transaction that wrote three pages has three frames and so adds one to the count, not
        // three.
        if (qFromBigEndian<quint32>(all.constData() + at + 4) != 0)
            ++commits;
    }
    return commits;
}

// The wire text of two matches, the newer one first. Their order matters to the rows that choose
// by number: "1" means p2 and "2" means p1. The last line ends right after its tab, which makes p1
// a conversation with an empty answer field.
const QString kTwoCandidates
    = QStringLiteral("哪一个？\n"
                     "x-quillora://s/C_Bot/p2\t2026-01-02T10:00:00Z\t较新的回答\n"
                     "x-quillora://s/C_Bot/p1\t2026-01-01T10:00:00Z\t");

} // namespace

// One object serves all the test functions, which run in the order of the slots below. The slots
// ending in _data fill the rows for the function of the same name and run before it.
class TstIntentCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLines_data();
    void commandLines();
    void helpNamesTheCommand_data();
    void helpNamesTheCommand();
    void errorsSurviveTheBus_data();
    void errorsSurviveTheBus();
    void onlyTheIntentCommandsAreTaken_data();
    void onlyTheIntentCommandsAreTaken();
    void controlCharactersBecomeVisible_data();
    void controlCharactersBecomeVisible();
    void outsideTextCannotDriveTheTerminal_data();
    void outsideTextCannotDriveTheTerminal();
    void candidatesReadAsTheyDoThroughTheBus_data();
    void candidatesReadAsTheyDoThroughTheBus();

    void programAnswersWithoutARunningInstance_data();
    void programAnswersWithoutARunningInstance();
    void programLoadsTheBusOnlyWhereOneCanAnswer_data();
    void programLoadsTheBusOnlyWhereOneCanAnswer();
    void programRunAloneKeepsNotesOffStandardError_data();
    void programRunAloneKeepsNotesOffStandardError();
    void programFailsOnAServerError();
    void programThatFailsBeforeItsStoreIsUsedClosesIt();
    void programReadsAnswersWithoutIdCreatedOrIndex_data();
    void programReadsAnswersWithoutIdCreatedOrIndex();
    void programContinuesFromStandardInput();
    void programAsksTheRunningInstance_data();
    void programAsksTheRunningInstance();
    void programCommitsTheAnswerWithTheRequest_data();
    void programCommitsTheAnswerWithTheRequest();
    void programReportsAnExchangeItCouldNotKeep_data();
    void programReportsAnExchangeItCouldNotKeep();
    void runningInstanceReportsAnExchangeItCouldNotKeep_data();
    void runningInstanceReportsAnExchangeItCouldNotKeep();
    void programAnswerOnATerminalIsDefused_data();
    void programAnswerOnATerminalIsDefused();
    void programKeepsAPartialAnswer_data();
    void programKeepsAPartialAnswer();
    void programJoinsSplitSurrogates_data();
    void programJoinsSplitSurrogates();

private:
    using Run = ProgramRun;
    // Runs the real program in `home` (settings pointing at the fake server) and keeps the
    // event loop turning, so the fake server in this process can answer it.
    Run runProgram(const QString &home, const QStringList &arguments, const QByteArray &input = {},
        bool withBus = false, const QProcessEnvironment &extra = {});
    // The base environment for every program started here. The caller says whether the program may
    // find the session bus, and useRuntimeFolder, if the test uses it, has to run first because
    // its choice is read here.
    QProcessEnvironment environment(const QString &home, bool withBus) const;
    // Points the program run in `home` at `server`, and keeps a conversation `title` there with
    // one exchange, answered "一". False when that run failed.
    bool keepOneExchange(const QString &home, FakeModelServer &server, const QString &title);
    // Starts the program with its window (offscreen) in `home` and waits for its bus name.
    void startInstance(QProcess &instance, const QString &home) const;
    // Runs with and without a runtime folder; every program of one test shares it, as the
    // programs of one session do.
    void addRuntimeFolderColumn();
    // Takes the choice from the current row, so it works only in a test whose _data function
    // called addRuntimeFolderColumn. It must come before the first program of the test is started.
    void useRuntimeFolder();

    // A client and a running instance see the same folder here although their homes differ. The
    // folder is removed together with the test object.
    QTemporaryDir m_runtime;
    // Read by environment() and set only by useRuntimeFolder(). It keeps its value from one test
    // function to the next until that function is called again.
    bool m_withRuntime = true;
};

// Each row is a whole dialogue: the arguments and typed input, the scripted replies, and then what
// must come of them. Calls, status and standard output are compared exactly, whereas errHas lists
// pieces that must occur somewhere on standard error. An empty errHas therefore makes no demand on
// standard error.
void TstIntentCommand::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errHas");

    const QStringList answer {QStringLiteral("answer:回答")};

    // Words left over after the options form one prompt with a single blank between them, so a
    // prompt need not be quoted. The recorded call also pins down the defaults, model Turbo and
    // temperature 0.5.
    QTest::newRow("ask with the defaults; prompt words are joined")
        << QStringList {"ask", "天", "为什么", "是蓝的"} << "" << false << answer
        << QStringList {"ask|Turbo|天 为什么 是蓝的|0.5"} << 0 << "回答\n"
        << QStringList {};
    QTest::newRow("ask with model and temperature")
        << QStringList {"ask", "--model", "GPT4", "--temperature", "1.3", "问题"} << "" << false
        << answer << QStringList {"ask|GPT4|问题|1.3"} << 0 << "回答\n"
        << QStringList {};
    QTest::newRow("short options")
        << QStringList {"ask", "-m", "GPT4_32", "-t", "0", "问题"} << "" << false << answer
        << QStringList {"ask|GPT4_32|问题|0"} << 0 << "回答\n"
        << QStringList {};
    // Only the final line break goes, the one that a shell's echo adds. The break between the two
    // lines is part of the prompt and must reach the model.
    QTest::newRow("prompt from standard input, whole, without its last line break")
        << QStringList {"ask"} << "第一行\n第二行\n"
        << false << answer << QStringList {"ask|Turbo|第一行\n第二行|0.5"} << 0 << "回答\n"
        << QStringList {};
    // With interactive set, the same empty argument list leads to a question. The question goes to
    // standard error, so standard output holds the answer alone and can be redirected.
    QTest::newRow("on a terminal the prompt is asked for")
        << QStringList {"ask"} << "问题\n"
        << true << answer << QStringList {"ask|Turbo|问题|0.5"} << 0 << "回答\n"
        << QStringList {"请说出新的问题"};
    // Model names are matched with their case, so "gpt4" is not GPT4. The message has to name the
    // offered models, and the empty call list together with status 2 shows that nothing was sent.
    QTest::newRow("a model that is not offered is a usage error")
        << QStringList {"ask", "--model", "gpt4", "问题"} << "" << false << QStringList {}
        << QStringList {} << 2 << "" << QStringList {"必须提供模型", "GPT4_32"};
    QTest::newRow("a temperature that is no number")
        << QStringList {"ask", "-t", "warm", "问题"} << "" << false << QStringList {}
        << QStringList {} << 2 << "" << QStringList {"--temperature: warm"};
    QTest::newRow("an unknown option")
        << QStringList {"ask", "--frobnicate", "问题"} << "" << false << QStringList {}
        << QStringList {} << 2 << "" << QStringList {"frobnicate"};
    QTest::newRow("a refusal is an error, not an answer")
        << QStringList {"ask", "问题"} << "" << false
        << QStringList {"PromptTooLong:当前字数 1025 超过了最大长度"}
        << QStringList {"ask|Turbo|问题|0.5"} << 1 << ""
        << QStringList {"当前字数 1025 超过了最大长度"};
    QTest::newRow("a failed request is an error")
        << QStringList {"ask", "问题"} << "" << false << QStringList {"RequestFailed:模型过载"}
        << QStringList {"ask|Turbo|问题|0.5"} << 1 << "" << QStringList {"模型过载"};
    // Status 3 sets this case apart from a failed request, which gives 1. The answer has been
    // received and is worth printing, so a script can use it and still learn that the conversation
    // does not contain it.
    QTest::newRow("an answer the store did not keep is printed, then reported")
        << QStringList {"ask", "问题"} << "" << false << QStringList {"unsaved:回答"}
        << QStringList {"ask|Turbo|问题|0.5"} << 3 << "回答\n"
        << QStringList {"❌ 对话保存失败"};
    QTest::newRow("continue: an answer the store did not keep is printed, then reported")
        << QStringList {"continue", "--title", "工作", "问题"} << "" << false
        << QStringList {"unsaved:回答"} << QStringList {"continue|工作|问题|"} << 3 << "回答\n"
        << QStringList {"❌ 对话保存失败"};
    // "nan" and "inf" must get the range message and not the one for text that is no number. NaN
    // is the awkward one: it compares false with everything, so a check that only asks "below 0 or
    // above 2" would let it through.
    for (const char *temperature : {"2.01", "-0.1", "nan", "inf"}) {
        QTest::addRow("temperature %s is refused before anything is sent", temperature)
            << QStringList {"ask", "-t", temperature, "问题"} << "" << false << QStringList {}
            << QStringList {} << 2 << "" << QStringList {"随机性必须是 0 到 2 之间的数"};
    }
    QTest::newRow("the ends of the temperature range are taken")
        << QStringList {"ask", "-t", "2", "问题"} << "" << false << answer
        << QStringList {"ask|Turbo|问题|2"} << 0 << "回答\n"
        << QStringList {};
    // The line break alone is printed. An empty text must not be taken for a missing answer, so
    // the status remains 0.
    QTest::newRow("an empty answer is still an answer")
        << QStringList {"ask", "问题"} << "" << false << QStringList {"answer:"}
        << QStringList {"ask|Turbo|问题|0.5"} << 0 << "\n"
        << QStringList {};

    QTest::newRow("continue with title and prompt")
        << QStringList {"continue", "--title", "工作", "问题"} << "" << false << answer
        << QStringList {"continue|工作|问题|"} << 0 << "回答\n"
        << QStringList {};
    QTest::newRow("continue reads the prompt from standard input")
        << QStringList {"continue", "--title", "工作"} << "问题\n"
        << false << answer << QStringList {"continue|工作|问题|"} << 0 << "回答\n"
        << QStringList {};
    QTest::newRow("a chosen conversation goes along")
        << QStringList {"continue", "--title", "工作", "--conversation", "x-quillora://s/C_Bot/p1",
               "问题"}
        << "" << false << answer << QStringList {"continue|工作|问题|x-quillora://s/C_Bot/p1"} << 0
        << "回答\n"
        << QStringList {};
    QTest::newRow("without a terminal a missing title is a usage error")
        << QStringList {"continue", "问题"} << "" << false << QStringList {} << QStringList {} << 2
        << "" << QStringList {"请说出对话标题"};
    QTest::newRow("on a terminal the title is asked for")
        << QStringList {"continue", "问题"} << "工作\n"
        << true << answer << QStringList {"continue|工作|问题|"} << 0 << "回答\n"
        << QStringList {"请说出对话标题"};
    // The first call has no conversation and is answered with the two candidates. The typed "2"
    // stands for the second of them, p1, and the command repeats the same call with that
    // identifier added. The second scripted reply then answers it.
    QTest::newRow("on a terminal one of several is chosen by number")
        << QStringList {"continue", "--title", "工作", "问题"} << "2\n"
        << true << QStringList {"Ambiguous:" + kTwoCandidates, "answer:回答"}
        << QStringList {"continue|工作|问题|", "continue|工作|问题|x-quillora://s/C_Bot/p1"} << 0
        << "回答\n"
        << QStringList {"哪一个？", "较新的回答"};
    QTest::newRow("on a terminal one of several is chosen by identifier")
        << QStringList {"continue", "--title", "工作", "问题"} << "x-quillora://s/C_Bot/p2\n"
        << true << QStringList {"Ambiguous:" + kTwoCandidates, "answer:回答"}
        << QStringList {"continue|工作|问题|", "continue|工作|问题|x-quillora://s/C_Bot/p2"} << 0
        << "回答\n"
        << QStringList {"哪一个？"};
    // Only two candidates are listed, so "9" fits neither a number nor an identifier. The call
    // list shows that there is no second request, and the identifiers on standard error let the
    // user name one with --conversation next time.
    QTest::newRow("a choice that fits none ends the command")
        << QStringList {"continue", "--title", "工作", "问题"} << "9\n"
        << true << QStringList {"Ambiguous:" + kTwoCandidates}
        << QStringList {"continue|工作|问题|"} << 1 << ""
        << QStringList {"x-quillora://s/C_Bot/p1"};
    QTest::newRow("without a terminal several matches are an error naming them")
        << QStringList {"continue", "--title", "工作", "问题"} << "" << false
        << QStringList {"Ambiguous:" + kTwoCandidates} << QStringList {"continue|工作|问题|"} << 1
        << "" << QStringList {"哪一个？", "x-quillora://s/C_Bot/p2", "x-quillora://s/C_Bot/p1"};
    // The prompt is not asked for at the start. The first call goes out without it and comes back
    // as ambiguous, the typed "1" picks p2, the second call is answered with the wish for a
    // prompt, and the next input line supplies it for the third. Asking earlier would make the
    // user type a prompt before knowing which conversation it goes to.
    QTest::newRow("on a terminal the prompt is asked for after the choice")
        << QStringList {"continue", "--title", "工作"} << "1\n问题\n"
        << true
        << QStringList {"Ambiguous:" + kTwoCandidates, "NeedsValue:请说出新的问题", "answer:回答"}
        << QStringList {"continue|工作||", "continue|工作||x-quillora://s/C_Bot/p2",
               "continue|工作|问题|x-quillora://s/C_Bot/p2"}
        << 0 << "回答\n"
        << QStringList {"请说出新的问题"};
    // The empty line is the reply to the question. The single recorded call is the one that led to
    // the question, so no further call follows the empty input.
    QTest::newRow("an empty answer to the prompt question sends nothing")
        << QStringList {"continue", "--title", "工作"} << "\n"
        << true << QStringList {"NeedsValue:请说出新的问题"} << QStringList {"continue|工作||"} << 1
        << "" << QStringList {"出错了，输入内容为空"};
}

void TstIntentCommand::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(bool, interactive);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, calls);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QStringList, errHas);

    Script script;
    // Appended in the order of the row, which is the order in which the backend hands them out.
    for (const QString &line : std::as_const(replies))
        script.replies.append(replyFrom(line));
    const Transcript ran = runScripted(arguments, script, input, interactive);

    // Compared first because a wrong call usually explains a wrong status or text as well, and a
    // failed comparison ends the test at that point.
    QCOMPARE(script.calls, calls);
    QCOMPARE(ran.status, status);
    QCOMPARE(ran.out, out);
    for (const QString &part : std::as_const(errHas))
        QVERIFY2(ran.err.contains(part), qPrintable(ran.err));
    if (status == 2)
        QCOMPARE(script.backendsMade, 0); // a usage error reaches neither the bus nor the store
}

// Help that was asked for ends with 0, a usage error with 2. Both show the usage line of the
// command concerned, so "ask" and "continue" have separate rows.
void TstIntentCommand::helpNamesTheCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("usage");
    QTest::newRow("ask --help") << QStringList {"quillora", "ask", "--help"} << 0
                                << "用法：quillora ask [选项]";
    QTest::newRow("continue -h") << QStringList {"quillora", "continue", "-h"} << 0
                                 << "用法：quillora continue [选项]";
    QTest::newRow("a usage error shows the usage")
        << QStringList {"quillora", "ask", "--bogus"} << 2 << "用法：quillora ask [选项]";
}

void TstIntentCommand::helpNamesTheCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, usage);
    QString inText;
    QString outText;
    QString errText;
    QTextStream in(&inText, QIODevice::ReadOnly);
    QTextStream outStream(&outText, QIODevice::WriteOnly);
    QTextStream errStream(&errText, QIODevice::WriteOnly);
    bool reached = false;
    // The factory only notes that it was reached and hands back nothing. Help and usage errors
    // must be finished before a backend is wanted, which the last check of this test confirms.
    const int got = runIntentCommand(arguments, {&in, &outStream, &errStream, false},
        [&reached]() -> std::unique_ptr<IntentBackend> {
            reached = true;
            return nullptr;
        });
    QCOMPARE(got, status);
    // Help that was asked for belongs on standard output, where it can be paged or searched. After
    // a usage error the same text goes to standard error, so that a script reading the output does
    // not take it for an answer.
    QVERIFY2((status == 0 ? outText : errText).contains(usage), qPrintable(outText + errText));
    // These are words of Qt's own command line help and error texts. Finding one would mean that a
    // part of the output had come from Qt untranslated.
    for (const char *english : {"Usage:", "Options:", "Arguments:", "Displays", "Unknown option"})
        QVERIFY2(
            !(outText + errText).contains(QLatin1String(english)), qPrintable(outText + errText));
    QVERIFY(!reached);
}

void TstIntentCommand::errorsSurviveTheBus_data()
{
    QTest::addColumn<IntentError>("error");
    QTest::addColumn<IntentError>("expected"); // what the caller reads back

    // A fixed time in UTC, so that the comparison does not depend on the zone of the machine. It
    // has whole seconds only, as the time in the candidates' text has.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const ConversationCandidate withAnswer {QStringLiteral("x-quillora://s/C_Bot/p2"),
        QStringLiteral("周报"), when, QStringLiteral("第一行\n第二行\t完")};
    const ConversationCandidate empty {
        QStringLiteral("x-quillora://s/C_Bot/p1"), QStringLiteral("周报"), when, std::nullopt};
    // Titles do not travel (the caller knows the title it asked for); an answer's line breaks
    // and tabs become blanks so that every candidate stays one line.
    ConversationCandidate withAnswerBack = withAnswer;
    // The expected candidate differs from the one sent in two ways. The title is empty, and
    // "第一行\n第二行\t完" has become "第一行 第二行 完", one blank for each break or tab.
    withAnswerBack.title.clear();
    withAnswerBack.lastAnswer = QStringLiteral("第一行 第二行 完");
    ConversationCandidate emptyBack = empty;
    emptyBack.title.clear();

    QTest::newRow("prompt needed")
        << IntentError::needsValue(QStringLiteral("prompts"), QStringLiteral("请说出新的问题"))
        << IntentError::needsValue(QStringLiteral("prompts"), QStringLiteral("请说出新的问题"));
    QTest::newRow("title needed") << IntentError::needsValue(
        QStringLiteral("title"), QStringLiteral("请说出对话标题"))
                                  << IntentError::needsValue(
                                         QStringLiteral("title"), QStringLiteral("请说出对话标题"));
    const QStringList offered {
        QStringLiteral("Turbo"), QStringLiteral("GPT4"), QStringLiteral("GPT4_32")};
    QTest::newRow("model with the offered values")
        << IntentError::needsValue(QStringLiteral("model"), QStringLiteral("必须提供模型"), offered)
        << IntentError::needsValue(
               QStringLiteral("model"), QStringLiteral("必须提供模型"), offered);
    // The error starts from the number 1500 and comes back as a kind and a finished sentence. The
    // number survives only inside the text, which is why the expected value is built from a
    // message and not from the same call.
    QTest::newRow("too long") << IntentError::tooLong(OpenAIItentError::exceedMaxPromptsToken(1500))
                              << IntentError(IntentError::Kind::PromptTooLong,
                                     QStringLiteral("当前字数 1500 超过了最大长度"));
    QTest::newRow("candidates") << IntentError::ambiguous({withAnswer, empty})
                                << IntentError::ambiguous({withAnswerBack, emptyBack});
    // A line break separates the candidates of an ambiguous error, but here it is part of the
    // message. The reader must treat it according to the error's kind and not cut each message at
    // its first line.
    QTest::newRow("a failure's text of several lines stays whole")
        << IntentError(IntentError::Kind::RequestFailed, QStringLiteral("第一行\n第二行"))
        << IntentError(IntentError::Kind::RequestFailed, QStringLiteral("第一行\n第二行"));
}

void TstIntentCommand::errorsSurviveTheBus()
{
    QFETCH(IntentError, error);
    QFETCH(IntentError, expected);
    // The name and the message are all that crosses the bus, so this pair of calls is the whole
    // journey without needing a bus. Whatever a caller should get back, such as the parameter, the
    // offered values or the candidates, has to be found in these two strings.
    const IntentError back = IntentError::fromDBus(error.dbusName(), error.dbusMessage());
    QVERIFY(error.dbusName().startsWith(QLatin1String("org.quillora.Quillora.Error.")));
    QCOMPARE(back.kind(), expected.kind());
    QCOMPARE(back.message(), expected.message());
    QCOMPARE(back.parameter(), expected.parameter());
    QCOMPARE(back.offered(), expected.offered());
    QCOMPARE(back.candidates(), expected.candidates());
}

// Only the first argument after the program's name decides, and it has to be the bare word. This
// leaves "./ask" free to mean a file and lets a start with options such as --stay go its usual
// way.
void TstIntentCommand::onlyTheIntentCommandsAreTaken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("taken");
    QTest::newRow("ask") << QStringList {"quillora", "ask", "x"} << true;
    QTest::newRow("continue") << QStringList {"quillora", "continue"} << true;
    QTest::newRow("no arguments") << QStringList {"quillora"} << false;
    QTest::newRow("a bot file called ask") << QStringList {"quillora", "./ask"} << false;
    QTest::newRow("an option first") << QStringList {"quillora", "--stay", "ask"} << false;
}

void TstIntentCommand::onlyTheIntentCommandsAreTaken()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, taken);
    QCOMPARE(isIntentCommand(arguments), taken);
}

void TstIntentCommand::controlCharactersBecomeVisible_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text, line breaks and tabs stay")
        << QStringLiteral("第一行\n\t第二行 😀") << QStringLiteral("第一行\n\t第二行 😀");
    QTest::newRow("window title") << QStringLiteral("\x1b]0;owned\x07")
                                  << QStringLiteral("\\x1b]0;owned\\x07");
    QTest::newRow("clipboard (OSC 52)") << QStringLiteral("a\x1b]52;c;ZXZpbA==\x1b\\b")
                                        << QStringLiteral("a\\x1b]52;c;ZXZpbA==\\x1b\\b");
    QTest::newRow("cleared screen")
        << QStringLiteral("\x1b[2J\x1b[H") << QStringLiteral("\\x1b[2J\\x1b[H");
    // The control characters are added as QChar because a hexadecimal escape in a literal takes
    // every hex digit that follows. "\x9b2J" would be read as the one character 0x9b2 and a J, not
    // as 0x9b followed by "2J".
    QTest::newRow("C1 controls") << QString(QChar(0x9b)) + QStringLiteral("2J") + QChar(0x9d)
            + QStringLiteral("0;t")
                                 << QStringLiteral("\\u009b2J\\u009d0;t");
    QTest::newRow("carriage return, bell, delete")
        << QStringLiteral("ok\rno\a\x7f") << QStringLiteral("ok\\x0dno\\x07\\x7f");
    // These are no control codes, yet they change what is read. After the override "gnp.exe" is
    // drawn from right to left and looks like "exe.png", and the zero-width space before it cannot
    // be seen at all.
    QTest::newRow("right-to-left override in a title")
        << u"Work\u200b\u202egnp.exe\u202c"_qs << u"Work\\u200b\\u202egnp.exe\\u202c"_qs;
}

void TstIntentCommand::controlCharactersBecomeVisible()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(terminalSafe(text), shown);
}

// The rows separate two rules. Standard output is escaped only when it is a terminal, because a
// pipe should get the model's text unchanged. Standard error is escaped in every row here, also
// where the answer goes to a pipe.
void TstIntentCommand::outsideTextCannotDriveTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("outputIsTerminal");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errHas");

    const QStringList ask {"ask", "问题"};
    const QString osc52 = QStringLiteral("\x1b]52;c;ZXZpbA==\x07");
    const QString csi = QString(QChar(0x9b)) + QStringLiteral("2J");
    QTest::newRow("answer with OSC 52 on a terminal")
        << ask << "" << false << true << "answer:前" + osc52 + "后"
        << "前\\x1b]52;c;ZXZpbA==\\x07后\n"
        << "";
    QTest::newRow("answer with OSC 52 on a pipe stays as it came")
        << ask << "" << false << false << "answer:前" + osc52 + "后"
        << "前" + osc52 + "后\n"
        << "";
    QTest::newRow("answer with a C1 control on a terminal")
        << ask << "" << false << true << "answer:" + csi << "\\u009b2J\n"
        << "";
    // The text comes from whatever the server sent as its error, so it is treated like an answer.
    // outputIsTerminal is false here and the escaping on standard error is expected nevertheless.
    QTest::newRow("error page with a window title, on a pipe")
        << ask << "" << false << false << "RequestFailed:<title>\x1b]0;owned\x07</title>"
        << ""
        << "<title>\\x1b]0;owned\\x07</title>";
    QTest::newRow("listed candidates with a cleared screen")
        << QStringList {"continue", "--title", "工作", "问题"} << "" << false << false
        << "Ambiguous:哪一个？\nx-quillora://s/C_Bot/p2\t2026-01-02T10:00:00Z\t\x1b[2J\x1b[H清屏"
        << ""
        << "\\x1b[2J\\x1b[H清屏";
    // The list shown before the question is a path of its own beside the plain error listing in
    // the row above. "9" fits no candidate, so one scripted reply is enough and the command ends
    // after the list.
    QTest::newRow("candidates to choose from, on a terminal")
        << QStringList {"continue", "--title", "工作", "问题"} << "9\n"
        << true << false
        << "Ambiguous:哪一个？\nx-quillora://s/C_Bot/p2\t2026-01-02T10:00:00Z\t" + osc52 << ""
        << "\\x1b]52;c;ZXZpbA==\\x07";
}

void TstIntentCommand::outsideTextCannotDriveTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(bool, interactive);
    QFETCH(bool, outputIsTerminal);
    QFETCH(QString, reply);
    QFETCH(QString, out);
    QFETCH(QString, errHas);

    Script script;
    script.replies.append(replyFrom(reply));
    const Transcript ran = runScripted(arguments, script, input, interactive, outputIsTerminal);
    QCOMPARE(ran.out, out);
    // An empty errHas is contained in any text, so for those rows only the character check below
    // has an effect.
    QVERIFY2(ran.err.contains(errHas), qPrintable(ran.err));
    // Goes through the whole of standard error, not just the expected piece. Line breaks and tabs
    // may occur, as may everything from the blank upward except 0x7f and the range 0x80 to 0x9f. A
    // carriage return, 0x0d, would fail, while surrogate halves lie far above the range and pass.
    for (const QChar c : std::as_const(ran.err))
        QVERIFY2(c == u'\n' || c == u'\t'
                || (c >= u' ' && c != QChar(0x7f) && (c < QChar(0x80) || c > QChar(0x9f))),
            qPrintable(QStringLiteral("raw control character U+%1 on standard error")
                           .arg(c.unicode(), 4, 16)));
}

// Two rows because the candidates are printed by the plain listing and by the question on a
// terminal. The "9" is a choice that fits none, so both runs stop after the list and need no
// second reply.
void TstIntentCommand::candidatesReadAsTheyDoThroughTheBus_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("interactive");
    QTest::newRow("listed") << "" << false;
    QTest::newRow("to choose from, on a terminal") << "9\n" << true;
}

// A command run alone meets the conversations' answers whole; through the running window they
// come one line each, at most 80 characters. The list reads the same either way.
void TstIntentCommand::candidatesReadAsTheyDoThroughTheBus()
{
    QFETCH(QString, input);
    QFETCH(bool, interactive);
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The first answer has line breaks and a code block and runs to 131 characters: 31 up to the
    // last break, then 100 more. It therefore needs both the joining of lines and the cut at 80.
    // The second is short and must come through whole.
    const IntentError alone = IntentError::ambiguous({
        {QStringLiteral("x-quillora://s/C_Bot/p2"), QStringLiteral("周报"), when,
            QStringLiteral("下面是代码：\n\n```python\nprint(1)\n```\n") + QString(100, u'长')},
        {QStringLiteral("x-quillora://s/C_Bot/p1"), QStringLiteral("周报"), when,
            QStringLiteral("短的回答")},
    });
    const QStringList arguments {"continue", "--title", "周报", "问题"};
    Script direct;
    direct.replies.append(alone);
    const Transcript ranAlone = runScripted(arguments, direct, input, interactive);
    Script bus;
    // The same error after the round trip through name and message. The command gets its
    // candidates already shortened here, and whole in the run above, so equal output means that
    // shortening an already shortened text changes nothing.
    bus.replies.append(IntentError::fromDBus(alone.dbusName(), alone.dbusMessage()));
    const Transcript ranThroughTheBus = runScripted(arguments, bus, input, interactive);

    QCOMPARE(ranAlone.status, ranThroughTheBus.status);
    QCOMPARE(ranAlone.err, ranThroughTheBus.err);
    // Each candidate on one line: none of the answer's own lines stands alone.
    const QStringList lines = ranAlone.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.contains(QStringLiteral("print(1)")), qPrintable(ranAlone.err));
    // Every line that names the first candidate is examined. Each line break of the answer became
    // one blank, so the two after "下面是代码：" show as two blanks, and the ellipsis proves that the
    // 100 repeated characters were cut.
    for (const QString &line : lines) {
        if (!line.contains(QStringLiteral("C_Bot/p2")))
            continue;
        QVERIFY2(line.contains(QStringLiteral("下面是代码：  ```python print(1) ``` 长")),
            qPrintable(line));
        QVERIFY2(line.contains(u'…'), qPrintable(line));
    }
    QVERIFY2(ranAlone.err.contains(QStringLiteral("短的回答")), qPrintable(ranAlone.err));
}

// Called from a _data function. It supplies the column and both rows, so such a test runs twice
// and needs no rows of its own.
void TstIntentCommand::addRuntimeFolderColumn()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("runtime folder") << true;
    QTest::newRow("no runtime folder") << false;
}

void TstIntentCommand::useRuntimeFolder()
{
    QFETCH(bool, runtimeFolder);
    m_withRuntime = runtimeFolder;
}

QProcessEnvironment TstIntentCommand::environment(const QString &home, bool withBus) const
{
    // homeEnvironment gives the base, and the changes made here win over it. In the second case
    // the variable is removed and not merely left alone, since a runtime folder inherited from the
    // session would make the row test something else.
    QProcessEnvironment env = homeEnvironment(home, withBus);
    if (m_withRuntime)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    else
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The command needs no display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // With these gone too, a command that tried to open a window would have no display to fall
    // back on. Starts that do open one must set QT_QPA_PLATFORM again themselves.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// The checks in here return only from this function, not from the test that called it. A caller
// has to look at QTest::currentTestFailed() afterwards and leave if it is set.
void TstIntentCommand::startInstance(QProcess &instance, const QString &home) const
{
    QProcessEnvironment env = environment(home, true);
    // Put back after environment() took it out: this start opens a window, and offscreen lets it
    // do so without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    instance.setProcessEnvironment(env);
    instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    instance.start(QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("--stay")});
    QVERIFY(instance.waitForStarted(10000));
    // The start of the process says little, as the name appears on the bus only later. A command
    // run before that would find nobody to ask, so the test polls for up to 20 seconds while its
    // event loop keeps turning.
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus()
                                 .interface()
                                 ->isServiceRegistered(QStringLiteral("org.quillora.Quillora"))
                                 .value(),
        20000);
}

bool TstIntentCommand::keepOneExchange(
    const QString &home, FakeModelServer &server, const QString &title)
{
    // The settings stay in the home, so later runs there reach the same server without writing
    // them again.
    writeSettings(home,
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    // The reply has to be waiting before the program sends its request. That request stays in the
    // server's record, which is why tests that call this and then run one more command expect two
    // requests.
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("一"))));
    return runProgram(home,
               {QStringLiteral("continue"), QStringLiteral("--title"), title,
                   QStringLiteral("第一问")})
               .status
        == 0;
}

TstIntentCommand::Run TstIntentCommand::runProgram(const QString &home,
    const QStringList &arguments, const QByteArray &input, bool withBus,
    const QProcessEnvironment &extra)
{
    QProcess program;
    QProcessEnvironment env = environment(home, withBus);
    // Applied last, so a caller can override anything set above. This is how a test moves
    // XDG_DATA_HOME to another place or gives back the platform that environment() removed.
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    if (!program.waitForStarted(10000))
        return {};
    program.write(input);
    // Ends the program's standard input. A command without a prompt in its arguments reads the
    // input to its end and would otherwise wait for more.
    program.closeWriteChannel();
    return finishProgram(program);
}

void TstIntentCommand::programAnswersWithoutARunningInstance_data()
{
    addRuntimeFolderColumn();
}

// The program is given no bus, so it has to do the whole job in its own process: read the
// settings, ask the server, print the answer and store the exchange. Each of the four is checked
// in turn.
void TstIntentCommand::programAnswersWithoutARunningInstance()
{
    useRuntimeFolder();
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    server.enqueue(
        ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("命令行的回答"))));

    const Run r = runProgram(home.path(),
        {QStringLiteral("ask"), QStringLiteral("--model"), QStringLiteral("GPT4"),
            QStringLiteral("你好")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("命令行的回答\n"));
    QCOMPARE(server.requests().size(), 1);
    // The option's name and the name on the wire differ: GPT4 on the command line must arrive as
    // "gpt-4" in the request body.
    QCOMPARE(QJsonDocument::fromJson(server.requests().first().body)
                 .object()
                 .value(QStringLiteral("model")),
        QJsonValue(QStringLiteral("gpt-4")));
    // The prompt is not logged at the default level.
    QVERIFY2(!r.err.contains(QStringLiteral("你好")), qPrintable(r.err));

    // Opened only now that the program has ended, so what is read is what it left on disk.
    // Exchanges of "ask" are looked up under the title "来自Siri", and there must be exactly one
    // such conversation with exactly one pair.
    CoreDataStack store(storePath(home.path()));
    const QList<Bot> asked
        = filterBotsByTitle(fetchConversationBots(store), QStringLiteral("来自Siri"));
    QCOMPARE(asked.size(), 1);
    const StoreResult<Bot> whole = store.bot(asked.first().id);
    QVERIFY(whole);
    QCOMPARE(whole->conversationPairs->size(), 1);
    QCOMPARE(whole->conversationPairs->first().gpt, QStringLiteral("命令行的回答"));
}

void TstIntentCommand::programLoadsTheBusOnlyWhereOneCanAnswer_data()
{
    QTest::addColumn<bool>("withBus");
    // The first row withholds the bus through the environment. The second passes the session bus
    // on, and the expectation for the key exchange's module changes with it.
    QTest::newRow("the bus address names no socket") << false;
    QTest::newRow("a session bus") << true;
}

// The D-Bus and keyring client libraries cost a command more than its request does: it never
// maps them. One with a bus still asks the keyring over it, mapping only the key exchange's
// module; one that finds no bus to ask maps not even that.
void TstIntentCommand::programLoadsTheBusOnlyWhereOneCanAnswer()
{
    QFETCH(bool, withBus);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    QTemporaryDir trace;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("回答"))));

    // The dynamic loader writes its own account of the files it opens into a separate folder. That
    // keeps it out of the program's standard error, which is shown when the run fails.
    const QProcessEnvironment extra = loaderTracing(trace.path(), QStringLiteral("files"));
    const Run r = runProgram(
        home.path(), {QStringLiteral("ask"), QStringLiteral("你好")}, {}, withBus, extra);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("回答\n"));

    const QByteArray opened = loaderTrace(trace.path());
    // Proves that the trace works. An empty trace would satisfy all the checks below that a
    // library is absent.
    QVERIFY2(opened.contains("libQt6Core.so"), opened.constData());
    QCOMPARE(opened.contains("libquillora_secretcrypto.so"), withBus);
    QVERIFY(!opened.contains("libquillora_bus.so"));
    QVERIFY(!opened.contains("libQt6DBus.so"));
    QVERIFY(!opened.contains("libdbus-1.so"));
    QVERIFY(!opened.contains("libqt6keychain.so"));
}

// Standard error carries the command's errors: start-up's notes (no product server, secrets
// kept in a file) stay out of it unless the logging rules ask for them.
void TstIntentCommand::programRunAloneKeepsNotesOffStandardError_data()
{
    // A row with no expected notes demands an entirely empty standard error. The last row turns
    // the notes on through Qt's logging rules and so shows that they exist and are merely held
    // back, not lost.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("expected");
    const QStringList ask {QStringLiteral("ask"), QStringLiteral("你好")};
    const QStringList resume {
        QStringLiteral("continue"), QStringLiteral("--title"), QStringLiteral("笔记")};
    QTest::newRow("ask") << ask << QByteArray() << QString() << QStringList();
    QTest::newRow("continue") << resume << QByteArray("你好\n") << QString() << QStringList();
    QTest::newRow("notes asked for")
        << ask << QByteArray() << QStringLiteral("quillora.*.info=true")
        << QStringList {
               QStringLiteral("no product server address"), QStringLiteral("no keyring answered")};
}

void TstIntentCommand::programRunAloneKeepsNotesOffStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("回答"))));
    QProcessEnvironment extra;
    if (!rules.isEmpty())
        extra.insert(QStringLiteral("QT_LOGGING_RULES"), rules);

    // Run without a bus in every row, which is what gives start-up something to note: with no bus
    // there is no keyring to answer.
    const Run r = runProgram(home.path(), arguments, input, false, extra);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("回答\n"));
    if (expected.isEmpty())
        QCOMPARE(r.err, QString());
    for (const QString &note : expected)
        QVERIFY2(r.err.contains(note), qPrintable(r.err));
}

void TstIntentCommand::programFailsOnAServerError()
{
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    // A failure status with the usual JSON error body. The command should show the message inside
    // the body and not the body itself.
    server.enqueue(ScriptedResponse::whole(500, R"({"error":{"message":"服务器坏了"}})"));

    const Run r = runProgram(home.path(), {QStringLiteral("ask"), QStringLiteral("你好")});
    QVERIFY(r.status != 0);
    QVERIFY(r.status != -1);
    // Nothing may reach standard output, or a script that captures it would take the error for an
    // answer.
    QCOMPARE(r.out, QString());
    // Once, as the command's error; no log line repeats it.
    QVERIFY2(r.err.count(QStringLiteral("服务器坏了")) == 1, qPrintable(r.err));
}

// The store opens beside the command from its start: a command that fails before it uses the
// store still closes it as a command's close leaves it, not as a crash would.
void TstIntentCommand::programThatFailsBeforeItsStoreIsUsedClosesIt()
{
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    // A long answer: the next start checks the whole file as it opens, which takes a while.
    const QString answer(3 * 1024 * 1024, u'x');
    // Three MiB make the store large enough that the second run is likely to fail while its store
    // is still being opened, which is the moment this test is about.
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(answer)));
    Run r = runProgram(home.path(), {QStringLiteral("ask"), QStringLiteral("第一问")});
    QVERIFY2(r.status == 0, qPrintable(r.err));

    // No prompt on standard input: refused before anything is sent or stored.
    r = runProgram(home.path(), {QStringLiteral("ask")}, "\n");
    // Status 1 and an unchanged request count show that the second run was refused. The one
    // request is that of the first run.
    QCOMPARE(r.status, 1);
    QCOMPARE(server.requests().size(), 1);
    const QString path = storePath(home.path());
    // Two ends are accepted, a log left on purpose or a clean close; a store that bears neither
    // mark was not closed. The question is asked before the stack below opens the same file, since
    // that would be a further use of it.
    QVERIFY(StoreAdmission::takeWalLeft(path) || StoreAdmission::endedCleanly(path));
    CoreDataStack store(path);
    // Still the one conversation of the first run: the refused command added none.
    QCOMPARE(filterBotsByTitle(fetchConversationBots(store), QStringLiteral("来自Siri")).size(), 1);
}

// Several OpenAI-style servers leave out "id", "created" and a choice's "index".
void TstIntentCommand::programReadsAnswersWithoutIdCreatedOrIndex_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks"); // one chunk: a whole body
    QTest::newRow("whole answer") << QList<QByteArray> {
        R"({"object":"chat.completion","model":"m","choices":[{"message":{"role":"assistant","content":"没有编号的回答"}}]})"};
    QTest::newRow("streamed answer")
        << QList<QByteArray> {"data: "
                              "{\"object\":\"chat.completion.chunk\",\"model\":\"m\",\"choices\":[{"
                              "\"delta\":{\"content\":\"没有编号\"}}]}\n\n",
               "data: "
               "{\"object\":\"chat.completion.chunk\",\"model\":\"m\",\"choices\":[{\"delta\":{"
               "\"content\":\"的回答\"}}]}\n\n",
               "data: [DONE]\n\n"};
}

// A missing field must not make the reader throw the answer away. The two rows take different
// paths, one parsing a whole body and the other joining the pieces of a stream, and both have to
// give the same text.
void TstIntentCommand::programReadsAnswersWithoutIdCreatedOrIndex()
{
    QFETCH(QList<QByteArray>, chunks);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    // The number of chunks decides the form. The first row has one and is sent as a plain body,
    // the second has three, the last being the end marker, and is sent as events.
    server.enqueue(chunks.size() == 1 ? ScriptedResponse::whole(200, chunks.first())
                                      : ScriptedResponse::events(chunks));

    const Run r = runProgram(home.path(), {QStringLiteral("ask"), QStringLiteral("你好")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("没有编号的回答\n"));
}

// Both runs use the same arguments and get their prompts from standard input. No conversation has
// the title at first, so the first run has to make it and the second has to find it by that title.
void TstIntentCommand::programContinuesFromStandardInput()
{
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("一"))));
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("二"))));

    const QStringList arguments {
        QStringLiteral("continue"), QStringLiteral("--title"), QStringLiteral("笔记")};
    Run r = runProgram(home.path(), arguments, "第一问\n");
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("一\n"));
    r = runProgram(home.path(), arguments, "第二问\n");
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("二\n"));

    // The second run continued the conversation the first one made.
    QCOMPARE(server.requests().size(), 2);
    const QStringList texts = sentTexts(server.requests().at(1).body);
    // Only the last three texts are compared, because the request may begin with others. Their
    // order shows that the earlier question and answer were sent again before the new question.
    QCOMPARE(texts.mid(texts.size() - 3),
        (QStringList {QStringLiteral("第一问"), QStringLiteral("一"), QStringLiteral("第二问")}));
    CoreDataStack store(storePath(home.path()));
    QCOMPARE(filterBotsByTitle(fetchConversationBots(store), QStringLiteral("笔记")).size(), 1);
}

void TstIntentCommand::programAsksTheRunningInstance_data()
{
    addRuntimeFolderColumn();
}

void TstIntentCommand::programAsksTheRunningInstance()
{
    useRuntimeFolder();
    // The test process and the programs it starts must be on the same bus, as startInstance
    // watches for the name there. With no bus the test is skipped, not failed.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("needs a session bus of its own (run under dbus-run-session)");

    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir instanceHome;
    writeSettings(instanceHome.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    // One reply only. If the command were to ask the server by itself as well, the count of
    // requests below would show it.
    server.enqueue(
        ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("运行中的程序回答"))));

    QProcess instance;
    startInstance(instance, instanceHome.path());
    if (QTest::currentTestFailed())
        return;

    // This command's own home points nowhere, so only the running program can answer it.
    QTemporaryDir clientHome;
    const Run r
        = runProgram(clientHome.path(), {QStringLiteral("ask"), QStringLiteral("你好")}, {}, true);
    // A second start hands itself to the running one and leaves.
    QProcessEnvironment display;
    // This start is an ordinary one with a window, so it needs the platform that environment()
    // took away.
    display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run second = runProgram(clientHome.path(), {QStringLiteral("--stay")}, {}, true, display);
    // Stopped before any check is made. A failed check returns from the test at once, and the
    // instance has already ended by then.
    instance.terminate();
    if (!instance.waitForFinished(10000))
        instance.kill();

    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("运行中的程序回答\n"));
    QCOMPARE(server.requests().size(), 1);
    // The client's home would have got a store if the command had done the work itself. Both
    // programs have run by now, so this covers the second start too.
    QVERIFY(!QFile::exists(storePath(clientHome.path())));
    QVERIFY2(second.status == 0, qPrintable(second.err));
    QVERIFY(!QFile::exists(storePath(clientHome.path())));
}

void TstIntentCommand::programCommitsTheAnswerWithTheRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("ask") << QStringList {QStringLiteral("ask"), QStringLiteral("第二问")};
    QTest::addRow("continue") << QStringList {QStringLiteral("continue"), QStringLiteral("--title"),
        QStringLiteral("笔记"), QStringLiteral("第二问")};
}

// A command stores its exchange in two commits when its answer takes longer than its store's
// opening: the question as soon as it can, and the answer together with the conversation's
// request, so that no kill leaves one without the other. (An answer in before the store is
// open is stored with its question at once.)
void TstIntentCommand::programCommitsTheAnswerWithTheRequest()
{
    QFETCH(QStringList, arguments);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    QVERIFY(keepOneExchange(home.path(), server, QStringLiteral("笔记")));
    const QString file = storePath(home.path());
    // The first run leaves its log behind, and its commits are taken as the base. The check that
    // there are any makes sure that the log is there to be counted at all.
    const int before = walCommits(file);
    QVERIFY(before > 0);

    ScriptedResponse answer
        = ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("回答二")));
    // One second is meant to be longer than the opening of the store, so the question is stored
    // while the answer is still on its way. Without the pause the answer could arrive first, and a
    // single commit would then be correct.
    answer.chunks.first().pauseBeforeMs = 1000;
    server.enqueue(answer);
    const Run r = runProgram(home.path(), arguments);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("回答二\n"));
    // Counted before the store is opened below, since closing a last connection can move the log
    // into the main file and remove it. If the base was 5, the log must now hold 7; a count of 8
    // would mean that the answer and the request were stored apart.
    QCOMPARE(walCommits(file) - before, 2);

    CoreDataStack store(file);
    bool found = false;
    // "ask" puts the answer into another conversation than "continue" does, so all of them are
    // searched and the one whose last pair holds the new answer is taken. The flag keeps the test
    // from passing when none does.
    for (const Bot &bot : fetchConversationBots(store)) {
        const StoreResult<Bot> whole = store.bot(bot.id);
        QVERIFY(whole);
        if (whole->conversationPairs->isEmpty()
            || whole->conversationPairs->last().gpt != QStringLiteral("回答二"))
            continue;
        found = true;
        // The request kept with the conversation must already contain the new answer. A command
        // continued from an older request would send the model a conversation without its last
        // reply.
        QVERIFY(QString::fromUtf8(whole->storedRequestUtf8()).contains(QStringLiteral("回答二")));
    }
    QVERIFY(found);
}

void TstIntentCommand::programReportsAnExchangeItCouldNotKeep_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    // Two commands and three faults give six rows. The command and the fault are passed as plain
    // words, and the test turns them into arguments and into the damage to be done.
    for (const char *command : {"ask", "continue"}) {
        // The writes of the store fail the way a full disk fails them.
        QTest::addRow("%s, disk full", command) << command << "disk full";
        // The store cannot be made at all, so it runs in memory and keeps nothing.
        QTest::addRow("%s, no store folder", command) << command << "no folder";
        // The store file cannot be written, not even by root.
        QTest::addRow("%s, read-only store file", command) << command << "read-only";
    }
}

void TstIntentCommand::programReportsAnExchangeItCouldNotKeep()
{
    QFETCH(QString, command);
    QFETCH(QString, fault);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    const QString title = QStringLiteral("笔记");
    const QStringList arguments = command == QLatin1String("ask")
        ? QStringList {QStringLiteral("ask"), QStringLiteral("第二问")}
        : QStringList {
            QStringLiteral("continue"), QStringLiteral("--title"), title, QStringLiteral("第二问")};
    // A conversation with one kept exchange, made before the fault.
    QVERIFY(keepOneExchange(home.path(), server, title));
    Run r;

    QProcessEnvironment extra;
    QString immutable;
    if (fault == QLatin1String("disk full")) {
        // Possible only after the exchange above is stored, because from here on no insert
        // succeeds.
        QVERIFY(fillStore(storePath(home.path())));
    } else if (fault == QLatin1String("no folder")) {
        // A regular file stands where the data folder should be, so no folder can be made below
        // it. The store in the home is untouched by this and can be inspected afterwards at its
        // usual path.
        const QString blocker = home.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        extra.insert(QStringLiteral("XDG_DATA_HOME"), blocker);
    } else {
        immutable = storePath(home.path());
        QFile::setPermissions(immutable, QFile::ReadOwner);
        // Permission bits do not hold root back, so a test run as root marks the file immutable as
        // well. Not every file system knows that mark, and then the case cannot be set up.
        if (geteuid() == 0
            && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), immutable}) != 0)
            QSKIP("root writes any file, and this file system cannot make one immutable");
    }

    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("二"))));
    r = runProgram(home.path(), arguments, {}, false, extra);
    // Taken back before the first check. An immutable file could be neither opened for writing
    // here nor deleted with the temporary home if a failed check ended the test early.
    if (!immutable.isEmpty() && geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), immutable});
    QFile::setPermissions(storePath(home.path()), QFile::ReadOwner | QFile::WriteOwner);

    // One request from the exchange made beforehand and one from this run. The fault in the store
    // must not keep the command from asking, nor make it ask twice.
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(r.out, QStringLiteral("二\n"));
    QVERIFY2(r.err.contains(QStringLiteral("❌ 对话保存失败")), qPrintable(r.err));
    QCOMPARE(r.status, 3);

    // Nothing of the second exchange is in the store.
    CoreDataStack store(storePath(home.path()));
    const QList<Bot> all = fetchConversationBots(store);
    // For "ask" this also means that no conversation was made for the new question: the one that
    // remains is that of the earlier exchange.
    QCOMPARE(all.size(), 1);
    const StoreResult<Bot> kept = store.bot(all.first().id);
    QVERIFY(kept);
    QCOMPARE(kept->conversationPairs->size(), 1);
    QCOMPARE(kept->conversationPairs->first().gpt, QStringLiteral("一"));
}

void TstIntentCommand::runningInstanceReportsAnExchangeItCouldNotKeep_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("ask") << QStringLiteral("ask");
    QTest::newRow("continue") << QStringLiteral("continue");
}

// The same promise as for a command run alone, but the fault now lies with another process. That
// the exchange was not kept has to travel back over the bus along with the answer, so that the
// client can print the one and report the other.
void TstIntentCommand::runningInstanceReportsAnExchangeItCouldNotKeep()
{
    QFETCH(QString, command);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("needs a session bus of its own (run under dbus-run-session)");
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir instanceHome;
    writeSettings(instanceHome.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    const QString title = QStringLiteral("笔记");
    // A conversation with one kept exchange, made before the disk fills.
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("一"))));
    // Run without a bus and before the instance exists, so this command creates the store that the
    // instance opens later.
    const Run first = runProgram(instanceHome.path(),
        {QStringLiteral("continue"), QStringLiteral("--title"), title, QStringLiteral("第一问")});
    QVERIFY2(first.status == 0, qPrintable(first.err));
    // The writes of the store fail the way a full disk fails them.
    QVERIFY(fillStore(storePath(instanceHome.path())));
    QProcess instance;
    // The triggers are already in the file when the instance opens it, so it meets them on its
    // first insert.
    startInstance(instance, instanceHome.path());
    if (QTest::currentTestFailed())
        return;

    // Only the running program can answer: this command's own home points nowhere.
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("二"))));
    QTemporaryDir clientHome;
    const QStringList arguments = command == QLatin1String("ask")
        ? QStringList {QStringLiteral("ask"), QStringLiteral("第二问")}
        : QStringList {
            QStringLiteral("continue"), QStringLiteral("--title"), title, QStringLiteral("第二问")};
    const Run r = runProgram(clientHome.path(), arguments, {}, true);
    instance.terminate();
    if (!instance.waitForFinished(10000))
        instance.kill();

    // The first is from the preparation, the second was sent by the instance for the client.
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(r.out, QStringLiteral("二\n"));
    QVERIFY2(r.err.contains(QStringLiteral("❌ 对话保存失败")), qPrintable(r.err));
    QCOMPARE(r.status, 3);
    QVERIFY(!QFile::exists(storePath(clientHome.path())));
}

void TstIntentCommand::programAnswerOnATerminalIsDefused_data()
{
    // Both rows get the same answer from the server and differ only in what standard output is.
    // The printed column holds bytes, because the comparison is made with what came through the
    // descriptor.
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QByteArray>("printed");
    const QString answer = QStringLiteral("前\x1b]52;c;ZXZpbA==\x07中\x1b]0;owned\x07")
        + QChar(0x9b) + QStringLiteral("2J后");
    QTest::newRow("pseudo-terminal")
        << true << QByteArray("前\\x1b]52;c;ZXZpbA==\\x07中\\x1b]0;owned\\x07\\u009b2J后\n");
    QTest::newRow("pipe") << false << (answer + QLatin1Char('\n')).toUtf8();
}

void TstIntentCommand::programAnswerOnATerminalIsDefused()
{
    QFETCH(bool, terminal);
    QFETCH(QByteArray, printed);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    server.enqueue(ScriptedResponse::whole(200,
        chatCompletionBody(QStringLiteral("前\x1b]52;c;ZXZpbA==\x07中\x1b]0;owned\x07")
            + QChar(0x9b) + QStringLiteral("2J后"))));

    int master = -1;
    int slave = -1;
    if (terminal)
        QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QProcess program;
    program.setProcessEnvironment(environment(home.path(), false));
    // Runs in the child between fork and exec, so it may call only functions allowed there, and
    // dup2 is one. It puts the terminal in the place of standard output alone, so the program
    // finds a terminal there while its input and error channels stay pipes.
    if (terminal)
        program.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    program.start(
        QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("ask"), QStringLiteral("你好")});
    QVERIFY(program.waitForStarted(10000));
    program.closeWriteChannel();
    // A blocking wait would stop the event loop, and with it the fake server that has to answer
    // the program. The loop turns in steps of 10 ms and gives up after about a minute.
    for (int waited = 0; program.state() != QProcess::NotRunning && waited < 60000; waited += 10)
        QTest::qWait(10);
    QCOMPARE(program.exitCode(), 0);

    QByteArray got;
    // This process's own copy of the slave end is closed before reading. While it is open the
    // terminal still has a writer, and read() would wait for more once the text is used up; after
    // that it fails or returns 0 and the loop ends. Reading starts only when the program has
    // finished, so the answer must stay short enough for the terminal's buffer.
    if (terminal) {
        ::close(slave);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        ::close(master);
        got.replace("\r\n", "\n"); // the terminal's own line ends
    } else {
        got = program.readAllStandardOutput();
    }
    QCOMPARE(got, printed);
}

namespace {

QByteArray escapedChunkEvent(const QByteArray &content)
{
    return R"(data: {"object":"chat.completion.chunk","model":"m","choices":[{"delta":{"content":")"
        + content + "\"}}]}\n\n";
}

} // namespace

// After a fault the answer's text that came before it is printed as the answer is, the error
// goes to standard error, the exit status is 1, and the exchange is stored with both, as the
// window keeps it. A redirect and a body that never ends store nothing as a success.
void TstIntentCommand::programKeepsAPartialAnswer_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QString>("error");

    ScriptedResponse closed
        = ScriptedResponse::events({escapedChunkEvent("部分"), escapedChunkEvent("回答")});
    // The server breaks the connection off after both pieces. The row after this one ends in good
    // order but without the [DONE] event, and its error text is a different one.
    closed.ending = ScriptedResponse::Ending::CloseAbruptly;
    QTest::newRow("connection closed early") << closed << "部分回答"
                                             << "服务器提前关闭了连接";
    QTest::newRow("no end marker")
        << ScriptedResponse::events({escapedChunkEvent("部分"), escapedChunkEvent("回答")})
        << "部分回答"
        << "回答缺少结束标记，可能不完整";
    // The body and the header both name the other place. The program may neither follow the header
    // nor pass the body off as an answer.
    ScriptedResponse redirect = ScriptedResponse::whole(
        302, "Found. Redirecting to https://elsewhere.example/", "text/plain");
    redirect.headers.append(
        qMakePair(QByteArray("Location"), QByteArray("https://elsewhere.example/")));
    QTest::newRow("redirect") << redirect << ""
                              << "服务器要求转到别处，已拒绝";
    QList<QByteArray> endless {R"({"choices":[{"message":{"content":")"};
    // The loop counts from 0 to 4 MiB inclusive in steps of 256 KiB, which makes 17 blocks or 4.25
    // MiB. That takes the message past the limit of 4 MiB named in the expected error.
    for (qsizetype sent = 0; sent <= 4 * 1024 * 1024; sent += 256 * 1024)
        endless << QByteArray(256 * 1024, 'x');
    ScriptedResponse capped = ScriptedResponse::events(endless, 0);
    // The server keeps the connection open after the last block, so the program ends only if it
    // stops by itself at the limit.
    capped.ending = ScriptedResponse::Ending::Hang;
    QTest::newRow("body without an end") << capped << ""
                                         << "回答中的一条消息超过 4 MiB，已停止接收";
}

void TstIntentCommand::programKeepsAPartialAnswer()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, partial);
    QFETCH(QString, error);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    server.enqueue(response);

    const Run r = runProgram(home.path(), {QStringLiteral("ask"), QStringLiteral("你好")});
    QCOMPARE(r.status, 1);
    // A partial answer gets its line break like a whole one. Without any text nothing is printed
    // at all, in contrast to an empty answer that succeeded, which prints the line break.
    QCOMPARE(r.out, partial.isEmpty() ? QString() : partial + QLatin1Char('\n'));
    QCOMPARE(r.err, error + QLatin1Char('\n'));

    CoreDataStack store(storePath(home.path()));
    const QList<Bot> asked
        = filterBotsByTitle(fetchConversationBots(store), QStringLiteral("来自Siri"));
    QCOMPARE(asked.size(), 1);
    const StoreResult<Bot> whole = store.bot(asked.first().id);
    QVERIFY(whole);
    QCOMPARE(whole->conversationPairs->size(), 1);
    const UserChatGPTPair pair = whole->conversationPairs->first();
    // The pair is kept but marked as failed. With some text in hand the answer field holds that
    // text and the error has a field of its own; with none, the error text takes the place of the
    // answer.
    QVERIFY(!pair.resSuccess);
    if (partial.isEmpty()) {
        QCOMPARE(pair.gpt, error);
    } else {
        QCOMPARE(pair.gpt, partial);
        QCOMPARE(pair.gptError, std::optional(error));
    }
}

// A pair split across two events joins again; a half left alone prints as U+FFFD, as a
// JavaScript client shows it.
void TstIntentCommand::programJoinsSplitSurrogates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("events");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QByteArray done = "data: [DONE]\n\n";
    QTest::newRow("split in the first event")
        << escapedChunkEvent("\\ud83d") + escapedChunkEvent("\\udc4bb") + done << true << "👋b\n"
        << "";
    // The halves stand behind 99 letters and before 60 more, so joining them must not depend on
    // their being at the start of the answer, and none of the text around them may be lost.
    QTest::newRow("split in the middle")
        << escapedChunkEvent(QByteArray(99, 'a') + "\\ud83d")
            + escapedChunkEvent("\\udc4b" + QByteArray(60, 'b')) + done
        << true << QString(99, u'a') + QStringLiteral("👋") + QString(60, u'b') + QLatin1Char('\n')
        << "";
    // The end marker comes while the first half is still waiting for its partner. It has to be
    // given out then as the replacement character and not dropped.
    QTest::newRow("a half alone at the end")
        << escapedChunkEvent("ab\\ud83d") + done << true << "ab\uFFFD\n"
        << "";
    QTest::newRow("whole answer, a half alone") << QByteArray(
        R"({"object":"chat.completion","model":"m","choices":[{"message":{"role":"assistant","content":"a\udc4b"}}]})")
                                                << false << "a\uFFFD\n"
                                                << "";
    QTest::newRow("error body, a half alone")
        << QByteArray(R"({"error":{"message":"坏了\ud83d"}})") << false << ""
        << "坏了\uFFFD\n";
}

void TstIntentCommand::programJoinsSplitSurrogates()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, events);
    QFETCH(QString, out);
    QFETCH(QString, err);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(),
        {{QStringLiteral("use_azure_api"), false},
            {QStringLiteral("customHost"), server.baseUrl().toString()}});
    // The expected error text also steers the server: an empty one means status 200, any other
    // 500. All events go out as one body whose type marks it as a stream, so the pieces are told
    // apart by the blank lines between them.
    server.enqueue(ScriptedResponse::whole(
        err.isEmpty() ? 200 : 500, body, events ? "text/event-stream" : "application/json"));
    const Run r = runProgram(home.path(), {QStringLiteral("ask"), QStringLiteral("你好")});
    QCOMPARE(r.status, err.isEmpty() ? 0 : 1);
    QCOMPARE(r.out, out);
    // An exact comparison, so a lone half in the answer must not cause a warning on standard error
    // either.
    QCOMPARE(r.err, err);
}

// A main function with an event loop but without a window system. The fake server needs the loop,
// and the tests themselves open no window, so they run where there is no display.
QTEST_GUILESS_MAIN(TstIntentCommand)
#include "tst_intent_command.moc"
