#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// `quillora` becomes the window's program, or for a command the command line's, which loads
// none of the window's libraries (not even Gui or Qml): they cost a command more time before
// main than its request.
class TstCommandLineProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programLoadsOnlyWhatItNeeds_data();
    void programLoadsOnlyWhatItNeeds();
    void programLoadsNothingFromTheWorkingFolder_data();
    void programLoadsNothingFromTheWorkingFolder();
};

namespace {

// The libraries the dynamic loader maps for the program the launcher becomes. The variable is
// passed on through the exec, so the program lists them and stops before main.
QStringList loadedLibraries(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    if (!program.waitForFinished(30000))
        return {};
    QStringList libraries;
    for (const QByteArray &line : program.readAllStandardOutput().split('\n')) {
        const QByteArray name = line.trimmed().split(' ').value(0);
        if (!name.isEmpty())
            libraries.append(QString::fromLatin1(name));
    }
    return libraries;
}

} // namespace

void TstCommandLineProgram::programLoadsOnlyWhatItNeeds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");

    QTest::newRow("ask") << QStringList {QStringLiteral("ask"), QStringLiteral("你好")} << false;
    QTest::newRow("continue") << QStringList {QStringLiteral("continue"), QStringLiteral("你好")}
                              << false;
    QTest::newRow("script") << QStringList {QStringLiteral("script"), QStringLiteral("你好")}
                            << false;
    QTest::newRow("no command") << QStringList {} << true;
    QTest::newRow("an opened file") << QStringList {QStringLiteral("ask.gpt")} << true;
    QTest::newRow("a window option") << QStringList {QStringLiteral("--help")} << true;
}

void TstCommandLineProgram::programLoadsOnlyWhatItNeeds()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);

    const QStringList libraries = loadedLibraries(arguments);
    QVERIFY2(
        libraries.contains(QStringLiteral("libQt6Core.so.6")), qPrintable(libraries.join(u' ')));
    for (const char *name :
        {"libQt6Gui.so.6", "libQt6Qml.so.6", "libQt6Quick.so.6", "libQt6QuickControls2.so.6",
            "libQt6QmlModels.so.6", "libQt6OpenGL.so.6", "libQt6Svg.so.6"}) {
        QVERIFY2(libraries.contains(QLatin1String(name)) == window,
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), libraries.join(u' '))));
    }
    // Nothing the window alone needs, whatever the program.
    for (const QString &library : libraries) {
        QVERIFY2(
            window || !library.startsWith(QLatin1String("libQt6WebEngine")), qPrintable(library));
        QVERIFY2(
            window || !library.startsWith(QLatin1String("libQt6Multimedia")), qPrintable(library));
    }
    // A command's coroutines are QCoro's headers alone: none of its libraries is mapped for the
    // few awaiters they hold.
    for (const QString &library : libraries)
        QVERIFY2(window || !library.startsWith(QLatin1String("libQCoro6")), qPrintable(library));
    // A command never parses Markdown: the parser's libraries are the window's alone.
    for (const char *name :
        {"libcmark-gfm.so.0.29.0.gfm.6", "libcmark-gfm-extensions.so.0.29.0.gfm.6"}) {
        QVERIFY2(libraries.contains(QLatin1String(name)) == window,
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), libraries.join(u' '))));
    }
    // A command loads the session bus's libraries only when it finds a bus to ask.
    for (const char *name : {"libQt6DBus.so.6", "libdbus-1.so.3", "libqt6keychain.so.1"}) {
        QVERIFY2(window || !libraries.contains(QLatin1String(name)),
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), libraries.join(u' '))));
    }
}

void TstCommandLineProgram::programLoadsNothingFromTheWorkingFolder_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("command") << QStringList {QStringLiteral("ask"), QStringLiteral("你好")};
    QTest::newRow("window") << QStringList {};
}

// A library someone left in the folder a command is run from must never be loaded in place of
// the system's.
void TstCommandLineProgram::programLoadsNothingFromTheWorkingFolder()
{
    QFETCH(QStringList, arguments);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList planted {QStringLiteral("libQt6Core.so.6"), QStringLiteral("libc.so.6"),
        QStringLiteral("libsqlite3.so.0"), QStringLiteral("libQt6Gui.so.6")};
    for (const QString &name : planted) {
        const QString system = QStringLiteral("/lib/x86_64-linux-gnu/") + name;
        QVERIFY2(QFile::copy(system, folder.filePath(name)), qPrintable(system));
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QByteArray listing = program.readAllStandardOutput();
    QVERIFY2(listing.contains("libQt6Core.so.6"), listing.constData());
    // "name => path (address)", or "path (address)" where the loader took the name as a path.
    for (const QByteArray &line : listing.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith("linux-vdso"))
            continue;
        const int arrow = entry.indexOf("=>");
        const QByteArray path
            = (arrow < 0 ? entry : entry.mid(arrow + 2).trimmed()).split(' ').value(0);
        QVERIFY2(
            path.startsWith('/') && !path.startsWith(folder.path().toUtf8()), entry.constData());
    }
}

QTEST_GUILESS_MAIN(TstCommandLineProgram)
#include "tst_command_line_program.moc"
