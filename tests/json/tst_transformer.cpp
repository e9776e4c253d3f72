// The default conversions on their own: each row puts one raw value on a decoder, optionally
// with a declared default in play, and calls one conversion.

#include "json/record_decoders.h"
#include <QTest>
#include <functional>

using namespace quillora;

// Checks the lenient conversions of json::Transformer from three sides. In the table, a row names
// a conversion, conversionsByName() supplies the call, and text() turns its result into a string,
// so that one slot can compare results of different types. The other slots check that an
// overridden conversion also reaches its optional form and a whole record decode, and that the
// stack of declared defaults hands out its entries in order.
class TstTransformer : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void optionalFormsUseTheOverriddenConversion();
    void declaredDefaultStackFrames();
};

namespace {

// A record with a plain and an optional field, so one decode shows how each treats a value that is
// not an int.
struct Probe
{
    int v = 0;
    std::optional<int> w;
    static constexpr auto fields
        = std::tuple {json::field("v", &Probe::v), json::field("w", &Probe::w)};
};

using Conversion = std::function<QString(json::Transformer &, json::Decoder &)>;

// Being more specialised, this overload wins for a std::optional, which therefore never reaches
// the number branches of the general one.
template<class T> QString text(const std::optional<T> &value);

template<class T> QString text(const T &value)
{
    // The forms keep results apart: a text is quoted, so "42" differs from 42 and an empty text
    // shows as two quotes, and bytes stand as hex in brackets. Seventeen digits reveal a float's
    // rounding, as in 0.10000000149011612 for 0.1.
    if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_same_v<T, QString>)
        return '"' + value + '"';
    else if constexpr (std::is_same_v<T, QDateTime>)
        return value.toUTC().toString(Qt::ISODate);
    else if constexpr (std::is_same_v<T, QUrl>)
        return value.isEmpty() ? "<empty>" : value.toString();
    else if constexpr (std::is_same_v<T, QByteArray>)
        return '[' + QString::fromLatin1(value.toHex()) + ']';
    else if constexpr (std::is_floating_point_v<T>)
        return QString::number(value, 'g', 17);
    else
        return QString::number(value);
}

template<class T> QString text(const std::optional<T> &value)
{
    // Unquoted, so a missing value cannot be mistaken for a text.
    return value ? text(*value) : QStringLiteral("<none>");
}

const QHash<QString, Conversion> &conversionsByName()
{
    static const QHash<QString, Conversion> table {
        {"toBool", [](json::Transformer &t, json::Decoder &d) { return text(t.toBool(d)); }},
        {"toInt", [](json::Transformer &t, json::Decoder &d) { return text(t.toInt(d)); }},
        {"toInt8", [](json::Transformer &t, json::Decoder &d) { return text(t.toInt8(d)); }},
        {"toUInt", [](json::Transformer &t, json::Decoder &d) { return text(t.toUInt(d)); }},
        {"toUInt64", [](json::Transformer &t, json::Decoder &d) { return text(t.toUInt64(d)); }},
        {"toFloat", [](json::Transformer &t, json::Decoder &d) { return text(t.toFloat(d)); }},
        {"toDouble", [](json::Transformer &t, json::Decoder &d) { return text(t.toDouble(d)); }},
        {"toString", [](json::Transformer &t, json::Decoder &d) { return text(t.toString(d)); }},
        {"toDate", [](json::Transformer &t, json::Decoder &d) { return text(t.toDate(d)); }},
        {"toData", [](json::Transformer &t, json::Decoder &d) { return text(t.toData(d)); }},
        {"toURL", [](json::Transformer &t, json::Decoder &d) { return text(t.toURL(d)); }},
        {"toOptionalInt",
            [](json::Transformer &t, json::Decoder &d) { return text(t.toOptionalInt(d)); }},
        {"toOptionalString",
            [](json::Transformer &t, json::Decoder &d) { return text(t.toOptionalString(d)); }},
        {"toOptionalBool",
            [](json::Transformer &t, json::Decoder &d) { return text(t.toOptionalBool(d)); }},
    };
    return table;
}

} // namespace

