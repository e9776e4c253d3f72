// The system's kinds of records through the lenient decoder and both writers: a bot-like
// record as bot files and the store keep it, a stored request whose body is JSON inside a
// string, and a chat body in the wire form with a content that is text or a list of parts.

#include "sample_records.h"

#include "json/record_decoders.h"
#include <QJsonDocument>
#include <QTest>
#include <thread>

using namespace quillora;

// Decodes sample records from JSON text or trees, writes them back, and checks values, present
// fields and error paths. The records list their members in a static fields tuple, which drives
// both directions; enum tables and the Content codec cover what the tuple alone cannot express.
// Stored form keeps the field names as keys, while wire form turns them into snake case unless a
// field names its own key. The data functions supply rows whose columns the test of the same name
// fetches.
class TstRecords : public QObject
{
    Q_OBJECT

private slots:
    void botDocuments_data();
    void botDocuments();
    void presenceTellsDefaultsFromData_data();
    void presenceTellsDefaultsFromData();
    void storedRequestCarriesItsBodyAsText();
    void contentIsTextOrParts_data();
    void contentIsTextOrParts();
    void storedFormRoundTrips();
    void wireFormUsesSnakeCaseAndOwnKeys();
    void declaredDefaultsStayInsideOneCall();
    void codecSeesTheCodingPath();
};

namespace {

enum class ApiType { Chatgpt, Completions, Images };
enum class Role { System, User, Assistant, Function };
enum class Detail { Auto, Low, High };

} // namespace

template<> struct json::EnumTable<ApiType>
{
    static constexpr const char *name = "BotAPIType";
    static constexpr std::array values {std::pair {ApiType::Chatgpt, "chatgpt"},
        std::pair {ApiType::Completions, "completions"}, std::pair {ApiType::Images, "images"}};
    // Because of the fallback, a text outside the table, such as "video", decodes to Chatgpt and
    // does not fail the bot.
    static constexpr ApiType fallback = ApiType::Chatgpt;
};

// This table has no fallback, so an unknown role is an error that fails the whole body, as "robot"
// does further down.
template<> struct json::EnumTable<Role>
{
    static constexpr std::array values {std::pair {Role::System, "system"},
        std::pair {Role::User, "user"}, std::pair {Role::Assistant, "assistant"},
        std::pair {Role::Function, "function"}};
};

template<> struct json::EnumTable<Detail>
{
    static constexpr std::array values {std::pair {Detail::Auto, "auto"},
        std::pair {Detail::Low, "low"}, std::pair {Detail::High, "high"}};
    // Table texts are matched with their case: "HIGH" is not "high" and ends up as Auto.
    static constexpr Detail fallback = Detail::Auto;
};

