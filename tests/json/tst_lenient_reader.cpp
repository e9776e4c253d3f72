// The lenient decoder reads JSON text by walking simdjson's parse; the same document parsed by
// Qt and decoded as a tree is the reference. Every row decodes one text as one type both ways
// and compares the value (or the error) and the fields present.

#include "lenient_reader_cases.h"

#include "json/record_decoders.h"
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

// Runs JSON texts through the lenient decoder and compares what the walk and the tree give. The
// data function crosses a list of value texts with the runners in types() and stores only the
// runner's index in the row; sameAsTree() looks the runner up again and compares its two results.
// Witness and Reparsed have codecs of their own, which show when a walk is running and that a
// second decode can start inside it. The remaining tests cover texts that must be refused and lone
// surrogates.
class TstLenientReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTree_data();
    void sameAsTree();
    void textIsWalked();
    void textDecodedInsideAWalkIsRead();
    void textQtRefusesStaysRefused_data();
    void textQtRefusesStaysRefused();
    void loneSurrogatesJoinInLists();
};

using namespace probes;

namespace {

// A text the walk never reads itself: it notes whether a walk was running when it was read.
struct Witness
{
    // Starts false, so a true value can only come from the codec below.
    bool duringWalk = false;
};

} // namespace

template<> struct json::Codec<Witness>
{
    // Leaves the decoder untouched: the JSON value is never read, only the state of the walk at
    // this moment is noted.
    static Witness decode(json::Decoder &) { return {json::lenient::Document::walking()}; }
    static QJsonValue encode(const Witness &, json::KeyForm) { return {}; }
};

namespace {

// The witness comes first, so name and nested are decoded after a codec that left its own value
// unread.
struct Witnessed
{
    Witness witness;
    QString name;
    Inner nested;
    static constexpr auto fields = std::tuple {json::field("witness", &Witnessed::witness),
        json::field("name", &Witnessed::name), json::field("nested", &Witnessed::nested)};
};

// A text field holding JSON that a codec decodes from text again, during the outer walk.
struct Reparsed
{
    Inner inner;
};

} // namespace

template<> struct json::Codec<Reparsed>
{
    static constexpr bool text = true;
    // Takes the text from the outer document, then runs a complete decode on its UTF-8 bytes while
    // the outer one is unfinished. If the inner text fails, a default Inner is returned and the
    // error is dropped.
    static Reparsed decode(json::Decoder &d)
    {
        return {json::decode<Inner>(d.decode<QString>().toUtf8()).value.value_or(Inner {})};
    }
    static QJsonValue encode(const Reparsed &, json::KeyForm) { return {}; }
};

namespace {

// The plain texts on either side show whether the outer document is still read correctly before
// and after the inner decode.
struct WithReparsed
{
    QString before;
    Reparsed reparsed;
    QString after;
    static constexpr auto fields = std::tuple {json::field("before", &WithReparsed::before),
        json::field("reparsed", &WithReparsed::reparsed),
        json::field("after", &WithReparsed::after)};
};

const Runners &types()
{
    // Built once, on first use, so an index stored by the data function names the same runner when
    // the test asks for it.
    static const Runners table = [] {
        Runners all = plainRunners();
        all << optionalRunners() << listRunners() << recordRunners();
        return all;
    }();
    return table;
}

} // namespace

