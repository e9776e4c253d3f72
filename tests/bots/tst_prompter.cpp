/*
 * Checks how a Prompter turns stored exchanges, a base prompt and a new question into chat
 * messages or one completion prompt, and how recording, adopting and deleting exchanges keeps its
 * history, the bound bot and the store in step. Builders at the top make numbered exchanges and a
 * bot, so an expected context can be read off as U1, A1, U2 and so on. The bot is handed over by
 * address, which lets a test change it directly and see what a later write through the Prompter
 * does to it. The answer-token setting is shared by the whole program and is therefore reset
 * before each test. The last tests cover merged model names and a list without duplicates.
 */
#include "bots/bot_request.h"
#include "bots/prompter.h"
#include "foundation/runtime.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"

#include <QTest>

using namespace quillora;

namespace {

// Text and time both follow from i: exchange(2) asks U2, answers A2 and is stamped 10:00:02 UTC,
// so a higher number is a later exchange. The id is new on each call, so two calls with the same i
// give exchanges with different ids.
UserChatGPTPair exchange(int i, bool success = true)
{
    UserChatGPTPair p;
    p.id = WrappedID::makeUuid();
    p.user = QStringLiteral("U%1").arg(i);
    p.gpt = QStringLiteral("A%1").arg(i);
    p.timestamp = QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt::UTC).addSecs(i);
    p.resSuccess = success;
    return p;
}

// Numbers start at 1 and run from oldest to newest; a count of 0 gives an empty list.
QList<UserChatGPTPair> exchanges(int count)
{
    QList<UserChatGPTPair> list;
    for (int i = 1; i <= count; ++i)
        list << exchange(i);
    return list;
}

// A message without a single text is listed as <parts>, so an unexpected message with images shows
// up in a failed comparison instead of dropping out of it.
QStringList texts(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const ChatMessage &m : messages)
        out << m.text().value_or(QStringLiteral("<parts>"));
    return out;
}

Bot chatBot(const QString &basePrompt = {})
{
    Bot bot;
    bot.id = WrappedID(QStringLiteral("1.0"));
    bot.apiType = BotAPIType::chatgpt;
    bot.basePrompt = basePrompt;
    // An empty list is not the same as an unset one: appendPair adds to the bot's list only when
    // there is one, as writesNeverRevertNewerBotState checks.
    bot.conversationPairs = QList<UserChatGPTPair>();
    return bot;
}

// The Prompter takes its context limit as a callable; this wraps a fixed number for it.
std::function<qint64()> count(qint64 n)
{
    return [n] { return n; };
}

// Right for the values 1, 2 and 3 used below. A negative odd number would not match, since -3 % 2
// is -1 in C++.
bool isOdd(const int &v)
{
    return v % 2 == 1;
}

} // namespace

