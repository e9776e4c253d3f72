/*
 * Checks the built program from outside and the functions that wire it from inside. For the
 * outside part, run() starts the executable as a child process with a prepared environment and
 * hands back its exit status and its whole output, and the tests judge by texts found in that
 * output. The later tests start no process: they call the wiring functions directly and look at
 * what reached the user's notice, the account configuration or the QML engine. The child runs
 * share one home folder, so files left by one run are there for the next; the import test
 * therefore deletes the conversation store before each of its rows.
 */
#include "app/intents/continue_intent.h"
#include "app/main_window.h"
#include "app/module_wiring.h"
#include "app/program.h"
#include "app/window_wiring.h"
#include "bots/bot_file.h"
#include "foundation/chat_config.h"
#include "foundation/settings_store.h"
#include "markdown/image_network_factory.h"
#include "server/main_user.h"
#include "store/core_data_stack.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Runs the real program the way scripts/run does, in a home folder of its own.
class TstProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithItsWindow();
    void firstFrameCompilesWhatItShows_data();
    void firstFrameCompilesWhatItShows();
    void commandLineNeedsNoDisplay_data();
    void commandLineNeedsNoDisplay();
    void importsOpenedBotFiles_data();
    void importsOpenedBotFiles();
    void argumentsBecomeUrls();
    void storeNoticesReachTheUser();
    void unreadableSettingsReachTheUser();
    void accountAddressesReachTheAccountConfiguration();
    void signedInAvatarReachesTheChatCore();
    void qmlEnginesFetchPicturesUnderThePolicy();

private:
    struct Run
    {
        // Stays -1 unless the program ended by itself with a normal exit, so a test that expects 0
        // or 2 also fails on a crash, a timeout or a program that never started. Runs given
        // `until` report -1 too, whatever the exit was.
        int status = -1;
        QString log;
    };
    // Runs the program until it ends, or, given `until`, until its log shows that text; then it
    // is stopped.
    // `logging` adds logging rules to the program's own.
    Run run(const QStringList &arguments, bool display = true, const QString &until = {},
        const QString &logging = {});
    // One folder for all rows and tests of this object, deleted with it.
    QTemporaryDir m_home;
};

TstProgram::Run TstProgram::run(
    const QStringList &arguments, bool display, const QString &until, const QString &logging)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The two XDG folders are set along with HOME because an inherited XDG value takes precedence
    // over HOME and would lead the program to the real user's files.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    if (display) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        // Set empty rather than left alone: a platform named in the tests' own environment, such
        // as offscreen, would otherwise hide that a command wants a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    // No socket exists at this path, so the run cannot reach the session bus of the desktop it is
    // started from.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=/nonexistent/quillora-bus"));
    // Replaces any inherited rules. Rules are separated by semicolons: with `logging` as
    // qt.qml.import=true the value becomes quillora.*.debug=true;qt.qml.import=true.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("quillora.*.debug=true") + (logging.isEmpty() ? QString() : u';' + logging));
    program.setProcessEnvironment(env);
    // Printed help goes to standard output and Qt's log to standard error by default; merged, one
    // string holds both, in the order they arrive.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    if (!until.isEmpty()) {
        QString log;
        // A deadline, not a count of reads: a chatty log returns from each wait at once.
        const QDeadlineTimer deadline(30000);
        // Ends when the text shows, the program ends or 30 seconds pass. The caller is not told
        // which, so it has to look for the text in the log itself.
        while (!log.contains(until) && program.state() != QProcess::NotRunning
            && !deadline.hasExpired()) {
            // No event loop runs here, so this wait is also what lets QProcess notice output and
            // the program's end. Its result does not matter: after 50 ms of silence the read below
            // adds nothing and the loop's conditions are tested again.
            program.waitForReadyRead(50);
            log += QString::fromUtf8(program.readAll());
        }
        // Asks first, so that the program can shut down in order, and kills only after ten more
        // seconds.
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        // Adds what was printed during shutdown, so the log can run on well past `until`.
        return {-1, log + QString::fromUtf8(program.readAll())};
    }
    // Also false when the program could not be started. Either way the result is the default Run:
    // status -1 and an empty log.
    if (!program.waitForFinished(30000)) {
        program.kill();
        return {};
    }
    // exitCode() means something only after a normal exit; a crash is turned into -1.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
        QString::fromUtf8(program.readAll())};
}

