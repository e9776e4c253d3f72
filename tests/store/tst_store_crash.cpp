#include "store/core_data_stack.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// A writer process is killed (SIGKILL) at a random moment, again and again, on one file. After
// each kill the file must be sound and hold every exchange whose save had returned.
class TstStoreCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNothingSaved();
};

void TstStoreCrash::killedWriterLosesNothingSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("App.sqlite"));
    QSet<QString> reported;
    QRandomGenerator rng(QRandomGenerator::global()->generate());
    int killedWhileWriting = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(STORE_CRASH_WRITER), {path, QStringLiteral("r%1").arg(round)});
        QVERIFY(child.waitForStarted());
        // The first round may be killed while the file is being created.
        const int delay = round == 0 ? rng.bounded(0, 40) : rng.bounded(20, 400);
        QTest::qWait(delay);
        child.kill();
        QVERIFY(child.waitForFinished(10'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QByteArray err = child.readAllStandardError();
        QVERIFY2(err.isEmpty(), err.constData());
        int saves = 0;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("saved ")) {
                reported.insert(QString::fromUtf8(line.mid(6)));
                ++saves;
            }
        }
        if (saves > 0)
            ++killedWhileWriting;

        CoreDataStack stack(path);
        QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
        auto check = stack.integrityCheck();
        QVERIFY(check.ok());
        QCOMPARE(check.value(), QStringLiteral("ok"));
        auto bots = stack.fetchBots(*stack.botFetchRequest(BotType::conversaion()));
        QVERIFY(bots.ok());
        if (reported.isEmpty())
            continue;
        QCOMPARE(bots->size(), 1);
        auto bot = stack.bot(bots->first().id);
        QVERIFY(bot.ok());
        QSet<QString> stored;
        for (const UserChatGPTPair &pair : *bot->conversationPairs) {
            stored.insert(pair.user);
            QVERIFY(pair.coreUsage); // an exchange never lands without its usage
        }
        const QSet<QString> missing = reported - stored;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.values()).join(u',')));
    }
    QVERIFY(killedWhileWriting > 0);
    qInfo("%lld exchanges reported saved over 8 kills", qint64(reported.size()));
}

QTEST_GUILESS_MAIN(TstStoreCrash)
#include "tst_store_crash.moc"
