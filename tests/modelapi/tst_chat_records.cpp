// JSON forms and derived values of the chat, completion and vision records.

#include "modelapi/chat.h"
#include "modelapi/chat_request.h"
#include "modelapi/chat_with_image.h"
#include "modelapi/completion.h"
#include "modelapi/model_api_error.h"
#include "modelapi/request_handler.h"

#include <QJsonDocument>
#include <QTest>
#include <cmath>

using namespace quillora;
using Role = ChatMessage::Role;
using Content = ChatMessage::Content;
using Detail = ChatMessage::ImageUrl::ImageDetail;

// Registers ChatMessage with Qt's meta-type system, which addColumn<ChatMessage> and QFETCH go
// through to store and fetch rows. The macro specialises a Qt template, so it has to stand at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(ChatMessage)

namespace {

// Parses a fixture exactly as written, with no key renaming, so it suits stored forms and
// hand-made messages. A syntax error ends the run through qFatal, which keeps a typo in a fixture
// from passing as a rejection by the record under test. Text whose top level is an array would
// come back as an empty object.
QJsonObject obj(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return doc.object();
}

// As the answer reader hands objects to the records.
QJsonObject fromApi(const char *json)
{
    // The result is dereferenced without a check, so a fixture given here has to be text the
    // reader accepts as an object. Rows with broken JSON go through readObject or fromWire
    // directly, as in chatAnswerRejects.
    return *answer::readObject(QByteArray(json));
}

Content image(const QString &url, std::optional<Detail> detail = std::nullopt)
{
    return Content::imageUrl({url, detail});
}

// Baseline that the chat body tests copy and then change. The lists and the map are empty and the
// optional members unset, so a key beyond the seven plain ones shows up on the wire only when a
// test sets it. The values go in by position: a change in the order ChatRequestBody takes them has
// to be made here too.
ChatRequestBody chatBody()
{
    return ChatRequestBody {QStringLiteral("gpt-3.5-turbo"), {}, std::nullopt, std::nullopt, 0.5,
        1.0, 1, true, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt};
}

// Baseline for completions, again filled by position. The token limit and the best-of count are 0
// and echo is false, which lets completionBodyRules show that such values are still written, while
// the unset and empty members leave no key.
CompletionRequestBody completionBody()
{
    return CompletionRequestBody {QStringLiteral("davinci"), {}, std::nullopt, 0, 0.5, 1.0, 1,
        false, std::nullopt, false, {}, 0.0, 0.0, 0, {}, std::nullopt};
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner of the same name plus "_data" is
// called once for each row the partner adds, and QFETCH picks the row's columns by name and type,
// so both must match addColumn. Tests share no state: each builds its records from literals or the
// helpers above. Reads take two routes, obj for text as it stands and fromApi for text that first
// passes the answer reader.
class TstChatRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageWrite_data();
    void messageWrite();
    void messageContentRead_data();
    void messageContentRead();
    void messageReadFailures_data();
    void messageReadFailures();
    void partReadFailures_data();
    void partReadFailures();
    void messageDerivedValues_data();
    void messageDerivedValues();
    void messageIds();
    void contentEquality();
    void argumentsDictionary_data();
    void argumentsDictionary();
    void functionCallOfAnAnswerIsKept();
    void functionSchemaWritesOnlyWhatIsPresent();

    void chatAnswerRead();
    void answersWithoutIdCreatedOrIndex_data();
    void answersWithoutIdCreatedOrIndex();
    void chatAnswerRejects_data();
    void chatAnswerRejects();

    void chatBodyOmissions_data();
    void chatBodyOmissions();
    void chatBodyKeysByForm();
    void chatBodyReadsMinimalObject();
    void chatBodyRoundTrips();
    void chatRequestRefusesNotFiniteNumbers();
    void assigningBodyDataKeepsTheBuiltBytes();
    void azureBodyWritesItsOwnRules();
    void storedBodiesReadLeniently();

    void completionBodyRules();
    void completionBodyRead();
    void completionAnswerReadsLogprobsAsSent();
    void completionAnswerRejects_data();
    void completionAnswerRejects();

    void visionMessages();
    void visionMessageReadFailures_data();
    void visionMessageReadFailures();
    void visionAnswer();
};

// QJsonObject keeps its keys sorted, so the expected text has them in alphabetical order:
// "content" before "role", "text" before "type". A new row has to follow that order because the
// comparison is byte for byte.
void TstChatRecords::messageWrite_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<QByteArray>("json");

    // A content list holding a single text part collapses to a bare string. Two text parts, or a
    // single image, stay an array, as the rows below show.
    QTest::newRow("one text part is a plain string") << ChatMessage(
        Role::user, QStringLiteral("hi")) << QByteArray(R"({"content":"hi","role":"user"})");
    QTest::newRow("empty text is still a string")
        << ChatMessage(Role::system, QString()) << QByteArray(R"({"content":"","role":"system"})");
    QTest::newRow("two text parts are an array")
        << ChatMessage(Role::user, QList<Content> {Content::text("a"), Content::text("b")})
        << QByteArray(
               R"({"content":[{"text":"a","type":"text"},{"text":"b","type":"text"}],"role":"user"})");
    QTest::newRow("one image part is an array")
        << ChatMessage(Role::user, QList<Content> {image("u", Detail::low)})
        << QByteArray(
               R"({"content":[{"image_url":{"detail":"low","url":"u"},"type":"image_url"}],"role":"user"})");
    // An empty list and absent content differ when written: the first gives "content":[], the
    // second no key. Reading does not keep that difference, since messageContentRead expects [] to
    // come back as absent.
    QTest::newRow("empty content is an empty array") << ChatMessage(
        Role::assistant, QList<Content> {}) << QByteArray(R"({"content":[],"role":"assistant"})");
    QTest::newRow("absent content has no key")
        << ChatMessage(Role::assistant, std::nullopt) << QByteArray(R"({"role":"assistant"})");
    // The default constructor leaves the role unset, and the writer then drops the key rather than
    // writing null or an empty string.
    ChatMessage noRole;
    noRole.content = QList<Content> {Content::text("x")};
    QTest::newRow("no role has no key") << noRole << QByteArray(R"({"content":"x"})");
    ChatMessage call(Role::assistant, std::nullopt);
    call.name = QStringLiteral("n");
    // With no arguments the inner object carries the name alone. The message writes the key as
    // "function_call" even though the member is functionCall.
    call.functionCall = ChatMessage::FunctionCall {QStringLiteral("f"), std::nullopt};
    QTest::newRow("name and function call")
        << call << QByteArray(R"({"function_call":{"name":"f"},"name":"n","role":"assistant"})");
}