void TstProgram::startsWithItsWindow()
{
    const Run r = run({}, true, QStringLiteral("first frame"));
    QVERIFY2(r.log.contains(QLatin1String("first frame")), qPrintable(r.log));
    QVERIFY2(r.log.contains(QLatin1String("URL pre-handlers installed: 1")), qPrintable(r.log));
    QVERIFY(r.log.contains(QLatin1String("crash and usage reporting off")));
}

void TstProgram::firstFrameCompilesWhatItShows_data()
{
    // What the QML loader reads before the first frame of a window that opens narrower than its
    // sidebar (the offscreen screen is 800 pixels wide): neither its hidden sheets nor the
    // sidebar, nor the layouts module that only later screens use, nor the conversation list's
    // cards, which are made as the list fades in after that frame. Nor are the modules of later
    // screens imported, each import costing the loader its qmldir and its types' registration.
    QTest::addColumn<QString>("notBefore");
    // The quotes belong to the text searched for: they make it match a module's whole name, so
    // "Quillora.Chat" would not be found in a longer name that merely starts the same way. The
    // file rows further down match a part of a path instead.
    QTest::newRow("layouts module") << "\"QtQuick.Layouts\"";
    QTest::newRow("conversation screen's module") << "\"Quillora.Screens\"";
    QTest::newRow("chat module") << "\"Quillora.Chat\"";
    QTest::newRow("account module, for the sidebar") << "\"Quillora.Account\"";
    QTest::newRow("sheets") << "Quillora/Window/WindowSheets.qml";
    QTest::newRow("settings page") << "Quillora/Window/SettingsView.qml";
    QTest::newRow("image viewer") << "Quillora/Window/ImageViewer.qml";
    QTest::newRow("sidebar") << "Quillora/Window/Sidebar.qml";
    QTest::newRow("sidebar's user banner") << "Quillora/Account/qml/UserBanner.qml";
    QTest::newRow("conversation card") << "Quillora/Library/qml/ConversationCard.qml";
}

void TstProgram::firstFrameCompilesWhatItShows()
{
    QFETCH(QString, notBefore);
    const Run r
        = run({}, true, QStringLiteral("first frame"), QStringLiteral("qt.qml.import=true"));
    // The log goes on to the program's exit, and parts loaded after the first frame are allowed,
    // so the checks below look only at what stands before this position. It is -1 if the frame
    // never came.
    const qsizetype firstFrame = r.log.indexOf(QLatin1String("first frame"));
    QVERIFY2(firstFrame > 0, qPrintable(r.log.right(2000)));
    // The trace names what is read, so the test sees the loader at all.
    QVERIFY(r.log.left(firstFrame).contains(QLatin1String("Quillora/Window/RootView.qml")));
    QVERIFY2(!r.log.left(firstFrame).contains(notBefore), qPrintable(notBefore));
}

void TstProgram::commandLineNeedsNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printed");
    // The text need only occur somewhere in the output, so each row gives a telling part of it.
    // Status 0 goes with help and version, 2 with a command line that is refused.
    QTest::newRow("help") << QStringList {"--help"} << 0 << "用法：quillora [选项] [files...]";
    QTest::newRow("help names every command")
        << QStringList {"--help"} << 0 << "quillora script --help";
    // The two literals are joined at compile time, so QUILLORA_VERSION has to be a string literal.
    QTest::newRow("version") << QStringList {"--version"} << 0 << "quillora " QUILLORA_VERSION;
    QTest::newRow("bad option") << QStringList {"--frobnicate"} << 2 << "未知选项“frobnicate”";
    QTest::newRow("help of Qt's options is still taken")
        << QStringList {"--help-all"} << 0 << "显示版本信息";
    QTest::newRow("script help") << QStringList {"script", "--help"} << 0
                                 << "用法：quillora script";
    QTest::newRow("ask help") << QStringList {"ask", "--help"} << 0 << "用法：quillora ask";
    QTest::newRow("ask with a temperature out of range")
        << QStringList {"ask", "-t", "5", "问题"} << 2 << "随机性必须是 0 到 2 之间的数";
    QTest::newRow("continue bad option")
        << QStringList {"continue", "--frobnicate"} << 2 << "frobnicate";
}

void TstProgram::commandLineNeedsNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, printed);
    // Without `until`, run() waits for the program's own end, which makes the status below a real
    // exit code.
    const Run r = run(arguments, false);
    QVERIFY2(r.log.contains(printed), qPrintable(r.log));
    QCOMPARE(r.status, status);
    // Qt's own words (the parser's headings, its option texts and errors) in Chinese too.
    for (const char *english : {"Usage:", "Options:", "Arguments:", "Displays", "Unknown option"})
        QVERIFY2(!r.log.contains(QLatin1String(english)), qPrintable(r.log));
}

