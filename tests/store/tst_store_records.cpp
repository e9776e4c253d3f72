/*
 * Checks the JSON form in which conversations and their parts are stored, both as written and as
 * read back. decodeStoredRecord is the strict reader, which refuses a record with a required field
 * lacking or of the wrong kind; json::decode is the lenient one, which fills in defaults. Bot
 * cases mostly start from one minimal valid record and change a single key, so that a refusal has
 * one possible cause. Written forms are compared as sorted key lists or compact bytes, and the
 * tests share no changing state.
 */
#include "store/record_coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

namespace {

// Text that is not JSON, or not an object at the top, gives an empty object and no error, so a
// mistake in a fixture shows up only as missing keys.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Expected key lists are compared whole, so they must be written in alphabetical order and an
// extra key fails as surely as a missing one.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Holds the five required keys and nothing else. botDecodingRefuses_data takes each of them away
// in turn, so a new required field has to be added both here and in that list.
const QByteArray kMinimalBot = R"({"id":{"string":"bot1"},"apiType":"chatgpt","favorited":false,)"
                               R"("basePrompt":"","timestamp":100})";

QByteArray withoutKey(const QByteArray &json, const QString &key)
{
    QJsonObject object = parse(json);
    object.remove(key);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Replaces the value if the key is there and adds it otherwise. Calls can be chained, since the
// result is again compact JSON, as botOptionalNullIsAbsent does.
QByteArray withValue(const QByteArray &json, const QString &key, const QJsonValue &value)
{
    QJsonObject object = parse(json);
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A bot's request is kept as UTF-8 but reads as an optional text field does.
struct TextProbe
{
    // Bears the same key as the bot's field, so one JSON object can be decoded as either type and
    // the two results compared.
    std::optional<QString> storedRequestEncodeString;
    static constexpr auto fields = std::tuple {
        json::field("storedRequestEncodeString", &TextProbe::storedRequestEncodeString)};
};

// A record that holds a list kind, as the screens' saved selections do.
struct Holder
{
    // A list kind is an enum-like value and not a record, so it needs a record around it to pass
    // through decodeStoredRecord.
    BotType type;
    static constexpr auto fields = std::tuple {json::field("type", &Holder::type)};
};

} // namespace

class TstStoreRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void botWithEveryOptionalAbsent();
    void botRoundTripKeepsEveryField();
    void emptyListsStayPresent();
    void botDecodingRefuses_data();
    void botDecodingRefuses();
    void botOptionalNullIsAbsent();
    void lenientReadingFillsDefaults();
    void storedRequestReadsAsText_data();
    void storedRequestReadsAsText();
    void datesAreSecondsSince2001_data();
    void datesAreSecondsSince2001();
    void wrappedIdForms_data();
    void wrappedIdForms();
    void wrappedIdRefuses_data();
    void wrappedIdRefuses();
    void objectIdComesBackAsText();
    void botTypeDecoding_data();
    void botTypeDecoding();
    void botTypeEncoding_data();
    void botTypeEncoding();
    void pairForms();
    void usageAndPhraseForms();
    void groupNeedsTitle();
    void extraWithoutGreeting();
};

void TstStoreRecords::botWithEveryOptionalAbsent()
{
    Bot bot;
    bot.id = WrappedID(QStringLiteral("bot1"));
    // Ten seconds after the reference date of stored time stamps, hence the 10.0 expected below.
    bot.timestamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC);
    const QJsonObject json = bot.toJson();
    // Absent optionals are left out altogether and not written as null, so just the five required
    // keys remain.
    QCOMPARE(sortedKeys(json),
        (QStringList {QStringLiteral("apiType"), QStringLiteral("basePrompt"),
            QStringLiteral("favorited"), QStringLiteral("id"), QStringLiteral("timestamp")}));
    QCOMPARE(json.value(QLatin1String("apiType")).toString(), QStringLiteral("chatgpt"));
    QCOMPARE(json.value(QLatin1String("timestamp")).toDouble(), 10.0);
    auto back = decodeStoredRecord<Bot>(bot.toJsonBytes());
    QVERIFY(back.ok());
    QVERIFY(!back->title && !back->accompanyWithContext && !back->contextNum && !back->commonWords
        && !back->extra && !back->storedRequestEncodeString() && !back->conversationPairs);
}

