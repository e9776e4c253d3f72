// The stored request and the wire body written straight from the records are the same bytes as
// the tree writers give (stored requests are compared as text, and bots keep the old ones).

#include "modelapi/chat_request.h"
#include "modelapi/completion.h"
#include "modelapi/image.h"
#include "modelapi/model.h"
#include "modelapi/stored_request.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>
#include <limits>
#include <memory>

using namespace quillora;
using Role = ChatMessage::Role;
using Content = ChatMessage::Content;

using RequestPointer = std::shared_ptr<const Request>;
// Checks that a request written directly to bytes comes out the same as one built as a JSON tree
// and then serialised compactly. The data functions build requests with the small factories and
// hand them to QTest as shared pointers; the test functions write each one both ways and compare.
// The stored form and the wire form are checked separately, because they spell their keys
// differently. The comparison is of raw text, so key order, escapes and the digits of numbers all
// count.
Q_DECLARE_METATYPE(RequestPointer)

namespace {

// The writing of a stored request before it was written straight to UTF-8.
QByteArray treeText(const Request &request)
{
    // QJsonObject keeps its keys sorted, so the direct writer has to emit members in that same
    // order to match this text.
    return QJsonDocument(StoredRequest::fromRequest(request).toJson())
        .toJson(QJsonDocument::Compact);
}

// Takes single UTF-16 units rather than characters, so half a surrogate pair can be put into a
// string, which valid source text cannot hold.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t u : list)
        text.append(QChar(u));
    return text;
}

// Texts that exercise every escape: quotes, backslashes, controls, Chinese, beyond the BMP and
// a lone surrogate.
QString hardText()
{
    // 0xd83d is a high surrogate followed by a space, so it stays unpaired and has no valid UTF-8
    // form; both writers must treat it alike. 0x1f is the last control that JSON requires to be
    // escaped, while 0x7f and the closing slash may stand as they are.
    return QStringLiteral("说 \"你好\" \\ C:\\path\n\t\r\b\f") + units({0x1, 0x1f, 0x7f})
        + QString::fromUcs4(U" 😀𝄞") + units({0xd83d}) + QStringLiteral(" end/");
}

ChatRequestBody chatBody(QList<ChatMessage> messages)
{
    // The values are matched by position, so a member inserted in the middle of ChatRequestBody
    // shifts those after it.
    return ChatRequestBody {QStringLiteral("gpt-3.5-turbo"), std::move(messages), std::nullopt,
        std::nullopt, 0.7, 1.0, 1, true, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt};
}

RequestPointer chat(ChatRequestBody body)
{
    // Converting to a pointer to the const base lets rows of different request classes share one
    // column.
    return std::make_shared<CreateChatRequest>(CreateChatRequest::fromBody(std::move(body)));
}

RequestPointer completion(QStringList prompts, double temperature = 0.5)
{
    return std::make_shared<CreateCompletionRequest>(CreateCompletionRequest::make(
        QStringLiteral("text-davinci-003"), prompts, std::nullopt, 1024, temperature, 1.0, 1, true,
        std::nullopt, false, {QStringLiteral("\n\n\n"), QStringLiteral("<|im_end|>")}, 0.0, 0.0, 1,
        {}, std::nullopt));
}

} // namespace

class TstStoredRequestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the data functions, so paths looked up later point at Qt's test locations and
    // not at the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sameTextAsTheTreeWriter_data()
    {
        QTest::addColumn<RequestPointer>("request");

        QTest::newRow("chat without messages") << chat(chatBody({}));
        QTest::newRow("chat history with hard texts") << chat(chatBody(
            {ChatMessage(Role::system, QStringLiteral("You are helpful. Current date: 2024-01-01")),
                ChatMessage(Role::user, hardText()),
                ChatMessage(Role::assistant, hardText() + hardText())}));
        // One image names its detail and the other leaves it out, so both forms are compared
        // within one message.
        ChatMessage pictures(Role::user,
            QList<Content> {Content::text(QStringLiteral("看这张\"图\"")),
                Content::imageUrl({QStringLiteral("https://x.test/a.png?q=\"1\""),
                    ChatMessage::ImageUrl::ImageDetail::high}),
                Content::imageUrl({QStringLiteral("data:image/png;base64,AAAA"), std::nullopt}),
                Content::text(hardText())});
        QTest::newRow("text and image parts") << chat(chatBody({pictures}));
        // The typed empty optional gives a message without content, unlike emptyText below, whose
        // content is present but empty.
        ChatMessage call(Role::assistant, std::optional<QList<Content>>());
        call.name = QStringLiteral("helper \"one\"");
        // The arguments are themselves JSON text, so their quotes and the backslash are escaped a
        // second time.
        call.functionCall = ChatMessage::FunctionCall {
            QStringLiteral("lookup"), QStringLiteral("{\"q\":\"a\\\"b\"}")};
        ChatMessage emptyText(Role::user, QString());
        QTest::newRow("names, function calls, empty and missing content")
            << chat(chatBody({call, emptyText, ChatMessage(Role::function, QStringLiteral("42"))}));

        ChatRequestBody everything = chatBody({ChatMessage(Role::user, QStringLiteral("hi"))});
        // Needs 17 significant digits; rounded to 15 it would read 0.3.
        everything.temperature = 0.30000000000000004;
        everything.topP = 1e-7;
        everything.n = 3;
        everything.stops = {QStringLiteral("\n"), QStringLiteral("停")};
        // This is 2^53 + 1, which a double cannot hold; a writer that went through double would
        // give 9007199254740992.
        everything.maxTokens = 9007199254740993;
        everything.presencePenalty = -2;
        everything.frequencyPenalty = 1e15;
        // The keys are given out of order; the sorted object has "50256", "B", "é".
        everything.logitBias
            = {{QStringLiteral("50256"), -100}, {QStringLiteral("é"), 5}, {QStringLiteral("B"), 1}};
        everything.user = QStringLiteral("user \"u\"");
        everything.function_call = QStringLiteral("auto");
        ChatFunction function;
        function.name = QStringLiteral("lookup");
        function.description = hardText();
        everything.functions = QList<ChatFunction> {function};
        QTest::newRow("every member, numbers at their edges") << chat(everything);

        QTest::newRow("completion prompts") << completion(
            {QStringLiteral("User: Hello\nchatgpt: Hello! <|im_end|>\n\n\n"), hardText()});
        QTest::newRow("completion without prompts") << completion({});
        // The first byte, 0x89, is not valid UTF-8 by itself, so the bytes cannot be stored as
        // plain text.
        QTest::newRow("body of raw bytes as Base64")
            << RequestPointer(std::make_shared<CreateImageVariationRequest>(
                   CreateImageVariationRequest::make(QByteArray("\x89PNG\r\n\x1a\n", 8), 2,
                       Image::Size::twoFiftySix, QStringLiteral("u"))));
        QTest::newRow("no body") << RequestPointer(std::make_shared<ListModelsRequest>());
        QTest::newRow("percent-encoded path")
            << RequestPointer(std::make_shared<RetrieveModelRequest>(QStringLiteral("ft:模型/1")));
    }
    void sameTextAsTheTreeWriter()
    {
        QFETCH(RequestPointer, request);
        QCOMPARE(StoredRequest::encodedText(*request), treeText(*request));
    }

    // A body that cannot be written (a number that is not finite) is left out as before.
    void bodyThatCannotBeWrittenIsLeftOut()
    {
        CreateChatRequest request
            = CreateChatRequest::fromBody(chatBody({ChatMessage(Role::user, hardText())}));
        // Set after the request is built. JSON has no way to write infinity, so the body as a
        // whole has to be dropped.
        request.bodyData->temperature = std::numeric_limits<double>::infinity();
        const QByteArray text = StoredRequest::encodedText(request);
        QCOMPARE(text, treeText(request));
        // Equal texts alone would also pass if both writers kept a broken body. The message text
        // does not contain this word, so a hit could come only from the key.
        QVERIFY(!text.contains("bodyData"));
    }

    void wireBodySameAsTheTreeWriter_data()
    {
        QTest::addColumn<RequestPointer>("request");
        // The limit and the bias have names of two words, so their wire spelling differs from the
        // stored one.
        ChatRequestBody body = chatBody(
            {ChatMessage(Role::user, hardText()), ChatMessage(Role::assistant, hardText())});
        body.maxTokens = 100;
        body.logitBias = {{QStringLiteral("1"), 2}};
        QTest::newRow("chat") << chat(body);
        QTest::newRow("completion") << completion({hardText()});
    }
    void wireBodySameAsTheTreeWriter()
    {
        QFETCH(RequestPointer, request);
        QByteArray tree;
        // bodyData is reached through the concrete classes. A row of another request type would
        // leave the tree empty, so it needs its own branch here.
        if (const auto *c = dynamic_cast<const CreateChatRequest *>(request.get()))
            tree = jsonio::compact(c->bodyData->toJson(jsonio::KeyStyle::Wire));
        else if (const auto *p = dynamic_cast<const CreateCompletionRequest *>(request.get()))
            tree = jsonio::compact(p->bodyData->toJson(jsonio::KeyStyle::Wire));
        QCOMPARE(request->jsonBody(), std::optional(tree));
        QCOMPARE(request->encodedBody(), std::optional(tree));
    }
};

QTEST_GUILESS_MAIN(TstStoredRequestText)
#include "tst_stored_request_text.moc"