namespace {

using samples::Usage;

struct Pair
{
    QString id;
    QString userText;
    QStringList userImages;
    QString answerText;
    // Optional, so that a pair without usage is written without the key. The plain members are
    // written even when they hold defaults.
    std::optional<Usage> usage;
    QDateTime timestamp;
    bool success = false;
    static constexpr auto fields = std::tuple {
        json::field("id", &Pair::id),
        json::field("userText", &Pair::userText),
        json::field("userImages", &Pair::userImages),
        json::field("answerText", &Pair::answerText),
        json::field("usage", &Pair::usage),
        json::field("timestamp", &Pair::timestamp),
        json::field("success", &Pair::success),
    };
};

// The round trip test fills this by position, so the order of the members matters there: id, name,
// content, timestamp.
struct CommonWord
{
    QString id;
    QString name;
    QString content;
    QDateTime timestamp;
    static constexpr auto fields = std::tuple {
        json::field("id", &CommonWord::id),
        json::field("name", &CommonWord::name),
        json::field("content", &CommonWord::content),
        json::field("timestamp", &CommonWord::timestamp),
    };
};

struct BotLike
{
    QString id;
    ApiType apiType = ApiType::Chatgpt;
    QString title;
    bool accompanyWithContext = false;
    int contextNum = 0;
    bool favorited = false;
    QList<CommonWord> commonWords;
    QString extra;
    // Declared as text, so JSON inside it stays a string and is not decoded along with the bot.
    QString storedRequestEncodeString;
    QList<Pair> pairs;
    QDateTime timestamp;
    static constexpr const char *typeName = "Bot";
    // The order here is also the order of presentFields, whatever order the keys have in the text.
    static constexpr auto fields = std::tuple {
        json::field("id", &BotLike::id),
        json::field("apiType", &BotLike::apiType),
        json::field("title", &BotLike::title),
        json::field("accompanyWithContext", &BotLike::accompanyWithContext),
        json::field("contextNum", &BotLike::contextNum),
        json::field("favorited", &BotLike::favorited),
        json::field("commonWords", &BotLike::commonWords),
        json::field("extra", &BotLike::extra),
        json::field("storedRequestEncodeString", &BotLike::storedRequestEncodeString),
        json::field("pairs", &BotLike::pairs),
        json::field("timestamp", &BotLike::timestamp),
    };
};

// bodyData holds a whole chat body as JSON text, so reading a request back takes two decodes: one
// for this record and one for the body. The test fills the members by position.
struct StoredRequestLike
{
    QString method;
    QString scheme;
    QString host;
    QString path;
    QString bodyData;
    static constexpr auto fields = std::tuple {
        json::field("method", &StoredRequestLike::method),
        json::field("scheme", &StoredRequestLike::scheme),
        json::field("host", &StoredRequestLike::host),
        json::field("path", &StoredRequestLike::path),
        json::field("bodyData", &StoredRequestLike::bodyData),
    };
};

struct ImageUrl
{
    QUrl url;
    Detail detail = Detail::Auto;
    static constexpr auto fields = std::tuple {
        json::field("url", &ImageUrl::url),
        json::field("detail", &ImageUrl::detail),
    };
};

// The type text does not decide which of the optional members is read. A part of type "text"
// without a text still decodes, with both left empty.
struct Part
{
    QString type;
    std::optional<QString> text;
    std::optional<ImageUrl> imageUrl;
    static constexpr auto fields = std::tuple {
        json::field("type", &Part::type),
        json::field("text", &Part::text),
        json::field("imageUrl", &Part::imageUrl),
    };
};

// The content of a chat message: a text, or a list of text and image parts.
struct Content
{
    // Tells the two forms apart: when it holds a value, even an empty one, the content is a text;
    // otherwise parts counts. Decoding fills only one of them.
    std::optional<QString> text;
    QList<Part> parts;
};

} // namespace

template<> struct json::Codec<Content>
{
    static constexpr const char *name = "Content";
    // Overwritten by each decode of a Content, so after a call it holds the path of the content
    // decoded last.
    static inline QString seenPath;

    static Content decode(json::Decoder &decoder)
    {
        seenPath = json::pathText(decoder.codingPath());
        Content content;
        // Whatever is not a list is read as text: 5 becomes "5", and null or a missing key becomes
        // an empty text. A list written inside a string must end up in the first branch too, as
        // the row "parts inside a string" expects.
        if (decoder.currentValue().isArray())
            content.parts = decoder.decode<QList<Part>>();
        else
            content.text = decoder.decode<QString>();
        return content;
    }
    static QJsonValue encode(const Content &content, json::KeyForm form)
    {
        if (content.text)
            return *content.text;
        // The key form is passed on so that the parts use the same keys as the message around
        // them, such as image_url in wire form. A content with neither text nor parts also ends
        // here.
        return json::toJsonValue(content.parts, form);
    }
};