void TstStoreRecords::botRoundTripKeepsEveryField()
{
    Bot bot = Bot::sample();
    // An unset bot writes "chatgpt", so another value is needed here to notice an API type lost on
    // the way.
    bot.apiType = BotAPIType::moderations;
    bot.extra = BotExtra {QStringLiteral("欢迎")};
    bot.basePrompt = QStringLiteral(R"([{"role":"system","content":"你好"}])");
    // The time carries 250 ms to show that fractions of a second survive; 0.25 has an exact binary
    // form, so the comparison of dates is not disturbed by rounding.
    UserChatGPTPair pair {WrappedID(QUuid::createUuid()), QStringLiteral("q"),
        QStringList {QStringLiteral("a.png")}, QStringLiteral("a"), std::nullopt,
        UserChatCoreUsage {WrappedID(3), 1, 2, 3, QStringLiteral("gpt-4")},
        QDateTime(QDate(2023, 5, 1), QTime(12, 0, 0, 250), Qt::UTC), true, std::nullopt};
    // A stopped answer keeps its partial text and its mark.
    UserChatGPTPair partial = pair;
    partial.resSuccess = false;
    partial.gptError = QStringLiteral("回复取消");
    bot.conversationPairs = QList {pair, partial};
    auto back = decodeStoredRecord<Bot>(bot.toJsonBytes());
    QVERIFY2(back.ok(), back.error ? qPrintable(back.error->message) : "");
    // The fields are compared one by one because equality of two bots looks only at the id and the
    // time stamp; comparing the bots themselves would pass with a lost title.
    QCOMPARE(back->id, bot.id);
    QCOMPARE(back->apiType, BotAPIType::moderations);
    QCOMPARE(back->title, bot.title);
    // This and the next two values come from Bot::sample(), so they have to follow any change made
    // there.
    QCOMPARE(back->accompanyWithContext, std::optional(true));
    QCOMPARE(back->contextNum, std::optional<qint64>(3));
    QCOMPARE(back->favorited, true);
    QCOMPARE(back->commonWords, bot.commonWords);
    QCOMPARE(back->extra, bot.extra);
    QCOMPARE(back->storedRequestEncodeString(), bot.storedRequestEncodeString());
    QCOMPARE(back->basePrompt, bot.basePrompt); // JSON inside a text stays text
    QCOMPARE(back->conversationPairs, bot.conversationPairs);
    QCOMPARE(back->timestamp, bot.timestamp);
}

void TstStoreRecords::emptyListsStayPresent()
{
    Bot bot;
    bot.id = WrappedID(QStringLiteral("b"));
    bot.timestamp = QDateTime::currentDateTimeUtc();
    // A list that is present but empty has a meaning of its own: it is written as [] and must not
    // come back as an absent one.
    bot.commonWords = QList<UserCommonWord> {};
    bot.conversationPairs = QList<UserChatGPTPair> {};
    const QJsonObject json = bot.toJson();
    QCOMPARE(json.value(QLatin1String("commonWords")), QJsonValue(QJsonArray()));
    QCOMPARE(json.value(QLatin1String("conversationPairs")), QJsonValue(QJsonArray()));
    auto back = decodeStoredRecord<Bot>(bot.toJsonBytes());
    QVERIFY(back.ok());
    QCOMPARE(back->commonWords, std::optional(QList<UserCommonWord> {}));
    QCOMPARE(back->conversationPairs, std::optional(QList<UserChatGPTPair> {}));
}

void TstStoreRecords::botDecodingRefuses_data()
{
    QTest::addColumn<QByteArray>("json");
    // Gives five rows, such as "without id", each lacking one required key while the other four
    // stay valid.
    for (const char *key : {"id", "apiType", "favorited", "basePrompt", "timestamp"})
        QTest::addRow("without %s", key) << withoutKey(kMinimalBot, QString::fromLatin1(key));
    // Names of API types are matched with their case: "chatgpt" in the minimal record is accepted,
    // "ChatGPT" is not.
    QTest::newRow("API type in another case")
        << withValue(kMinimalBot, QStringLiteral("apiType"), QStringLiteral("ChatGPT"));
    QTest::newRow("favourite as text")
        << withValue(kMinimalBot, QStringLiteral("favorited"), QStringLiteral("true"));
    QTest::newRow("title of the wrong kind") << withValue(kMinimalBot, QStringLiteral("title"), 5);
    // The id is an object as it should be, but "name" is none of the keys that say which form of
    // identifier follows.
    QTest::newRow("identifier without a known key")
        << withValue(kMinimalBot, QStringLiteral("id"), QJsonObject {{QStringLiteral("name"), 1}});
    // The fault lies one level down, in a list element without "content". One bad phrase refuses
    // the whole bot; it is not dropped from the list.
    QTest::newRow("phrase without content") << withValue(kMinimalBot, QStringLiteral("commonWords"),
        QJsonArray {
            QJsonObject {{QStringLiteral("id"), QJsonObject {{QStringLiteral("integer"), 1}}},
                {QStringLiteral("displayName"), QStringLiteral("x")},
                {QStringLiteral("timestamp"), 0}}});
    // Cut off in the middle of the object, so it fails in the JSON parser before any field is
    // looked at.
    QTest::newRow("not JSON") << QByteArray("{\"id\":");
}

