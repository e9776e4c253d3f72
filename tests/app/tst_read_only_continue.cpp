// "quillora continue" on a data folder that a read-only file system holds: the conversation's
// history goes to the model with the new question, and the user is told the exchange was not
// kept.
#include "app_fixtures.h"
#include "store/core_data_stack.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"
#include "support/read_only_mount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

const QString kTitle = QStringLiteral("笔记");

// The store of a data folder, with one conversation of two exchanges. With `crashed` the
// second exchange is still in the WAL, as a kill leaves it.
void makeStore(const QString &path, bool crashed)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    auto store = std::make_unique<CoreDataStack>(path);
    storeConversation(*store, kTitle,
        {{QStringLiteral("第一问"), QStringLiteral("一")},
            {QStringLiteral("第二问"), QStringLiteral("二")}});
    if (!crashed)
        return;
    const StoreFilesAsOpen files(path);
    store.reset();
    QVERIFY(files.putBack());
    QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
}

} // namespace

class TstReadOnlyContinue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void historyIsSentAndTheUnkeptExchangeSaid_data();
    void historyIsSentAndTheUnkeptExchangeSaid();

private:
    QString dataFolder(const QString &name) const { return m_mount + u'/' + name; }
    QString m_mount;
};

void TstReadOnlyContinue::initTestCase()
{
    m_mount = privateMount();
    if (m_mount.isEmpty())
        QSKIP("no mount namespace of its own to make a read-only file system in");
    for (const char *name : {"clean", "crashed"})
        makeStore(dataFolder(QLatin1String(name)) + QStringLiteral("/Quillora/quillora/App.sqlite"),
            qstrcmp(name, "crashed") == 0);
    QVERIFY2(remountReadOnly(m_mount), "the file system could not be made read-only");
}

void TstReadOnlyContinue::historyIsSentAndTheUnkeptExchangeSaid_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("store closed cleanly") << QStringLiteral("clean");
    QTest::newRow("store left with its WAL by a crash") << QStringLiteral("crashed");
}

void TstReadOnlyContinue::historyIsSentAndTheUnkeptExchangeSaid()
{
    QFETCH(QString, folder);
    FakeModelServer server;
    QVERIFY(server.listen());
    QTemporaryDir home;
    writeSettings(home.path(), modelServerSettings(server.baseUrl()));
    server.enqueue(ScriptedResponse::whole(200, chatCompletionBody(QStringLiteral("三"))));

    QProcess program;
    QProcessEnvironment env = homeEnvironment(home.path(), false);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(folder));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLORA_PROGRAM),
        {QStringLiteral("continue"), QStringLiteral("--title"), kTitle, QStringLiteral("第三问")});
    QVERIFY(program.waitForStarted(10000));
    program.closeWriteChannel();
    const ProgramRun r = finishProgram(program);

    QCOMPARE(server.requests().size(), 1);
    // The stored exchanges as context (the last three messages, as a conversation's context
    // is by default), then the new question.
    QStringList sent = sentTexts(server.requests().first().body);
    QVERIFY(!sent.isEmpty());
    sent.removeFirst(); // the system prompt
    QCOMPARE(sent,
        (QStringList {QStringLiteral("一"), QStringLiteral("第二问"), QStringLiteral("二"),
            QStringLiteral("第三问")}));
    QCOMPARE(r.out, QStringLiteral("三\n"));
    QVERIFY2(r.err.contains(QStringLiteral("❌ 对话保存失败")), qPrintable(r.err));
    QCOMPARE(r.status, 3);
}

QTEST_GUILESS_MAIN(TstReadOnlyContinue)
#include "tst_read_only_continue.moc"