void TstChatRecords::messageWrite()
{
    QFETCH(ChatMessage, message);
    QFETCH(QByteArray, json);
    QCOMPARE(QJsonDocument(message.toJson()).toJson(QJsonDocument::Compact), json);
}

// A part's id is its text or its image address, so the list of ids shows which parts were read and
// in what order, without comparing whole parts. The rows cover the three accepted shapes: a
// string, a single part object and an array of parts.
void TstChatRecords::messageContentRead_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasContent");
    QTest::addColumn<QStringList>("partIds");

    QTest::newRow("string") << QByteArray(R"({"role":"user","content":"x"})") << true
                            << QStringList {"x"};
    QTest::newRow("empty string") << QByteArray(R"({"role":"user","content":""})") << true
                                  << QStringList {""};
    QTest::newRow("one part object")
        << QByteArray(R"({"role":"user","content":{"type":"text","text":"x"}})") << true
        << QStringList {"x"};
    QTest::newRow("one-element array")
        << QByteArray(R"({"role":"user","content":[{"type":"text","text":"x"}]})") << true
        << QStringList {"x"};
    QTest::newRow("text and image") << QByteArray(
        R"({"content":[{"type":"text","text":"x"},{"type":"image_url","image_url":{"url":"u"}}]})")
                                    << true << QStringList {"x", "u"};
    // From here on the content reads as absent. Empty, null, mistyped and missing content are all
    // tolerated, in contrast to a bad role, name or function call, which make the read throw.
    QTest::newRow("empty array") << QByteArray(R"({"role":"user","content":[]})") << false
                                 << QStringList {};
    QTest::newRow("null") << QByteArray(R"({"role":"user","content":null})") << false
                          << QStringList {};
    QTest::newRow("number") << QByteArray(R"({"role":"user","content":3})") << false
                            << QStringList {};
    // An unknown part type costs the message its content but does not fail the read, although
    // Content::fromJson throws for the same part when called by itself.
    QTest::newRow("array with an unknown part")
        << QByteArray(R"({"role":"user","content":[{"type":"video"}]})") << false << QStringList {};
    QTest::newRow("missing") << QByteArray(R"({"role":"user"})") << false << QStringList {};
}

void TstChatRecords::messageContentRead()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, hasContent);
    QFETCH(QStringList, partIds);
    const ChatMessage m = ChatMessage::fromJson(obj(json.constData()));
    QCOMPARE(m.content.has_value(), hasContent);
    QStringList ids;
    // Absent content becomes an empty list here, so the loop adds nothing and the row compares
    // against an empty partIds.
    for (const Content &c : m.content.value_or(QList<Content>()))
        ids << c.id();
    QCOMPARE(ids, partIds);
}

// These members are strict, unlike content. A string outside the known roles is DataCorrupted; a
// value of the wrong JSON type, such as 5 for the role, is TypeMismatch. The check also reaches
// into the function call, where a numeric name fails the whole message.
void TstChatRecords::messageReadFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kind");
    QTest::newRow("unknown role") << QByteArray(R"({"role":"bot"})")
                                  << int(JsonReadError::Kind::DataCorrupted);
    QTest::newRow("role of another type")
        << QByteArray(R"({"role":5})") << int(JsonReadError::Kind::TypeMismatch);
    QTest::newRow("name of another type")
        << QByteArray(R"({"role":"user","name":3})") << int(JsonReadError::Kind::TypeMismatch);
    QTest::newRow("function call no object")
        << QByteArray(R"({"function_call":"f"})") << int(JsonReadError::Kind::TypeMismatch);
    QTest::newRow("function call name no string")
        << QByteArray(R"({"function_call":{"name":1}})") << int(JsonReadError::Kind::TypeMismatch);
}

void TstChatRecords::messageReadFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(int, kind);
    try {
        (void)ChatMessage::fromJson(obj(json.constData()));
        // Reached only when fromJson returned normally. The handler below takes JsonReadError
        // alone, so an exception of another type would not satisfy the row.
        QFAIL("read");
    } catch (const JsonReadError &e) {
        QCOMPARE(int(e.kind()), kind);
    }
}

// Descriptions are compared word for word. A value outside its allowed set names the problem
// ("Invalid type", "Invalid detail"), while a missing member leaves the description empty.
void TstChatRecords::partReadFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("description");
    QTest::newRow("unknown type") << QByteArray(R"({"type":"video"})") << "Invalid type";
    QTest::newRow("detail outside the three")
        << QByteArray(R"({"type":"image_url","image_url":{"url":"u","detail":"medium"}})")
        << "Invalid detail";
    QTest::newRow("text missing") << QByteArray(R"({"type":"text"})") << QString();
    QTest::newRow("type missing") << QByteArray(R"({"text":"x"})") << QString();
}

void TstChatRecords::partReadFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, description);
    try {
        (void)Content::fromJson(obj(json.constData()));
        QFAIL("read");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.description(), description);
    }
}

void TstChatRecords::messageDerivedValues_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<QString>("text"); // "<none>" for absent
    // Counts characters as a reader sees them, plus 765 for each image. The first row gives 5 +
    // 765 = 770, although the accented word takes six UTF-16 units.
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("images"); // {"<none>"} for absent

    const QString none = QStringLiteral("<none>");
    // Five characters, one of them an "é" written as e + combining accent.
    const QString accented = QStringLiteral("he\u0301llo");
    QTest::newRow("accented text and an image")
        << ChatMessage(Role::user, QList<Content> {Content::text(accented), image("u")}) << none
        << qint64(770) << QStringList {"u"};
    // The high detail does not change the count: 2 * 765 = 1530. The same address given twice is
    // also listed twice, so imageUrls does not remove duplicates.
    QTest::newRow("two images") << ChatMessage(
        Role::user, QList<Content> {image("a"), image("a", Detail::high)})
                                << none << qint64(1530) << QStringList {"a", "a"};
    // Thumb and skin tone are two code points and four UTF-16 units but one visible character, so
    // the expected length is 1. Counting with QString::size would give 4.
    QTest::newRow("emoji with skin tone")
        << ChatMessage(Role::user, QStringLiteral("\U0001F44D\U0001F3FD"))
        << QStringLiteral("\U0001F44D\U0001F3FD") << qint64(1) << QStringList {};
    // Empty text is present and empty, not absent. The text is reported when the content is one
    // text part; the next rows show that two text parts or a mix with images give none, while the
    // length still adds up over the parts.
    QTest::newRow("empty text") << ChatMessage(Role::user, QString()) << QString() << qint64(0)
                                << QStringList {};
    QTest::newRow("two text parts")
        << ChatMessage(Role::user, QList<Content> {Content::text("a"), Content::text("b")}) << none
        << qint64(2) << QStringList {};
    // Adds up to 765 + 1 + 765 = 1531. The addresses keep the order of their parts, with the text
    // in between skipped.
    QTest::newRow("image, text, image")
        << ChatMessage(Role::user, QList<Content> {image("x"), Content::text("t"), image("y")})
        << none << qint64(1531) << QStringList {"x", "y"};
    // An empty content list yields an empty list of images, while absent content in the next row
    // yields no list at all. Callers can tell the two apart through imageUrls, but not through
    // text or contentLength.
    QTest::newRow("empty list") << ChatMessage(Role::user, QList<Content> {}) << none << qint64(0)
                                << QStringList {};
    QTest::newRow("absent content")
        << ChatMessage(Role::user, std::nullopt) << none << qint64(0) << QStringList {none};
}