void TstLenientReader::sameAsTree_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("type");

    // With the object around it this makes 1001 levels, still under the 1024 that Qt's parser
    // accepts.
    const QByteArray deep = QByteArray(1000, '[') + QByteArray(1000, ']');
    // Each value is pasted unquoted behind the key v, so texts bring their own quotes. Some sit on
    // a border: 18446744073709551616 is one more than uint64 holds, and 9007199254740993 is 2^53 +
    // 1, which a double cannot represent.
    const QList<std::pair<const char *, QByteArray>> values {
        {"number", "12"},
        {"negative", "-12"},
        {"number as text", "\"12\""},
        {"number as text with blanks", "\" 12 \""},
        {"fraction", "12.5"},
        {"fraction as text", "\"12.5\""},
        {"whole fraction", "3.0"},
        {"exponent", "1e2"},
        {"negative zero", "-0.0"},
        {"int64 max", "9223372036854775807"},
        {"int64 min", "-9223372036854775808"},
        {"uint64 max", "18446744073709551615"},
        {"beyond uint64", "18446744073709551616"},
        {"beyond double precision", "9007199254740993"},
        {"huge", "1e308"},
        {"subnormal", "2.5e-320"},
        {"true", "true"},
        {"true as text", "\"true\""},
        {"yes as text", "\"yes\""},
        {"null", "null"},
        {"empty text", "\"\""},
        {"NaN as text", "\"NaN\""},
        {"nan as text", "\"nan\""},
        {"inf as text", "\"inf\""},
        {"hex as text", "\"0x1A\""},
        {"enum text", "\"fast\""},
        {"other enum text", "\"slow\""},
        {"unknown enum text", "\"other\""},
        {"enum text of the fallback kind", "\"system\""},
        {"url text", "\"https://example.org/a b\""},
        {"base64 text", "\"aGk=\""},
        {"ISO date text", "\"2023-05-01T12:00:00Z\""},
        {"lone high surrogate", "\"a\\ud83d\""},
        {"lone low surrogate", "\"\\udc4bb\""},
        {"surrogate pair", "\"\\ud83d\\udc4b\""},
        {"escaped NUL", "\"a\\u0000b\""},
        {"empty list", "[]"},
        {"list of mixed kinds", "[1, \"2\", 2.5, null, true, \"fast\", [\"x\"], {\"a\":\"y\"}]"},
        {"list of texts", "[\"a\", \"\\ud83d\", \"b\"]"},
        {"list as text", "\"[1, 2]\""},
        {"list as text with blanks", "\" [1, 2]\""},
        {"broken list as text", "\"[1, 2\""},
        {"empty object", "{}"},
        {"object", "{\"a\":\"x\",\"b\":\"7\"}"},
        {"object with wrong kinds", "{\"a\":7,\"b\":true}"},
        {"object with a key twice", "{\"a\":\"first\",\"a\":\"second\",\"b\":1}"},
        {"object as text", "\"{\\\"a\\\":\\\"x\\\",\\\"b\\\":3}\""},
        {"deep nesting", deep},
    };
    for (qsizetype t = 0; t < types().size(); ++t) {
        const char *type = types().at(t).first;
        for (const auto &[name, value] : values)
            QTest::addRow("%s: %s", type, name) << (R"({"v":)" + value + "}") << int(t);
        QTest::addRow("%s: missing key", type) << QByteArray(R"({"w":1})") << int(t);
        // The two entries differ in kind and value, so the result tells which of them was taken.
        QTest::addRow("%s: key given twice", type) << QByteArray(R"({"v":"1","v":2})") << int(t);
        QTest::addRow("%s: top list", type) << QByteArray(R"([{"v":1}])") << int(t);
        // Each type gets this text too, including those that know few or none of its keys. The
        // inners list mixes an object, a null and a number.
        QTest::addRow("%s: record fields", type) << QByteArray(
            R"({"title":"t","url":"https://a.example","data":"aGk=","extra":{"k":[1]},)"
            R"("counts":{"x":1,"y":"2"},"declared":{"a":null},"link":"","inners":[{"a":"i"},null,3],"a":1,"b":"2"})")
                                                 << int(t);
        // The spellings of one name carry different values, for instance 0.5, 0.7 and 0.9 for
        // topP, so a different choice of key shows up as a different result.
        QTest::addRow("%s: wire and stored keys", type) << QByteArray(
            R"({"user_name":"u","userName":"n","max_tokens":"7","maxTokens":8,"top-p":0.5,"top_p":0.7,"topP":0.9,)"
            R"("created_at":1700000000,"createdAt":"1"})")
                                                        << int(t);
        QTest::addRow("%s: record fields as JSON text", type)
            << QByteArray(R"({"declared":"{\"a\":3}","inners":"[{\"b\":4}]","extra":"{}"})")
            << int(t);
    }
}