void TstStoreRecords::botDecodingRefuses()
{
    QFETCH(QByteArray, json);
    // Proves on each row that the unchanged record is accepted; otherwise a broken fixture would
    // make every refusal below pass for the wrong reason.
    QVERIFY(decodeStoredRecord<Bot>(kMinimalBot).ok());
    auto result = decodeStoredRecord<Bot>(json);
    QVERIFY(!result.ok());
    QVERIFY(result.error);
}

void TstStoreRecords::botOptionalNullIsAbsent()
{
    // Three changes that must all be harmless: null for an optional text, null for an optional
    // list, and a key the record does not know.
    QByteArray json = withValue(kMinimalBot, QStringLiteral("title"), QJsonValue::Null);
    json = withValue(json, QStringLiteral("conversationPairs"), QJsonValue::Null);
    json = withValue(json, QStringLiteral("unknownKey"), 12);
    auto result = decodeStoredRecord<Bot>(json);
    QVERIFY(result.ok());
    QVERIFY(!result->title);
    QVERIFY(!result->conversationPairs);
}

void TstStoreRecords::lenientReadingFillsDefaults()
{
    // Readers that go through the lenient decoder get its substitutions instead of an error.
    auto result = json::decode<Bot>(withoutKey(kMinimalBot, QStringLiteral("basePrompt")));
    QVERIFY(result.ok());
    QCOMPARE(result->basePrompt, QString());
    // The value alone cannot tell a default from an empty text that was stored; present() can, as
    // it is false for the filled-in field and true for one that was read.
    QVERIFY(!result.present(QStringLiteral("basePrompt")));
    QVERIFY(result.present(QStringLiteral("id")));
}

void TstStoreRecords::storedRequestReadsAsText_data()
{
    QTest::addColumn<QJsonValue>("value");
    // The blanks inside the braces and the escaped slash would not survive parsing and writing
    // again, so this row fails if the text is ever normalised.
    QTest::newRow("JSON text stays the text as written")
        << QJsonValue(QStringLiteral(R"({ "path":"\/v1", "bodyData":"{\"b\":1,\"a\":2}" })"));
    // The emoji takes two UTF-16 units and four UTF-8 bytes, which exercises the conversion
    // between the two encodings.
    QTest::newRow("Chinese and beyond the BMP") << QJsonValue(QString::fromUcs4(U"请求 😀"));
    QTest::newRow("empty text") << QJsonValue(QString());
    // The rows of the wrong kind carry no expected result. The test only asks that the bot treats
    // them exactly as a plain optional text field does.
    QTest::newRow("number") << QJsonValue(5);
    QTest::newRow("Boolean") << QJsonValue(true);
    QTest::newRow("list") << QJsonValue(QJsonArray {1});
    QTest::newRow("object") << QJsonValue(QJsonObject {{"a", 1}});
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
}

void TstStoreRecords::storedRequestReadsAsText()
{
    QFETCH(QJsonValue, value);
    QJsonObject object = parse(kMinimalBot);
    // Inserting an undefined value removes the key, which is how the "absent" row gets an object
    // without it.
    object.insert(QStringLiteral("storedRequestEncodeString"), value);

    const auto lenient = json::decode<Bot>(QJsonValue(object));
    const auto probe = json::decode<TextProbe>(QJsonValue(object));
    QVERIFY(lenient.ok() && probe.ok());
    QCOMPARE(lenient->storedRequestEncodeString(), probe->storedRequestEncodeString);
    // Asks isNull() and not isEmpty(), because a null byte array stands for no text while an empty
    // text has to remain a text.
    QCOMPARE(lenient->storedRequestUtf8().isNull(), !probe->storedRequestEncodeString.has_value());

    const auto stored = decodeStoredRecord<Bot>(QJsonValue(object));
    // The strict reading of the probe. Null members are dropped first, so that null counts as
    // absent here just as it does for a stored bot.
    const auto storedProbe = storedRecordDecoder().decode<TextProbe>(withoutNullMembers(object));
    QCOMPARE(stored.ok(), storedProbe.ok());
    // On rows that the strict reader refuses there is no record to look into, so only the
    // agreement of the two outcomes is checked.
    if (stored.ok())
        QCOMPARE(stored->storedRequestEncodeString(), storedProbe->storedRequestEncodeString);

    // Written back only when there is a text, and as that text.
    const QJsonObject written = lenient->toJson();
    QCOMPARE(written.contains(QStringLiteral("storedRequestEncodeString")),
        probe->storedRequestEncodeString.has_value());
    if (probe->storedRequestEncodeString)
        QCOMPARE(written.value(QStringLiteral("storedRequestEncodeString")).toString(),
            *probe->storedRequestEncodeString);
}

void TstStoreRecords::datesAreSecondsSince2001_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("the reference date")
        << 0.0 << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // From 1 January 2001 to 1 May 2023 is 8155 days, or 704592000 seconds; twelve hours add 43200
    // and the 250 ms add 0.25.
    QTest::newRow("with a fraction")
        << 704635200.25 << QDateTime(QDate(2023, 5, 1), QTime(12, 0, 0, 250), Qt::UTC);
    // Dates before the reference are negative: one day back is -86400.
    QTest::newRow("before 2001") << -86400.0
                                 << QDateTime(QDate(2000, 12, 31), QTime(0, 0), Qt::UTC);
}

