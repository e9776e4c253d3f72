// The exchange writes and reads the chat engine needs: the answer side of a stored exchange
// written again as it grows, and a long conversation read newest first, the rest off the
// store's thread.
#include "store/core_data_stack.h"
#include "store/long_column_text.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// Gives an exchange whose answer is still outstanding: an error is set, no answer text is, and the
// usage counts nothing for the answer. Each call makes a fresh identifier, so two exchanges with
// the same text stay distinct.
UserChatGPTPair question(const QString &text)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = text;
    pair.userImages = QStringList {QStringLiteral("https://img.test/q.png")};
    pair.gptError = QStringLiteral("回复未完成");
    // The third number is the total that the tests read back as totalTokens: 5 + 0 = 5 here, 5 + 7
    // = 12 once the answer is in.
    pair.coreUsage = UserChatCoreUsage {WrappedID(), 5, 0, 5, QStringLiteral("gpt-3.5-turbo")};
    pair.timestamp = QDateTime::currentDateTimeUtc();
    return pair;
}

QStringList questionsOf(const QList<UserChatGPTPair> &pairs)
{
    QStringList out;
    for (const UserChatGPTPair &pair : pairs)
        out << pair.user;
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row starts with a new folder,
// store and conversation, and no test depends on what another stored.
class TstExchangeRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answerSideIsWrittenAgainInPlace_data();
    void answerSideIsWrittenAgainInPlace();
    void missingExchangeIsReported();
    void newestFirstThenTheOlderOffThread_data();
    void newestFirstThenTheOlderOffThread();
    void storedRequestReadOffThread_data();
    void storedRequestReadOffThread();

private:
    // Declared before the store, so that even without cleanup() the members are destroyed in
    // reverse order and the store closes before its folder is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    // Kept as insertBot() returned it, because the tests need the identifier under which it was
    // stored.
    Bot m_bot;
};

void TstExchangeRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
    Bot bot;
    bot.title = QStringLiteral("对话");
    bot.timestamp = QDateTime::currentDateTimeUtc();
    const StoreResult<Bot> stored = m_store->insertBot(bot, BotType::conversaion());
    // A failure here makes Qt Test skip the test function, so the tests can rely on m_bot being
    // stored.
    if (!stored)
        QFAIL(qPrintable(stored.error().message));
    m_bot = stored.value();
}

void TstExchangeRecords::cleanup()
{
    // The store lets go of its file first; only then does the temporary folder delete it.
    m_store.reset();
    m_dir.reset();
}

void TstExchangeRecords::answerSideIsWrittenAgainInPlace_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("withUsage");
    QTest::newRow("short answer with usage") << QStringLiteral("回答") << true;
    QTest::newRow("usage dropped") << QStringLiteral("回答") << false;
    // Ten characters past the threshold. They are ASCII, so the length is the same in characters
    // and in UTF-8 bytes.
    QTest::newRow("long answer through the blob handle")
        << QString(LongColumnText::kPiecewiseFrom + 10, QLatin1Char('a')) << true;
}

