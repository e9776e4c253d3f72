/*
 * Tests the desktop side of the program at two levels. Some tests put the service and its desktop
 * interface on the session bus inside this process, with handlers that only record what reaches
 * them, and call it from a second connection. The others start the real program in temporary home
 * folders and judge it by exit status, output, log lines and the store it leaves. Both levels
 * claim the same bus name, so whatever holds it must be gone before the next test needs it.
 */
#include "app/intents/continue_intent.h"
#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "app/single_instance.h"
#include "app_fixtures.h"
#include "bots/bot_file.h"
#include "foundation/bot_file_opener.h"
#include "store/core_data_stack.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

using namespace quillora;
using namespace quillora::test;

namespace {

using Run = ProgramRun;

// The program as the desktop starts it, in a home folder of its own, with its debug lines.
QProcessEnvironment programEnvironment(const QString &home, bool withBus)
{
    // The offscreen platform lets the window's program start without a display, and the debug rule
    // brings out the log lines that secondStartHandsOverAndLeaves searches for.
    QProcessEnvironment env = homeEnvironment(home, withBus);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillora.*.debug=true"));
    return env;
}

// Runs the program to its end. Closing the write channel gives it end of file on standard input,
// so it cannot sit waiting for text there. A program that does not start within 10 seconds yields
// a default Run.
Run runProgram(
    const QString &home, const QStringList &arguments, bool withBus, const QString &workingDir = {})
{
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home, withBus));
    if (!workingDir.isEmpty())
        program.setWorkingDirectory(workingDir);
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    program.closeWriteChannel();
    if (!program.waitForStarted(10000))
        return {};
    return finishProgram(program);
}

// Only builds the message; callAndWait sends it. The arguments must follow the D-Bus signature of
// the method: Open, for one, takes a list of strings and then a map of platform data.
QDBusMessage applicationCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
        QLatin1String(dbus_names::kObjectPath), QStringLiteral("org.freedesktop.Application"),
        method);
    message.setArguments(arguments);
    return message;
}

} // namespace

// One instance a session, on a bus of the test's own: what the desktop opens reaches the running
// program, a second start hands over and leaves, and the script command's forms and statuses.
class TstDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void openHandsEachUrlToItsTaker();
    void activateRaises();
    void actionsAreRefused();
    void handOverChoosesOpenOrActivate();

    void secondStartHandsOverAndLeaves();
    void scriptCommandStatuses_data();
    void scriptCommandStatuses();
    void scriptCommandAsksTheRunningProgram();
    void jumpStartsTheProgram();

private:
    // What one in-process service needs, and what its handlers recorded. The folder is declared
    // first and so destroyed last, after the store whose database file lies in it.
    struct Served
    {
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<CoreDataStack> store;
        std::unique_ptr<AppService> service;
        std::unique_ptr<DesktopEntry> entry;
        std::unique_ptr<BotFileOpener> botFiles;
        QList<QUrl> imported;
        QList<QUrl> links;
        int raised = 0;
    };
    // The program's object with its desktop interface, in this process.
    std::unique_ptr<Served> serve();
    QDBusMessage callAndWait(const QDBusMessage &message);
    // Starts `quillora --stay` and waits until it holds the name.
    bool startInstance(QProcess &instance, const QString &home);
    static void stop(QProcess &instance);

    // Unusable until initTestCase puts a real connection here.
    QDBusConnection m_client {QString()};
};

void TstDesktop::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its own session bus");
    // A connection apart from sessionBus(), on which serve() registers, so a test's call leaves by
    // one connection and arrives by another, as it would from a different process.
    m_client = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("desktop-client"));
    QVERIFY(m_client.isConnected());
}

