/*
 * Checks the request a new bot starts from and the prompts that carry the current date.
 * defaultStoredRequest() turns an API type and the settings into stored text; the tests decode it
 * with decodeStoredRequest() and read it back through chatRequest() or completionRequest(), so the
 * encoding is tested along with the values. The settings are shared by all tests here, and init()
 * puts them back before each one. The later tests cover the joining of system messages, the
 * initial prompts that are kept after first use, and the bot and time identifier built from them.
 */
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "foundation/settings_keys.h"

#include <QTest>

using namespace quillora;

class TstDefaultRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Settings written by one test
    // would otherwise reach the next: "mystery" from completionDefaults, for example, would still
    // be the default model.
    void init()
    {
        keys::defaultGPTModelName().reset();
        keys::apiTemperature().reset();
        keys::apiStreamMode().reset();
        keys::apiMaxTokens().reset();
        keys::defaultSystemMessage().reset();
    }

    // The values a chat request has when no setting has been changed. Each is read from the
    // decoded text and not from the settings.
    void chatDefaults()
    {
        const auto text = defaultStoredRequest(BotAPIType::chatgpt);
        QVERIFY(text);
        const auto stored = decodeStoredRequest(*text);
        QCOMPARE(stored->path, QStringLiteral("/v1/chat/completions"));
        const auto request = chatRequest(*stored);
        QVERIFY(request && request->bodyData);
        const ChatRequestBody &b = *request->bodyData;
        QCOMPARE(b.model, QStringLiteral("gpt-3.5-turbo"));
        QVERIFY(b.messages.isEmpty());
        // QCOMPARE compares doubles with a relative tolerance, so small rounding on the way
        // through the text is accepted. Against 0.0, as for the penalties below, only an exact
        // zero passes.
        QCOMPARE(b.temperature, 0.6);
        QCOMPARE(b.topP, 1.0);
        QCOMPARE(b.n, qint64(1));
        QCOMPARE(b.stream, true);
        QCOMPARE(b.stops, (QStringList {"<|im_end|>", "\n\n\n"}));
        QCOMPARE(b.maxTokens, std::optional<qint64>(1024));
        QCOMPARE(b.presencePenalty, 0.0);
        QCOMPARE(b.frequencyPenalty, 0.0);
        QVERIFY(b.logitBias.isEmpty());
        QVERIFY(!b.user);
    }

    // The model setting is shared with chat, so it is used for completions only when it names a
    // completion model. A chat model and an unknown name both fall back to text-davinci-003.
    void completionDefaults_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("model");
        QTest::newRow("a chat model in the setting is not taken") << "gpt-3.5-turbo"
                                                                  << "text-davinci-003";
        QTest::newRow("a completion model in the setting is") << "text-curie-001"
                                                              << "text-curie-001";
        QTest::newRow("a name outside the table") << "mystery"
                                                  << "text-davinci-003";
    }
    void completionDefaults()
    {
        QFETCH(QString, setting);
        QFETCH(QString, model);
        // Written before defaultStoredRequest() is called, because the model is fixed in the text
        // that call returns.
        keys::defaultGPTModelName().setValue(setting);
        const auto stored = decodeStoredRequest(*defaultStoredRequest(BotAPIType::completions));
        QCOMPARE(stored->path, QStringLiteral("/v1/completions"));
        const auto request = completionRequest(*stored);
        QVERIFY(request && request->bodyData);
        QCOMPARE(request->bodyData->model, model);
        // The default is a list with one empty prompt, not an empty list.
        QCOMPARE(request->bodyData->prompts, QStringList {QString()});
        QCOMPARE(request->bodyData->maxTokens, qint64(1024));
        QCOMPARE(request->bodyData->bestOf, qint64(1));
        QCOMPARE(request->bodyData->echo, false);
    }

    // The three values differ from the defaults seen in chatDefaults (0.6, true and 1024), so a
    // setting that was ignored would show.
    void settingsReachTheDefaults()
    {
        keys::apiTemperature().setValue(0.1);
        keys::apiStreamMode().setValue(false);
        keys::apiMaxTokens().setValue(77);
        const auto request
            = chatRequest(*decodeStoredRequest(*defaultStoredRequest(BotAPIType::chatgpt)));
        QCOMPARE(request->bodyData->temperature, 0.1);
        QCOMPARE(request->bodyData->stream, false);
        QCOMPARE(request->bodyData->maxTokens, std::optional<qint64>(77));
    }

    // For these six types both functions return an empty optional, so a caller must check before
    // it dereferences. The type travels through the table as an int and is cast back in the test.
    void typesWithoutRequest_data()
    {
        QTest::addColumn<int>("type");
        for (BotAPIType t : {BotAPIType::models, BotAPIType::edits, BotAPIType::images,
                 BotAPIType::embeddings, BotAPIType::files, BotAPIType::moderations})
            QTest::newRow(qPrintable(rawValue(t))) << int(t);
    }
    void typesWithoutRequest()
    {
        QFETCH(int, type);
        QVERIFY(!defaultStoredRequest(BotAPIType(type)));
        QVERIFY(!getInitialBasePrompts(BotAPIType(type)));
    }

    // The date is the calendar date: 2024-12-30 lies in week 1 of 2025.
    void dateUsesTheCalendarYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("week-year differs") << QDate(2024, 12, 30) << "2024-12-30";
        // The opposite case: this Saturday lies in ISO week 53 of 2020, so a week-based year would
        // print 2020-01-02.
        QTest::newRow("early January") << QDate(2021, 1, 2) << "2021-01-02";
        QTest::newRow("plain") << QDate(2024, 5, 6) << "2024-05-06";
    }
    void dateUsesTheCalendarYear()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        // The date is passed in, so the expected text does not depend on the day of the run.
        QCOMPARE(currentDateText(date), text);
        QVERIFY(makeCompletionBasePrompt(date).contains(
            QStringLiteral(" Current date: ") + text + QStringLiteral("\n\n")));
    }

    // The texts of all system messages are merged into one message at the front, and the other
    // messages follow. The merged text is the default message, a full stop and a space, the system
    // texts joined with a full stop, then the date: "SYS" with "one" and "two" gives "SYS. one.two
    // Current date: 2024-05-06".
    void baseSystemMessagesJoinSystemTexts()
    {
        keys::defaultSystemMessage().setValue(QStringLiteral("SYS"));
        const QDate day(2024, 5, 6);
        const auto messages = baseSystemMessages({ChatMessage(ChatMessage::Role::system, "one"),
                                                     ChatMessage(ChatMessage::Role::user, "hi"),
                                                     ChatMessage(ChatMessage::Role::system, "two")},
            day);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].role, std::optional(ChatMessage::Role::system));
        QCOMPARE(
            messages[0].text(), std::optional<QString>("SYS. one.two Current date: 2024-05-06"));
        QCOMPARE(messages[1].text(), std::optional<QString>("hi"));
        // With no messages there is still one system message. The joined part is empty, so the
        // space after the full stop and the one before "Current" meet, which gives the two spaces
        // expected below.
        const auto alone = baseSystemMessages({}, day);
        QCOMPARE(alone.size(), 1);
        QCOMPARE(alone[0].text(), std::optional<QString>("SYS.  Current date: 2024-05-06"));
    }

    void initialBasePromptsAreComputedOnce()
    {
        const auto chat = getInitialBasePrompts(BotAPIType::chatgpt);
        QVERIFY(chat && chat->contains(QStringLiteral("Current date: ")));
        // The prompt is kept for the rest of the process once it has been made, so neither this
        // change nor the reset in init() alters what later calls return.
        keys::defaultSystemMessage().setValue(QStringLiteral("changed later"));
        QCOMPARE(getInitialBasePrompts(BotAPIType::chatgpt), chat);
        // The completion prompt closes with a sample exchange. Its last marks, <|im_end|> and
        // three newlines, are the two stop strings listed in chatDefaults.
        QVERIFY(
            getInitialBasePrompts(BotAPIType::completions)
                ->endsWith(QStringLiteral(
                    "User: Hello\nchatgpt: Hello! How can I help you today? <|im_end|>\n\n\n")));
    }

    void chatBotFromBaseMessages()
    {
        const Bot bot = makeChatBot(
            QStringLiteral("雅思考官"), {ChatMessage(ChatMessage::Role::system, "P")}, {}, true, 3);
        QCOMPARE(bot.apiType, BotAPIType::chatgpt);
        QCOMPARE(bot.title, std::optional<QString>("雅思考官"));
        QVERIFY(bot.basePrompt.contains(currentDateText(QDate::currentDate())));
        // The default system message stands before the full stop. Only the end of the merged text
        // is checked, so its wording does not matter here.
        QVERIFY(bot.basePrompt.contains(QStringLiteral(". P Current date: ")));
        QVERIFY(bot.storedRequestEncodeString());
        QCOMPARE(bot.id.kind(), WrappedID::Kind::String);
        // The identifier is a time in seconds written as text. It has a dot even for a whole
        // second, as timeIdentifierReadsBack shows.
        QVERIFY(bot.id.string()->contains(u'.'));
        // The list of pairs is present but empty, which is not the same as absent.
        QVERIFY(bot.conversationPairs && bot.conversationPairs->isEmpty());
    }

    void timeIdentifierReadsBack()
    {
        // 1766300000250 ms is 1766300000.25 s: the trailing zero of .250 is dropped. A whole
        // second keeps one digit and ends in .0.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1766300000250, Qt::UTC);
        QCOMPARE(*makeTimeIdentifier(at).string(), QStringLiteral("1766300000.25"));
        QCOMPARE(
            *makeTimeIdentifier(QDateTime::fromMSecsSinceEpoch(1766300000000, Qt::UTC)).string(),
            QStringLiteral("1766300000.0"));
    }
};

QTEST_GUILESS_MAIN(TstDefaultRequests)
#include "tst_default_requests.moc"