void TstChatRecords::messageDerivedValues()
{
    QFETCH(ChatMessage, message);
    QFETCH(QString, text);
    QFETCH(qint64, length);
    QFETCH(QStringList, images);
    QCOMPARE(message.text().value_or(QStringLiteral("<none>")), text);
    QCOMPARE(message.contentLength(), length);
    QCOMPARE(message.imageUrls().value_or(QStringList {QStringLiteral("<none>")}), images);
}

void TstChatRecords::messageIds()
{
    // The id is the role name followed directly by the part ids joined with commas: "user" + "x" +
    // "," + "y". Without a role only the joined parts remain, and a default message has an empty
    // id.
    QCOMPARE(ChatMessage(Role::user, QList<Content> {Content::text("x"), image("y")}).id(),
        QStringLiteral("userx,y"));
    ChatMessage noRole;
    noRole.content = QList<Content> {Content::text("a"), Content::text("b")};
    QCOMPARE(noRole.id(), QStringLiteral("a,b"));
    QCOMPARE(ChatMessage().id(), QString());
    QCOMPARE(
        ChatMessage::FunctionCall({QStringLiteral("f"), std::nullopt}).id(), QStringLiteral("f"));
    // The expected id is built as "search" + "d" + "object", then the property value's "string"
    // and its choices joined by an underscore, "a_b", then the last list run together, "qr". The
    // property's own key is not part of it; the q near the end comes from that last list.
    ChatFunction f {QStringLiteral("search"), QStringLiteral("d"),
        ChatFunction::Parameters {QStringLiteral("object"),
            QMap<QString, ChatFunction::Parameters::ParametersValue> {
                {"q", {QStringLiteral("string"), std::nullopt, QStringList {"a", "b"}}}},
            QStringList {"q", "r"}}};
    QCOMPARE(f.id(), QStringLiteral("searchdobjectstringa_bqr"));
}

void TstChatRecords::contentEquality()
{
    // Image parts compare by address alone, so low and high detail are equal. A test that has to
    // notice a change of detail must compare the JSON instead. The kind of part does count: a text
    // "u" and an image "u" differ.
    QVERIFY(image("u", Detail::low) == image("u", Detail::high));
    QVERIFY(!(Content::text("u") == image("u")));
    QVERIFY(Content::text("t") == Content::text("t"));
}

// A dictionary comes back only for a JSON object whose values are strings. One number among them
// makes the whole result absent rather than dropping that entry. An array, text that is no JSON
// and unset arguments give absent too, without an exception.
void TstChatRecords::argumentsDictionary_data()
{
    QTest::addColumn<QString>("arguments"); // "<none>" for absent
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("size");
    QTest::newRow("two strings") << R"({"a":"1","b":"2"})" << true << 2;
    QTest::newRow("a number value") << R"({"a":"1","b":2})" << false << 0;
    QTest::newRow("an array") << R"(["a"])" << false << 0;
    QTest::newRow("no JSON") << "a=1" << false << 0;
    QTest::newRow("absent") << "<none>" << false << 0;
}

void TstChatRecords::argumentsDictionary()
{
    QFETCH(QString, arguments);
    QFETCH(bool, present);
    QFETCH(int, size);
    ChatMessage::FunctionCall call;
    // The marker leaves call.arguments unset, which is a different case from setting it to an
    // empty string.
    if (arguments != QLatin1String("<none>"))
        call.arguments = arguments;
    const auto dict = call.argumentsDictionary();
    QCOMPARE(dict.has_value(), present);
    if (dict)
        QCOMPARE(dict->size(), size);
}

// The answer reader turns "function_call" into "functionCall" and "image_url" into
// "imageUrl"; the message still reads them.
void TstChatRecords::functionCallOfAnAnswerIsKept()
{
    // The arguments are themselves JSON kept inside a string, hence the escaped quotes. The reader
    // leaves them as text, and argumentsDictionary parses them in a second step to find "q".
    const QJsonObject o = fromApi(
        R"({"role":"assistant","function_call":{"name":"search","arguments":"{\"q\":\"x\"}"},)"
        R"("content":[{"type":"image_url","image_url":{"url":"u"}}]})");
    const ChatMessage m = ChatMessage::fromJson(o);
    QVERIFY(m.functionCall);
    QCOMPARE(m.functionCall->name, std::optional<QString>(QStringLiteral("search")));
    QCOMPARE(m.functionCall->argumentsDictionary()->value("q"), QStringLiteral("x"));
    QCOMPARE(m.imageUrls(), std::optional(QStringList {"u"}));
}

// Starts from a Parameters value with only its properties set. The unset description, type and
// required list must leave no key, rather than null or an empty value, and the same holds inside
// the property, which writes its type alone.
void TstChatRecords::functionSchemaWritesOnlyWhatIsPresent()
{
    ChatFunction f;
    f.name = QStringLiteral("f");
    f.parameters = ChatFunction::Parameters {};
    f.parameters->properties = QMap<QString, ChatFunction::Parameters::ParametersValue> {
        {QStringLiteral("queryText"), {QStringLiteral("string"), std::nullopt, std::nullopt}}};
    const QByteArray json = QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact);
    QCOMPARE(json,
        QByteArray(R"({"name":"f","parameters":{"properties":{"queryText":{"type":"string"}}}})"));
    // Property names are the caller's: the wire form of a body leaves them as they are.
    ChatRequestBody body = chatBody();
    body.functions = QList<ChatFunction> {f};
    QVERIFY(jsonio::compact(body.toJson(jsonio::KeyStyle::Wire)).contains("\"queryText\""));
    const ChatFunction back = ChatFunction::fromJson(f.toJson());
    QCOMPARE(back.id(), f.id());
}

