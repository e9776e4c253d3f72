/*
 * Checks JSON text conversions in both directions: text to values, values to compact or indented
 * text, and a record kept as text in a settings entry. Sample, which encodes as an object and can
 * be decoded again, and Pair, which encodes as an array, are the inputs that separate what is
 * accepted from what is refused. A refusal comes back as an empty optional, with the kind of error
 * where the caller asks for it. The last test runs Sample's encoder and decoder behind a typed
 * settings key.
 */
#include "foundation/json_text.h"
#include "foundation/settings_key.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

struct Sample
{
    QString name;
    int count = 0;
};

QJsonValue toJson(const Sample &s)
{
    return QJsonObject {{QStringLiteral("name"), s.name}, {QStringLiteral("count"), s.count}};
}

struct Pair
{
    int a = 0;
    int b = 0;
};

QJsonValue toJson(const Pair &p)
{
    return QJsonArray {p.a, p.b};
}

// One function under a name of its own can be a template argument without choosing between the
// toJson overloads.
QJsonValue encodeSample(const Sample &s)
{
    return toJson(s);
}

// Both members must be there with the right JSON type, or the whole record is refused. A missing
// member reads as undefined, which is neither a string nor a number, so it fails the same check:
// {"name":1} stops at the name.
std::optional<Sample> decodeSample(const QJsonObject &o)
{
    if (!o.value(QStringLiteral("name")).isString() || !o.value(QStringLiteral("count")).isDouble())
        return std::nullopt;
    return Sample {
        o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("count")).toInt()};
}

} // namespace

// Has to stand before anything that instantiates SettingsCodec<Sample>; a specialization declared
// after that would be ill-formed.
template<>
struct quillora::SettingsCodec<Sample> : ActionModelBridge<Sample, encodeSample, decodeSample>
{
};

class TstJsonText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dictionaryFromText_data();
    void dictionaryFromText();
    void objectFromTextTakesFragments();
    void encodableNeedsAnObject();
    void dictionaryNeedsJsonValues();
    void prettyPrinting();
    void recordKeptAsTextInSettings();
};

void TstJsonText::dictionaryFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorKind");
    QTest::addColumn<int>("members");
    QTest::newRow("object") << R"({"a":1,"b":[true]})" << int(JsonTextError::None) << 2;
    QTest::newRow("empty object") << "{}" << int(JsonTextError::None) << 0;
    QTest::newRow("array is not an object") << "[1,2]" << int(JsonTextError::NotAnObject) << -1;
    QTest::newRow("bare string is not an object")
        << R"("hi")" << int(JsonTextError::NotAnObject) << -1;
    QTest::newRow("empty text does not parse") << "" << int(JsonTextError::Parse) << -1;
    // Between brackets this text would be a valid array of two, so it shows that a list of values
    // is not taken for one.
    QTest::newRow("two values do not parse") << "1,2" << int(JsonTextError::Parse) << -1;
    QTest::newRow("truncated") << R"({"a":)" << int(JsonTextError::Parse) << -1;
}

void TstJsonText::dictionaryFromText()
{
    QFETCH(QString, text);
    QFETCH(int, errorKind);
    QFETCH(int, members);
    JsonTextError error;
    const auto result = jsonDictionaryFromText(text, &error);
    QCOMPARE(int(error.kind), errorKind);
    // A count of -1 stands for no result at all, while 0 still asks for a dictionary, an empty
    // one.
    QCOMPARE(result.has_value(), members >= 0);
    if (result)
        QCOMPARE(result->size(), members);
}

