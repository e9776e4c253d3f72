#include "app_fixtures.h"
#include "support/bus_monitor.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

// `quillora ask` on a desktop whose keyring is unlocked and where no window runs: the key it
// sends is the keyring's, asked for over the command's one connection to the bus, in an
// encrypted session. Runs under a session bus of its own with an unlocked keyring.
class TstCommandKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void askSendsTheKeyringsKeyOverOneConnection();
    void askLeavesTheBusAloneWhereTheSecretsFileLies();
    void askWithoutAKeyInTheKeyringOpensNoSession();

private:
    // Runs `quillora ask` in `home` against `server` as on a desktop with no window running;
    // the key it sent, or a failure.
    void ask(const QString &home, FakeModelServer &server, const QProcessEnvironment &extra,
        QByteArray *authorization);
};

void TstCommandKeyring::ask(const QString &home, FakeModelServer &server,
    const QProcessEnvironment &extra, QByteArray *authorization)
{
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("回答"))));
    writeSettings(home, modelServerSettings(server.baseUrl()));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
    QProcess program;
    QProcessEnvironment env = homeEnvironment(home, true);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    program.setProcessEnvironment(env);
    // The model server answers from this thread's event loop.
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(
        QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("ask"), QStringLiteral("你好")});
    QVERIFY(finished.wait(30000));
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(program.exitCode() == 0, err.constData());
    QCOMPARE(program.readAllStandardOutput(), QByteArray("回答\n"));
    QCOMPARE(server.requests().size(), 1);
    *authorization = server.requests().first().header("Authorization");
}

void TstCommandKeyring::askSendsTheKeyringsKeyOverOneConnection()
{
    const QByteArray key = "sk-keyring-key-5150";
    QVERIFY(writeKeychainEntry(QStringLiteral("Quillora"), QStringLiteral("secrets"), {},
        "{\"open_ai_api_key\":\"" + key + "\"}"));
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    BusMonitor monitor;
    QVERIFY(monitor.start());
    QTemporaryDir trace;
    const QProcessEnvironment extra = loaderTracing(trace.path(), QStringLiteral("files,bindings"));
    QByteArray authorization;
    ask(home.path(), server, extra, &authorization);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(authorization, "Bearer " + key);
    // The command speaks to the bus itself: no D-Bus or keyring client library is mapped.
    const QByteArray opened = loaderTrace(trace.path());
    QVERIFY2(opened.contains("libquillora_secretcrypto.so"), opened.constData());
    QVERIFY(opened.contains("`gcry_mpi_powm'"));
    for (const char *library :
        {"libquillora_bus.so", "libQt6DBus.so", "libdbus-1.so", "libqt6keychain.so"})
        QVERIFY2(!opened.contains(library), library);

    const QByteArray seen = monitor.stop();
    QSet<QString> askers;
    const QRegularExpression toKeyring(QStringLiteral(
        R"(method call .* sender=(\S+) -> .* interface=org\.freedesktop\.Secret\.)"));
    for (const QString &line : QString::fromUtf8(seen).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = toKeyring.match(line);
        if (match.hasMatch())
            askers.insert(match.captured(1));
    }
    QCOMPARE(askers.size(), 1);
    QVERIFY(seen.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7"));
    QVERIFY(!seen.contains(key));
    QVERIFY(!seen.contains(QByteArray("{\"open_ai_api_key\":\"" + key + "\"}").toBase64()));
}

// Secrets in the file mean the last save found no keyring: the command reads them there and
// loads nothing of the bus, though a keyring answers now. The window moves them into it.
void TstCommandKeyring::askLeavesTheBusAloneWhereTheSecretsFileLies()
{
    QVERIFY(writeKeychainEntry(QStringLiteral("Quillora"), QStringLiteral("secrets"), {},
        R"({"open_ai_api_key":"sk-keyring-older"})"));
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral(".config/Quillora/quillora"));
    QVERIFY(QDir().mkpath(folder));
    QFile secrets(folder + QStringLiteral("/secrets.json"));
    QVERIFY(secrets.open(QIODevice::WriteOnly));
    secrets.write(R"({"open_ai_api_key":"sk-from-the-file"})");
    secrets.close();
    QTemporaryDir trace;
    const QProcessEnvironment extra = loaderTracing(trace.path(), QStringLiteral("files"));
    QByteArray authorization;
    ask(home.path(), server, extra, &authorization);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(authorization, QByteArray("Bearer sk-from-the-file"));
    QVERIFY(secrets.exists());

    const QByteArray opened = loaderTrace(trace.path());
    QVERIFY2(opened.contains("libQt6Core.so"), opened.constData());
    QVERIFY(!opened.contains("libquillora_bus.so"));
    QVERIFY(!opened.contains("libQt6DBus.so"));
}

// Without an entry there is no secret to carry: the command asks the keyring where the entry
// would be and goes on, without waiting for the service's side of a key exchange, and makes no
// key pair of its own (the loader's trace shows each library call bound on its first use).
void TstCommandKeyring::askWithoutAKeyInTheKeyringOpensNoSession()
{
    // The tests before left an entry.
    QKeychain::DeletePasswordJob remove(QStringLiteral("Quillora"));
    remove.setAutoDelete(false);
    remove.setKey(QStringLiteral("secrets"));
    QSignalSpy removed(&remove, &QKeychain::Job::finished);
    remove.start();
    QVERIFY(removed.wait(10000));
    QVERIFY(remove.error() == QKeychain::NoError || remove.error() == QKeychain::EntryNotFound);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    BusMonitor monitor;
    QVERIFY(monitor.start());
    QTemporaryDir trace;
    const QProcessEnvironment extra = loaderTracing(trace.path(), QStringLiteral("bindings"));
    QByteArray authorization = "unset";
    ask(home.path(), server, extra, &authorization);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!authorization.startsWith("Bearer sk-"), authorization.constData());
    const QByteArray bound = loaderTrace(trace.path());
    QVERIFY2(bound.contains("libquillora_secretcrypto.so"), "the module was not loaded ahead");
    for (const char *call : {"`gcry_check_version'", "`gcry_mpi_powm'"})
        QVERIFY2(!bound.contains(call), call);
    const QByteArray seen = monitor.stop();
    QVERIFY2(seen.contains("member=SearchItems"), seen.constData());
    QVERIFY(!seen.contains("member=OpenSession"));
    QVERIFY(!seen.contains("member=GetSecret"));
}

QTEST_GUILESS_MAIN(TstCommandKeyring)
#include "tst_command_keyring.moc"
