// The lenient decoder reads JSON text by walking simdjson's parse; the same document parsed by
// Qt and decoded as a tree is the reference. Every row decodes one text as one type both ways
// and compares the value (or the error) and the fields present.

#include "probes.h"

#include "json/record_decoders.h"
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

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

// Fields the walk hands to the tree decoder whole, beside fields it reads itself.
struct Declared
{
    int a = 0;
    QString b;
    static constexpr auto fields
        = std::tuple {json::field("a", &Declared::a, 5), json::field("b", &Declared::b, "x")};
};

struct Mixed
{
    QString title;
    QUrl url;
    QByteArray data;
    QJsonObject extra;
    QHash<QString, int> counts;
    Declared declared;
    std::optional<QUrl> link;
    QList<Inner> inners;
    static constexpr auto fields = std::tuple {
        json::field("title", &Mixed::title),
        json::field("url", &Mixed::url),
        json::field("data", &Mixed::data),
        json::field("extra", &Mixed::extra),
        json::field("counts", &Mixed::counts),
        json::field("declared", &Mixed::declared),
        json::field("link", &Mixed::link),
        json::field("inners", &Mixed::inners),
    };
};

template<class T> struct IsoProbe
{
    T v {};
    static constexpr auto fields
        = std::tuple {json::field("v", &IsoProbe::v).date(json::DateFormat::Iso8601)};
};

// A text the walk never reads itself: it notes whether a walk was running when it was read.
struct Witness
{
    bool duringWalk = false;
};

} // namespace

template<> struct json::Codec<Witness>
{
    static Witness decode(json::Decoder &) { return {json::lenient::Document::walking()}; }
    static QJsonValue encode(const Witness &, json::KeyForm) { return {}; }
};

namespace {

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
    static Reparsed decode(json::Decoder &d)
    {
        return {json::decode<Inner>(d.decode<QString>().toUtf8()).value.value_or(Inner {})};
    }
    static QJsonValue encode(const Reparsed &, json::KeyForm) { return {}; }
};