void TstProgram::importsOpenedBotFiles_data()
{
    // A leading @ marks a file that the test writes into the home folder with the row's contents:
    // @bot.gpt becomes bot.gpt there. Other arguments are passed as they stand and their contents
    // are not used.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("storedTitle"); // the conversation the import leaves, if any

    // Built by the program's own code, so the accepted row keeps up with the fields a bot file
    // needs.
    const QByteArray bot
        = createBot(BotAPIType::chatgpt, QStringLiteral("打开的机器人")).toJsonBytes();
    QTest::newRow("bot file becomes a conversation")
        << QStringLiteral("@bot.gpt") << bot << QStringLiteral("bot file imported")
        << QStringLiteral("打开的机器人");
    QTest::newRow("bot file without a bot's fields is refused")
        << QStringLiteral("@empty.gpt") << QByteArray(R"({"title":"x"})")
        << QStringLiteral("机器人文件缺少必要的内容") << QString();
    QTest::newRow("web bot file is refused")
        << QStringLiteral("https://example.test/x.gpt") << QByteArray()
        << QStringLiteral("not a local file") << QString();
    // Same bytes as in the accepted row; only the name differs, so the refusal has to come from
    // the name.
    QTest::newRow("other file") << QStringLiteral("@notes.txt") << bot
                                << QStringLiteral("not a bot file") << QString();
    // The name holds a real escape and a real bell character, which together would set a
    // terminal's title. The log must show them spelled out as the visible characters \x1b and
    // \x07. A hex escape in C++ swallows every hex digit that follows, so the ] and the dot after
    // them matter.
    QTest::newRow("a refused file's name cannot drive the terminal")
        << QStringLiteral("@\x1b]0;owned\x07.gpt") << QByteArray(R"({"title":"x"})")
        << QStringLiteral("\\x1b]0;owned\\x07.gpt") << QString();
    QTest::newRow("missing bot file") << QStringLiteral("/nonexistent/x.gpt") << QByteArray()
                                      << QStringLiteral("no such regular file") << QString();
}

void TstProgram::importsOpenedBotFiles()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, contents);
    QFETCH(QString, logged);
    QFETCH(QString, storedTitle);
    if (argument.startsWith(QLatin1Char('@'))) {
        argument = m_home.filePath(argument.mid(1));
        // Closed at the end of this block, which flushes the contents to disk before the program
        // starts.
        QFile f(argument);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    // Has to match the XDG_DATA_HOME that run() sets, since the program derives its store's place
    // from that folder.
    const QString storeFile
        = m_home.filePath(QStringLiteral(".local/share/Quillora/quillora/App.sqlite"));
    // The empty suffix is the database itself, the others are SQLite's side files, which belong to
    // it and must go with it. Starting from no store is what makes the count below exactly 0 or 1.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(storeFile + QLatin1String(suffix));
    // The window stays open; the run ends once the file was taken or refused.
    const Run r = run({argument}, true, logged);
    QVERIFY2(r.log.contains(logged), qPrintable(r.log));
    // Holds for each row: no raw escape character may reach the output, whether or not the name
    // had one.
    QVERIFY(!r.log.contains(QLatin1Char('\x1b')));

    // Opened only now that run() has returned, so the test reads what the program left on disk and
    // not a store still in use.
    CoreDataStack store(storeFile);
    const QList<Bot> conversations = fetchConversationBots(store);
    QCOMPARE(conversations.size(), storedTitle.isEmpty() ? 0 : 1);
    if (!storedTitle.isEmpty())
        QCOMPARE(conversations.first().title, storedTitle);
}

void TstProgram::argumentsBecomeUrls()
{
    // A relative path is resolved against the folder in the second argument, an absolute one
    // ignores it, and a web address keeps its scheme instead of being read as a path. The order of
    // the arguments is kept.
    const QList<QUrl> urls = openedUrls({QStringLiteral("bots/a.gpt"), QStringLiteral("/tmp/b.gpt"),
                                            QStringLiteral("https://example.test/c.gpt")},
        QStringLiteral("/home/user"));
    QCOMPARE(urls.size(), 3);
    QCOMPARE(urls[0], QUrl::fromLocalFile(QStringLiteral("/home/user/bots/a.gpt")));
    QCOMPARE(urls[1], QUrl::fromLocalFile(QStringLiteral("/tmp/b.gpt")));
    QCOMPARE(urls[2].scheme(), QStringLiteral("https"));
}