class TstPrompter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before each test function and each data row. A failed check returns from
    // its test at once, so completionPromptDropsOldestExchanges could leave 4096 set; without this
    // reset the value would reach the tests after it.
    void init() { keys::apiMaxTokens().reset(); }

    // contextNum counts messages, not exchanges, and the new question is not counted. Three
    // exchanges are six messages, so 3 keeps A2, U3 and A3 and then adds Q. Zero and -1 mean no
    // limit.
    void contextRule_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<qint64>("contextNum");
        QTest::addColumn<bool>("withContext");
        QTest::addColumn<QStringList>("expected");
        const QStringList all {"U1", "A1", "U2", "A2", "U3", "A3", "Q"};
        QTest::newRow("0 sends all") << 3 << qint64(0) << true << all;
        QTest::newRow("-1 sends all") << 3 << qint64(-1) << true << all;
        QTest::newRow("1 sends the last answer")
            << 3 << qint64(1) << true << QStringList {"A3", "Q"};
        QTest::newRow("3 starts with an answer")
            << 3 << qint64(3) << true << QStringList {"A2", "U3", "A3", "Q"};
        QTest::newRow("6 is every message") << 3 << qint64(6) << true << all;
        QTest::newRow("10 is more than there are") << 3 << qint64(10) << true << all;
        QTest::newRow("4 of ten exchanges")
            << 10 << qint64(4) << true << QStringList {"U9", "A9", "U10", "A10", "Q"};
        // A contextNum of 0 would send everything, but the switch for the context comes first and
        // leaves the question alone.
        QTest::newRow("context off") << 3 << qint64(0) << false << QStringList {"Q"};
    }
    // Each row is built twice. With the last argument true the system message leads the list, on
    // top of the contextNum messages; with false it is missing and the rest stays the same.
    void contextRule()
    {
        QFETCH(int, pairs);
        QFETCH(qint64, contextNum);
        QFETCH(bool, withContext);
        QFETCH(QStringList, expected);
        // The base prompt is a JSON text of messages here, which is why it comes back as a system
        // message. Plain text does not, as userMessageShapes shows.
        std::optional<Bot> bot
            = chatBot(messagesJsonText({ChatMessage(ChatMessage::Role::system, "SYS")}));
        Prompter prompter(BotBinding::of(&bot), count(contextNum), exchanges(pairs));
        QStringList want {"SYS"};
        want << expected;
        QCOMPARE(texts(prompter.chatMessages(QStringLiteral("Q"), std::nullopt, withContext, true)),
            want);
        QCOMPARE(
            texts(prompter.chatMessages(QStringLiteral("Q"), std::nullopt, withContext, false)),
            expected);
    }

    // A failed exchange carries an error text, not an answer: it never reaches the model.
    void failedExchangesStayOutOfTheContext()
    {
        std::optional<Bot> bot = chatBot();
        QList<UserChatGPTPair> history {exchange(1), exchange(2, false), exchange(3)};
        Prompter prompter(BotBinding::of(&bot), count(0), history);
        QCOMPARE(texts(prompter.chatMessages(QStringLiteral("Q"), std::nullopt, true, true)),
            (QStringList {"U1", "A1", "U3", "A3", "Q"}));
        // No question is given this time, so nothing follows the context and the two messages
        // allowed are U3 and A3.
        Prompter limited(BotBinding::of(&bot), count(2), history);
        QCOMPARE(texts(limited.chatMessages(std::nullopt, std::nullopt, true, true)),
            (QStringList {"U3", "A3"}));

        // completionPrompt writes the history into one text instead of a message list, so the same
        // rule is checked there as well.
        std::optional<Bot> completion = chatBot();
        completion->apiType = BotAPIType::completions;
        Prompter cp(BotBinding::of(&completion), count(0), history);
        const QString prompt = cp.completionPrompt(QStringLiteral("Q"), true, false);
        QVERIFY(!prompt.contains(QStringLiteral("U2")));
        QVERIFY(prompt.contains(QStringLiteral("U3")));
    }

    // An empty question still makes a message, while an absent one makes none. The base prompt is
    // not JSON and adds no system message, so the sizes are exactly 1 and 0.
    void userMessageShapes()
    {
        std::optional<Bot> bot = chatBot(QStringLiteral("not json"));
        Prompter prompter(BotBinding::of(&bot), count(0));
        const auto empty = prompter.chatMessages(QString(), std::nullopt, true, true);
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty.first().text(), std::optional(QString()));
        QVERIFY(prompter.chatMessages(std::nullopt, std::nullopt, true, true).isEmpty());
        // With images the message becomes a list of parts: the text first, then one part for each
        // address in the order given, so 1 + 2 = 3.
        const auto withImages = prompter.chatMessages(
            QStringLiteral("看"), QStringList {"https://a", "https://b"}, true, true);
        QCOMPARE(withImages.size(), 1);
        const auto &parts = *withImages.first().content;
        QCOMPARE(parts.size(), 3);
        QVERIFY(parts[0].isText());
        QCOMPARE(parts[1].imageUrlValue()->url, QStringLiteral("https://a"));
        QCOMPARE(parts[2].imageUrlValue()->url, QStringLiteral("https://b"));
    }

    // A larger maxTokens leaves less room for the prompt: 1024 allows 2258 characters and not one
    // more, while 4096 allows none, so that only an empty prompt passes.
    void completionLengthBoundary_data()
    {
        QTest::addColumn<int>("maxTokens");
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("2258 passes with 1024") << 1024 << 2258 << false;
        QTest::newRow("2259 fails with 1024") << 1024 << 2259 << true;
        QTest::newRow("one character with 4096") << 4096 << 1 << true;
        QTest::newRow("nothing with 4096") << 4096 << 0 << false;
    }
    void completionLengthBoundary()
    {
        QFETCH(int, maxTokens);
        QFETCH(int, characters);
        QFETCH(bool, tooLong);
        // The character used is one UTF-16 unit, so the string's size is exactly the number in the
        // row.
        QCOMPARE(Prompter::completionPromptTooLong(QString(characters, u'字'), maxTokens), tooLong);
    }

    // Too long: the oldest exchanges go first; the base prompt and the question always stay.
    void completionPromptDropsOldestExchanges()
    {
        std::optional<Bot> bot = chatBot(QStringLiteral("BASE\n"));
        bot->apiType = BotAPIType::completions;
        QList<UserChatGPTPair> history;
        for (int i = 1; i <= 3; ++i) {
            UserChatGPTPair p = exchange(i);
            // Three answers of 900 characters are 2700, over the 2258 that 1024 tokens allow. Two
            // of them with the short texts around them stay below 1900 and fit, so exactly the
            // first exchange has to go.
            p.gpt = QString(900, QChar(u'a' + i));
            history << p;
        }
        Prompter prompter(BotBinding::of(&bot), count(0), history);
        const QString prompt = prompter.completionPrompt(QStringLiteral("Q"), true, true);
        QVERIFY(prompt.startsWith(QStringLiteral("BASE\n")));
        // The history labels answers "ChatGPT: ", while the closing line is "chatgpt:" in small
        // letters and without a blank. Both are matched to the letter.
        QVERIFY(prompt.endsWith(QStringLiteral("User: Q\nchatgpt:")));
        QVERIFY(!prompt.contains(QStringLiteral("User: U1\n")));
        QVERIFY(prompt.contains(QStringLiteral("User: U2\n\n\nChatGPT: ")));
        QVERIFY(!Prompter::completionPromptTooLong(prompt, 1024));

        // At 4096 even one character is too long, so dropping exchanges can't help. All three go,
        // and the base prompt and question are returned although they are still over the limit.
        keys::apiMaxTokens().setValue(4096);
        QCOMPARE(prompter.completionPrompt(QStringLiteral("Q"), true, true),
            QStringLiteral("BASE\nUser: Q\nchatgpt:"));

        keys::apiMaxTokens().reset();
        // With the context off there is nothing to drop, and a base prompt of 3000 characters
        // comes through uncut.
        std::optional<Bot> longBot = chatBot(QString(3000, u'x'));
        Prompter off(BotBinding::of(&longBot), count(0), history);
        QCOMPARE(off.completionPrompt(QStringLiteral("Q"), false, true),
            QString(3000, u'x') + QStringLiteral("User: Q\nchatgpt:"));
    }

    // The owner changed title and request after the builder was made; recording an exchange
    // must not bring the old ones back.
    void writesNeverRevertNewerBotState()
    {
        std::optional<Bot> bot = chatBot();
        Prompter prompter(BotBinding::of(&bot), count(0));
        // These changes go straight to the bot and not through the Prompter. A Prompter that wrote
        // back a copy taken when it was made would undo them.
        bot->title = QStringLiteral("新标题");
        bot->setStoredRequestEncodeString(
            QStringLiteral("{\"bodyData\":\"{\\\"model\\\":\\\"gpt-4\\\"}\"}"));
        prompter.appendPair(QStringLiteral("u"), std::nullopt, QStringLiteral("a"), std::nullopt,
            true, std::nullopt);
        QCOMPARE(bot->title, std::optional<QString>("新标题"));
        QVERIFY(bot->storedRequestEncodeString()->contains(QStringLiteral("gpt-4")));
        QCOMPARE(bot->conversationPairs->size(), 1);
        QCOMPARE(prompter.historyPairs().size(), 1);

        // Without a list on the bot, appendPair must not create one. The Prompter's own history
        // still grows to 2, so the two may differ.
        bot->conversationPairs.reset();
        prompter.appendPair(QStringLiteral("u2"), std::nullopt, QStringLiteral("a2"), std::nullopt,
            true, std::nullopt);
        QVERIFY(!bot->conversationPairs);
        QCOMPARE(prompter.historyPairs().size(), 2);
    }

    void deletePairsReachesStoreHistoryAndBot()
    {
        CoreDataStack store(QStringLiteral(":memory:"));
        Bot record = chatBot();
        QList<UserChatGPTPair> pairs = exchanges(3);
        // deletePairs picks exchanges by time stamp, so one shared value takes out both the second
        // and the third.
        pairs[2].timestamp = pairs[1].timestamp; // two exchanges share one time stamp
        record.conversationPairs = pairs;
        const StoreResult<Bot> inserted = store.insertBot(record, BotType::conversaion());
        QVERIFY(inserted.ok());
        // Reads the record back by its id, so the bot under test holds the exchanges as the store
        // returns them and not as they were built.
        const StoreResult<Bot> full = store.bot(inserted->id);
        QVERIFY(full.ok());
        std::optional<Bot> bot = *full;
        QCOMPARE(bot->conversationPairs->size(), 3);

        Prompter prompter(BotBinding::of(&bot), count(0), bot->conversationPairs, &store);
        // The second time stamp belongs to no exchange and must not disturb the deletion. One
        // exchange is then left in the history, in the bot and in the store.
        prompter.deletePairs({pairs[1].timestamp, QDateTime::fromSecsSinceEpoch(1)});
        QCOMPARE(texts(chatMessages(prompter.historyPairs())), (QStringList {"U1", "A1"}));
        QCOMPARE(bot->conversationPairs->size(), 1);
        QCOMPARE(store.bot(inserted->id)->conversationPairs->size(), 1);

        // No match: the store is not asked, the bot's list is still reset from the history.
        bot->conversationPairs = QList<UserChatGPTPair>();
        prompter.deletePairs({QDateTime::fromSecsSinceEpoch(2)});
        QCOMPARE(bot->conversationPairs->size(), 1);
    }

    // An exchange recorded in this session is deleted from the store once the store's record
    // replaced the local one.
    void adoptedPairIsDeletedFromTheStore()
    {
        CoreDataStack store(QStringLiteral(":memory:"));
        const StoreResult<Bot> inserted = store.insertBot(chatBot(), BotType::conversaion());
        QVERIFY(inserted.ok());
        std::optional<Bot> bot = *inserted;
        // Makes sure the bot has a list, whatever the insert returned; otherwise appendPair would
        // leave the bot without the exchange checked below.
        bot->conversationPairs = QList<UserChatGPTPair>();
        Prompter prompter(BotBinding::of(&bot), count(0), {}, &store);
        const UserChatGPTPair local
            = prompter.appendPair("u", std::nullopt, "a", std::nullopt, true, std::nullopt);
        const StoreResult<UserChatGPTPair> saved = store.insertChatPair(local, inserted->id);
        QVERIFY(saved.ok());
        // The local id finds the exchange, and the stored record takes its place in the bot's list
        // too. The deletion below then uses the stored record's time stamp.
        QVERIFY(prompter.adoptStoredPair(local.id, *saved));
        QCOMPARE(bot->conversationPairs->first().id, saved->id);
        prompter.deletePairs({saved->timestamp});
        // The store may return an unset list or an empty one when nothing is left; value_or treats
        // both as 0.
        QCOMPARE(
            store.bot(inserted->id)->conversationPairs.value_or(QList<UserChatGPTPair>()).size(),
            0);
    }

    // B is in both lists and C twice in the second, yet each comes out once. The first list keeps
    // its order and new names follow it.
    void extraModelNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("support");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("duplicates dropped")
            << QStringList {"A", "B"} << QStringList {"B", "C", "C"} << QStringList {"A", "B", "C"};
        QTest::newRow("none extra")
            << QStringList {"A", "B"} << QStringList {} << QStringList {"A", "B"};
    }
    void extraModelNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, support);
        QFETCH(QStringList, expected);
        QCOMPARE(mergeExtraModelNames(names, support), expected);
    }

    void extraModelNamesWithoutStoredSettings()
    {
        QCOMPARE(mergeExtraModelNames({"A"}), QStringList {"A"});
    }

    // Appending one value reports whether it was added, so a second 2 gives false. Appending a
    // list takes only what is new: of 2, 3, 3 a single 3 goes in.
    void tokenListBox()
    {
        TokenListBox<int> box({1, 2});
        QVERIFY(!box.append(2));
        QCOMPARE(box.list(), (QList<int> {1, 2}));
        box.append(QList<int> {2, 3, 3});
        QCOMPARE(box.list(), (QList<int> {1, 2, 3}));
        // The last item can't be dropped: dropFirst returns nothing and the size stays 1.
        TokenListBox<int> one({7});
        QVERIFY(one.dropFirst().isEmpty());
        QCOMPARE(one.size(), 1);
        box.removeAll(isOdd);
        QCOMPARE(box.list(), QList<int> {2});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it has to
// stay, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstPrompter)
#include "tst_prompter.moc"