void TstChatRecords::chatAnswerRead()
{
    // A streamed piece carries a delta and no message. The created number is seconds since the
    // epoch and becomes a UTC date, so 1000 is compared with fromSecsSinceEpoch(1000), not with
    // milliseconds.
    const Chat chunk = Chat::fromJson(
        fromApi(R"({"id":"c","object":"chat.completion.chunk","created":1000,"model":"m",)"
                R"("choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]})"));
    QCOMPARE(chunk.created, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    QVERIFY(!chunk.choices.first().message);
    QCOMPARE(chunk.choices.first().delta->text(), std::optional<QString>(QStringLiteral("Hi")));
    QVERIFY(!chunk.usage);

    // Streams may open with a delta that has only a role, and may send an empty one. Both read as
    // a ChatMessage with the other members unset, so code that joins the pieces must check the
    // content before using it.
    const Chat roleOnly = Chat::fromJson(fromApi(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{"role":"assistant"}},{"index":1,"delta":{}}]})"));
    QCOMPARE(roleOnly.choices.at(0).delta->role, std::optional(Role::assistant));
    QVERIFY(!roleOnly.choices.at(0).delta->content);
    QVERIFY(!roleOnly.choices.at(1).delta->role);

    const Chat whole = Chat::fromJson(fromApi(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":"x"},"finish_reason":"stop"}],)"
        R"("x-quillora-tokens":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3},"x-quillora-user":{"UserID":"u1"}})"));
    QCOMPARE(
        whole.choices.first().finishReasonText(), std::optional<QString>(QStringLiteral("stop")));
    // The token counts came under "x-quillora-tokens", so the plain usage stays absent.
    // effectiveUsage falls back to the relay's counts and gives 1, 2, 3.
    QVERIFY(!whole.usage);
    QCOMPARE(whole.effectiveUsage(), std::optional(Usage {1, 2, 3}));
    // Keys inside the relay's user object keep their spelling, so the lookup is by "UserID" as it
    // was sent.
    QCOMPARE(whole.x_quillora_user->value("UserID").toString(), QStringLiteral("u1"));

    // An empty list of choices is a valid answer. Leaving the key out is not, as chatAnswerRejects
    // shows.
    const Chat empty = Chat::fromJson(
        fromApi(R"({"id":"c","object":"o","created":1,"model":"m","choices":[]})"));
    QVERIFY(empty.choices.isEmpty());

    // Written and read back (stored form) it stays the same.
    const Chat again = Chat::fromJson(whole.toJson());
    // The written form goes straight back into fromJson without the answer reader, so the writer
    // and the strict reader must agree on the stored key names, including those of the relay
    // members.
    QCOMPARE(again.created, whole.created);
    QCOMPARE(again.x_quillora_tokens, whole.x_quillora_tokens);
    QCOMPARE(again.choices.first().message->text(), whole.choices.first().message->text());
}

// The rows mark the edge of what the reader forgives. "id", "created" and "index" may be missing,
// but when present they must have the right type, so a numeric id or an index of "0" fails. The
// model and the choices have no fallback.
void TstChatRecords::chatAnswerRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no model") << QByteArray(R"({"id":"c","object":"o","created":1,"choices":[]})");
    QTest::newRow("no choices") << QByteArray(R"({"id":"c","object":"o","created":1,"model":"m"})");
    QTest::newRow("id of another type")
        << QByteArray(R"({"id":7,"object":"o","created":1,"model":"m","choices":[]})");
    QTest::newRow("created as text")
        << QByteArray(R"({"id":"c","object":"o","created":"1","model":"m","choices":[]})");
    QTest::newRow("index as text") << QByteArray(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":"0","delta":{}}]})");
    QTest::newRow("not JSON") << QByteArray(R"({"id":"c",)");
    // A chat choice refuses an object under "logprobs", whereas a Completion choice reads one.
    QTest::newRow("logprobs object") << QByteArray(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"logprobs":{}}]})");
    // An unknown role deep inside one delta fails the whole answer; the choice is not skipped.
    QTest::newRow("delta with an unknown role") << QByteArray(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{"role":"bot"}}]})");
    // The relay members are optional, yet a wrong shape in them is an error and is not treated as
    // absent.
    QTest::newRow("relay tokens of another shape") << QByteArray(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[],"x-quillora-tokens":[1]})");
    QTest::newRow("relay user with a mistyped member") << QByteArray(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[],"x-quillora-user":{"Email":3}})");
}

void TstChatRecords::chatAnswerRejects()
{
    QFETCH(QByteArray, json);
    // Text that is not JSON may give no object, in which case there is nothing to hand to
    // fromJson. fromWire starts from the bytes, so it is checked for each row and must report
    // broken JSON with the same exception type.
    if (const auto object = answer::readObject(json))
        QVERIFY_THROWS_EXCEPTION(JsonReadError, Chat::fromJson(*object));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, Chat::fromWire(json));
}

// Several OpenAI-style servers leave out "id", "created" or a choice's "index": a missing id
// reads as empty, a missing created as none, a missing index as the choice's position.
void TstChatRecords::answersWithoutIdCreatedOrIndex_data()
{
    // A bare run of members with no braces and no comma at the end, because the test puts "{"
    // before it and ",\"choices\"" after it. firstIndex differs: it brings its own trailing comma,
    // so that an empty value still leaves valid JSON.
    QTest::addColumn<QByteArray>("head"); // the members before "choices"
    QTest::addColumn<QByteArray>("firstIndex");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("hasCreated");
    QTest::addColumn<qint64>("secondIndex");
    QTest::newRow("all there") << QByteArray(R"("id":"c","object":"o","created":5,"model":"m")")
                               << QByteArray(R"("index":0,)") << "c" << true << qint64(1);
    QTest::newRow("no id") << QByteArray(R"("object":"o","created":5,"model":"m")")
                           << QByteArray(R"("index":0,)") << "" << true << qint64(1);
    // A null is treated like a missing key, for "id" here and for "created" below.
    QTest::newRow("null id") << QByteArray(R"("id":null,"object":"o","created":5,"model":"m")")
                             << QByteArray(R"("index":0,)") << "" << true << qint64(1);
    QTest::newRow("no created") << QByteArray(R"("id":"c","object":"o","model":"m")")
                                << QByteArray(R"("index":0,)") << "c" << false << qint64(1);
    QTest::newRow("null created") << QByteArray(
        R"("id":"c","object":"o","created":null,"model":"m")")
                                  << QByteArray(R"("index":0,)") << "c" << false << qint64(1);
    QTest::newRow("no index") << QByteArray(R"("id":"c","object":"o","created":5,"model":"m")")
                              << QByteArray() << "c" << true << qint64(1);
    QTest::newRow("none of the three")
        << QByteArray(R"("object":"o","model":"m")") << QByteArray() << "" << false << qint64(1);
}