namespace {

struct Message
{
    Role role = Role::User;
    Content content;
    std::optional<QString> name;
    static constexpr auto fields = std::tuple {
        json::field("role", &Message::role),
        json::field("content", &Message::content),
        json::field("name", &Message::name),
    };
};

struct ChatBody
{
    QString model;
    QList<Message> messages;
    // The initializer serves bodies built in code; the 1.0 given again in the field list is what
    // decoding uses when the key is missing.
    double temperature = 1.0;
    double topP = 1.0;
    std::optional<int> maxTokens;
    // Not optional: null decodes to an empty list, and an empty list is still written, so stop
    // appears on the wire even when unset.
    QStringList stop;
    bool stream = false;
    QHash<QString, int> logitBias;
    // logitBias names its own wire key, logit_bias_map, where the snake case rule alone would give
    // logit_bias.
    static constexpr auto fields = std::tuple {
        json::field("model", &ChatBody::model),
        json::field("messages", &ChatBody::messages),
        json::field("temperature", &ChatBody::temperature, 1.0),
        json::field("topP", &ChatBody::topP, 1.0),
        json::field("maxTokens", &ChatBody::maxTokens),
        json::field("stop", &ChatBody::stop),
        json::field("stream", &ChatBody::stream),
        json::field("logitBias", &ChatBody::logitBias).wire("logit_bias_map"),
    };
};

// Puts two date formats next to each other: created counts seconds from 1970 by its own setting,
// stored uses the default, which counts from 2001.
struct Created
{
    QDateTime created;
    QDateTime stored;
    static constexpr auto fields = std::tuple {
        json::field("created", &Created::created).date(json::DateFormat::SecondsSince1970),
        json::field("stored", &Created::stored),
    };
};

// Decodes with one declared default and fails on purpose after it is in place.
struct FailsAfterDefaults
{
    int retries = 0;
    Usage usage;
    // The order matters: retries comes first, so its default of 3 is already set when usage fails.
    // The member starts at 0, which keeps the declared default distinguishable from an untouched
    // member.
    static constexpr auto fields = std::tuple {
        json::field("retries", &FailsAfterDefaults::retries, 3),
        json::field("usage", &FailsAfterDefaults::usage),
    };
};

// Shares the name retries with the record above but declares no default for it, so a 3 left over
// from the other record would show here.
struct OtherDefaults
{
    int limit = 0;
    int retries = 0;
    static constexpr auto fields = std::tuple {
        json::field("limit", &OtherDefaults::limit, 7),
        json::field("retries", &OtherDefaults::retries),
    };
};

// The start of the stored date count, 978307200 seconds after 1970, and also the date that a
// missing or null timestamp decodes to.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

// An error at the top has an empty path, so its text begins with the colon, as in the "not JSON"
// row.
QString errorText(const json::DecodingError &error)
{
    return error.pathText() + QStringLiteral(": ") + error.message;
}

} // namespace