void TstExchangeRecords::answerSideIsWrittenAgainInPlace()
{
    QFETCH(QString, answer);
    QFETCH(bool, withUsage);
    // The earlier neighbour shows that the update neither reorders the conversation nor touches
    // another exchange's question.
    const StoreResult<UserChatGPTPair> first
        = m_store->insertChatPair(question(QStringLiteral("先问")), m_bot.id);
    QVERIFY(first);
    const UserChatGPTPair asked
        = m_store->insertChatPair(question(QStringLiteral("再问")), m_bot.id).value();
    // Created after both inserts, so the one signal expected below can only come from the update.
    QSignalSpy changed(m_store.get(), &CoreDataStack::changed);

    // Copied from the stored exchange to keep its identifier, by which the update must find it.
    UserChatGPTPair done = asked;
    // The question and the time are altered on purpose. The update must ignore both, and the reads
    // below would show either one if it were written.
    done.user = QStringLiteral("not written");
    done.timestamp = QDateTime::currentDateTimeUtc().addDays(1);
    done.gpt = answer;
    done.gptImages = QStringList {QStringLiteral("https://img.test/a.png")};
    done.resSuccess = true;
    done.gptError.reset();
    // The exchange was inserted with a usage, so the row without one proves that the update clears
    // a stored usage instead of leaving the old one.
    if (withUsage)
        done.coreUsage = UserChatCoreUsage {WrappedID(), 5, 7, 12, QStringLiteral("gpt-4")};
    else
        done.coreUsage.reset();
    const StoreResult<UserChatGPTPair> updated = m_store->updateChatPair(done);
    if (!updated)
        QFAIL(qPrintable(updated.error().message));
    QCOMPARE(updated->id, asked.id);
    QCOMPARE(changed.size(), 1);

    const QList<UserChatGPTPair> pairs = m_store->bot(m_bot.id)->conversationPairs.value();
    QCOMPARE(questionsOf(pairs), (QStringList {QStringLiteral("先问"), QStringLiteral("再问")}));
    const UserChatGPTPair &read = pairs.at(1);
    // The question and its time stay: the exchange keeps its place.
    QCOMPARE(read.timestamp, asked.timestamp);
    QCOMPARE(read.userImages, asked.userImages);
    QCOMPARE(read.gpt, answer);
    QCOMPARE(read.gptImages, done.gptImages);
    QVERIFY(read.resSuccess);
    QVERIFY(!read.gptError);
    QCOMPARE(bool(read.coreUsage), withUsage);
    if (withUsage) {
        QCOMPARE(read.coreUsage->totalTokens, qint64(12));
        QCOMPARE(read.coreUsage->modelName, std::optional<QString>(QStringLiteral("gpt-4")));
    }
    QCOMPARE(pairs.at(0), m_store->bot(m_bot.id)->conversationPairs->at(0));
    QCOMPARE(pairs.at(0).user, first->user);
}

void TstExchangeRecords::missingExchangeIsReported()
{
    // The exchange is deleted before its answer arrives, as when a reply outlives the exchange it
    // belongs to.
    UserChatGPTPair gone
        = m_store->insertChatPair(question(QStringLiteral("问")), m_bot.id).value();
    QVERIFY(m_store->deleteChatPair(gone));
    gone.gpt = QStringLiteral("迟到的回答");
    const StoreResult<UserChatGPTPair> updated = m_store->updateChatPair(gone);
    QVERIFY(!updated);
    // The refused update must not bring the deleted exchange back as a new one.
    QVERIFY(m_store->bot(m_bot.id)->conversationPairs->isEmpty());
    // An identifier of no stored exchange at all.
    UserChatGPTPair never = question(QStringLiteral("从未存过"));
    QVERIFY(!m_store->updateChatPair(never));
}

void TstExchangeRecords::newestFirstThenTheOlderOffThread_data()
{
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("store file, read on a worker") << false;
    QTest::newRow("store in memory, answered at once") << true;
}

void TstExchangeRecords::newestFirstThenTheOlderOffThread()
{
    QFETCH(bool, inMemory);
    if (inMemory) {
        // This replaces the store init() opened. The old conversation is not in it, so m_bot has
        // to be inserted again.
        m_store = std::make_unique<CoreDataStack>(QString());
        Bot bot;
        bot.title = QStringLiteral("对话");
        m_bot = m_store->insertBot(bot, BotType::conversaion()).value();
    }
    // Exchanges imported with one time share it: their order is the order they were stored in.
    QStringList all;
    const QDateTime shared = QDateTime::currentDateTimeUtc().addSecs(-100);
    Bot withPairs = m_bot;
    QList<UserChatGPTPair> pairs;
    for (int i = 0; i < 12; ++i) {
        UserChatGPTPair pair = question(QStringLiteral("问%1").arg(i));
        // Exchanges 0 to 7 share one time, and 8 to 11 follow at 8 to 11 seconds after it. The
        // newest five are 7 to 11, so the cut falls between 6 and 7, which time alone cannot
        // order.
        pair.timestamp = i < 8 ? shared : shared.addSecs(i);
        pairs << pair;
        all << pair.user;
    }
    withPairs.conversationPairs = pairs;
    // Stored as a second conversation; m_bot remains the other one, used for the refused bound
    // below.
    const Bot stored = m_store->insertBot(withPairs, BotType::conversaion()).value();

    const StoreResult<Bot> newest = m_store->bot(stored.id, 5);
    QVERIFY(newest);
    QCOMPARE(questionsOf(newest->conversationPairs.value()), all.mid(7));
    // A limit of 0 gives a list that is present but empty, while leaving the limit out reads
    // everything.
    QCOMPARE(questionsOf(m_store->bot(stored.id, 0)->conversationPairs.value()), QStringList());
    QCOMPARE(questionsOf(m_store->bot(stored.id)->conversationPairs.value()), all);

    // An empty optional means the callback has not run yet; once it is set, the inner result tells
    // success from failure.
    std::optional<StoreResult<QList<UserChatGPTPair>>> older;
    QObject receiver;
    // The bound is exchange 7 and is itself left out, so 0 to 6 are expected although they carry
    // the same time as the bound.
    m_store->chatPairsBeforeInBackground(stored.id, newest->conversationPairs->first().id,
        &receiver, [&older](StoreResult<QList<UserChatGPTPair>> r) { older = std::move(r); });
    QTRY_VERIFY(older);
    QVERIFY(*older);
    QCOMPARE(questionsOf(older->value()), all.mid(0, 7));
    // Compares whole exchanges, not only questions, with what the store's own thread reads.
    QCOMPARE(older->value(), m_store->bot(stored.id)->conversationPairs->mid(0, 7));

    // An exchange of another conversation is no bound.
    std::optional<StoreResult<QList<UserChatGPTPair>>> refused;
    // Its time is later than all twelve, so a lookup that used only the bound's time would return
    // the whole conversation instead of an error.
    const UserChatGPTPair elsewhere
        = m_store->insertChatPair(question(QStringLiteral("别处")), m_bot.id).value();
    m_store->chatPairsBeforeInBackground(stored.id, elsewhere.id, &receiver,
        [&refused](StoreResult<QList<UserChatGPTPair>> r) { refused = std::move(r); });
    QTRY_VERIFY(refused);
    QVERIFY(!*refused);
}