void TstTransformer::conversions_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("conversion");
    QTest::addColumn<QVariant>("declared"); // a declared default in play, or none
    QTest::addColumn<QString>("expected");
    const QVariant none;
    // `value` is raw JSON: a text needs its own quotes inside the literal, while 2 or null stand
    // bare.
    const auto row = [](const char *name, const char *value, const char *conversion,
                         const QVariant &declared, const char *expected) {
        QTest::newRow(name) << QByteArray(value) << QString::fromLatin1(conversion) << declared
                            << QString::fromUtf8(expected);
    };

    row("bool: text TRUE", R"("TRUE")", "toBool", none, "true");
    row("bool: text no", R"("no")", "toBool", none, "false");
    row("bool: number 2", "2", "toBool", none, "true");
    row("bool: number -0.0", "-0.0", "toBool", none, "false");
    // Null counts as false for a bool even with a default declared, whereas the int row further
    // down takes its default for null.
    row("bool: null ignores a declared true", "null", "toBool", QVariant(true), "false");
    row("bool: object takes the declared default", "{}", "toBool", QVariant(true), "true");
    row("int8: text 127", R"("127")", "toInt8", none, "127");
    // One past the int8 maximum gives 0; it neither wraps to -128 nor stops at 127.
    row("int8: text 128", R"("128")", "toInt8", none, "0");
    row("int8: text +5", R"("+5")", "toInt8", none, "5");
    row("int8: true", "true", "toInt8", none, "1");
    // A fraction is not cut to 3 but gives 0.
    row("int8: number 3.5", "3.5", "toInt8", none, "0");
    row("int: text -0", R"("-0")", "toInt", none, "0");
    row("int: empty text", R"("")", "toInt", none, "0");
    row("int: lone sign", R"("-")", "toInt", none, "0");
    row("int: null takes the declared default", "null", "toInt", QVariant(9), "9");
    // conversions() stores 9.0 as a double, and the int conversion must not accept it in place of
    // an int.
    row("int: a declared default of another type is not converted", "null", "toInt", QVariant(9.0),
        "0");
    row("uint: text -1", R"("-1")", "toUInt", none, "0");
    row("uint64: largest text", R"("18446744073709551615")", "toUInt64", none,
        "18446744073709551615");
    // This is 2^64, the first value that no longer fits.
    row("uint64: one beyond", R"("18446744073709551616")", "toUInt64", none, "0");
    row("double: text", R"("2.5")", "toDouble", none, "2.5");
    row("double: infinity word", R"("inf")", "toDouble", none, "inf");
    row("double: false", "false", "toDouble", none, "0");
    row("float: a double reaches it through its short text", "0.1", "toFloat", none,
        "0.10000000149011612");
    row("float: too large a double is infinite", "1e39", "toFloat", none, "inf");
    row("string: 42", "42", "toString", none, R"("42")");
    row("string: 3.5", "3.5", "toString", none, R"("3.5")");
    row("string: 1e16", "1e16", "toString", none, R"("10000000000000000")");
    row("string: 1.5e16", "1.5e16", "toString", none, R"("15000000000000000")");
    // 1e19 lies beyond the qint64 maximum of about 9.22e18 and is expected in exponent form,
    // unlike the smaller whole numbers above.
    row("string: 1e19", "1e19", "toString", none, R"("1e+19")");
    row("string: true", "true", "toString", none, R"("true")");
    row("string: null", "null", "toString", none, R"("")");
    row("string: array takes the declared default", "[]", "toString", QVariant(QStringLiteral("d")),
        R"("d")");
    row("date: ten-digit seconds", "1700000000", "toDate", none, "2023-11-14T22:13:20Z");
    // text() prints dates with Qt::ISODate, which has whole seconds only, so the 999 milliseconds
    // do not show.
    row("date: thirteen-digit milliseconds", "1700000000999", "toDate", none,
        "2023-11-14T22:13:20Z");
    row("date: seconds text with a fraction", R"("1700000000.9")", "toDate", none,
        "2023-11-14T22:13:20Z");
    // Read as milliseconds this is -100000000 seconds, a little over three years before 1970.
    row("date: negative milliseconds", "-100000000000", "toDate", none, "1966-10-31T14:13:20Z");
    row("date: number 5 is five seconds", "5", "toDate", none, "1970-01-01T00:00:05Z");
    // With no default declared, this and the next two rows all expect the start of 2001 for input
    // that gives no date.
    row("date: no number", R"("soon")", "toDate", none, "2001-01-01T00:00:00Z");
    row("date: infinity word", R"("inf")", "toDate", none, "2001-01-01T00:00:00Z");
    row("date: largest 64-bit integer", "9223372036854775807", "toDate", none,
        "2001-01-01T00:00:00Z");
    row("data: valid base64 still gives nothing", R"("aGk=")", "toData", none, "[]");
    // QUrl lower-cases scheme and host itself; the capitals that must survive are those of the
    // path and query.
    row("url: keeps capitals", R"("HTTPS://Example.COM/Path?Q=A")", "toURL", none,
        "https://example.com/Path?Q=A");
    row("url: not an address becomes a file address", R"("a b")", "toURL", none, "file:a b");
    row("url: null", "null", "toURL", none, "<empty>");
    row("optional int: null", "null", "toOptionalInt", none, "<none>");
    row("optional int: null with a declared default", "null", "toOptionalInt", QVariant(4), "4");
    // Only null leaves the optional empty. A value that is present but unreadable gives 0, as in
    // the plain conversion.
    row("optional int: letters", R"("x")", "toOptionalInt", none, "0");
    row("optional string: number", "7", "toOptionalString", none, R"("7")");
    row("optional bool: null", "null", "toOptionalBool", none, "<none>");
}