void TstRecords::botDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("contextNum");
    QTest::addColumn<bool>("favorited");
    QTest::addColumn<int>("pairs");
    // Compared only when pairs is above zero.
    QTest::addColumn<QString>("lastAnswer");
    QTest::addColumn<QString>("timestamp");
    // An empty text means that decoding must succeed. Otherwise the test checks this text and
    // ignores the other expected columns.
    QTest::addColumn<QString>("error");

    // The timestamp counts from 2001: 700000000.5 + 978307200 = 1678307200.5 seconds since 1970,
    // which is 20:26:40.500 on 8 March 2023.
    QTest::newRow("complete bot") << QByteArray(
        R"({"id":"b1","apiType":"chatgpt","title":"翻译","accompanyWithContext":true,"contextNum":4,
            "favorited":false,"commonWords":[],"extra":"你好","storedRequestEncodeString":"{}",
            "pairs":[{"id":"p1","userText":"hi","userImages":[],"answerText":"hello","timestamp":10,"success":true}],
            "timestamp":700000000.5})")
                                  << "翻译" << 4 << false << 1 << "hello"
                                  << "2023-03-08T20:26:40.500Z"
                                  << "";
    QTest::newRow("fields missing")
        << QByteArray(R"({"title":"t"})") << "t" << 0 << false << 0 << ""
        << "2001-01-01T00:00:00.000Z"
        << "";
    QTest::newRow("fields null") << QByteArray(
        R"({"title":null,"contextNum":null,"favorited":null,"pairs":null,"timestamp":null})")
                                 << "" << 0 << false << 0 << ""
                                 << "2001-01-01T00:00:00.000Z"
                                 << "";
    // Each value is turned into the field's type where possible: 42 to "42", "6" to 6, "yes" to
    // true. The object given for pairs yields an empty list. Digits inside a string count from
    // 1970, unlike a bare number; counted from 2001 the same digits would land in 2054.
    QTest::newRow("fields mistyped") << QByteArray(
        R"({"title":42,"contextNum":"6","favorited":"yes","pairs":{"id":"x"},"timestamp":"1700000000"})")
                                     << "42" << 6 << true << 0 << ""
                                     << "2023-11-14T22:13:20.000Z"
                                     << "";
    QTest::newRow("pairs as JSON inside a string") << QByteArray(
        R"({"pairs":"[{\"answerText\":\"a1\"},{\"answerText\":\"a2\",\"usage\":null}]"})")
                                                   << "" << 0 << false << 2 << "a2"
                                                   << "2001-01-01T00:00:00.000Z"
                                                   << "";
    // The null is not dropped but becomes a default pair, hence two pairs and an empty last
    // answer.
    QTest::newRow("pair null inside the list")
        << QByteArray(R"({"pairs":[{"answerText":"a1"},null]})") << "" << 0 << false << 2 << ""
        << "2001-01-01T00:00:00.000Z"
        << "";
    // An unreadable date costs only that field: the pair and its answer remain. The timestamp
    // expected here is the bot's own, which is missing.
    QTest::newRow("pair timestamp mistyped")
        << QByteArray(R"({"pairs":[{"answerText":"a1","timestamp":"soon","success":1}]})") << ""
        << 0 << false << 1 << "a1"
        << "2001-01-01T00:00:00.000Z"
        << "";
    QTest::newRow("unknown api type falls back")
        << QByteArray(R"({"apiType":"video","title":"t"})") << "t" << 0 << false << 0 << ""
        << "2001-01-01T00:00:00.000Z"
        << "";
    // Both usages are malformed one level down, once as an object and once as JSON text, and
    // neither may cost the bot its pairs.
    QTest::newRow("usage mistyped and inside a string") << QByteArray(
        R"({"title":"t","pairs":[{"usage":{"totalTokens":{}}}, {"usage":"{\"promptTokens\":\"x\"}"}]})")
                                                        << "t" << 0 << false << 2 << ""
                                                        << "2001-01-01T00:00:00.000Z"
                                                        << "";
    QTest::newRow("not JSON") << QByteArray("{\"title\":") << "" << 0 << false << 0 << ""
                              << ""
                              << ": The given data was not valid JSON.";
}

void TstRecords::botDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, title);
    QFETCH(int, contextNum);
    QFETCH(bool, favorited);
    QFETCH(int, pairs);
    QFETCH(QString, lastAnswer);
    QFETCH(QString, timestamp);
    QFETCH(QString, error);

    const auto result = json::decode<BotLike>(json);
    if (!error.isEmpty()) {
        QVERIFY(!result.ok());
        QCOMPARE(errorText(*result.error), error);
        // A failed decode has no value to look at, so the comparisons below must not be reached.
        return;
    }
    QVERIFY2(result.ok(), result.error ? qPrintable(errorText(*result.error)) : "");
    QCOMPARE(result->title, title);
    QCOMPARE(result->contextNum, contextNum);
    QCOMPARE(result->favorited, favorited);
    QCOMPARE(result->pairs.size(), pairs);
    // last() must not be called on an empty list.
    if (pairs > 0)
        QCOMPARE(result->pairs.last().answerText, lastAnswer);
    // Converted to UTC so the text does not depend on the time zone of the machine, with
    // milliseconds so that the .500 is compared.
    QCOMPARE(result->timestamp.toUTC().toString(Qt::ISODateWithMs), timestamp);
}