// The request a conversation let go of is read back off the store's thread as it was stored:
// long ones (written in pieces, as BLOBs) as UTF-8 too; none is null; a bot gone is an error.
void TstExchangeRecords::storedRequestReadOffThread_data()
{
    QTest::addColumn<bool>("inMemory");
    QTest::addColumn<QByteArray>("request");
    const QByteArray shortRequest = R"({"body":{"model":"gpt-4","messages":[]},"note":"短"})";
    // Each repeat is 3 characters but 9 UTF-8 bytes. With kPiecewiseFrom / 6 repeats, the text is
    // about one and a half times the threshold in bytes but only about half of it in characters.
    const QByteArray longRequest = R"({"body":{"messages":[{"content":")"
        + QByteArray("长回答").repeated(int(LongColumnText::kPiecewiseFrom / 6) + 10) + R"("}]}})";
    QTest::newRow("short, from the file on a worker") << false << shortRequest;
    QTest::newRow("long, from the file on a worker") << false << longRequest;
    QTest::newRow("long, from a store in memory") << true << longRequest;
    QTest::newRow("none") << false << QByteArray();
}

void TstExchangeRecords::storedRequestReadOffThread()
{
    QFETCH(bool, inMemory);
    QFETCH(QByteArray, request);
    if (inMemory)
        m_store = std::make_unique<CoreDataStack>(QString());
    Bot bot;
    bot.title = QStringLiteral("对话");
    bot.setStoredRequestUtf8(request);
    const Bot stored = m_store->insertBot(bot, BotType::conversaion()).value();
    QCOMPARE(m_store->bot(stored.id)->storedRequestUtf8(), request);

    QObject receiver;
    std::optional<StoreResult<QByteArray>> read;
    m_store->storedRequestInBackground(
        stored.id, &receiver, [&read](StoreResult<QByteArray> r) { read = std::move(r); });
    QTRY_VERIFY(read);
    QVERIFY(*read);
    // Checked separately because QByteArray compares a null and an empty array as equal.
    QCOMPARE(read->value().isNull(), request.isNull());
    QCOMPARE(read->value(), request);

    std::optional<StoreResult<QByteArray>> gone;
    // With the bot gone the same call must fail, and not succeed with the null that stands for a
    // bot without a request.
    QVERIFY(m_store->deleteBot(stored));
    m_store->storedRequestInBackground(
        stored.id, &receiver, [&gone](StoreResult<QByteArray> r) { gone = std::move(r); });
    QTRY_VERIFY(gone);
    QVERIFY(!*gone);
}

// Runs with a QCoreApplication and no display; the QTRY checks process its events while they wait
// for results from the worker.
QTEST_GUILESS_MAIN(TstExchangeRecords)
#include "tst_exchange_records.moc"