void TstProgram::storeNoticesReachTheUser()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("App.sqlite"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 200 times 12 bytes gives 2400 bytes that do not begin with SQLite's header. An empty
        // file would not do, as SQLite takes it for a new database.
        file.write(QByteArray("not a store\n").repeated(200));
    }
    CoreDataStack broken(path);
    QStringList shown;
    reportStoreNotices(broken, [&shown](const QString &notice) { shown << notice; });
    QCOMPARE(shown.size(), 1);
    // The damaged file is moved aside, and the notice has to tell the user where it went.
    QVERIFY(shown.first().contains(QDir::toNativeSeparators(broken.openReport().movedTo)));

    // A store that opened as it should says nothing.
    CoreDataStack sound(dir.filePath(QStringLiteral("Sound.sqlite")));
    QStringList none;
    reportStoreNotices(sound, [&none](const QString &notice) { none << notice; });
    QVERIFY(none.isEmpty());
}

void TstProgram::unreadableSettingsReachTheUser()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The JSON breaks off after a comma with its brace still open, so it cannot be parsed,
        // although the setting before that is well formed.
        file.write("{\"api_maxTokens\": 12,");
    }
    // Must stand before the store is made, because the warning comes while the file is read. It
    // also makes the warning required: the test fails if it does not appear.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("settings file unreadable")));
    const SettingsStore broken(path);
    QStringList shown;
    reportSettingsNotice(broken, [&shown](const QString &notice) { shown << notice; });
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().contains(QDir::toNativeSeparators(path)));
    QVERIFY(shown.first().contains(QStringLiteral("默认设置")));

    // This file was never written: a missing settings file is a normal first start and gives no
    // notice.
    const SettingsStore sound(dir.filePath(QStringLiteral("sound.json")));
    QStringList none;
    reportSettingsNotice(sound, [&none](const QString &notice) { none << notice; });
    QVERIFY(none.isEmpty());
}

void TstProgram::accountAddressesReachTheAccountConfiguration()
{
    // Calls the hook as start-up would and then reads AccountConfig directly. The values are held
    // outside any object, so they outlast this test.
    const AppInitHooks hooks = makeStartupHooks();
    hooks.setAccountAddresses(QStringLiteral("login.example.test"),
        QStringLiteral("https://login.example.test"),
        QStringLiteral("https://login.example.test/profile"));
    QCOMPARE(AccountConfig::loginHost, QStringLiteral("login.example.test"));
    QCOMPARE(AccountConfig::loginURL, QStringLiteral("https://login.example.test"));
    QCOMPARE(AccountConfig::profileURL, QStringLiteral("https://login.example.test/profile"));
}

void TstProgram::signedInAvatarReachesTheChatCore()
{
    SettingsStore users(m_home.filePath(QStringLiteral("users.json")));
    MainUser::setStore(&users);
    // The test itself never passes the picture to ChatConfig; the link between the signed-in user
    // and the chat core has to come from this call.
    wireModules();
    QuilloraUser server;
    server.UserID = QStringLiteral("u1");
    server.Avatar = QStringLiteral("https://img.example.test/u1.png");
    MainUser::saveCurrent(MainUser(server, HankoCreateUserResponse {}));
    // Messages the user sends carry the signed-in user's picture.
    QCOMPARE(ChatConfig::avatarURL(), QStringLiteral("https://img.example.test/u1.png"));
    // MainUser was given a pointer to the local `users`, so it is taken back before that object
    // goes out of scope.
    MainUser::setStore(nullptr);
}

void TstProgram::qmlEnginesFetchPicturesUnderThePolicy()
{
    QQmlEngine engine;
    // Has to come before networkAccessManager() is first called: the engine creates its manager
    // once, on that call, and keeps it.
    prepareQmlEngine(engine);
    QVERIFY(qobject_cast<ImageNetworkAccessManager *>(engine.networkAccessManager()));
    // This limit is one setting for the whole process, in megabytes, not a property of the engine.
    QCOMPARE(QImageReader::allocationLimit(), ImageNetworkAccessManager::kAllocationLimitMb);
}

// Gives the test process a QCoreApplication only, so it needs no display itself; the windows
// belong to the child processes.
QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"