void TstRecords::presenceTellsDefaultsFromData_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("present");
    QTest::newRow("empty object") << QByteArray("{}") << QStringList();
    // A top level that is no object still decodes, to a record of defaults with nothing present.
    // Only presence tells this apart from real data.
    QTest::newRow("array") << QByteArray("[1,2]") << QStringList();
    QTest::newRow("number") << QByteArray("5") << QStringList();
    QTest::newRow("unrelated keys") << QByteArray(R"({"name":"x","model":"gpt"})") << QStringList();
    QTest::newRow("null counts as present")
        << QByteArray(R"({"title":null})") << QStringList {"title"};
    // The text gives pairs before id, but the expected list follows the field order of BotLike.
    QTest::newRow("some keys") << QByteArray(R"({"pairs":[],"id":"b"})")
                               << QStringList {"id", "pairs"};
}

void TstRecords::presenceTellsDefaultsFromData()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, present);
    const auto result = json::decode<BotLike>(json);
    QVERIFY(result.ok());
    QCOMPARE(result.presentFields, present);
    QCOMPARE(result.anyPresent(), !present.isEmpty());
}

void TstRecords::storedRequestCarriesItsBodyAsText()
{
    // The line breaks and quotes inside must be escaped when the body is written as a string
    // value, and come back unchanged, for the comparison of bodyData to hold.
    const QByteArray body
        = R"({"model":"gpt-3.5-turbo","messages":[{"role":"system","content":"be brief"},
        {"role":"user","content":[{"type":"text","text":"what is this"},
        {"type":"image_url","image_url":{"url":"https://img.example/A.png","detail":"HIGH"}}]}],
        "temperature":"0.7","max_tokens":512,"stop":null,"stream":true})";
    StoredRequestLike request {
        "POST", "https", "api.example", "/v1/chat/completions", QString::fromUtf8(body)};
    const QByteArray stored = json::toJson(request);

    const auto decodedRequest = json::decode<StoredRequestLike>(QString::fromUtf8(stored));
    QVERIFY(decodedRequest.ok());
    QCOMPARE(decodedRequest->bodyData, request.bodyData);

    // Text is parsed as JSON, never taken for a JSON string value.
    const auto decoded = json::decodeWire<ChatBody>(decodedRequest->bodyData);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->model, "gpt-3.5-turbo");
    // Presence speaks of fields, whatever key form they were found under.
    QVERIFY(decoded.present("maxTokens"));
    QVERIFY(!decoded.present("topP"));
    json::SuperJSONDecoder snake;
    snake.keyDecodingStrategy.kind = json::KeyDecodingStrategy::Kind::ConvertFromSnakeCase;
    // max_tokens comes first in the text, yet topP leads the result: the names are those of the
    // fields, in the order ChatBody lists them.
    QCOMPARE(snake.decode<ChatBody>(QByteArray(R"({"max_tokens":1,"top_p":0.5})")).presentFields,
        (QStringList {"topP", "maxTokens"}));
    // The body gives the temperature as the text "0.7".
    QCOMPARE(decoded->temperature, 0.7);
    // The body has no top_p, so this is the default declared in the field list.
    QCOMPARE(decoded->topP, 1.0);
    QCOMPARE(decoded->maxTokens, 512);
    QVERIFY(decoded->stop.isEmpty());
    QVERIFY(decoded->stream);
    QCOMPARE(decoded->messages.size(), 2);
    QCOMPARE(decoded->messages[0].role, Role::System);
    QCOMPARE(decoded->messages[0].content.text, "be brief");
    const QList<Part> &parts = decoded->messages[1].content.parts;
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].text, "what is this");
    QVERIFY(parts[1].imageUrl);
    QCOMPARE(parts[1].imageUrl->url.path(), "/A.png");
    QCOMPARE(parts[1].imageUrl->detail, Detail::Auto); // an unknown detail falls back

    // A role is no free text: an unknown one fails the body with its path.
    const auto wrongRole = json::decodeWire<ChatBody>(
        QByteArray(R"({"messages":[{"role":"user"},{"role":"robot"}]})"));
    QVERIFY(!wrongRole.ok());
    // The index counts from zero, so this is the second message. The first one has no content
    // either, which is accepted; only the role stops the decode.
    QCOMPARE(errorText(*wrongRole.error),
        "messages.Index 1.role: Cannot initialize Role from invalid String value robot");
}