void TstLenientReader::sameAsTree()
{
    QFETCH(QByteArray, json);
    QFETCH(int, type);
    const auto [walked, reference] = types().at(type).second(json);
    QCOMPARE(walked, reference);
}

void TstLenientReader::textIsWalked()
{
    const auto walked
        = json::decode<Witnessed>(QByteArray(R"({"witness":1,"name":"n","nested":{"a":"x"}})"));
    QVERIFY(walked);
    QVERIFY(walked->witness.duringWalk);
    QCOMPARE(walked->nested.a, QStringLiteral("x"));

    // Another configuration reads the tree.
    json::SuperJSONDecoder strict;
    // Under Throw a missing key is an error, so the text below also gives nested.b, which the
    // first text could leave out.
    strict.setKeyNotFoundDecodingStrategy(json::KeyNotFoundDecodingStrategy::Throw);
    const auto tree = strict.decode<Witnessed>(
        QByteArray(R"({"witness":1,"name":"n","nested":{"a":"x","b":1}})"));
    QVERIFY(tree);
    QVERIFY(!tree->witness.duringWalk);
}

void TstLenientReader::textDecodedInsideAWalkIsRead()
{
    // The codec's own decode of text must not disturb the document being walked.
    const QByteArray text
        = R"({"before":"b","reparsed":"{\"a\":\"inner\",\"b\":\"4\"}","after":"a"})";
    const auto result = json::decode<WithReparsed>(text);
    QVERIFY(result);
    QCOMPARE(result->before, QStringLiteral("b"));
    QCOMPARE(result->reparsed.inner.a, QStringLiteral("inner"));
    QCOMPARE(result->reparsed.inner.b, 4);
    // This text lies behind the inner JSON, so it arrives only if the outer walk kept its place.
    QCOMPARE(result->after, QStringLiteral("a"));
}

void TstLenientReader::textQtRefusesStaysRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("underflow to zero") << QByteArray(R"({"v":1e-400})");
    // The exponent alone is within a double's range; only together with the leading zeros does the
    // number become too small.
    QTest::newRow("underflow through leading zeros") << QByteArray(
        R"({"v":0.000000000000000000000000000000000000000000000000000000000001e-270})");
    // The bad number is outside the field being decoded, yet the whole text must be refused
    // although v is fine.
    QTest::newRow("underflow in a key not read") << QByteArray(R"({"w":[1e-330],"v":1})");
    QTest::newRow("overflow") << QByteArray(R"({"v":1e400})");
    // 1101 levels with the object, past Qt's limit of 1024.
    QTest::newRow("nested too deep")
        << (QByteArray(R"({"v":)") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}");
    QTest::newRow("cut off") << QByteArray(R"({"v":1)");
    // An ordinary literal, because a raw string would not turn \xff into the byte, and that byte
    // never occurs in UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"v\":\"\xff\"}");
}

void TstLenientReader::textQtRefusesStaysRefused()
{
    QFETCH(QByteArray, json);
    const auto result = json::decode<Probe<double>>(json);
    QVERIFY(!result);
    // Kind and message are both checked, so a complaint about the field's type would not pass for
    // a refused text.
    QCOMPARE(result.error->kind, json::DecodingError::Kind::DataCorrupted);
    QCOMPARE(result.error->message, QStringLiteral("The given data was not valid JSON."));
}

void TstLenientReader::loneSurrogatesJoinInLists()
{
    // Halves of one emoji in two texts join when the texts are appended.
    const auto result
        = json::decode<Probe<QStringList>>(QByteArray(R"({"v":["a\ud83d","\udc4bb"]})"));
    QVERIFY(result);
    QCOMPARE(result->v.size(), 2);
    // D83D and DC4B are the two UTF-16 halves of U+1F44B. Joining with an empty separator puts
    // them side by side, which works only if neither was replaced while decoding.
    QCOMPARE(result->v.join(QString()), QStringLiteral("a\U0001F44Bb"));
}

// Runs with a QCoreApplication and no GUI. The moc include below is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstLenientReader)
#include "tst_lenient_reader.moc"