void TstStoreRecords::datesAreSecondsSince2001()
{
    QFETCH(double, seconds);
    QFETCH(QDateTime, date);
    const UserCommonWord word {WrappedID(1), QStringLiteral("n"), QStringLiteral("c"), date};
    QCOMPARE(json::toStored(word).value(QLatin1String("timestamp")).toDouble(), seconds);
    // Reads the same number back, so the two directions are checked against the table and not
    // merely against each other.
    auto back = decodeStoredRecord<UserCommonWord>(QJsonValue(json::toStored(word)));
    QVERIFY(back.ok());
    QCOMPARE(back->timestamp, date);
}

void TstStoreRecords::wrappedIdForms_data()
{
    QTest::addColumn<WrappedID>("id");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("description");
    // Given in lower case while the row expects upper case, so both the JSON and the description
    // depend on the conversion when writing.
    const QUuid uuid = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    QTest::newRow("text") << WrappedID(QStringLiteral("bot1")) << QByteArray(R"({"string":"bot1"})")
                          << QStringLiteral("bot1");
    QTest::newRow("negative integer")
        << WrappedID(-5) << QByteArray(R"({"integer":-5})") << QStringLiteral("-5");
    QTest::newRow("uuid in upper case")
        << WrappedID(uuid) << QByteArray(R"({"uuid":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})")
        << QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

void TstStoreRecords::wrappedIdForms()
{
    QFETCH(WrappedID, id);
    QFETCH(QByteArray, json);
    QFETCH(QString, description);
    QCOMPARE(QJsonDocument(id.toJson()).toJson(QJsonDocument::Compact), json);
    QCOMPARE(id.description(), description);
    // The id is read back inside a group, the smallest record here that has one; its title is
    // required and is there only to make the record valid.
    auto back = decodeStoredRecord<BotGroup>(QJsonObject {
        {QStringLiteral("id"), parse(json)}, {QStringLiteral("title"), QStringLiteral("t")}});
    QVERIFY(back.ok());
    QCOMPARE(back->id, id);
    // Equal identifiers must have equal hashes, or a lookup in a QHash keyed by them would miss an
    // id that has been through the store.
    QCOMPARE(qHash(back->id), qHash(id));
}

void TstStoreRecords::wrappedIdRefuses_data()
{
    QTest::addColumn<QByteArray>("json");
    // An empty message means that only the refusal counts. Where there is one, it is compared
    // letter by letter, so its wording has to stay as it is.
    QTest::addColumn<QString>("message");
    QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("Unabled to decode enum.");
    QTest::newRow("unknown key only")
        << QByteArray(R"({"name":"x"})") << QStringLiteral("Unabled to decode enum.");
    QTest::newRow("integer as text") << QByteArray(R"({"integer":"1"})") << QString();
    QTest::newRow("fractional integer") << QByteArray(R"({"integer":1.5})") << QString();
    QTest::newRow("malformed uuid") << QByteArray(R"({"uuid":"not-a-uuid"})") << QString();
    QTest::newRow("not an object") << QByteArray(R"("bot1")") << QString();
}

void TstStoreRecords::wrappedIdRefuses()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    // QJsonDocument takes only an array or an object at the top level, so the value is wrapped in
    // brackets and taken out again; the bare "bot1" text could not be parsed otherwise.
    const QJsonValue id = QJsonDocument::fromJson("[" + json + "]").array().first();
    QString why;
    QVERIFY(!WrappedID::fromJson(id, &why));
    if (!message.isEmpty())
        QCOMPARE(why, message);
    // The same value once more, now inside a record whose other fields are valid. The reason given
    // for the id must come out unchanged as the record's error.
    auto pair = decodeStoredRecord<UserChatCoreUsage>(
        QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("promptTokens"), 1},
            {QStringLiteral("completionTokens"), 1}, {QStringLiteral("totalTokens"), 2}});
    QVERIFY(!pair.ok());
    if (!message.isEmpty())
        QCOMPARE(pair.error->message, message);
}