void TstRecords::contentIsTextOrParts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parts");
    QTest::newRow("text") << QByteArray(R"({"role":"user","content":"hi"})") << "hi" << 0;
    QTest::newRow("number becomes text")
        << QByteArray(R"({"role":"user","content":5})") << "5" << 0;
    QTest::newRow("null becomes empty text")
        << QByteArray(R"({"role":"user","content":null})") << "" << 0;
    QTest::newRow("missing becomes empty text") << QByteArray(R"({"role":"user"})") << "" << 0;
    // The second part has no text and still counts.
    QTest::newRow("parts") << QByteArray(
        R"({"role":"user","content":[{"type":"text","text":"a"},{"type":"text"}]})")
                           << "" << 2;
    QTest::newRow("parts inside a string")
        << QByteArray(R"({"role":"user","content":"[{\"type\":\"text\"}]"})") << "" << 1;
}

void TstRecords::contentIsTextOrParts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(int, parts);
    const auto message = json::decodeWire<Message>(json);
    QVERIFY(message.ok());
    if (parts == 0)
        QCOMPARE(message->content.text.value_or("<none>"), text);
    else
        QVERIFY(!message->content.text);
    QCOMPARE(message->content.parts.size(), parts);

    const auto again = json::decodeWire<Message>(json::toJson(*message, json::KeyForm::Wire));
    QVERIFY(again.ok());
    // Content defines no comparison, so both sides are turned into JSON and compared in that form.
    QCOMPARE(json::toJsonValue(again->content), json::toJsonValue(message->content));
}

void TstRecords::storedFormRoundTrips()
{
    BotLike bot;
    bot.id = "b1";
    bot.apiType = ApiType::Completions;
    bot.title = "写作";
    bot.contextNum = 3;
    // The 250 milliseconds survive the trip through a double: the stored number is 721692800.25,
    // whose fraction is exact in binary.
    bot.commonWords
        = {{"w1", "名字", "内容", QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC)}};
    Pair pair;
    pair.id = "p1";
    pair.answerText = "答案";
    pair.usage = Usage {3, 4, 7, "gpt-4"};
    // One second after 1970 lies before the 2001 reference, so this date is stored as a negative
    // number.
    pair.timestamp = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
    Pair second;
    // Set explicitly because a default QDateTime is invalid, while decoding fills a missing date
    // with the reference date.
    second.timestamp = referenceDate();
    bot.pairs = {pair, second};
    bot.timestamp = QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC);

    const QJsonObject stored = json::toStored(bot);
    QCOMPARE(stored.value("apiType").toString(), "completions");
    QCOMPARE(stored.value("timestamp").toDouble(), 1.5); // seconds since 2001
    const QJsonArray pairs = stored.value("pairs").toArray();
    QVERIFY(pairs.at(0).toObject().contains("usage"));
    QVERIFY(!pairs.at(1).toObject().contains("usage")); // nothing is left out, not null

    const auto decoded = json::decode<BotLike>(QJsonValue(stored));
    QVERIFY(decoded.ok());
    // Writing the decoded bot again and comparing the JSON covers all its fields at once; the
    // lines below name two nested values directly.
    QCOMPARE(json::toStored(*decoded), stored);
    QCOMPARE(decoded->commonWords.first().timestamp, bot.commonWords.first().timestamp);
    QCOMPARE(decoded->pairs.first().usage->totalTokens, 7);
}