void TstChatRecords::answersWithoutIdCreatedOrIndex()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, firstIndex);
    QFETCH(QString, id);
    QFETCH(bool, hasCreated);
    QFETCH(qint64, secondIndex);
    // The second choice never has an index: it reads as its position, 1.
    const QByteArray chat = "{" + head + R"(,"choices":[{)" + firstIndex
        + R"("delta":{"content":"a"}},{"delta":{"content":"b"}}]})";
    const QByteArray completion
        = "{" + head + R"(,"choices":[{)" + firstIndex + R"("text":"a"},{"text":"b"}]})";
    // Differs from the other two by "usage":{}, since ChatWithImage refuses an answer without
    // usage. For the last row the chat text above becomes
    // {"object":"o","model":"m","choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]}.
    const QByteArray vision = "{" + head + R"(,"usage":{},"choices":[{)" + firstIndex
        + R"("message":{"role":"assistant","content":"a"}},{"message":{"role":"assistant","content":"b"}}]})";
    // Generic so that one set of checks serves the three answer types, which share these member
    // names. QCOMPARE returns from the lambda and not from the test, so after a failure the
    // remaining calls may still run and report.
    const auto check = [&](const auto &answer) {
        QCOMPARE(answer.id, id);
        // A missing creation time is an invalid QDateTime, not the epoch. Code that shows or sorts
        // by it has to test isValid first.
        QCOMPARE(answer.created.isValid(), hasCreated);
        if (hasCreated)
            QCOMPARE(answer.created, QDateTime::fromSecsSinceEpoch(5, Qt::UTC));
        QCOMPARE(answer.choices.size(), 2);
        QCOMPARE(answer.choices.at(0).index, qint64(0));
        QCOMPARE(answer.choices.at(1).index, secondIndex);
    };
    check(Chat::fromWire(chat));
    // The same text goes through both entries, whole bytes and an object already read, which must
    // fill the gaps alike.
    check(Chat::fromJson(fromApi(chat.constData())));
    check(Completion::fromWire(completion));
    check(ChatWithImage::fromWire(vision));
    QCOMPARE(Chat::fromWire(chat).choices.at(1).delta->text(),
        std::optional<QString>(QStringLiteral("b")));
}

void TstChatRecords::chatBodyOmissions_data()
{
    QTest::addColumn<ChatRequestBody>("body");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Plain members with no unset state, so they are written whatever their value, including the
    // two penalties at 0.0.
    const QStringList always {
        "model", "temperature", "top_p", "n", "stream", "presence_penalty", "frequency_penalty"};
    ChatRequestBody b = chatBody();
    QTest::newRow("defaults leave the optional members out")
        << b << always
        << QStringList {"messages", "stop", "max_tokens", "logit_bias", "user", "functions",
               "function_call"};
    b = chatBody();
    b.messages = {ChatMessage(Role::user, QStringLiteral("x"))};
    b.stops = {QStringLiteral("\n\n\n")};
    // Presence decides for optional members, not the value: a limit of 0, an empty user and an
    // empty function list are set and so must be sent. Messages, stops and the bias map are plain
    // containers, which are left out when empty, so each gets an entry here.
    b.maxTokens = 0;
    b.logitBias = {{QStringLiteral("42"), -100}};
    b.user = QString();
    b.functions = QList<ChatFunction> {};
    b.function_call = QStringLiteral("auto");
    QTest::newRow("every optional member present")
        << b
        << (always
               + QStringList {"messages", "stop", "max_tokens", "logit_bias", "user", "functions",
                   "function_call"})
        << QStringList {};
}

void TstChatRecords::chatBodyOmissions()
{
    QFETCH(ChatRequestBody, body);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QJsonObject wire = body.toJson(jsonio::KeyStyle::Wire);
    for (const QString &k : present)
        QVERIFY2(wire.contains(k), qPrintable(k));
    for (const QString &k : absent)
        QVERIFY2(!wire.contains(k), qPrintable(k));
    // Rules out keys that neither list names: 7 in the first row, 14 in the second.
    QCOMPARE(wire.size(), present.size());
    // Only the row with the optional members set has this key, so it selects the checks on values
    // that could be lost on the way, such as 0, an empty string and a stop made of line breaks.
    if (wire.contains("logit_bias")) {
        QCOMPARE(wire.value("logit_bias").toObject().value("42").toInteger(), qint64(-100));
        QCOMPARE(wire.value("max_tokens").toInteger(), qint64(0));
        QCOMPARE(wire.value("user").toString(), QString());
        QCOMPARE(wire.value("functions").toArray().size(), 0);
        QCOMPARE(wire.value("stop").toArray(), QJsonArray {"\n\n\n"});
        QCOMPARE(wire.value("function_call").toString(), QStringLiteral("auto"));
    }
}

void TstChatRecords::chatBodyKeysByForm()
{
    ChatRequestBody b = chatBody();
    b.maxTokens = 10;
    b.stops = {QStringLiteral("x")};
    b.logitBias = {{QStringLiteral("1"), 2}};
    const QJsonObject stored = b.toJson(jsonio::KeyStyle::Stored);
    const QJsonObject wire = b.toJson(jsonio::KeyStyle::Wire);
    // The stored form uses camel case and the wire form snake case for the same members. "stop" is
    // spelled alike in both, although the member is called stops, and appears in both lists for
    // that reason.
    for (const char *k :
        {"topP", "maxTokens", "presencePenalty", "frequencyPenalty", "logitBias", "stop"})
        QVERIFY2(stored.contains(QLatin1String(k)), k);
    for (const char *k :
        {"top_p", "max_tokens", "presence_penalty", "frequency_penalty", "logit_bias", "stop"})
        QVERIFY2(wire.contains(QLatin1String(k)), k);
    QVERIFY(!wire.contains("topP"));
    // The request built from it sends the wire form.
    const CreateChatRequest request = CreateChatRequest::fromBody(b);
    QCOMPARE(QJsonDocument::fromJson(*request.body).object(), wire);
    // The request gives out the same body in two forms: wire keys in the bytes to send, stored
    // keys for keeping.
    QCOMPARE(*request.storedBody(), QJsonValue(stored));
}