// Returns null when the service cannot be registered, which callers check first. The handlers keep
// a raw pointer to the Served object; it stays valid when the unique_ptr is returned, because the
// object itself does not move on the heap.
std::unique_ptr<TstDesktop::Served> TstDesktop::serve()
{
    auto s = std::make_unique<Served>();
    s->dir = std::make_unique<QTemporaryDir>();
    s->store = std::make_unique<CoreDataStack>(s->dir->filePath(QStringLiteral("App.sqlite")));
    Served *raw = s.get();
    s->botFiles = std::make_unique<BotFileOpener>(
        [raw](const QByteArray &, const QUrl &source) -> std::optional<QString> {
            raw->imported.append(source);
            return std::nullopt;
        });
    s->entry = std::make_unique<DesktopEntry>(s->botFiles.get());
    s->entry->setRaise([raw] { ++raw->raised; });
    s->entry->setUrlHandler([raw](const QUrl &url) { raw->links.append(url); });
    s->service = std::make_unique<AppService>(programIntentServices(*s->store));
    // Built before registerOn, so the desktop interface is already in place when calls can begin
    // to arrive.
    auto *adaptor = new ApplicationAdaptor(s->service.get(), s->entry.get());
    if (!s->service->registerOn(QDBusConnection::sessionBus()))
        return {};
    adaptor->setConnection(QDBusConnection::sessionBus());
    return s;
}

QDBusMessage TstDesktop::callAndWait(const QDBusMessage &message)
{
    // Sent asynchronously because the object that answers lives in this same thread: a blocking
    // call would hold up the event loop that has to produce the reply.
    return awaitMessage(m_client.asyncCall(message, 10000), 10000);
}

bool TstDesktop::startInstance(QProcess &instance, const QString &home)
{
    instance.setProcessEnvironment(programEnvironment(home, true));
    instance.start(QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("--stay")});
    if (!instance.waitForStarted(10000))
        return false;
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Looks for the name every 20 ms, up to 1500 times. It asks only whether anyone holds it, so
    // an instance left over from an earlier test would be taken for this one.
    for (int waited = 0; waited < 30000; waited += 20) {
        if (bus->isServiceRegistered(QLatin1String(dbus_names::kService)).value())
            return true;
        QTest::qWait(20);
    }
    return false;
}

void TstDesktop::stop(QProcess &instance)
{
    // Asks politely with SIGTERM first, giving the program 10 seconds to shut down and release the
    // bus name before it is killed.
    instance.terminate();
    if (!instance.waitForFinished(10000))
        instance.kill();
}

void TstDesktop::openHandsEachUrlToItsTaker()
{
    const std::unique_ptr<Served> s = serve();
    QVERIFY(s);
    QFile bot(s->dir->filePath(QStringLiteral("打开的.gpt")));
    QVERIFY(bot.open(QIODevice::WriteOnly));
    bot.write(createBot(BotAPIType::chatgpt, QStringLiteral("打开的")).toJsonBytes());
    bot.close();
    const QUrl file = QUrl::fromLocalFile(bot.fileName());
    const QUrl login(QStringLiteral("quillora://login?token=t1"));

    // Four entries take three ways: the .gpt file goes to the importer, the quillora link to the
    // link handler, and the last two are dropped without turning the reply into an error.
    const QDBusMessage reply = callAndWait(applicationCall(QStringLiteral("Open"),
        {QStringList {file.toString(QUrl::FullyEncoded), login.toString(),
             QStringLiteral("https://example.test/page"), QStringLiteral("no uri at all")},
            QVariantMap {}}));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The import may finish after the reply, so it is waited for; the links and the raise are
    // expected to be there already.
    QTRY_COMPARE(s->imported.size(), 1);
    QCOMPARE(s->imported.first(), file);
    // The link goes to the outside-link handler; the web page and the text go nowhere.
    QCOMPARE(s->links, QList<QUrl> {login});
    // One raise for the whole call, not one for each entry.
    QCOMPARE(s->raised, 1);
}

void TstDesktop::activateRaises()
{
    const std::unique_ptr<Served> s = serve();
    QVERIFY(s);
    const QDBusMessage reply
        = callAndWait(applicationCall(QStringLiteral("Activate"), {QVariantMap {}}));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(s->raised, 1);
    QVERIFY(s->imported.isEmpty());
    QVERIFY(s->links.isEmpty());
}

void TstDesktop::actionsAreRefused()
{
    const std::unique_ptr<Served> s = serve();
    QVERIFY(s);
    const QDBusMessage reply = callAndWait(applicationCall(QStringLiteral("ActivateAction"),
        {QStringLiteral("new-chat"), QVariantList {}, QVariantMap {}}));
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    // A refused action must have no side effect either, so the window stays where it is.
    QCOMPARE(s->raised, 0);
}