void TstJsonText::objectFromTextTakesFragments()
{
    QCOMPARE(jsonObjectFromText(QStringLiteral("42")), std::optional<QJsonValue>(QJsonValue(42)));
    QCOMPARE(jsonObjectFromText(QStringLiteral(" null ")),
        std::optional<QJsonValue>(QJsonValue(QJsonValue::Null)));
    QCOMPARE(jsonObjectFromText(QStringLiteral("\"\u6d1b\"")),
        std::optional<QJsonValue>(QJsonValue(QStringLiteral("洛"))));
    // Between brackets this reads [1] [2], two arrays in a row, so it must not pass as one
    // fragment.
    QCOMPARE(jsonObjectFromText(QStringLiteral("1] [2")), std::nullopt);
    // Re-indenting takes no fragments.
    QCOMPARE(prettyPrintedJSON(QByteArray("42")), std::nullopt);
    // The inner quote gains a backslash and the outer quotes are part of the text: three
    // characters become six.
    QCOMPARE(jsonTextFromObject(QJsonValue(QStringLiteral("a\"b"))), QStringLiteral(R"("a\"b")"));
    QCOMPARE(jsonTextFromObject(QJsonValue(42)), QStringLiteral("42"));
}

void TstJsonText::encodableNeedsAnObject()
{
    JsonTextError error;
    // The same Pair is refused here and accepted by encodedJSONText() below: only this function
    // insists on an object.
    QCOMPARE(jsonTextFromEncodable(Pair {1, 2}, &error), std::nullopt);
    QCOMPARE(error.kind, JsonTextError::NotAnObject);
    QCOMPARE(encodedJSONText(Pair {1, 2}), QStringLiteral("[1,2]"));
    const auto text = jsonTextFromEncodable(Sample {QStringLiteral("x"), 3});
    QVERIFY(text);
    QCOMPARE(jsonDictionaryFromText(*text)->value(QStringLiteral("count")).toInt(), 3);
    QVERIFY(!text->contains(QLatin1Char('\n'))); // compact
}

void TstJsonText::dictionaryNeedsJsonValues()
{
    QCOMPARE(jsonDataFromDictionary({}), std::optional<QByteArray>(QByteArray("{}")));
    QCOMPARE(jsonDataFromDictionary({{QStringLiteral("when"), QDateTime::currentDateTime()}}),
        std::nullopt);
    // The check goes down into nested maps; one date at depth is enough to refuse the whole
    // dictionary.
    QCOMPARE(jsonDataFromDictionary({{QStringLiteral("nested"),
                 QVariantMap {{QStringLiteral("d"), QDate(2024, 1, 1)}}}}),
        std::nullopt);
    const auto text = jsonTextFromDictionary({{QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("n"), 2}, {QStringLiteral("list"), QStringList {QStringLiteral("a")}}});
    QVERIFY(text);
    // Members come out sorted by key, not in the order given, which lets the test compare a fixed
    // text.
    QCOMPARE(*text, QStringLiteral(R"({"list":["a"],"n":2,"role":"user"})"));
}

void TstJsonText::prettyPrinting()
{
    const auto pretty = prettyPrintedJSON(QByteArray(R"({"model":"gpt-4","stream":true})"));
    QVERIFY(pretty);
    const QStringList lines = pretty->trimmed().split(QLatin1Char('\n'));
    // The two braces and the two members make four lines; trimmed() drops a final newline that
    // would count as a fifth.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].startsWith(QLatin1String("    \"")));
    QCOMPARE(prettyPrintedJSON(QStringLiteral("{broken")), std::nullopt);
    QVERIFY(prettyPrintedJSON(QStringLiteral("[]")));
}

void TstJsonText::recordKeptAsTextInSettings()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.json")));
    SettingsKey<std::optional<Sample>> key(QStringLiteral("record"), std::nullopt, &store);
    key.setValue(Sample {QStringLiteral("bot"), 2});
    QVERIFY(store.value(QStringLiteral("record")).isString()); // kept as JSON text
    QCOMPARE(key.value()->name, QStringLiteral("bot"));
    // Text that does not fit the record, or does not parse, reads as nothing.
    store.setValue(QStringLiteral("record"), QStringLiteral(R"({"name":1})"));
    QCOMPARE(key.value().has_value(), false);
    // The settings entry is still a proper string here; only the JSON inside it is cut off.
    store.setValue(QStringLiteral("record"), QStringLiteral(R"({"name":"x","cou)"));
    QCOMPARE(key.value().has_value(), false);
    key.setValue(std::nullopt);
    QVERIFY(!store.contains(QStringLiteral("record")));
}

QTEST_GUILESS_MAIN(TstJsonText)
#include "tst_json_text.moc"