void TstChatRecords::chatBodyReadsMinimalObject()
{
    // Holds exactly the seven required members under their stored names. Missing containers read
    // as empty and missing optionals as unset, and writing the result again must not bring back
    // empty keys.
    const ChatRequestBody b = ChatRequestBody::fromJson(obj(
        R"({"model":"m","temperature":1,"topP":1,"n":1,"stream":true,"presencePenalty":0,"frequencyPenalty":0})"));
    QVERIFY(b.messages.isEmpty());
    QVERIFY(b.stops.isEmpty());
    QVERIFY(b.logitBias.isEmpty());
    QVERIFY(!b.functions && !b.function_call && !b.maxTokens && !b.user);
    const QJsonObject again = b.toJson(jsonio::KeyStyle::Wire);
    QVERIFY(
        !again.contains("messages") && !again.contains("stop") && !again.contains("logit_bias"));

    for (const char *missing :
        {"model", "temperature", "topP", "n", "stream", "presencePenalty", "frequencyPenalty"}) {
        // Starts from a complete stored object each time and takes out one key, so the exception
        // can be put down to that key. A misspelt name would remove nothing, the read would
        // succeed and the check would fail.
        QJsonObject o = b.toJson(jsonio::KeyStyle::Stored);
        o.remove(QLatin1String(missing));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ChatRequestBody::fromJson(o));
    }
}

void TstChatRecords::chatBodyRoundTrips()
{
    ChatRequestBody b = chatBody();
    b.messages = {ChatMessage(Role::system, QStringLiteral("s")),
        ChatMessage(Role::user, QList<Content> {Content::text("t"), image("u")})};
    b.maxTokens = 256;
    b.stops = {QStringLiteral("<|im_end|>")};
    b.logitBias = {{QStringLiteral("50256"), -100}};
    b.user = QStringLiteral("me");
    for (auto style : {jsonio::KeyStyle::Stored, jsonio::KeyStyle::Wire}) {
        const QJsonObject written = b.toJson(style);
        // fromJson is not told the key style, so the reader has to accept both spellings.
        // Comparing the rewritten JSON then covers the members without needing an equality
        // operator on the body.
        const ChatRequestBody back = ChatRequestBody::fromJson(written);
        QCOMPARE(back.toJson(style), written);
        QCOMPARE(back.messages.at(1).imageUrls(), std::optional(QStringList {"u"}));
    }
}

void TstChatRecords::chatRequestRefusesNotFiniteNumbers()
{
    // Even turns use NaN and odd turns infinity: temperature and presencePenalty get NaN, topP and
    // frequencyPenalty infinity. JSON has no way to write either, so building the request must
    // throw before anything is sent.
    for (int field = 0; field < 4; ++field) {
        ChatRequestBody b = chatBody();
        // The pointers lead into this turn's b, so the table has to be rebuilt after each fresh
        // body.
        double *targets[] = {&b.temperature, &b.topP, &b.presencePenalty, &b.frequencyPenalty};
        *targets[field] = field % 2 ? INFINITY : std::nan("");
        try {
            (void)CreateChatRequest::fromBody(b);
            QFAIL("built");
        } catch (const ModelApiError &e) {
            QCOMPARE(e.kind(), ModelApiError::Kind::InvalidValue);
        }
    }
}

// A request holds both the typed bodyData and the bytes made from it in fromBody. Assigning
// bodyData does not rebuild the bytes, so the two can differ; code that reads body directly sees
// the old model, while jsonBody follows the new one.
void TstChatRecords::assigningBodyDataKeepsTheBuiltBytes()
{
    CreateChatRequest request = CreateChatRequest::fromBody(chatBody());
    const QByteArray before = *request.body;
    ChatRequestBody changed = chatBody();
    changed.model = QStringLiteral("gpt-4");
    request.bodyData = changed;
    QCOMPARE(*request.body, before);
    // What is sent follows the current typed body.
    QVERIFY(request.jsonBody()->contains("gpt-4"));
    // With no typed body the request has no bytes at all, which is not the same as an empty JSON
    // object.
    QCOMPARE(CreateChatRequest::fromBody(std::nullopt).body, std::optional<QByteArray>());
    QCOMPARE(request.method(), ApiMethod::Post);
    QCOMPARE(request.path(), QStringLiteral("/v1/chat/completions"));
}

void TstChatRecords::azureBodyWritesItsOwnRules()
{
    // Here the rule for empty containers is the reverse of ChatRequestBody's: a default Azure body
    // carries its empty stop list instead of leaving it out. Messages and the token limit are
    // optional and stay away while unset.
    ChatRequestAzureBody a;
    const QJsonObject o = a.toJson();
    QCOMPARE(o.value("stop").toArray(), QJsonArray());
    QCOMPARE(o.value("logit_bias").toObject(), QJsonObject());
    QVERIFY(!o.contains("messages") && !o.contains("max_tokens") && !o.contains("model"));
    const ChatRequestAzureBody back = ChatRequestAzureBody::fromJson(o);
    QVERIFY(!back.messages && !back.max_tokens);
    QJsonObject noStop = o;
    noStop.remove("stop");
    // The same object read without error just above, so the missing "stop" is what makes this read
    // throw.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ChatRequestAzureBody::fromJson(noStop));
    // The enumerator ends in an underscore because auto is a C++ keyword. A name outside the known
    // ones gives nullopt, not an exception.
    QCOMPARE(functionCallFromName("auto"), std::optional(ChatRequestBody::FunctionCall::auto_));
    QCOMPARE(functionCallFromName("sometimes"), std::nullopt);
}

