/*
 * Checks how streamText flattens one chat or completion answer into a StreamText, and how
 * handlerProvider finds the client member that serves an API type. The two kinds of answer follow
 * different rules: a chat joins the texts of its choices and gives an empty text when there are
 * none, while a completion takes its first choice and leaves the text unset without one. The
 * provider tests ask for each pair type under each API type and compare the resulting pointers
 * with the client's own members.
 */
#include "bots/handler_provider_choice.h"
#include "bots/stream_text.h"

#include <QTest>

using namespace quillora;

namespace {

ChatMessage textMessage(const QString &text)
{
    return ChatMessage(ChatMessage::Role::assistant, text);
}

// A choice can carry its text in three places. They are separate arguments so that a row can fill
// several with different letters and show which one is used; nullopt leaves a place unset.
Chat::Choice choice(std::optional<QString> text, std::optional<ChatMessage> message,
    std::optional<ChatMessage> delta, std::optional<QString> finish = std::nullopt)
{
    Chat::Choice c;
    c.text = std::move(text);
    c.message = std::move(message);
    c.delta = std::move(delta);
    c.finish_reason = std::move(finish);
    return c;
}

} // namespace

class TstStreamText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Within one choice a single text is taken: the choice's own before the message's, and the
    // message's before the delta's. Across choices the texts and finish reasons are joined with
    // nothing between them, so "stop" and "length" give "stoplength".
    void chatText_data()
    {
        QTest::addColumn<QList<Chat::Choice>>("choices");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("finish");
        QTest::newRow("delta only")
            << QList {choice(std::nullopt, std::nullopt, textMessage("Hel"))} << "Hel"
            << "";
        QTest::newRow("message wins over delta")
            << QList {choice(std::nullopt, textMessage("M"), textMessage("D"))} << "M"
            << "";
        QTest::newRow("choice text wins over both")
            << QList {choice(QStringLiteral("T"), textMessage("M"), textMessage("D"))} << "T"
            << "";
        QTest::newRow("two choices run together")
            << QList {choice(std::nullopt, textMessage("a"), std::nullopt, QStringLiteral("stop")),
                   choice(std::nullopt, textMessage("b"), std::nullopt, QStringLiteral("length"))}
            << "ab"
            << "stoplength";
        QTest::newRow("no choices") << QList<Chat::Choice> {} << ""
                                    << "";
    }
    void chatText()
    {
        QFETCH(QList<Chat::Choice>, choices);
        QFETCH(QString, text);
        QFETCH(QString, finish);
        Chat chat;
        chat.model = QStringLiteral("gpt-4");
        chat.choices = choices;
        const StreamText s = streamText(chat);
        QCOMPARE(s.model, QStringLiteral("gpt-4"));
        // Text and finish reason are set even for a chat without choices, where both are empty
        // strings. A plain comparison with the string would not tell that from an unset value.
        QCOMPARE(s.text, std::optional(text));
        QCOMPARE(s.finishReason, std::optional(finish));
        QVERIFY(s.functionCalls && s.functionCalls->isEmpty());
    }

    // A message with an image part has no text, so the delta's text counts; its image is listed.
    void imageMessage()
    {
        // The message has a text part beside its image, but "x" must not appear in the result; the
        // expected text is the delta's alone.
        ChatMessage message(ChatMessage::Role::assistant,
            QList {ChatMessage::Content::text("x"),
                ChatMessage::Content::imageUrl({"https://i/1.png", std::nullopt})});
        Chat chat;
        chat.choices = {choice(std::nullopt, message, textMessage("delta"))};
        const StreamText s = streamText(chat);
        QCOMPARE(s.text, std::optional<QString>("delta"));
        QCOMPARE(s.imageUrls, QStringList {"https://i/1.png"});
    }

    void usageAndUser()
    {
        Chat chat;
        // This count is used only while the answer has no usage of its own: the total is 3 here
        // and becomes 9 once chat.usage is set below.
        chat.x_quillora_tokens = Usage {1, 2, 3};
        chat.x_quillora_user = QJsonObject {{"UserID", "u"}};
        const StreamText s = streamText(chat);
        QCOMPARE(s.usage->totalTokens, qint64(3));
        QCOMPARE(s.user->value("UserID").toString(), QStringLiteral("u"));
        chat.usage = Usage {4, 5, 9};
        QCOMPARE(streamText(chat).usage->totalTokens, qint64(9));

        // A call that arrives in a delta is listed too, though the message has no text.
        ChatMessage call;
        call.functionCall
            = ChatMessage::FunctionCall {QStringLiteral("search"), QStringLiteral("{}")};
        chat.choices = {choice(std::nullopt, std::nullopt, call)};
        QCOMPARE(streamText(chat).functionCalls->size(), 1);
    }

    void completion()
    {
        // No choices means no text at all here, where a chat would give an empty one.
        Completion empty;
        QVERIFY(!streamText(empty).text);
        Completion c;
        c.model = QStringLiteral("text-davinci-003");
        Completion::Choice first;
        first.text = QStringLiteral("one");
        Completion::Choice second;
        second.text = QStringLiteral("two");
        // Choices of a completion are not joined: the result is "one", not "onetwo".
        c.choices = {first, second};
        const StreamText s = streamText(c);
        QCOMPARE(s.text, std::optional<QString>("one"));
        QVERIFY(!s.user && !s.functionCalls && !s.finishReason);
        QVERIFY(s.imageUrls.isEmpty());
    }

    void providerPerType()
    {
        const Client client(Configuration {});
        QCOMPARE(handlerProvider<ChatPair>(client, BotAPIType::chatgpt), client.chats);
        QCOMPARE(
            handlerProvider<CompletionsPair>(client, BotAPIType::completions), client.completions);
        // A pair type that does not belong to the API type gives null, so a caller has to check
        // the result before using it.
        QVERIFY(!handlerProvider<ChatPair>(client, BotAPIType::completions));
    }

    // The row number doubles as the enum value, so the raw values must be listed in the order of
    // the enum. A type added there gets its row without a change here.
    void everyApiTypeHasItsPlace_data()
    {
        QTest::addColumn<int>("type");
        for (int i = 0; i < int(kBotAPITypeRawValues.size()); ++i)
            QTest::newRow(kBotAPITypeRawValues[size_t(i)]) << i;
    }

    // Each API type gives its own place for its own pair, and every other pair gets nothing.
    void everyApiTypeHasItsPlace()
    {
        QFETCH(int, type);
        const Client client(Configuration {});
        const auto t = BotAPIType(type);
        // The order of the pair types must match that of the places below and of the enum, since
        // the type is used as an index into the list. The providers differ in type, so they are
        // compared as plain addresses.
        const QList<const void *> chosen {
            handlerProvider<ChatPair>(client, t).get(),
            handlerProvider<ModelsPair>(client, t).get(),
            handlerProvider<CompletionsPair>(client, t).get(),
            handlerProvider<EditProviderPair>(client, t).get(),
            handlerProvider<ImagesPair>(client, t).get(),
            handlerProvider<EmbeddingsPair>(client, t).get(),
            handlerProvider<FilesUploadPair>(client, t).get(),
            handlerProvider<ModerationsPair>(client, t).get(),
        };
        const QList<const void *> places {client.chats.get(), client.models.get(),
            client.completions.get(), client.edits.get(), client.images.get(),
            client.embeddings.get(), client.uploadFiles.get(), client.moderations.get()};
        QList<const void *> expected(places.size(), nullptr);
        expected[type] = places.at(type);
        // Without this check a place that is null in the client would equal the nullptr filling
        // and the row would pass.
        QVERIFY(expected[type]);
        QCOMPARE(chosen, expected);
    }
};

QTEST_GUILESS_MAIN(TstStreamText)
#include "tst_stream_text.moc"