void TstRecords::wireFormUsesSnakeCaseAndOwnKeys()
{
    ChatBody body;
    body.model = "m";
    body.temperature = 0.5;
    body.logitBias = {{"50256", -100}};
    Message message;
    message.role = Role::User;
    message.content.parts = {Part {
        "image_url", std::nullopt, ImageUrl {QUrl("https://img.example/a.png"), Detail::Low}}};
    body.messages = {message};

    const QJsonObject wire = json::toWire(body);
    // max_tokens holds nothing and is left out.
    QCOMPARE(QStringList(wire.keys()),
        (QStringList {
            "logit_bias_map", "messages", "model", "stop", "stream", "temperature", "top_p"}));
    const QJsonObject part = wire.value("messages")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("content")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    QCOMPARE(part.value("image_url").toObject().value("detail").toString(), "low");
    // The part holds an image only; its empty optional text leaves no key behind.
    QVERIFY(!part.contains("text"));

    const auto decoded = json::decodeWire<ChatBody>(QJsonValue(wire));
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->logitBias.value("50256"), -100);
    QCOMPARE(decoded->temperature, 0.5);
    QCOMPARE(json::toWire(*decoded), wire);

    // Dates take their own field's format in both directions.
    const Created created {QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
        QDateTime::fromSecsSinceEpoch(978'307'200 + 60, Qt::UTC)};
    const QJsonObject dates = json::toWire(created);
    // The same kind of member gives different numbers: created is written as its full count from
    // 1970, while stored, 60 seconds after the 2001 reference, is written as 60.
    QCOMPARE(dates.value("created").toDouble(), 1'700'000'000.0);
    QCOMPARE(dates.value("stored").toDouble(), 60.0);
    const auto back = json::decodeWire<Created>(QJsonValue(dates));
    QCOMPARE(back->created, created.created);
    QCOMPARE(back->stored, created.stored);
}

void TstRecords::declaredDefaultsStayInsideOneCall()
{
    json::SuperJSONDecoder strict;
    // With Throw for the nested choices, a list where an object belongs is an error. The lenient
    // decoder would carry on, and the failure this test needs would not happen.
    strict.setNestedContainerDecodingStrategy(
        {json::NestedChoice::Throw, json::NestedChoice::Throw, json::NestedChoice::Throw});
    // The declared default of retries is in place when the usage fails to decode.
    const auto failed = strict.decode<FailsAfterDefaults>(QByteArray(R"({"usage":[1]})"));
    QVERIFY(!failed.ok());
    QCOMPARE(errorText(*failed.error),
        "usage: Expected to decode Dictionary<String, Any> but found an array instead.");

    // Nothing of the failed call reaches the next one: limit takes its own default and
    // retries (without a declared default here) its type default.
    const auto other = json::decode<OtherDefaults>(QByteArray(R"({"retries":null})"));
    QVERIFY(other.ok());
    QCOMPARE(other->limit, 7);
    QCOMPARE(other->retries, 0);

    // Calls on other threads see their own defaults only.
    std::optional<int> onThread;
    // Decodes a record with a default for retries while this thread decodes one with a default for
    // limit, so the two calls may overlap.
    std::thread worker(
        [&] { onThread = json::decode<FailsAfterDefaults>(QByteArray("{}"))->retries; });
    const auto here = json::decode<OtherDefaults>(QByteArray("{}"));
    // The join has to come before the comparisons. It makes onThread ready to read, and a failing
    // QCOMPARE returns from the test, where destroying a thread not yet joined would end the
    // program.
    worker.join();
    QCOMPARE(onThread, 3);
    QCOMPARE(here->limit, 7);
}

void TstRecords::codecSeesTheCodingPath()
{
    const QByteArray json
        = R"({"messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"}]})";
    const auto body = json::decodeWire<ChatBody>(json);
    QVERIFY(body.ok());
    // The second message's content was decoded last, so its path is the one left in seenPath.
    QCOMPARE(json::Codec<Content>::seenPath, "messages.Index 1.content");
    QCOMPARE(body->messages[1].role, Role::Assistant);
}

// None of these tests needs an application object, so this main creates none.
QTEST_APPLESS_MAIN(TstRecords)
#include "tst_records.moc"