// A bot keeps its body as text written by an older version or edited by hand; the lenient
// reader fills what is missing instead of losing the bot's request.
void TstChatRecords::storedBodiesReadLeniently()
{
    // The fixture mixes the damage the reader must bear: temperature and n are missing and become
    // 1.0 and 1, topP is a number written as text and becomes 0.5, and one message has an unknown
    // role.
    const auto chat = json::decode<ChatRequestBody>(QByteArray(
        R"({"model":"gpt-4","messages":[{"role":"system","content":"s"},{"role":"bot"}],"topP":"0.5","stop":["x"],"maxTokens":300})"));
    QVERIFY(chat.value);
    QCOMPARE(chat.value->model, QStringLiteral("gpt-4"));
    QCOMPARE(chat.value->temperature, 1.0);
    QCOMPARE(chat.value->topP, 0.5);
    QCOMPARE(chat.value->n, qint64(1));
    QCOMPARE(chat.value->stops, QStringList {"x"});
    QCOMPARE(chat.value->maxTokens, std::optional<qint64>(300));
    QCOMPARE(chat.value->messages.size(), 2);
    QCOMPARE(chat.value->messages.first().text(), std::optional<QString>(QStringLiteral("s")));
    // The message with role "bot" stays in the list and loses only its role. The strict
    // ChatMessage::fromJson throws for the same input, so the two readers cannot be swapped for
    // each other.
    QVERIFY(!chat.value->messages.at(1).role);

    // What the strict writer stores reads back the same through the lenient reader.
    ChatRequestBody b = chatBody();
    b.messages = {ChatMessage(Role::user, QList<Content> {Content::text("t"), image("u")})};
    b.logitBias = {{QStringLiteral("7"), 3}};
    // Decodes from a JSON value rather than from text, and compares the stored forms, so the
    // lenient reader must understand image parts and the bias map just as the strict writer leaves
    // them.
    const auto back = json::decode<ChatRequestBody>(QJsonValue(b.toJson(jsonio::KeyStyle::Stored)));
    QVERIFY(back.value);
    QCOMPARE(back.value->toJson(jsonio::KeyStyle::Stored), b.toJson(jsonio::KeyStyle::Stored));

    const auto completion
        = json::decode<CompletionRequestBody>(QByteArray(R"({"model":"davinci","prompt":["p"]})"));
    QVERIFY(completion.value);
    QCOMPARE(completion.value->prompts, QStringList {"p"});
    // Missing limits fall back to 16 tokens and a best-of of 1, not to zero. The strict reader has
    // no such defaults and throws when either key is gone, see completionBodyRead.
    QCOMPARE(completion.value->maxTokens, qint64(16));
    QCOMPARE(completion.value->bestOf, qint64(1));
}

void TstChatRecords::completionBodyRules()
{
    // The token limit and best-of are plain numbers in this record, so their 0 is written, unlike
    // the chat body's optional limit, which has no key while unset.
    CompletionRequestBody b = completionBody();
    QJsonObject wire = b.toJson(jsonio::KeyStyle::Wire);
    for (const char *k : {"max_tokens", "echo", "best_of", "model", "temperature", "top_p", "n",
             "stream", "presence_penalty", "frequency_penalty"})
        QVERIFY2(wire.contains(QLatin1String(k)), k);
    for (const char *k : {"prompt", "suffix", "logprobs", "stop", "logit_bias", "user"})
        QVERIFY2(!wire.contains(QLatin1String(k)), k);
    b.prompts = {QStringLiteral("one")};
    b.suffix = QString();
    b.logprobs = 0;
    wire = b.toJson(jsonio::KeyStyle::Wire);
    QCOMPARE(wire.value("prompt").toArray(), QJsonArray {"one"});
    // The fallback "<absent>" tells a suffix that is present and empty from one that is missing; a
    // plain toString would give an empty string for both. The -1 on the next line does the same
    // for a logprobs of 0.
    QCOMPARE(wire.value("suffix").toString(QStringLiteral("<absent>")), QString());
    QCOMPARE(wire.value("logprobs").toInteger(-1), qint64(0));
    const QJsonObject stored = b.toJson(jsonio::KeyStyle::Stored);
    QVERIFY(stored.contains("bestOf") && stored.contains("maxTokens") && stored.contains("prompt"));
}

void TstChatRecords::completionBodyRead()
{
    // Token limit, echo and best-of are required here on top of the members a chat body needs. The
    // loop below removes these three in turn, each time from a fresh copy of this object.
    const QJsonObject minimal = obj(
        R"({"model":"m","maxTokens":5,"temperature":1,"topP":1,"n":1,"stream":false,"echo":false,)"
        R"("presencePenalty":0,"frequencyPenalty":0,"bestOf":1})");
    CompletionRequestBody b = CompletionRequestBody::fromJson(minimal);
    QVERIFY(b.prompts.isEmpty() && b.stops.isEmpty() && b.logitBias.isEmpty());
    QVERIFY(!b.suffix && !b.logprobs && !b.user);
    for (const char *missing : {"echo", "bestOf", "maxTokens"}) {
        QJsonObject o = minimal;
        o.remove(QLatin1String(missing));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CompletionRequestBody::fromJson(o));
    }
    // A changed stored body builds a request that sends the change.
    b.prompts = {QStringLiteral("new")};
    b.stream = true;
    const CreateCompletionRequest request = CreateCompletionRequest::fromBody(b);
    // Checks the bytes themselves and not the typed body, which shows that the edited prompt and
    // stream flag got through to what is sent.
    const QJsonObject sent = QJsonDocument::fromJson(*request.body).object();
    QCOMPARE(sent.value("prompt").toArray(), QJsonArray {"new"});
    QCOMPARE(sent.value("stream").toBool(), true);
    QCOMPARE(request.path(), QStringLiteral("/v1/completions"));
}

void TstChatRecords::completionAnswerReadsLogprobsAsSent()
{
    // The first token has no probability, so both probability lists start with null and must keep
    // that place to stay in step with the tokens. The offsets count into the text: "Hi" takes two
    // characters, so " there" starts at 2.
    const Completion c = Completion::fromJson(fromApi(
        R"({"id":"x","object":"text_completion","created":1000,"model":"davinci","choices":[)"
        R"({"text":"Hi there","index":0,"finish_reason":"stop","logprobs":{"tokens":["Hi"," there"],)"
        R"("token_logprobs":[null,-0.5],"top_logprobs":[null,{" there":-0.5," you":-2.1}],"text_offset":[0,2]}},)"
        R"({"text":"x","index":1,"logprobs":null}]})"));
    QVERIFY(!c.usage);
    QCOMPARE(c.created, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    const auto &first = c.choices.first();
    QCOMPARE(first.finishReason, std::optional<QString>(QStringLiteral("stop")));
    QCOMPARE(first.logprobs->tokens, (QStringList {"Hi", " there"}));
    QCOMPARE(first.logprobs->tokenLogprobs, (QList<std::optional<double>> {std::nullopt, -0.5}));
    QVERIFY(!first.logprobs->topLogprobs.at(0));
    // The keys of this map are token texts, not member names. The leading space of " you" is part
    // of the token and must survive the answer reader's key handling.
    QCOMPARE(first.logprobs->topLogprobs.at(1)->value(" you"), -2.1);
    QCOMPARE(first.logprobs->textOffset, (QList<qint64> {0, 2}));
    QVERIFY(!c.choices.at(1).logprobs);

    // Servers may send only some of the lists. The others read as empty, so code must not index
    // them by the number of tokens without checking their size.
    const Completion tokensOnly = Completion::fromJson(fromApi(
        R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"text":"a","index":0,"logprobs":{"tokens":["a"]}}]})"));
    QVERIFY(tokensOnly.choices.first().logprobs->tokenLogprobs.isEmpty());
    QVERIFY(tokensOnly.choices.first().logprobs->textOffset.isEmpty());

    // Written with all four lists and read back unchanged.
    const Completion again = Completion::fromJson(
        fromApi(QJsonDocument(c.toJson(jsonio::KeyStyle::Wire)).toJson().constData()));
    // Equal lists here mean the leading null came back as null, neither dropped nor turned into 0.
    // The size of 2 shows the same for the alternatives, whose first entry is null as well.
    QCOMPARE(again.choices.first().logprobs->tokenLogprobs, first.logprobs->tokenLogprobs);
    QCOMPARE(again.choices.first().logprobs->topLogprobs.size(), 2);
}