void TstStoreRecords::objectIdComesBackAsText()
{
    const StoreObjectId object {QStringLiteral("S1"), StoreEntity::Bot, 12};
    const WrappedID id(object);
    const QByteArray json = QJsonDocument(id.toJson()).toJson(QJsonDocument::Compact);
    // The address is made of the store "S1", the entity name C_Bot and the row number 12 after a
    // "p".
    QCOMPARE(json,
        QByteArray("{\"objectID\":\"x-quillora:/"
                   "/S1/C_Bot/p12\"}"));
    auto back = WrappedID::fromJson(parse(json));
    QVERIFY(back);
    // Identifiers of store objects do not round-trip: what was written under "objectID" comes back
    // as a text holding the address.
    QCOMPARE(back->kind(), WrappedID::Kind::String);
    QCOMPARE(back->string(),
        std::optional<QString>(QStringLiteral("x-quillora:/"
                                              "/S1/C_Bot/p12")));
    // The two differ by kind even though they name the same row, so code comparing ids must first
    // turn the text back into an object with fromUri.
    QVERIFY(*back != id);
    QCOMPARE(StoreObjectId::fromUri(*back->string()), std::optional(object));
    // Written a second time, the id moves to the "string" key and keeps that form from then on.
    QCOMPARE(QJsonDocument(back->toJson()).toJson(QJsonDocument::Compact),
        QByteArray("{\"string\":\"x-quillora:/"
                   "/S1/C_Bot/p12\"}"));
}

void TstStoreRecords::botTypeDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("star") << QByteArray(R"({"star":{}})") << true << QStringLiteral("star")
                          << QString();
    // Keys that name no case are not counted, so this still has exactly one, unlike the "two
    // cases" row where both keys are known.
    QTest::newRow("other keys are ignored")
        << QByteArray(R"({"star":{},"other":1})") << true << QStringLiteral("star") << QString();
    QTest::newRow("conversations") << QByteArray(R"({"conversaion":{"x":1}})") << true
                                   << QStringLiteral("conversaion") << QString();
    // A group has no key of its own; its title serves, which is why the row expects the title and
    // not "list".
    QTest::newRow("group list") << QByteArray(
        R"({"list":{"_0":{"id":{"integer":4},"title":"写作"}}})")
                                << true << QStringLiteral("写作") << QString();
    QTest::newRow("no case") << QByteArray("{}") << false << QString()
                             << QStringLiteral("Invalid number of keys found, expected one.");
    QTest::newRow("two cases") << QByteArray(R"({"star":{},"templet":{}})") << false << QString()
                               << QStringLiteral("Invalid number of keys found, expected one.");
    // The case name is right but its value has to be an object, even for a case that carries no
    // payload.
    QTest::newRow("case without an object")
        << QByteArray(R"({"star":true})") << false << QString() << QString();
    QTest::newRow("group list without payload")
        << QByteArray(R"({"list":{}})") << false << QString() << QString();
}

void TstStoreRecords::botTypeDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, key);
    QFETCH(QString, message);
    // Puts the row into a holder: {"star":{}} becomes {"type":{"star":{}}}.
    auto result = decodeStoredRecord<Holder>(QByteArray("{\"type\":") + json + "}");
    QCOMPARE(result.ok(), ok);
    if (ok)
        QCOMPARE(result->type.key(), key);
    else if (!message.isEmpty())
        QCOMPARE(result.error->message, message);
}