void TstTransformer::conversions()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, conversion);
    QFETCH(QVariant, declared);
    QFETCH(QString, expected);

    // The rows are mostly lone values rather than objects or arrays. A row that does not parse
    // must stop here, before the optional is dereferenced.
    const std::optional<QJsonValue> raw = json::SuperJSONDecoder::parseFragment(value);
    QVERIFY(raw);
    // A new context for each row keeps one row's declared default out of the next.
    json::DecodeContext context {json::SuperJSONDecoder().options(), {}};
    if (declared.isValid()) {
        json::DeclaredDefaultEntry entry;
        // The entry's value is a std::any, which does not convert between types, so it must be
        // filled with exactly the type the row declared. Any type without a case here is stored as
        // text.
        switch (declared.typeId()) {
        case QMetaType::Bool:
            entry.value = declared.toBool();
            break;
        case QMetaType::Int:
            entry.value = declared.toInt();
            break;
        case QMetaType::Double:
            entry.value = declared.toDouble();
            break;
        default:
            entry.value = declared.toString();
            break;
        }
        context.defaults.add(std::move(entry));
        context.defaults.isActive = true;
    }
    json::Decoder decoder(context, *raw);
    json::Transformer transformer;
    // A name missing from the table yields an empty function; the check fails the row instead of
    // letting the call throw.
    const Conversion convert = conversionsByName().value(conversion);
    QVERIFY(convert);
    QCOMPARE(convert(transformer, decoder), expected);
}

void TstTransformer::optionalFormsUseTheOverriddenConversion()
{
    struct Stubborn : json::Transformer
    {
        int toInt(json::Decoder &) override { return 42; }
    };
    json::DecodeContext context {json::SuperJSONDecoder().options(), {}};
    json::Decoder decoder(context, QJsonValue(QStringLiteral("x")));
    Stubborn stubborn;
    // The stock conversion gives 0 for letters, so 42 can only come from the override, reached
    // through the optional form.
    QCOMPARE(stubborn.toOptionalInt(decoder), 42);

    json::SuperJSONDecoder lenient;
    lenient.setValueNotFoundDecodingStrategy(
        json::ValueNotFoundDecodingStrategy::custom(std::make_shared<Stubborn>()));
    const auto probe = lenient.decode<Probe>(QByteArray(R"({"v":"x","w":null})"));
    // The text "x" is no int, so the field takes the custom strategy's 42, while the null in `w`
    // stays empty and does not become 42.
    QCOMPARE(probe->v, 42);
    QCOMPARE(probe->w, std::nullopt);
}

void TstTransformer::declaredDefaultStackFrames()
{
    json::DeclaredDefaultStack stack;
    QVERIFY(!stack.peek());
    stack.pushFrame();
    stack.pushFrame();
    QCOMPARE(stack.frames.size(), 1); // an empty top frame is reused
    // Both entries go into the one frame. Entries leave in the order they were added, so peek()
    // shows 5 first.
    stack.add({5, {}, {}});
    stack.add({QStringLiteral("x"), {}, {"t"}});
    QCOMPARE(std::any_cast<int>(stack.peek()->value), 5);
    stack.pushFrame();
    QVERIFY(!stack.peek()); // never looks below the top frame
    stack.consume(); // drops the empty frame, then takes the first entry below
    QCOMPARE(stack.peek()->codingKeys, QStringList {"t"});
    // Takes the last entry, and the emptied frame must go with it.
    stack.consume();
    QVERIFY(stack.frames.isEmpty());
}

// No application object is created, so slots here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TstTransformer)
#include "tst_transformer.moc"