// Null is allowed inside the probability lists, but text is not, and one bad entry fails the whole
// answer. The choice's text is required too, while its index may be missing.
void TstChatRecords::completionAnswerRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("choice without text")
        << QByteArray(R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"index":0}]})");
    QTest::newRow("token logprob of text") << QByteArray(
        R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"text":"a","index":0,"logprobs":{"token_logprobs":["a"]}}]})");
    QTest::newRow("top logprobs entry of text") << QByteArray(
        R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"text":"a","index":0,"logprobs":{"top_logprobs":["a"]}}]})");
}

void TstChatRecords::completionAnswerRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, Completion::fromJson(fromApi(json.constData())));
}

void TstChatRecords::visionMessages()
{
    using M = ChatWithImage::Message;
    using C = ChatWithImage::Content;
    // In a vision message the role decides the content's shape: a user takes a list of parts,
    // system and assistant take one string, which is also how they are written.
    const M user = M::user({C::text("look"), C::imageUrl({"u"})});
    QCOMPARE(QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"content":[{"text":"look","type":"text"},{"image_url":{"url":"u"},"type":"image_url"}],"role":"user"})"));
    QCOMPARE(M::system("s").toJson().value("content").toString(), QStringLiteral("s"));
    QCOMPARE(M::assistant("a").toJson().value("content").toString(), QStringLiteral("a"));
    const M back = M::fromJson(user.toJson());
    QCOMPARE(back.role, M::Role::user);
    // Shows that the parts survive the round trip by kind and value; the next line shows that a
    // text and an image with the same string are not equal.
    QVERIFY(back.content == user.content);
    QVERIFY(!(C::text("u") == C::imageUrl({"u"})));

    // Filled by position like the other bodies. The empty containers and unset optionals must
    // leave no key, messages included.
    ChatWithImageRequestBody b {QStringLiteral("gpt-4-vision"), {}, 0.5, 1.0, 1, false, {},
        std::nullopt, 0.0, 0.0, {}, std::nullopt};
    QJsonObject wire = b.toJson(jsonio::KeyStyle::Wire);
    for (const char *k : {"messages", "max_tokens", "stop", "logit_bias", "user"})
        QVERIFY2(!wire.contains(QLatin1String(k)), k);
    b.maxTokens = 0;
    // The -1 would appear if the key were missing, so this shows that a limit set to 0 is sent.
    QCOMPARE(b.toJson(jsonio::KeyStyle::Wire).value("max_tokens").toInteger(-1), qint64(0));
    const ChatWithImageRequestBody minimal = ChatWithImageRequestBody::fromJson(obj(
        R"({"model":"m","temperature":1,"topP":1,"n":1,"stream":false,"presencePenalty":0,"frequencyPenalty":0})"));
    QVERIFY(minimal.messages.isEmpty() && !minimal.maxTokens && !minimal.user);
}

// The content must match the shape its role asks for, and a mismatch throws with an empty
// description. This is stricter than ChatMessage, where content of an odd type or an unknown part
// type reads as absent.
void TstChatRecords::visionMessageReadFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("description");
    QTest::newRow("function role")
        << QByteArray(R"({"role":"function","content":"x"})") << "Invalid role";
    QTest::newRow("user with a string")
        << QByteArray(R"({"role":"user","content":"x"})") << QString();
    QTest::newRow("assistant with an array")
        << QByteArray(R"({"role":"assistant","content":[]})") << QString();
    QTest::newRow("unknown part type")
        << QByteArray(R"({"role":"user","content":[{"type":"audio"}]})") << "Invalid type";
}

void TstChatRecords::visionMessageReadFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, description);
    try {
        (void)ChatWithImage::Message::fromJson(obj(json.constData()));
        QFAIL("read");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.description(), description);
    }
}

void TstChatRecords::visionAnswer()
{
    const ChatWithImage c = ChatWithImage::fromJson(fromApi(
        R"({"id":"v","object":"o","created":1,"model":"m","usage":{"prompt_tokens":1},)"
        R"("choices":[{"index":0,"message":{"role":"assistant","content":"ok"},"finish_reason":"stop"}]})"));
    QCOMPARE(c.choices.first().finishReason, std::optional<QString>(QStringLiteral("stop")));
    // The record has two members for the finish reason. The answer reader has already turned the
    // key into "finishReason", so that member is filled and finish_reason stays unset.
    QVERIFY(!c.choices.first().finish_reason);
    // Counts missing from the usage object read as 0, so 1, 0, 0 is expected here.
    QCOMPARE(c.usage, (Usage {1, 0, 0}));
    // Usage is required for this answer type, while Chat and Completion leave it unset when
    // missing.
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
        ChatWithImage::fromJson(
            fromApi(R"({"id":"v","object":"o","created":1,"model":"m","choices":[]})")));
    // Usage is present here, even if empty, so the choice without a message is what makes the read
    // throw.
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
        ChatWithImage::fromJson(fromApi(
            R"({"id":"v","object":"o","created":1,"model":"m","usage":{},"choices":[{"index":0}]})")));
}

// Generates a main without a QCoreApplication, so a test added here cannot count on an event loop
// or an application object. The moc include after it is needed because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TstChatRecords)
#include "tst_chat_records.moc"