void TstStoreRecords::botTypeEncoding_data()
{
    QTest::addColumn<BotType>("type");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("conversaion") << BotType::conversaion() << QByteArray(R"({"conversaion":{}})");
    QTest::newRow("templet") << BotType::templet() << QByteArray(R"({"templet":{}})");
    QTest::newRow("star") << BotType::star() << QByteArray(R"({"star":{}})");
    // The group is the case's single unnamed payload and is stored under "_0"; the decoding row
    // for a group list reads this same shape.
    QTest::newRow("list") << BotType::list(
        BotGroup {WrappedID(QStringLiteral("g")), QStringLiteral("写作")})
                          << QByteArray(R"({"list":{"_0":{"id":{"string":"g"},"title":"写作"}}})");
}

void TstStoreRecords::botTypeEncoding()
{
    QFETCH(BotType, type);
    QFETCH(QByteArray, json);
    const QJsonValue encoded = json::Codec<BotType>::encode(type, json::KeyForm::Stored);
    QCOMPARE(QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact), json);
}

void TstStoreRecords::pairForms()
{
    UserChatGPTPair pair;
    pair.id = WrappedID(QStringLiteral("p"));
    pair.timestamp = QDateTime::currentDateTimeUtc();
    // A pair with only its id and time set still writes empty texts and a false resSuccess, since
    // those are required; the optional fields leave no trace.
    QCOMPARE(sortedKeys(json::toStored(pair)),
        (QStringList {QStringLiteral("gpt"), QStringLiteral("id"), QStringLiteral("resSuccess"),
            QStringLiteral("timestamp"), QStringLiteral("user")}));
    QJsonObject object = json::toStored(pair);
    object.insert(QStringLiteral("coreUsage"), QJsonValue::Null);
    auto back = decodeStoredRecord<UserChatGPTPair>(QJsonValue(object));
    QVERIFY(back.ok());
    QVERIFY(!back->coreUsage);
    // Unlike the null usage just accepted, a missing resSuccess is refused.
    object.remove(QStringLiteral("resSuccess"));
    QVERIFY(!decodeStoredRecord<UserChatGPTPair>(QJsonValue(object)).ok());
}

void TstStoreRecords::usageAndPhraseForms()
{
    // No model name, so that its absence can be followed through writing, reading and an explicit
    // null; the three token counts are required.
    const UserChatCoreUsage usage {WrappedID(1), 3, 4, 7, std::nullopt};
    QJsonObject json = json::toStored(usage);
    QVERIFY(!json.contains(QLatin1String("modelName")));
    QCOMPARE(*decodeStoredRecord<UserChatCoreUsage>(QJsonValue(json)), usage);
    json.insert(QStringLiteral("modelName"), QJsonValue::Null);
    QCOMPARE(*decodeStoredRecord<UserChatCoreUsage>(QJsonValue(json)), usage);
    json.remove(QStringLiteral("totalTokens"));
    QVERIFY(!decodeStoredRecord<UserChatCoreUsage>(QJsonValue(json)).ok());

    const UserCommonWord word = UserCommonWord::sample();
    QCOMPARE(sortedKeys(json::toStored(word)),
        (QStringList {QStringLiteral("content"), QStringLiteral("displayName"),
            QStringLiteral("id"), QStringLiteral("timestamp")}));
    QCOMPARE(*decodeStoredRecord<UserCommonWord>(QJsonValue(json::toStored(word))), word);
}

void TstStoreRecords::groupNeedsTitle()
{
    // An id alone is not a group. The second record adds the title, and an unknown key that must
    // not get in the way.
    QVERIFY(!decodeStoredRecord<BotGroup>(QByteArray(R"({"id":{"integer":1}})")).ok());
    QVERIFY(
        decodeStoredRecord<BotGroup>(QByteArray(R"({"id":{"integer":1},"title":"t","x":2})")).ok());
}

void TstStoreRecords::extraWithoutGreeting()
{
    const BotExtra extra;
    // An extra without a greeting is still valid: its id is the empty text and it is stored as an
    // empty object.
    QCOMPARE(extra.id(), QString());
    QCOMPARE(json::toStored(extra), QJsonObject());
    // The key is spelled with a capital G in the stored form, as the member is.
    auto back = decodeStoredRecord<BotExtra>(QByteArray(R"({"Greeting":"嗨"})"));
    QCOMPARE(back->Greeting, std::optional<QString>(QStringLiteral("嗨")));
}

QTEST_GUILESS_MAIN(TstStoreRecords)
#include "tst_store_records.moc"

#include "json/record_decoders.h"
