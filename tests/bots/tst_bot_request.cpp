/*
 * Checks how the request stored in a bot, a JSON text whose body is again JSON text, is decoded,
 * flattened, edited and rebuilt, and how models and messages are taken from it. Small helpers
 * build bots around such a text, the tests change it through the library functions, and the result
 * is read back out of the same text. The BotGPTManager cases follow a second path: a changed text
 * is posted on NotificationBus, and the manager's model cache catches up once events are
 * processed. The default model name is a shared setting, so init resets it before each row.
 */
#include "bots/bot_gpt_manager.h"
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The body is serialized first and then stored as a string under bodyData, so its quotes are
// escaped in the outer text. A reader has to parse twice.
QString storedText(const QJsonObject &body, const QString &host = QStringLiteral("api.openai.com"),
    const QString &path = QStringLiteral("/v1/chat/completions"))
{
    return compact({{"method", "POST"}, {"scheme", "https"}, {"host", host}, {"path", path},
        {"bodyData", compact(body)}});
}

// Makes the kind of id a saved bot has without opening a store. The manager's cache is keyed by
// the object id inside it.
WrappedID storedId(qint64 row)
{
    return WrappedID(StoreObjectId {QStringLiteral("S1"), StoreEntity::Bot, row});
}

// The default id is plain text without an object id, so a bot made this way counts as unstored.
// Cache tests have to pass storedId().
Bot chatBot(const QJsonObject &body, WrappedID id = WrappedID(QStringLiteral("1.5")))
{
    Bot bot;
    bot.id = std::move(id);
    bot.apiType = BotAPIType::chatgpt;
    bot.setStoredRequestEncodeString(storedText(body));
    return bot;
}

// Leaving images out means no list at all, so chatMessages writes the question as plain text. With
// an image the question becomes a list of parts.
UserChatGPTPair pair(
    const QString &user, const QString &gpt, std::optional<QStringList> images = {})
{
    UserChatGPTPair p;
    p.id = WrappedID::makeUuid();
    p.user = user;
    p.gpt = gpt;
    p.userImages = std::move(images);
    p.resSuccess = true;
    return p;
}

// Flattens messages to lines such as "user:u1", so a whole conversation fits in one comparison. A
// missing role reads as user, and a message with no single text, such as one with an image, shows
// as <parts>.
QStringList roleTexts(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const ChatMessage &m : messages)
        out << roleName(m.role.value_or(ChatMessage::Role::user)) + u':'
                + m.text().value_or(QStringLiteral("<parts>"));
    return out;
}

} // namespace

class TstBotRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The model name set by settingsModelPerType would otherwise stay in force for the tests that
    // run after it.
    void init() { keys::defaultGPTModelName().reset(); }

    // The last column is how many models gpt3Models lists for the type. Several types list none
    // and still have a default, so a default model need not be among the offered ones.
    void modelTables_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("defaultModel");
        QTest::addColumn<int>("offered");
        QTest::newRow("chat") << int(BotAPIType::chatgpt) << "gpt-3.5-turbo" << 5;
        QTest::newRow("models") << int(BotAPIType::models) << "ada" << 0;
        QTest::newRow("completions") << int(BotAPIType::completions) << "text-davinci-003" << 10;
        QTest::newRow("edits") << int(BotAPIType::edits) << "text-davinci-edit-001" << 0;
        QTest::newRow("images") << int(BotAPIType::images) << "curie" << 0;
        QTest::newRow("embeddings") << int(BotAPIType::embeddings) << "text-embedding-ada-002" << 0;
        QTest::newRow("files") << int(BotAPIType::files) << "babbage" << 0;
        QTest::newRow("moderations")
            << int(BotAPIType::moderations) << "text-embedding-ada-002" << 0;
    }
    void modelTables()
    {
        QFETCH(int, type);
        QFETCH(QString, defaultModel);
        QFETCH(int, offered);
        QCOMPARE(modelId(defaultGPT3Model(BotAPIType(type))), defaultModel);
        QCOMPARE(gpt3Models(BotAPIType(type)).size(), offered);
    }

    // Names must match to the letter: a different case or a leading space gives no model instead
    // of a near match.
    void modelFromNameIsExact()
    {
        QCOMPARE(modelFromName(QStringLiteral("gpt-4-32k")), std::optional(Model::GPT3::gpt4_32));
        QCOMPARE(modelFromName(QStringLiteral("yi-vision")), std::optional(Model::GPT3::yi_vision));
        QVERIFY(!modelFromName(QStringLiteral("GPT-4")));
        QVERIFY(!modelFromName(QStringLiteral(" gpt-4")));
    }

    // The setting counts only where the type itself offers the model.
    void settingsModelPerType_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default setting, chat")
            << "gpt-3.5-turbo" << int(BotAPIType::chatgpt) << "gpt-3.5-turbo";
        // The setting names a chat model, which the completions type does not offer, so the type's
        // own default is used.
        QTest::newRow("default setting, completion keeps its own model")
            << "gpt-3.5-turbo" << int(BotAPIType::completions) << "text-davinci-003";
        QTest::newRow("gpt-4 for chat") << "gpt-4" << int(BotAPIType::chatgpt) << "gpt-4";
        QTest::newRow("completion model for a completion bot")
            << "text-curie-001" << int(BotAPIType::completions) << "text-curie-001";
        QTest::newRow("completion model is no chat model")
            << "text-curie-001" << int(BotAPIType::chatgpt) << "gpt-3.5-turbo";
        // Embeddings offer no models to choose from, as the table of modelTables shows, so no
        // setting can move this type off its default.
        QTest::newRow("unknown name, embeddings")
            << "nope" << int(BotAPIType::embeddings) << "text-embedding-ada-002";
        QTest::newRow("unknown name, completions")
            << "nope" << int(BotAPIType::completions) << "text-davinci-003";
    }
    void settingsModelPerType()
    {
        QFETCH(QString, setting);
        QFETCH(int, type);
        QFETCH(QString, expected);
        // Has to be set before settingsModel is called, since the model is worked out from the
        // setting at that moment.
        keys::defaultGPTModelName().setValue(setting);
        QCOMPARE(modelId(settingsModel(BotAPIType(type))), expected);
    }

    // Decode and rebuild give back the same body, and only the body travels: the rebuilt
    // request goes to its own endpoint whatever the stored host and path say.
    void storedRequestRoundTrip()
    {
        const auto request = makeChatRequest(true, nullptr, std::nullopt, 0.6);
        QVERIFY(request);
        // The cast passes the request as its base type, so chat and completion requests are
        // encoded through the same call.
        const auto text = storedRequestEncodeString(static_cast<const Request &>(*request));
        QVERIFY(text);
        const auto stored = decodeStoredRequest(*text);
        QVERIFY(stored);
        const auto rebuilt = chatRequest(*stored);
        QVERIFY(rebuilt && rebuilt->bodyData);
        // Comparing the JSON of both bodies covers all the fields that get stored, without naming
        // them one by one.
        QCOMPARE(rebuilt->bodyData->toJson(jsonio::KeyStyle::Stored),
            request->bodyData->toJson(jsonio::KeyStyle::Stored));

        // Only the address parts of the text are changed and the body stays valid, so chatRequest
        // must still succeed and merely ignore them.
        QJsonObject hostile = QJsonDocument::fromJson(text->toUtf8()).object();
        hostile.insert("scheme", "http");
        hostile.insert("host", "evil.example");
        hostile.insert("path", "/steal");
        const auto moved = chatRequest(*decodeStoredRequest(compact(hostile)));
        QVERIFY(moved);
        QCOMPARE(moved->path(), QStringLiteral("/v1/chat/completions"));
        QVERIFY(moved->host() != QStringLiteral("evil.example"));

        // Completion requests are rebuilt by a function of their own, so the round trip is
        // repeated for them.
        const auto completion = makeCompletionRequest(false, nullptr, std::nullopt, 0.2);
        const auto ctext = storedRequestEncodeString(static_cast<const Request &>(*completion));
        const auto crebuilt = completionRequest(*decodeStoredRequest(*ctext));
        QVERIFY(crebuilt && crebuilt->bodyData);
        QCOMPARE(crebuilt->bodyData->toJson(jsonio::KeyStyle::Stored),
            completion->bodyData->toJson(jsonio::KeyStyle::Stored));
    }

    void storedRequestThatDoesNotDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no JSON") << "{not json";
        QTest::newRow("an array") << "[1,2]";
        QTest::newRow("no body") << R"({"method":"POST","scheme":"https","host":"h","path":"/p"})";
        // Here bodyData is valid JSON text, but it holds an array, and a body has to be an object.
        QTest::newRow("body is no object") << R"({"bodyData":"[1]"})";
    }
    void storedRequestThatDoesNotDecode()
    {
        QFETCH(QString, text);
        const auto stored = decodeStoredRequest(text);
        // Either stage may refuse: decodeStoredRequest for the text as a whole, or chatRequest for
        // its body. The order of the two operands keeps an empty result from being dereferenced.
        QVERIFY(!stored || !chatRequest(*stored));
    }

    void flatTable()
    {
        // One value of each JSON kind. Booleans become 1 or 0, strings lose their quotes, numbers
        // keep their short form, and arrays and objects turn into compact JSON. Key names pass
        // through unchanged.
        const QJsonObject body {{"stream", true}, {"stop", QJsonArray {"a", "b"}},
            {"temperature", 0.6}, {"model", "gpt-4"}, {"max_tokens", 1024}, {"echo", false},
            {"logit_bias", QJsonObject {{"50256", -100}}}};
        const BodyParameters table = stringifyParameters(body);
        QCOMPARE(table.value("stream"), QStringLiteral("1"));
        QCOMPARE(table.value("echo"), QStringLiteral("0"));
        QCOMPARE(table.value("stop"), QStringLiteral(R"(["a","b"])"));
        QCOMPARE(table.value("temperature"), QStringLiteral("0.6"));
        QCOMPARE(table.value("model"), QStringLiteral("gpt-4"));
        QCOMPARE(table.value("max_tokens"), QStringLiteral("1024"));
        QCOMPARE(table.value("logit_bias"), QStringLiteral(R"({"50256":-100})"));
    }

    // The editor's texts come back typed.
    void tableRebuildsTypedBody()
    {
        StoredRequest stored;
        // Each value is text, as in an editor field, and must regain its type: "0.25" becomes a
        // number, "1" becomes true, "512" an integer, and the bracketed texts become lists.
        const BodyParameters table {{"model", "gpt-4"}, {"temperature", "0.25"}, {"stream", "1"},
            {"maxTokens", "512"}, {"stop", R"(["x"])"},
            {"messages", R"([{"role":"user","content":[{"type":"text","text":"hi"}]}])"}};
        setBodyParameters(stored, table, BotAPIType::chatgpt);
        QVERIFY(stored.bodyData);
        const auto request = chatRequest(stored);
        QVERIFY(request && request->bodyData);
        const ChatRequestBody &b = *request->bodyData;
        QCOMPARE(b.model, QStringLiteral("gpt-4"));
        QCOMPARE(b.temperature, 0.25);
        QCOMPARE(b.stream, true);
        QCOMPARE(b.maxTokens, std::optional<qint64>(512));
        QCOMPARE(b.stops, QStringList {"x"});
        QCOMPARE(b.messages.size(), 1);
        // Content given as a list with a single text part can be read like plain text.
        QCOMPARE(b.messages.first().text(), std::optional<QString>("hi"));

        // Flatten and rebuild again: nothing drifts.
        const QString before = *stored.bodyData;
        setBodyParameters(stored, bodyParameters(stored), BotAPIType::chatgpt);
        QCOMPARE(*stored.bodyData, before);

        // There is no body to build for edits. The old chat body must then be cleared, not left
        // behind under a type it does not fit.
        setBodyParameters(stored, table, BotAPIType::edits);
        QVERIFY(!stored.bodyData);
    }

    void setOneParameterNeverAddsAKey()
    {
        Bot bot = chatBot({{"model", "gpt-4"}, {"temperature", 0.5}, {"topP", 1}, {"n", 1},
            {"stream", false}, {"presencePenalty", 0}, {"frequencyPenalty", 0}});
        // The key exists in the body, so its value is replaced. The next call names a key the body
        // lacks and must leave no trace.
        updateStoredRequest(bot, QStringLiteral("temperature"), QStringLiteral("0.9"));
        updateStoredRequest(bot, QStringLiteral("unknownKey"), QStringLiteral("x"));
        const BodyParameters table = bodyParameters(bot);
        QCOMPARE(table.value("temperature"), QStringLiteral("0.9"));
        QVERIFY(!table.contains("unknownKey"));
    }

    void modelCacheFollowsNotifications()
    {
        BotGPTManager manager;
        Bot bot = chatBot({{"model", "gpt-4-32k"}}, storedId(7));
        const StoreObjectId oid = *bot.id.objectID();
        // The first question finds nothing in the cache, so the model is decoded from the request
        // text and remembered under the object id.
        QCOMPARE(manager.gpt3Model(bot), Model::GPT3::gpt4_32);
        QCOMPARE(manager.cachedModel(oid), std::optional(Model::GPT3::gpt4_32));

        // The spy is connected before the change, so it cannot miss the notification.
        QSignalSpy posted(&NotificationBus::shared(), &NotificationBus::posted);
        updateStoredRequest(bot, QStringLiteral("model"), QStringLiteral("gpt-4"));
        // The news may arrive only after events are processed. The QTRY macros keep the event loop
        // running until the condition holds or time runs out, where a plain QVERIFY could look too
        // early.
        QTRY_VERIFY(!posted.isEmpty());
        QTRY_COMPARE(manager.cachedModel(oid), std::optional(Model::GPT3::gpt4));
        QCOMPARE(manager.gpt3Model(bot), Model::GPT3::gpt4);

        // A text naming no catalogue model drops the entry and answers the fallback.
        updateStoredRequest(bot, QStringLiteral("model"), QStringLiteral("GPT-4"));
        QTRY_VERIFY(!manager.cachedModel(oid));
        // The fallback is an answer only and is not remembered: the check after it finds the cache
        // still without an entry for this bot.
        QCOMPARE(manager.gpt3Model(bot), Model::GPT3::gpt3_5Turbo);
        QVERIFY(!manager.cachedModel(oid));

        // A sender that names the request's model spares the decode: the text is not read.
        bot.setStoredRequestEncodeString(QStringLiteral("not read"), QStringLiteral("gpt-4-32k"));
        QTRY_COMPARE(manager.cachedModel(oid), std::optional(Model::GPT3::gpt4_32));
        // A given name that is not in the catalogue also drops the entry, so the old model does
        // not linger.
        bot.setStoredRequestEncodeString(
            QStringLiteral("not read"), QStringLiteral("no such model"));
        QTRY_VERIFY(!manager.cachedModel(oid));
    }

    void malformedNotificationsChangeNothing()
    {
        BotGPTManager manager;
        Bot bot = chatBot({{"model", "gpt-4"}}, storedId(8));
        QCOMPARE(manager.gpt3Model(bot), Model::GPT3::gpt4);
        const StoreObjectId oid = *bot.id.objectID();
        // Three broken payloads in turn: one without the new text, one whose id has no object id,
        // and one that is no map. The handler is called directly, so the results can be checked
        // without waiting for events.
        manager.handleStoredRequestChanged(QVariantMap {{"id", QVariant::fromValue(bot.id)}});
        manager.handleStoredRequestChanged(QVariantMap {
            {"id", QVariant::fromValue(WrappedID("x"))}, {"new", storedText({{"model", "ada"}})}});
        manager.handleStoredRequestChanged(QStringLiteral("not a map"));
        QCOMPARE(manager.cachedModel(oid), std::optional(Model::GPT3::gpt4));
        // The count makes sure that no entry was added under some other id, which the lookup by
        // oid alone would not reveal.
        QCOMPARE(manager.cacheSize(), 1);
    }

    void unstoredBotNeverTouchesTheCache()
    {
        BotGPTManager manager;
        Bot chat = chatBot({{"model", "gpt-4"}});
        // The request text names gpt-4, yet the answer is the fallback for chat: without an object
        // id the text does not count. A completion bot gets its own fallback in the same way.
        QCOMPARE(manager.gpt3Model(chat), Model::GPT3::gpt3_5Turbo);
        Bot completion;
        completion.apiType = BotAPIType::completions;
        QCOMPARE(manager.gpt3Model(completion), Model::GPT3::textDavinci003);
        QCOMPARE(manager.cacheSize(), 0);
    }

    // Deleting one of two exchanges with the same words keeps the other's messages.
    void removeMessagesByExchange()
    {
        // All three ask the same question, and the last two also share their answer. The question
        // alone therefore cannot tell them apart, and two of them are full twins.
        const UserChatGPTPair first = pair("继续", "A1");
        const UserChatGPTPair second = pair("继续", "A2");
        const UserChatGPTPair same = pair("继续", "A2");
        // The system message belongs to no exchange and has to survive each removal. With three
        // exchanges of two messages the list starts with seven.
        QList<ChatMessage> stored {ChatMessage(ChatMessage::Role::system, "sys")};
        stored.append(chatMessages(QList {first, second, same}));
        QJsonObject body {{"model", "gpt-4"},
            {"messages", QJsonDocument::fromJson(messagesJsonText(stored).toUtf8()).array()}};
        Bot bot = chatBot(body);

        // One of the twins goes and the other stays, which takes the list from seven messages to
        // five. Removing every match would leave only three.
        removeMessages(bot, {same});
        QCOMPARE(roleTexts(*storedChatMessages(bot)),
            (QStringList {"system:sys", "user:继续", "assistant:A1", "user:继续", "assistant:A2"}));
        // Here the answer decides: the question goes together with A1, and the exchange that ends
        // in A2 stays whole.
        removeMessages(bot, {first});
        QCOMPARE(roleTexts(*storedChatMessages(bot)),
            (QStringList {"system:sys", "user:继续", "assistant:A2"}));

        // An exchange with an image leaves with its image; a question of the same words but
        // other images stays.
        const UserChatGPTPair picture = pair("看图", "猫", QStringList {"https://x/1.png"});
        const UserChatGPTPair other = pair("看图", "猫", QStringList {"https://x/2.png"});
        // The exchange to keep comes first, so a match by words alone would hit it before the
        // right one.
        QList<ChatMessage> withImages = chatMessages(QList {other, picture});
        body.insert(
            "messages", QJsonDocument::fromJson(messagesJsonText(withImages).toUtf8()).array());
        Bot imageBot = chatBot(body);
        removeMessages(imageBot, {picture});
        const auto left = *storedChatMessages(imageBot);
        // The question and the answer of the other exchange remain, and the address shows that it
        // is the right question.
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.first().imageUrls(), std::optional(QStringList {"https://x/2.png"}));
    }

    void removeMessagesLeavesCompletionBots()
    {
        Bot bot;
        bot.apiType = BotAPIType::completions;
        // A completion body has a prompt and no messages. The stored text must come out exactly as
        // it was, not even written anew in another form.
        bot.setStoredRequestEncodeString(
            storedText({{"model", "text-davinci-003"}, {"prompt", QJsonArray {"x"}}}));
        const auto before = bot.storedRequestEncodeString();
        removeMessages(bot, {pair("x", "y")});
        QCOMPARE(bot.storedRequestEncodeString(), before);
    }

    void exchangeMessages()
    {
        QVERIFY(chatMessages(QList<UserChatGPTPair>()).isEmpty());
        const auto messages = chatMessages(QList {
            pair("u1", "a1"), pair("u2", "a2", QStringList {"https://i"}), pair("u3", "a3")});
        QCOMPARE(messages.size(), 6);
        QCOMPARE(roleTexts(messages),
            (QStringList {"user:u1", "assistant:a1", "user:<parts>", "assistant:a2", "user:u3",
                "assistant:a3"}));
        // Six texts of two characters make 12, and the one image counts as 765, so the total is
        // 777. The words beside the image are still counted.
        QCOMPARE(totalContentLength(messages), qint64(2 * 6 + 765));
    }

    void baseMessagesPerType()
    {
        Bot completion;
        completion.apiType = BotAPIType::completions;
        // The prompt of a completion bot is plain text and is wrapped in one system message.
        completion.basePrompt = QStringLiteral("Header");
        QCOMPARE(roleTexts(requestBaseMessages(completion)), QStringList {"system:Header"});
        Bot chat;
        // This bot keeps the default type, for which the prompt is read as JSON messages. Text
        // that does not parse gives no messages, and the base messages are then empty.
        chat.basePrompt = QStringLiteral("not json");
        QVERIFY(!basePromptMessages(chat));
        QVERIFY(requestBaseMessages(chat).isEmpty());
        chat.basePrompt = messagesJsonText({ChatMessage(ChatMessage::Role::system, "S")});
        QCOMPARE(roleTexts(requestBaseMessages(chat)), QStringList {"system:S"});
        Bot images;
        images.apiType = BotAPIType::images;
        // Uses a prompt that has just worked for the chat bot, so the empty result can only come
        // from the type.
        images.basePrompt = chat.basePrompt;
        QVERIFY(requestBaseMessages(images).isEmpty());
    }

    // An unset flag means that no choice was made, and toggling must not turn it into one. Only a
    // flag with a value is flipped.
    void toggleContextKeepsUnset()
    {
        Bot bot;
        toggleContext(bot);
        QVERIFY(!bot.accompanyWithContext);
        bot.accompanyWithContext = true;
        toggleContext(bot);
        QCOMPARE(bot.accompanyWithContext, std::optional(false));
    }
};

// Defines a main of its own, so this test is built as a separate program. It runs a
// QCoreApplication, whose event loop the QTRY checks depend on.
QTEST_GUILESS_MAIN(TstBotRequest)
#include "tst_bot_request.moc"
