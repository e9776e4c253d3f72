/*
 * Starts twenty writer processes on one store file and then counts what they left in it. Each
 * child prints "ready" once it has opened the store and waits for "go" on its input, so the parent
 * can hold all of them at the same point and release them together. After they have ended, the
 * parent opens the file itself to check the result.
 */
#include "store/core_data_stack.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace quillora;

// Many commands continuing one title that is not stored yet, started at once on one store
// (even one whose file does not exist yet), make one conversation holding every exchange.
class TstStoreRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parallelContinuesMakeOneConversation_data();
    void parallelContinuesMakeOneConversation();
};

void TstStoreRace::parallelContinuesMakeOneConversation_data()
{
    QTest::addColumn<bool>("storeExists");
    QTest::newRow("store made by the first command") << false;
    QTest::newRow("existing store") << true;
}

void TstStoreRace::parallelContinuesMakeOneConversation()
{
    QFETCH(bool, storeExists);
    constexpr int kProcesses = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("App.sqlite"));
    const QString title = QStringLiteral("并行的对话");
    // The block closes this store before any child starts. Its bot has another title, so the
    // writers still find theirs missing.
    if (storeExists) {
        CoreDataStack stack(path);
        QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
        Bot other;
        other.title = QStringLiteral("另一个对话");
        other.timestamp = QDateTime::currentDateTimeUtc();
        QVERIFY(stack.insertBot(other, BotType::conversaion()).ok());
    }

    // Held by pointer because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < kProcesses; ++i) {
        auto child = std::make_unique<QProcess>();
        child->start(
            QStringLiteral(STORE_CONTINUE_WRITER), {path, title, QStringLiteral("q%1").arg(i)});
        children.push_back(std::move(child));
    }
    // Every writer has opened the store before any of them looks for the title.
    for (auto &child : children) {
        // Output may arrive in pieces, so the wait is repeated until a whole line is there.
        while (!child->canReadLine())
            QVERIFY2(child->waitForReadyRead(30'000), child->readAllStandardError().constData());
        QCOMPARE(child->readLine(), QByteArray("ready\n"));
    }
    // A loop of its own: sending "go" in the loop above would let the first writers finish before
    // the last had opened the store.
    for (auto &child : children) {
        child->write("go\n");
        QVERIFY(child->waitForBytesWritten(10'000));
    }
    for (int i = 0; i < kProcesses; ++i) {
        QProcess &child = *children[size_t(i)];
        QVERIFY(child.waitForFinished(60'000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            child.readAllStandardError().constData());
        // Child i was given the prompt "qi", so each must print the answer to its own prompt and
        // not to another's.
        QCOMPARE(child.readAllStandardOutput().trimmed(),
            QStringLiteral("answer to q%1").arg(i).toUtf8());
    }

    CoreDataStack stack(path);
    QCOMPARE(stack.openReport().outcome, StoreOpenReport::Outcome::Opened);
    auto bots = stack.fetchBots(*stack.botFetchRequest(BotType::conversaion()));
    QVERIFY(bots.ok());
    QList<Bot> matching;
    for (const Bot &bot : *bots) {
        if (bot.title == title)
            matching.append(bot);
    }
    QCOMPARE(matching.size(), 1);
    QCOMPARE(bots->size(), storeExists ? 2 : 1);
    auto whole = stack.bot(matching.first().id);
    QVERIFY(whole.ok());
    QSet<QString> prompts;
    for (const UserChatGPTPair &pair : *whole->conversationPairs)
        prompts.insert(pair.user);
    // Twenty exchanges with all of q0 to q19 among them means that none was lost and none stored
    // twice.
    QCOMPARE(whole->conversationPairs->size(), kProcesses);
    for (int i = 0; i < kProcesses; ++i)
        QVERIFY(prompts.contains(QStringLiteral("q%1").arg(i)));
}

QTEST_GUILESS_MAIN(TstStoreRace)
#include "tst_store_race.moc"