namespace {

struct WithReparsed
{
    QString before;
    Reparsed reparsed;
    QString after;
    static constexpr auto fields = std::tuple {json::field("before", &WithReparsed::before),
        json::field("reparsed", &WithReparsed::reparsed),
        json::field("after", &WithReparsed::after)};
};

QString errorText(const json::DecodingError &error)
{
    return QStringLiteral("error %1 @%2: %3")
        .arg(int(error.kind))
        .arg(error.pathText(), error.message);
}

template<class T> QString rendered(const json::DecodeResult<T> &result)
{
    if (!result)
        return errorText(*result.error);
    const QByteArray text
        = QJsonDocument(QJsonArray {json::toJsonValue(*result)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text) + QStringLiteral(" present ")
        + result.presentFields.join(QLatin1Char(','));
}

// Keys in the wire form: snake_case of the field names, or a field's own wire key.
struct Wired
{
    QString userName;
    int maxTokens = 0;
    double topP = 0;
    std::optional<QDateTime> createdAt;
    static constexpr auto fields = std::tuple {
        json::field("userName", &Wired::userName),
        json::field("maxTokens", &Wired::maxTokens),
        json::field("topP", &Wired::topP).wire("top-p"),
        json::field("createdAt", &Wired::createdAt).date(json::DateFormat::SecondsSince1970),
    };
};

// The walk, and the tree decode of Qt's parse of the same text.
template<class T, json::KeyForm form = json::KeyForm::Stored>
std::pair<QString, QString> bothWays(const QByteArray &bytes)
{
    json::SuperJSONDecoder decoder;
    decoder.setKeyForm(form);
    const QString walked = rendered(decoder.decode<T>(bytes));
    const std::optional<QJsonValue> tree = json::SuperJSONDecoder::parseFragment(bytes);
    const QString reference = tree ? rendered(decoder.decode<T>(*tree))
                                   : errorText(json::DecodingError::dataCorrupted(
                                       {}, QStringLiteral("The given data was not valid JSON.")));
    return {walked, reference};
}

using Runner = std::pair<QString, QString> (*)(const QByteArray &);

const QList<std::pair<const char *, Runner>> &types()
{
    static const QList<std::pair<const char *, Runner>> table {
        {"bool", bothWays<Probe<bool>>},
        {"int", bothWays<Probe<int>>},
        {"int8", bothWays<Probe<qint8>>},
        {"int64", bothWays<Probe<qint64>>},
        {"uint", bothWays<Probe<uint>>},
        {"uint64", bothWays<Probe<quint64>>},
        {"float", bothWays<Probe<float>>},
        {"double", bothWays<Probe<double>>},
        {"string", bothWays<Probe<QString>>},
        {"date", bothWays<Probe<QDateTime>>},
        {"msdate", bothWays<DateProbe<QDateTime>>},
        {"isodate", bothWays<IsoProbe<QDateTime>>},
        {"date?", bothWays<Probe<std::optional<QDateTime>>>},
        {"int?", bothWays<Probe<std::optional<int>>>},
        {"double?", bothWays<Probe<std::optional<double>>>},
        {"string?", bothWays<Probe<std::optional<QString>>>},
        {"[int]", bothWays<Probe<QList<int>>>},
        {"[int8]", bothWays<Probe<QList<qint8>>>},
        {"[int64]", bothWays<Probe<QList<qint64>>>},
        {"[string]", bothWays<Probe<QStringList>>},
        {"[date]", bothWays<Probe<QList<QDateTime>>>},
        {"[int?]", bothWays<Probe<QList<std::optional<int>>>>},
        {"[[string]]", bothWays<Probe<QList<QStringList>>>},
        {"mode", bothWays<Probe<Mode>>},
        {"role", bothWays<Probe<Role>>},
        {"role?", bothWays<Probe<std::optional<Role>>>},
        {"[mode]", bothWays<Probe<QList<Mode>>>},
        {"inner", bothWays<Probe<Inner>>},
        {"inner?", bothWays<Probe<std::optional<Inner>>>},
        {"[inner]", bothWays<Probe<QList<Inner>>>},
        {"mixed", bothWays<Mixed>},
        {"top inner", bothWays<Inner>},
        {"top [inner]", bothWays<QList<Inner>>},
        {"top [string]", bothWays<QStringList>},
        {"wire keys", bothWays<Wired, json::KeyForm::Wire>},
        {"stored keys", bothWays<Wired>},
    };
    return table;
}

} // namespace

void TstLenientReader::sameAsTree_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("type");

    const QByteArray deep = QByteArray(1000, '[') + QByteArray(1000, ']');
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
        QTest::addRow("%s: key given twice", type) << QByteArray(R"({"v":"1","v":2})") << int(t);
        QTest::addRow("%s: top list", type) << QByteArray(R"([{"v":1}])") << int(t);
        QTest::addRow("%s: record fields", type) << QByteArray(
            R"({"title":"t","url":"https://a.example","data":"aGk=","extra":{"k":[1]},)"
            R"("counts":{"x":1,"y":"2"},"declared":{"a":null},"link":"","inners":[{"a":"i"},null,3],"a":1,"b":"2"})")
                                                 << int(t);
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
    QCOMPARE(result->after, QStringLiteral("a"));
}

void TstLenientReader::textQtRefusesStaysRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("underflow to zero") << QByteArray(R"({"v":1e-400})");
    QTest::newRow("underflow through leading zeros") << QByteArray(
        R"({"v":0.000000000000000000000000000000000000000000000000000000000001e-270})");
    QTest::newRow("underflow in a key not read") << QByteArray(R"({"w":[1e-330],"v":1})");
    QTest::newRow("overflow") << QByteArray(R"({"v":1e400})");
    QTest::newRow("nested too deep")
        << (QByteArray(R"({"v":)") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}");
    QTest::newRow("cut off") << QByteArray(R"({"v":1)");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"v\":\"\xff\"}");
}

void TstLenientReader::textQtRefusesStaysRefused()
{
    QFETCH(QByteArray, json);
    const auto result = json::decode<Probe<double>>(json);
    QVERIFY(!result);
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
    QCOMPARE(result->v.join(QString()), QStringLiteral("a\U0001F44Bb"));
}

QTEST_GUILESS_MAIN(TstLenientReader)
#include "tst_lenient_reader.moc"