void TstDesktop::handOverChoosesOpenOrActivate()
{
    // Without a running instance there is nobody to hand over to.
    QCOMPARE(forwardToRunningInstance(m_client, {QUrl(QStringLiteral("quillora://tasks"))}),
        Forwarding::NoInstance);

    const std::unique_ptr<Served> s = serve();
    QVERIFY(s);
    // The hand-over blocks, so it runs on a connection of its own while this thread answers.
    const QDBusConnection caller
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
    // Both start as Failed, so a result the worker never wrote cannot pass for success.
    Forwarding opened = Forwarding::Failed;
    Forwarding activated = Forwarding::Failed;
    QThread *worker = QThread::create([&] {
        opened = forwardToRunningInstance(caller, {QUrl(QStringLiteral("quillora://tasks"))});
        activated = forwardToRunningInstance(caller, {});
    });
    worker->start();
    // The waiting runs this thread's event loop, which is what answers the worker's calls. The two
    // results are read only after the thread has finished.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
    delete worker;
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QCOMPARE(opened, Forwarding::Forwarded);
    QCOMPARE(activated, Forwarding::Forwarded);
    QCOMPARE(s->links.size(), 1);
    // One raise came from the call with a link and one from the call without, while only the first
    // added to the links.
    QCOMPARE(s->raised, 2);
}

void TstDesktop::secondStartHandsOverAndLeaves()
{
    QTemporaryDir home;
    QProcess instance;
    // The log lines go to standard error; merging the channels lets peek() and readAll() below
    // find them in one stream.
    instance.setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY(startInstance(instance, home.path()));

    // The second start has a home of its own: what it is given must land in the first one's.
    QTemporaryDir secondHome;
    QTemporaryDir work;
    QFile bot(work.filePath(QStringLiteral("交出的.gpt")));
    QVERIFY(bot.open(QIODevice::WriteOnly));
    bot.write(createBot(BotAPIType::chatgpt, QStringLiteral("交出的")).toJsonBytes());
    bot.close();
    // The file is named relative to the working folder, which the running instance does not share.
    // The import below can succeed only if the name is made absolute before it is handed over.
    const Run second = runProgram(secondHome.path(),
        {QStringLiteral("交出的.gpt"),
            QStringLiteral("quillora://login?user=%7B%7D&token=tok-secret-77")},
        true, work.path());
    QCOMPARE(second.status, 0);
    QVERIFY2(second.err.contains(QLatin1String("handed to the running instance: 2 URLs")),
        qPrintable(second.err));
    // It started nothing of its own.
    QVERIFY2(
        !second.err.contains(QLatin1String("offered on the session bus")), qPrintable(second.err));
    QVERIFY(!QFile::exists(storePath(secondHome.path())));

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // A fresh store is opened on each try, to read what the other process has written by
            // then.
            CoreDataStack store(storePath(home.path()));
            return filterBotsByTitle(fetchConversationBots(store), QStringLiteral("交出的")).size()
                == 1;
        }(),
        20000);
    // peek() leaves the output in the buffer, so each try searches from the start and readAll() at
    // the end still gets the whole log.
    QTRY_VERIFY(QString::fromUtf8(instance.peek(1 << 20))
                    .contains(QLatin1String("link from outside: quillora://login")));
    // The account module met it as a link from outside, which never signs anybody in.
    QTRY_VERIFY(QString::fromUtf8(instance.peek(1 << 20))
                    .contains(QLatin1String("sign-in callback refused: not from the login page")));

    // A plain second start only raises the running one.
    const Run plain = runProgram(secondHome.path(), {}, true);
    QCOMPARE(plain.status, 0);
    QTRY_VERIFY(QString::fromUtf8(instance.peek(1 << 20)).contains(QLatin1String("Activate")));
    stop(instance);
    // Read after the instance has stopped, so lines written during shutdown are searched for the
    // token too.
    const QString log = QString::fromUtf8(instance.readAll());
    // The sign-in token never reaches the log.
    QVERIFY2(!log.contains(QLatin1String("tok-secret-77")), qPrintable(log));
}

void TstDesktop::scriptCommandStatuses_data()
{
    // The exit statuses fall into three kinds: 0 for an answer, 1 for a request that failed or had
    // no text, 2 for wrong usage. In the failing server row, a 500 with an error message gives
    // empty output, that message on standard error behind its marker, and status 1.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("serverStatus"); // 0: the server is not asked
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errHas");
    QTest::newRow("answered") << QStringList {"script", "--title", "脚本", "你好"} << 200
                              << chatCompletionBody(QStringLiteral("脚本的回答")) << 0
                              << QStringLiteral("脚本的回答\n") << QString();
    QTest::newRow("failing server") << QStringList {"script", "--title", "脚本", "你好"} << 500
                                    << QByteArray(R"({"error":{"message":"模型过载"}})") << 1
                                    << QString() << QStringLiteral("[quillora-error]模型过载");
    QTest::newRow("empty text") << QStringList {"script", "--title", "脚本"} << 0 << QByteArray()
                                << 1 << QString()
                                << QStringLiteral("[quillora-error]出错了，输入内容为空");
    QTest::newRow("no title") << QStringList {"script", "你好"} << 0 << QByteArray() << 2
                              << QString() << QStringLiteral("用法：quillora script --title COVS");
    QTest::newRow("empty title") << QStringList {"script", "--title", "", "你好"} << 0
                                 << QByteArray() << 2 << QString()
                                 << QStringLiteral("缺少对话标题 COVS");
    QTest::newRow("bad option") << QStringList {"script", "--frobnicate"} << 0 << QByteArray() << 2
                                << QString() << QStringLiteral("frobnicate");
}

void TstDesktop::scriptCommandStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, serverStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errHas);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    if (serverStatus != 0)
        server.enqueue(ScriptedResponse::whole(serverStatus, body));

    // Nothing runs and there is no bus: the command runs here, without a window.
    const Run r = runProgram(home.path(), arguments, false);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(errHas), qPrintable(r.err));
    // Also proves that wrong usage and empty text are caught before anything is sent: those rows
    // expect no request at all.
    QCOMPARE(server.requests().size(), serverStatus != 0 ? 1 : 0);
}

void TstDesktop::scriptCommandAsksTheRunningProgram()
{
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    server.enqueue(
        ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("运行中的回答"))));
    QProcess instance;
    // Nothing here reads the instance's log, so its errors go straight to the test's own standard
    // error.
    instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(startInstance(instance, home.path()));

    // This command's own home has no settings, so only the running program can answer it.
    QTemporaryDir clientHome;
    const Run r = runProgram(clientHome.path(),
        {QStringLiteral("script"), QStringLiteral("--title"), QStringLiteral("运行中"),
            QStringLiteral("你好")},
        true);
    // Stopped before the checks, since a failing check returns from the function at once and would
    // skip this. It also means the store is opened below only after the program was told to quit.
    stop(instance);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("运行中的回答\n"));
    QVERIFY(!QFile::exists(storePath(clientHome.path())));
    CoreDataStack store(storePath(home.path()));
    QCOMPARE(filterBotsByTitle(fetchConversationBots(store), QStringLiteral("运行中")).size(), 1);
}

// Here no instance runs beforehand: the text asks for a jump, and the command itself has to bring
// the program up, report success and exit while that program stays.
void TstDesktop::jumpStartsTheProgram()
{
    QTemporaryDir home;
    const Run r = runProgram(home.path(),
        {QStringLiteral("script"), QStringLiteral("--title"), QStringLiteral("任意"),
            QStringLiteral("跳转到洛禾")},
        true);
    // The program the jump started holds the name now; it is stopped by its own process id.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const uint pid = bus->servicePid(QLatin1String(dbus_names::kService)).value();
    // A pid of 0 means nobody holds the name. It must not reach kill(), where 0 stands for the
    // caller's whole process group, this test included.
    if (pid != 0)
        ::kill(pid_t(pid), SIGTERM);
    // Compared only after the signal is sent, so a failure here does not leave the started program
    // running.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("跳转成功\n"));
    QVERIFY(pid != 0);
    // Waits for the name to be released, which shows that the signalled program is leaving the
    // bus.
    QTRY_VERIFY_WITH_TIMEOUT(
        !bus->isServiceRegistered(QLatin1String(dbus_names::kService)).value(), 10000);
}

QTEST_GUILESS_MAIN(TstDesktop)
#include "tst_desktop.moc"
