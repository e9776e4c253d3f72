// One table over the lenient conversions and the strategies: each row decodes {"v": ...} (or
// a top-level value) as one type under one configuration and compares the value, or the
// error's kind, coding path and text.

#include "probes.h"

#include "json/record_decoders.h"
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

// Checks a lenient JSON decoder by turning every decoding outcome, value or error, into one line
// of text and comparing it with the text a table row expects. A row carries a type label, a preset
// string, input bytes and expected text; decode() finds the label's runner in runners(), has
// configured() build a new decoder from the preset, and the runner decodes and renders. Rows
// therefore share no decoder settings, and a label or preset word works only if those two
// functions know it. The remaining tests call the key converters, the fragment parser and the
// options snapshots directly.
class TstLenientDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: it runs X_data() first to fill the table, then calls X() once
    // for each row. Renaming one of a pair without the other breaks the link.
    void decode_data();
    void decode();
    void keyForms_data();
    void keyForms();
    void fragments_data();
    void fragments();
    void settingsChangeReachesLaterCallsOnly();
    void decodersHaveTheirOwnTransformer();
};

using namespace probes;

namespace {

// A field with its own default and an older key it may still be found under.
struct Declared
{
    // The member initialisers differ on purpose from the defaults declared in fields, 0 against 5
    // here. A result of 5 for {} therefore shows that the decoder applied the declared default and
    // did not just leave the member alone.
    int a = 0;
    QString b;
    double t = 0;
    QStringList stop;
    // A default can be given as the third argument or through withDefault(), and stop has none, so
    // it falls back to an empty list. These defaults replace null or unreadable values, but under
    // throwKey a missing key is still an error.
    static constexpr auto fields = std::tuple {
        json::field("a", &Declared::a, 5),
        json::field("b", &Declared::b, "x").alsoFrom("t_old"),
        json::field("t", &Declared::t).withDefault(1.0),
        json::field("stop", &Declared::stop),
    };
};

// Fields are declared in camel case and reached from both directions: the snakeKeys preset
// converts incoming keys to this form, while the wire preset looks for the snake form of the
// declared names. The key name is the same either way.
struct Snake
{
    QString userName;
    QString name;
    int maxTokens = 0;
    static constexpr auto fields = std::tuple {
        json::field("userName", &Snake::userName),
        json::field("name", &Snake::name),
        json::field("maxTokens", &Snake::maxTokens),
    };
};

QString errorText(const json::DecodingError &error)
{
    // Indexed by the numeric value of error.kind, so the texts must stay in the order of the
    // enumerators and cover all of them.
    static const char *kinds[] = {"typeMismatch", "valueNotFound", "keyNotFound", "dataCorrupted"};
    // All three values go into a single arg() call, which replaces the markers in one pass. A
    // percent sign followed by a digit in a path or message is then left as it is. An error at the
    // root has an empty path and prints as "@:".
    return QStringLiteral("%1 @%2: %3")
        .arg(QLatin1String(kinds[int(error.kind)]), error.pathText(), error.message);
}

// The branches exist because going through JSON would blur some results. Expected texts in the
// table are written in exactly this form, so changing a branch means changing the rows that use
// its type.
template<class T> QString render(const T &value)
{
    if constexpr (std::is_same_v<T, QDateTime>) {
        // Converting to UTC first makes the text independent of the machine's time zone: 12:00 at
        // +02:00 prints as 10:00Z.
        return value.toUTC().toString(Qt::ISODateWithMs);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        return value.isEmpty() ? QStringLiteral("<empty>") : value.toString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        // Bytes need not be printable text, so they are shown as hexadecimal: the two letters "hi"
        // become 6869.
        return QString::fromLatin1(value.toHex());
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Printed straight from the integer type, so 18446744073709551615 keeps all its digits
        // although it is beyond a signed 64-bit JSON integer. bool is an integral type too and is
        // kept out of this branch, or true would print as 1.
        return QString::number(value);
    } else if constexpr (json::detail::IsOptional<T>::value) {
        return value ? render(*value) : QStringLiteral("<none>");
    } else {
        // QJsonDocument accepts only an array or object at the top, so the value is wrapped in a
        // one-element array and the outer brackets are cut off again: ["42"] becomes "42". Object
        // keys come out sorted, which is why expected records list a, b, stop, t and not the order
        // of declaration.
        const QJsonValue json = json::toJsonValue(value);
        const QByteArray text = QJsonDocument(QJsonArray {json}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
}

// Each instantiation is a plain function with the same signature, whatever T is, which lets
// runners() keep them all in one table of function pointers.
template<class T>
QString decodeField(const QByteArray &bytes, const json::SuperJSONDecoder &decoder)
{
    auto result = decoder.decode<T>(bytes);
    if (!result)
        return errorText(*result.error);
    // The probes wrap the tested value in a member v, and just that member is rendered. Types
    // without v, such as Declared, Snake and the top-level ones, are rendered whole.
    if constexpr (requires { result->v; })
        return render(result->v);
    else
        return render(*result);
}

using Runner = QString (*)(const QByteArray &, const json::SuperJSONDecoder &);

const QHash<QString, Runner> &runners()
{
    // Built on first use and then shared by all rows. Most labels decode a field v inside an
    // object; those starting with "top" decode the bare document. "msdate" differs from "date" in
    // that its field brings its own date format, which applies without any preset.
    static const QHash<QString, Runner> table {
        {"bool", decodeField<Probe<bool>>},
        {"int", decodeField<Probe<int>>},
        {"int8", decodeField<Probe<qint8>>},
        {"int64", decodeField<Probe<qint64>>},
        {"uint", decodeField<Probe<uint>>},
        {"uint64", decodeField<Probe<quint64>>},
        {"float", decodeField<Probe<float>>},
        {"double", decodeField<Probe<double>>},
        {"string", decodeField<Probe<QString>>},
        {"date", decodeField<Probe<QDateTime>>},
        {"date?", decodeField<Probe<std::optional<QDateTime>>>},
        {"msdate", decodeField<DateProbe<QDateTime>>},
        {"url", decodeField<Probe<QUrl>>},
        {"url?", decodeField<Probe<std::optional<QUrl>>>},
        {"data", decodeField<Probe<QByteArray>>},
        {"int?", decodeField<Probe<std::optional<int>>>},
        {"string?", decodeField<Probe<std::optional<QString>>>},
        {"[int]", decodeField<Probe<QList<int>>>},
        {"[int8]", decodeField<Probe<QList<qint8>>>},
        {"[date]", decodeField<Probe<QList<QDateTime>>>},
        {"[string]", decodeField<Probe<QStringList>>},
        {"[bool]", decodeField<Probe<QList<bool>>>},
        {"{date}", decodeField<Probe<QHash<QString, QDateTime>>>},
        {"{int}", decodeField<Probe<QMap<QString, int>>>},
        {"inner", decodeField<Probe<Inner>>},
        {"inner?", decodeField<Probe<std::optional<Inner>>>},
        {"[inner]", decodeField<Probe<QList<Inner>>>},
        {"mode", decodeField<Probe<Mode>>},
        {"role", decodeField<Probe<Role>>},
        {"object", decodeField<Probe<QJsonObject>>},
        {"declared", decodeField<Declared>},
        {"snake", decodeField<Snake>},
        {"top int", decodeField<int>},
        {"top string", decodeField<QString>},
        {"top date", decodeField<QDateTime>},
        {"top bool", decodeField<bool>},
        {"top [int]", decodeField<QList<int>>},
    };
    return table;
}

// Starts from a decoder with default settings and applies the comma-separated words from left to
// right, so a later word overrides an earlier one that touches the same setting. An unknown word
// ends the whole run through qFatal(), so a mistyped preset cannot pass as the default
// configuration.
json::SuperJSONDecoder configured(const QString &preset)
{
    json::SuperJSONDecoder decoder;
    // Skipping empty parts is what lets "" stand for the defaults. Without it the empty preset
    // would yield one empty word and end in qFatal().
    for (const QString &part : preset.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part == "throwKey")
            decoder.setKeyNotFoundDecodingStrategy(json::KeyNotFoundDecodingStrategy::Throw);
        else if (part == "throwValue")
            decoder.setValueNotFoundDecodingStrategy(
                json::ValueNotFoundDecodingStrategy::throwing());
        else if (part == "defaultValue")
            decoder.setValueNotFoundDecodingStrategy(
                json::ValueNotFoundDecodingStrategy::useDefaultValue());
        else if (part == "nestedThrow")
            decoder.setNestedContainerDecodingStrategy(
                {json::NestedChoice::Throw, json::NestedChoice::Throw, json::NestedChoice::Throw});
        else if (part == "nestedEmpty")
            decoder.setNestedContainerDecodingStrategy({json::NestedChoice::UseEmptyContainer,
                json::NestedChoice::UseEmptyContainer, json::NestedChoice::UseEmptyContainer});
        else if (part == "stringsNone")
            decoder.setJsonStringDecodingStrategy(
                json::JSONStringDecodingStrategy::containsKeys({}));
        else if (part == "stringsV")
            decoder.setJsonStringDecodingStrategy(
                json::JSONStringDecodingStrategy::containsKeys({json::CodingKey::fromString("v")}));
        else if (part == "stringsOther")
            decoder.setJsonStringDecodingStrategy(
                json::JSONStringDecodingStrategy::containsKeys({json::CodingKey::fromString("w")}));
        else if (part == "iso")
            decoder.dateDecodingStrategy = json::DateDecodingStrategy::iso8601();
        else if (part == "s1970")
            decoder.dateDecodingStrategy = json::DateDecodingStrategy::secondsSince1970();
        else if (part == "ms1970")
            decoder.dateDecodingStrategy = json::DateDecodingStrategy::millisecondsSince1970();
        else if (part == "formatted")
            decoder.dateDecodingStrategy = json::DateDecodingStrategy::formatted("yyyy/MM/dd");
        else if (part == "snakeKeys")
            decoder.keyDecodingStrategy.kind
                = json::KeyDecodingStrategy::Kind::ConvertFromSnakeCase;
        else if (part == "wire")
            decoder.setKeyForm(json::KeyForm::Wire);
        else if (part == "floatTexts")
            decoder.nonConformingFloatDecodingStrategy
                = {json::NonConformingFloatDecodingStrategy::Kind::ConvertFromString, "+inf",
                    "-inf", "nan"};
        else if (part == "deferredData")
            decoder.dataDecodingStrategy.kind = json::DataDecodingStrategy::Kind::DeferredToData;
        else
            qFatal("unknown preset %s", qPrintable(part));
    }
    return decoder;
}

} // namespace

void TstLenientDecoder::decode_data()
{
    // The columns must be declared before the first row, in the order in which the row helper
    // streams its values, and under the names and types that decode() fetches.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const char *type, const char *preset, const char *json,
                         const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(type) << QString::fromUtf8(preset)
                            << QByteArray(json) << QString::fromUtf8(expected);
    };

    // Integers: only integral numbers in range unbox; text goes through the transformer.
    row("int from number", "int", "", R"({"v":12})", "12");
    row("int from numeric text", "int", "", R"({"v":"12"})", "12");
    row("int from signed text", "int", "", R"({"v":"+5"})", "5");
    // Text must be an integer from its first character to its last. A sign is accepted, but a
    // space or a decimal point makes it unreadable, and the result is the default 0 and not an
    // error.
    row("int from text with a space", "int", "", R"({"v":" 5"})", "0");
    row("int from decimal text", "int", "", R"({"v":"5.0"})", "0");
    // A number written with a decimal point is accepted when its fraction is zero. 3.5 is not
    // truncated to 3; it counts as unreadable and becomes 0.
    row("int from whole double", "int", "", R"({"v":3.0})", "3");
    row("int from fraction", "int", "", R"({"v":3.5})", "0");
    row("int from true", "int", "", R"({"v":true})", "1");
    row("int from null", "int", "", R"({"v":null})", "0");
    row("int from object", "int", "", R"({"v":{}})", "0");
    row("int missing", "int", "", R"({})", "0");
    // The path is that of the object lacking the key, here the root, so it is empty; the key
    // itself appears only in the message. Value errors, by contrast, have the key in their path.
    row("int missing, keys strict", "int", "throwKey", R"({})",
        R"(keyNotFound @: No value associated with key CodingKeys(stringValue: "v", intValue: nil) ("v").)");
    row("int null, values strict", "int", "throwValue", R"({"v":null})",
        "valueNotFound @v: Expected Int value but found null instead.");
    // The throwing strategy replaces the default one that holds the transformer, so "12" is no
    // longer converted. The message speaks of null although the input held text.
    row("int text, values strict", "int", "throwValue", R"({"v":"12"})",
        "valueNotFound @v: Expected Int value but found null instead.");
    // Plain defaults also give up the conversion of text, but supply 0 where the throwing strategy
    // reports an error.
    row("int text, plain defaults", "int", "defaultValue", R"({"v":"12"})", "0");
    row("int8 in range", "int8", "", R"({"v":127})", "127");
    // 128 is one above the largest qint8. It becomes the default 0 and does not wrap round to
    // -128.
    row("int8 out of range", "int8", "", R"({"v":128})", "0");
    row("int8 text out of range", "int8", "", R"({"v":"128"})", "0");
    row("int8 strict names its width", "int8", "throwValue", R"({"v":300})",
        "valueNotFound @v: Expected Int8 value but found null instead.");
    // 9007199254740993 is the first positive integer a double cannot hold. Any detour through
    // double would give 9007199254740992.
    row("int64 keeps 2^53+1 exact", "int64", "", R"({"v":9007199254740993})", "9007199254740993");
    row("int64 2^32", "int64", "", R"({"v":4294967296})", "4294967296");
    row("uint from -1", "uint", "", R"({"v":-1})", "0");
    row("uint from text -1", "uint", "", R"({"v":"-1"})", "0");
    row("uint from 2^32", "uint", "", R"({"v":4294967296})", "0");
    // One above the largest signed 64-bit integer, so a path that reads integers only as qint64
    // would lose it.
    row("uint64 from 2^63", "uint64", "", R"({"v":9223372036854775808})", "9223372036854775808");
    row("uint64 from text max", "uint64", "", R"({"v":"18446744073709551615"})",
        "18446744073709551615");

    // Booleans are never numbers and numbers never booleans, until the transformer reads them.
    row("bool from true", "bool", "", R"({"v":true})", "true");
    row("bool from 1", "bool", "", R"({"v":1})", "true");
    row("bool from 0", "bool", "", R"({"v":0})", "false");
    row("bool from 2", "bool", "", R"({"v":2})", "true");
    // Negative zero compares equal to zero and is therefore false, despite its sign.
    row("bool from -0.0", "bool", "", R"({"v":-0.0})", "false");
    row("bool from TRUE", "bool", "", R"({"v":"TRUE"})", "true");
    row("bool from yes", "bool", "", R"({"v":"yes"})", "true");
    row("bool from no", "bool", "", R"({"v":"no"})", "false");
    row("bool from text 0", "bool", "", R"({"v":"0"})", "false");
    row("bool from text 10", "bool", "", R"({"v":"10"})", "true");
    // Numeric text is judged by its value: -7 is not zero, so the sign and the leading zeros do
    // not matter.
    row("bool from text -007", "bool", "", R"({"v":"-007"})", "true");
    row("bool from null", "bool", "", R"({"v":null})", "false");
    row("bool from 1, values strict", "bool", "throwValue", R"({"v":1})",
        "valueNotFound @v: Expected Bool value but found null instead.");

    // Floating point.
    row("double from number", "double", "", R"({"v":1e39})", "1e+39");
    row("double from text", "double", "", R"({"v":"1.5"})", "1.5");
    // Hexadecimal floating-point text is read with its binary exponent: 0x1p3 is 1 times 2 to the
    // power 3, which is 8. A sign may stand before the 0x but not after it.
    row("double from hexadecimal text", "double", "", R"({"v":"0x1p3"})", "8");
    row("double from text with a space", "double", "", R"({"v":" 1.5"})", "0");
    row("double from text with a trailing space", "double", "", R"({"v":"1.5 "})", "0");
    // Overflowing text becomes infinity and not the default 0. JSON has no infinity, so render()
    // shows null; a default would have shown 0.
    row("float from overflowing text is infinite, written as null", "float", "",
        R"({"v":"1e99999"})", "null");
    row("double from underflowing text", "double", "", R"({"v":"1e-99999"})", "0");
    row("double from signed hexadecimal text", "double", "", R"({"v":"-0x1p1"})", "-2");
    row("double from a sign inside hexadecimal", "double", "", R"({"v":"0x-5"})", "0");
    row("double from two signs", "double", "", R"({"v":"--5"})", "0");
    row("double from true", "double", "", R"({"v":true})", "1");
    row("double from letters", "double", "", R"({"v":"abc"})", "0");
    // The preset names the exact texts for the special values. "nan?" is one character away from
    // "nan", so it does not match, and the strict value strategy turns that into an error.
    row("double from infinity text, strict floats", "double", "floatTexts,throwValue",
        R"({"v":"nan?"})", "valueNotFound @v: Expected Double value but found null instead.");
    // As a double the nearest float to 0.1 is about 0.100000001490116. The expected text requires
    // the shortest digits that still identify the float.
    row("float keeps its short form", "float", "", R"({"v":0.1})", "0.1");
    row("float largest finite", "float", "", R"({"v":3.4028234663852886e38})", "3.4028235e+38");
    // A number beyond the float range is refused, whereas overflowing text in the row further up
    // became infinite.
    row("float out of range, values strict", "float", "throwValue", R"({"v":1e39})",
        "valueNotFound @v: Expected Float value but found null instead.");

    // Text.
    row("string from 42", "string", "", R"({"v":42})", R"("42")");
    row("string from 3.5", "string", "", R"({"v":3.5})", R"("3.5")");
    row("string from 3.0", "string", "", R"({"v":3.0})", R"("3")");
    row("string from 1e20", "string", "", R"({"v":1e20})", R"("1e+20")");
    // This row and the next mark where the text switches to an exponent: 0.0001 stays in plain
    // digits, and one power of ten lower gives 1e-05.
    row("string from 0.0001", "string", "", R"({"v":0.0001})", R"("0.0001")");
    row("string from 0.00001", "string", "", R"({"v":0.00001})", R"("1e-05")");
    row("string from true", "string", "", R"({"v":true})", R"("true")");
    row("string from null", "string", "", R"({"v":null})", R"("")");
    row("string from an array", "string", "", R"({"v":[1]})", R"("")");
    // The target type decides whether text is opened as JSON. A string field keeps "{}" as it is,
    // although the same kind of text would be parsed for a record or a list.
    row("string that looks like JSON stays text", "string", "", R"({"v":"{}"})", R"("{}")");
    row("string? from null", "string?", "", R"({"v":null})", "<none>");
    row("string? from 5", "string?", "", R"({"v":5})", R"("5")");
    // A missing key is no error for an optional, even with strict keys.
    row("string? missing", "string?", "throwKey", R"({})", "<none>");
    row("int? from null", "int?", "", R"({"v":null})", "<none>");
    row("int? from letters", "int?", "", R"({"v":"x"})", "0");
    row("int? from null, plain defaults", "int?", "defaultValue", R"({"v":null})", "<none>");
    row("int? from null, values strict", "int?", "throwValue", R"({"v":null})",
        "valueNotFound @v: Expected Int value but found null instead.");

    // Dates: the reference date 2001-01-01 unless the strategy counts from 1970.
    row("date from reference seconds", "date", "", R"({"v":0})", "2001-01-01T00:00:00.000Z");
    // The default date is the zero point of the active strategy: 2001 here, 1970 in the next row.
    row("date missing", "date", "", R"({})", "2001-01-01T00:00:00.000Z");
    row("date missing, 1970 strategy", "date", "s1970", R"({})", "1970-01-01T00:00:00.000Z");
    row("date from milliseconds", "date", "ms1970", R"({"v":1000})", "1970-01-01T00:00:01.000Z");
    row("date per field format", "msdate", "", R"({"v":1500})", "1970-01-01T00:00:01.500Z");
    // Text does not follow the default strategy's reference date. The number 0 counts from 2001,
    // but a count given as text counts from 1970, which puts 1700000000 in November 2023.
    row("date from seconds text", "date", "", R"({"v":"1700000000"})", "2023-11-14T22:13:20.000Z");
    row("date from milliseconds text", "date", "", R"({"v":"1700000000000"})",
        "2023-11-14T22:13:20.000Z");
    // The fraction of a count in text is dropped: .75 leaves .000 in the result.
    row("date from seconds text with fraction", "date", "", R"({"v":"1700000000.75"})",
        "2023-11-14T22:13:20.000Z");
    row("date from a short count is seconds", "date", "", R"({"v":"5"})",
        "1970-01-01T00:00:05.000Z");
    // The size of the count picks the unit. Read as milliseconds, 100000000000 is 100000000
    // seconds, which falls in March 1973; as seconds it would lie more than three thousand years
    // ahead. Ten digits, as in 1700000000, still mean seconds.
    row("date from a twelve-digit count is milliseconds", "date", "", R"({"v":"100000000000"})",
        "1973-03-03T09:46:40.000Z");
    row("date from letters", "date", "", R"({"v":"abc"})", "2001-01-01T00:00:00.000Z");
    row("date from letters, 1970 strategy", "date", "ms1970", R"({"v":"abc"})",
        "1970-01-01T00:00:00.000Z");
    row("date from a huge text", "date", "", R"({"v":"1e300"})", "2001-01-01T00:00:00.000Z");
    row("date iso", "date", "iso", R"({"v":"2023-05-01T12:00:00Z"})", "2023-05-01T12:00:00.000Z");
    row("date iso with offset", "date", "iso", R"({"v":"2023-05-01T12:00:00+02:00"})",
        "2023-05-01T10:00:00.000Z");
    // This fails under the default value strategy too: text that is not a full ISO timestamp is
    // reported as corrupt data and gets no default date.
    row("date iso without time", "date", "iso", R"({"v":"2023-05-01"})",
        "dataCorrupted @v: Expected date string to be ISO8601-formatted.");
    // Under the iso strategy a number is still accepted and counts seconds from 1970, not from
    // 2001.
    row("date iso from a number", "date", "iso", R"({"v":1700000000})", "2023-11-14T22:13:20.000Z");
    row("date formatted", "date", "formatted", R"({"v":"2023/05/01"})", "2023-05-01T00:00:00.000Z");
    row("date formatted mismatch", "date", "formatted,throwValue", R"({"v":"May 1"})",
        "valueNotFound @v: Expected Date value but found null instead.");
    row("date null, values strict", "date", "throwValue", R"({"v":null})",
        "valueNotFound @v: Expected Date value but found null instead.");
    row("date? from null", "date?", "", R"({"v":null})", "<none>");
    row("date? from text", "date?", "", R"({"v":"1700000000"})", "2023-11-14T22:13:20.000Z");
    row("date? from null, plain defaults", "date?", "defaultValue", R"({"v":null})", "<none>");
    row("date? from null, values strict", "date?", "throwValue", R"({"v":null})",
        R"(keyNotFound @v: No value associated with key CodingKeys(stringValue: "v", intValue: nil) ("v").)");

    // Addresses and bytes.
    row("url keeps its case", "url", "", R"({"v":"https://example.com/A?B=C"})",
        "https://example.com/A?B=C");
    row("url from empty text", "url", "", R"({"v":""})", "<empty>");
    row("url from a number", "url", "", R"({"v":5})", "<empty>");
    // Text that is no proper address still yields a url: it gets the file scheme, and the lone
    // percent sign is escaped as %25.
    row("url? not an address keeps its case", "url?", "", R"({"v":"Not An%Address"})",
        "file:Not An%25Address");
    row("url? from null", "url?", "", R"({"v":null})", "<none>");
    row("data from base64", "data", "", R"({"v":"aGk="})", "6869");
    // Bad base64 gives no bytes at all, not the part that could be read. Missing padding is enough
    // to cause that.
    row("data from base64 without padding", "data", "", R"({"v":"aGk"})", "");
    row("data from letters outside the alphabet", "data", "", R"({"v":"a*b="})", "");
    // Each array element is one byte: 104 is 68 and 105 is 69 in hexadecimal, while null and 256,
    // which is one too large for a byte, both become 00. The length is kept.
    row("data as byte values", "data", "deferredData", R"({"v":[104,null,256,105]})", "68000069");

    // Lists: the elements by their own rules, a missing or mistyped list by the nested strategy.
    row("list with null and letters", "[int]", "", R"({"v":[1,null,"x","7"]})", "[1,0,0,7]");
    // Without the transformer the text "7" is treated like the null before it, so both become 0.
    // Under the default settings it would be 7.
    row("list with null, plain defaults", "[int]", "defaultValue", R"({"v":[1,null,"7"]})",
        "[1,0,0]");
    row("list with null, values strict", "[int]", "throwValue", R"({"v":[1,null]})",
        "valueNotFound @v.Index 1: Expected Int but found null instead.");
    // The elements of this list get no text conversion even under the default strategy, so "5"
    // becomes 0 where a list of int would give 5.
    row("list of fixed width ignores the transformer", "[int8]", "", R"({"v":["5",null,7]})",
        "[0,0,7]");
    row("list of bools", "[bool]", "", R"({"v":[true,1,"no"]})", "[true,true,false]");
    // There is no default for a date inside a list, so one null fails the whole decode even with
    // lenient settings.
    row("list of dates with null fails anyway", "[date]", "", R"({"v":[0,null]})",
        "valueNotFound @v.Index 1: Expected Date but found null instead.");
    row("list inside a string", "[int]", "", R"({"v":"[1,2]"})", "[1,2]");
    row("list inside a string, key selected", "[int]", "stringsV", R"({"v":"[1,2]"})", "[1,2]");
    row("list inside a string, other keys only", "[int]", "stringsOther", R"({"v":"[1,2]"})", "[]");
    row("list inside a string, no keys", "[int]", "stringsNone", R"({"v":"[1,2]"})", "[]");
    // A space before the bracket is enough to keep the text from being opened, and the list falls
    // back to empty.
    row("list inside a string after a space", "[int]", "", R"({"v":" [1,2]"})", "[]");
    row("list inside broken JSON text", "[int]", "", R"({"v":"[1,"})", "[]");
    // Both words are needed. With strings still opened, "[1,2]" would decode as a list and no type
    // mismatch would arise.
    row("list from text, nested strict", "[int]", "stringsNone,nestedThrow", R"({"v":"[1,2]"})",
        "typeMismatch @v: Expected to decode Array<Any> but found a string/data instead.");
    row("list from null", "[int]", "", R"({"v":null})", "[]");
    row("list from null, nested strict", "[int]", "nestedThrow", R"({"v":null})",
        "valueNotFound @v: Cannot get unkeyed decoding container -- found null value instead.");
    row("list from object, nested strict", "[int]", "nestedThrow", R"({"v":{"a":1}})",
        "typeMismatch @v: Expected to decode Array<Any> but found a dictionary instead.");
    row("list from object, empty container", "[int]", "nestedEmpty", R"({"v":{"a":1}})", "[]");
    row("list missing", "[string]", "", R"({})", "[]");
    row("list missing, keys strict", "[string]", "throwKey", R"({})",
        R"(keyNotFound @: No value associated with key CodingKeys(stringValue: "v", intValue: nil) ("v").)");
    row("strings from mixed", "[string]", "", R"({"v":["a",1,null,false]})",
        R"(["a","1","","false"])");

    // Dictionaries keyed by text.
    row("map drops entries that are no dates", "{date}", "", R"({"v":{"a":null,"b":0}})",
        R"({"b":0})");
    row("map converts text values", "{int}", "", R"({"v":{"a":"5","b":2}})", R"({"a":5,"b":2})");
    row("map from an array", "{int}", "", R"({"v":[1]})", "{}");
    // A map answers to the value strategy when its container has the wrong type; a list in the
    // same position answers to the nested strategy.
    row("map from an array, values strict", "{int}", "throwValue", R"({"v":[1]})",
        "valueNotFound @v: Expected Dictionary<String, Int> value but found null instead.");
    row("raw object kept", "object", "", R"({"v":{"x":[1,{"y":null}]}})",
        R"({"x":[1,{"y":null}]})");
    row("raw object inside a string", "object", "", R"({"v":"{\"x\":1}"})", R"({"x":1})");

    // Nested records.
    row("record missing", "inner", "", R"({})", R"({"a":"","b":0})");
    // Two conversions in a row: the string is opened as an object, then "2" inside it becomes the
    // integer 2.
    row("record inside a string", "inner", "", R"({"v":"{\"a\":\"x\",\"b\":\"2\"}"})",
        R"({"a":"x","b":2})");
    row("record inside a string, no keys", "inner", "stringsNone", R"({"v":"{\"a\":\"x\"}"})",
        R"({"a":"","b":0})");
    row("record from an array", "inner", "", R"({"v":[1]})", R"({"a":"","b":0})");
    row("record from an array, nested strict", "inner", "nestedThrow", R"({"v":[1]})",
        "typeMismatch @v: Expected to decode Dictionary<String, Any> but found an array instead.");
    row("record from null, nested strict", "inner", "nestedThrow", R"({"v":null})",
        "valueNotFound @v: Cannot get keyed decoding container -- found null value instead.");
    row("record field missing, keys strict", "inner", "throwKey", R"({"v":{"a":"x"}})",
        R"(keyNotFound @v: No value associated with key CodingKeys(stringValue: "b", intValue: nil) ("b").)");
    row("record field mistyped, values strict", "inner", "throwValue", R"({"v":{"a":"x","b":"2"}})",
        "valueNotFound @v.b: Expected Int value but found null instead.");
    row("record? from null", "inner?", "", R"({"v":null})", "<none>");
    row("record? from a string of JSON", "inner?", "", R"({"v":"{\"a\":\"y\"}"})",
        R"({"a":"y","b":0})");
    // Only null or a missing value empties an optional record under these settings. A number is a
    // mistyped container and gives a record filled with defaults.
    row("record? from a number", "inner?", "", R"({"v":5})", R"({"a":"","b":0})");
    row("record? from a number, nested strict", "inner?", "nestedThrow", R"({"v":5})",
        "typeMismatch @v: Expected to decode Dictionary<String, Any> but found a number instead.");
    // The null element is replaced by a default record and not dropped, so positions in the list
    // stay valid.
    row("records with null element", "[inner]", "", R"({"v":[{"a":"x"},null]})",
        R"([{"a":"x","b":0},{"a":"","b":0}])");
    // A null element that should be a record is a container problem, so the nested strategy
    // decides about it. Index 1 counts from zero and means the second element.
    row("records with null element, nested strict", "[inner]", "nestedThrow",
        R"({"v":[{"a":"x"},null]})",
        "valueNotFound @v.Index 1: Cannot get keyed decoding container -- found null value "
        "instead.");
    row("records deep error path", "[inner]", "throwValue",
        R"({"v":[{"a":"x","b":1},{"a":2,"b":1}]})",
        "valueNotFound @v.Index 1.a: Expected String value but found null instead.");

    // Enums: with a fallback case unknown texts become it; without one they fail.
    row("enum with fallback, known", "role", "", R"({"v":"assistant"})", R"("assistant")");
    row("enum with fallback, unknown", "role", "", R"({"v":"bogus"})", R"("user")");
    row("enum with fallback, number", "role", "", R"({"v":5})", R"("user")");
    row("enum with fallback, null", "role", "", R"({"v":null})", R"("user")");
    row("enum with fallback, missing", "role", "", R"({})", R"("user")");
    row("enum, known", "mode", "", R"({"v":"slow"})", R"("slow")");
    row("enum, unknown", "mode", "", R"({"v":"bogus"})",
        "dataCorrupted @v: Cannot initialize Mode from invalid String value bogus");
    // With lenient keys the decoder looks for a default of the type, and an enum without a
    // fallback case has none. The error is therefore dataCorrupted and not keyNotFound.
    row("enum, missing has no default", "mode", "", R"({})",
        R"(dataCorrupted @v: Key: <[CodingKeys(stringValue: "v", intValue: nil)]> cannot be decoded as default value.)");

    // Declared defaults take the place of the type defaults, whatever the strategy.
    row("declared, empty object", "declared", "", R"({})", R"({"a":5,"b":"x","stop":[],"t":1})");
    row("declared, null and letters", "declared", "", R"({"a":null,"b":null,"t":"abc"})",
        R"({"a":5,"b":"x","stop":[],"t":1})");
    // A declared default shields its field from the throwing strategy. The transformer is gone as
    // well, so b becomes "x" here, while the next row turns the same 7 into "7".
    row("declared, values strict", "declared", "throwValue", R"({"a":null,"b":7,"t":"abc"})",
        R"({"a":5,"b":"x","stop":[],"t":1})");
    row("declared, converted values", "declared", "", R"({"a":"3","b":7,"t":"0.5"})",
        R"({"a":3,"b":"7","stop":[],"t":0.5})");
    // t_old is the older key of b, despite its resemblance to t: b takes "y" and t keeps its
    // default 1.
    row("declared, older key", "declared", "", R"({"t_old":"y"})",
        R"({"a":5,"b":"y","stop":[],"t":1})");
    row("declared, own key wins over older key", "declared", "", R"({"b":"z","t_old":"y"})",
        R"({"a":5,"b":"z","stop":[],"t":1})");
    row("declared text keeps JSON-looking text", "declared", "", R"({"b":"{\"k\":1}"})",
        R"({"a":5,"b":"{\"k\":1}","stop":[],"t":1})");
    row("declared, keys strict", "declared", "throwKey", R"({"a":1})",
        R"(keyNotFound @: No value associated with key CodingKeys(stringValue: "b", intValue: nil) ("b").)");

    // Key forms.
    row("snake_case keys converted", "snake", "snakeKeys",
        R"({"user_name":"u","name":"n","max_tokens":"9"})",
        R"({"maxTokens":9,"name":"n","userName":"u"})");
    row("snake_case keys already camel", "snake", "snakeKeys", R"({"userName":"a"})",
        R"({"maxTokens":0,"name":"","userName":"a"})");
    // The winner is userName although user_name comes first in the text. This fits sorted key
    // order, as in a QJsonObject, where the capital N comes before the underscore.
    row("snake_case collision keeps the first met", "snake", "snakeKeys",
        R"({"user_name":"u","userName":"a"})", R"({"maxTokens":0,"name":"","userName":"a"})");
    // Fields are looked up by their snake form alone, so max_tokens supplies 9 and the camel case
    // maxTokens with 1 is ignored.
    row("wire keys", "snake", "wire", R"({"user_name":"u","max_tokens":9,"maxTokens":1})",
        R"({"maxTokens":9,"name":"","userName":"u"})");

    // Top-level values.
    row("top int from text", "top int", "", R"("12")", "12");
    row("top int from null", "top int", "", "null", "0");
    row("top int from null, values strict", "top int", "throwValue", "null",
        "valueNotFound @: Expected Int value but found null instead.");
    row("top string with spaces around", "top string", "", " \"a\" ", R"("a")");
    row("top bool", "top bool", "", "true", "true");
    // A bare null gives an int its default 0, but a top-level date has none and fails.
    row("top date from null", "top date", "", "null",
        "valueNotFound @: The given data did not contain a top-level value.");
    row("top list from an object", "top [int]", "", R"({"a":1})", "[]");
    row("top list with an error path", "top [int]", "throwValue", R"([1,"x"])",
        "valueNotFound @Index 1: Expected Int but found null instead.");
    // Putting brackets round the input would not be a sufficient test for a bare value, since
    // [1,2] is a valid array. Exactly one value must be present.
    row("top two values", "top int", "", "1,2",
        "dataCorrupted @: The given data was not valid JSON.");
    row("top empty", "top int", "", "", "dataCorrupted @: The given data was not valid JSON.");
    row("top malformed object", "top int", "",
        "{\"a\":", "dataCorrupted @: The given data was not valid JSON.");
    row("top malformed scalar", "top int", "", "tru",
        "dataCorrupted @: The given data was not valid JSON.");
}

void TstLenientDecoder::decode()
{
    QFETCH(QString, type);
    QFETCH(QString, preset);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const Runner runner = runners().value(type);
    // value() returns a null pointer for an unknown label, so this check has to come before the
    // call; it also prints the label.
    QVERIFY2(runner, qPrintable(type));
    QCOMPARE(runner(json, configured(preset)), expected);
}

void TstLenientDecoder::keyForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("snake"); // snakeCase(name): the wire key of a field
    QTest::addColumn<QString>("back"); // convertKeyFromSnakeCase(snake)
    QTest::addColumn<QString>("converted"); // convertKeyFromSnakeCase(name)
    QTest::newRow("two words") << "maxTokens"
                               << "max_tokens"
                               << "maxTokens"
                               << "maxTokens";
    QTest::newRow("single letter word") << "topP"
                                        << "top_p"
                                        << "topP"
                                        << "topP";
    // The way back is not exact: the acronym is lowered to url in the snake form, and only its
    // first letter is raised again, giving imageUrl.
    QTest::newRow("acronym at the end") << "imageURL"
                                        << "image_url"
                                        << "imageUrl"
                                        << "imageURL";
    // In a run of capitals the last one starts the next word when a small letter follows, so
    // URLString splits into url and string.
    QTest::newRow("acronym at the start") << "URLString"
                                          << "url_string"
                                          << "urlString"
                                          << "URLString";
    QTest::newRow("digits") << "gpt4Model"
                            << "gpt4_model"
                            << "gpt4Model"
                            << "gpt4Model";
    QTest::newRow("one word") << "model"
                              << "model"
                              << "model"
                              << "model";
    QTest::newRow("upper case snake") << "FIRST_NAME"
                                      << "first_name"
                                      << "firstName"
                                      << "firstName";
    // The answer reader's rewriting of keys uses the same converter: an upper-case first word is
    // lowered with the others.
    QTest::newRow("upper case words") << "FOO_BAR"
                                      << "foo_bar"
                                      << "fooBar"
                                      << "fooBar";
    QTest::newRow("upper case middle word") << "allowFineTuning"
                                            << "allow_fine_tuning"
                                            << "allowFineTuning"
                                            << "allowFineTuning";
    // Underscores at the ends belong to the name and survive; those between words are separators,
    // and two in a row count as one when converting back.
    QTest::newRow("underscores kept at the ends") << "_first__name_"
                                                  << "_first__name_"
                                                  << "_firstName_"
                                                  << "_firstName_";
    QTest::newRow("double underscore") << "a__b"
                                       << "a__b"
                                       << "aB"
                                       << "aB";
    // A name without an underscore passes through the converter unchanged, so ID stays ID, whereas
    // FIRST_NAME has its words lowered.
    QTest::newRow("capitals alone") << "ID"
                                    << "id"
                                    << "id"
                                    << "ID";
    QTest::newRow("leading underscores") << "__private"
                                         << "__private"
                                         << "__private"
                                         << "__private";
    QTest::newRow("underscores only") << "___"
                                      << "___"
                                      << "___"
                                      << "___";
}

void TstLenientDecoder::keyForms()
{
    QFETCH(QString, name);
    QFETCH(QString, snake);
    QFETCH(QString, back);
    QFETCH(QString, converted);
    QCOMPARE(json::snakeCase(name), snake);
    // Fed from the table and not from the output of snakeCase(), so the expected value does not
    // depend on the other function.
    QCOMPARE(json::convertKeyFromSnakeCase(snake), back);
    QCOMPARE(json::convertKeyFromSnakeCase(name), converted);
}

void TstLenientDecoder::fragments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::newRow("number") << QByteArray("12") << true;
    QTest::newRow("string") << QByteArray("\"x\"") << true;
    QTest::newRow("null") << QByteArray("null") << true;
    QTest::newRow("white space only") << QByteArray(" \n") << false;
    // Between added brackets this would read [1],[2], which is two arrays and not one value, so it
    // has to be refused.
    QTest::newRow("closing bracket smuggled in") << QByteArray("1],[2") << false;
    QTest::newRow("object") << QByteArray("{}") << true;
    QTest::newRow("object with trailing text") << QByteArray("{} x") << false;
}

void TstLenientDecoder::fragments()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    // Only the presence of a value is compared. A parsed null counts as present, which keeps it
    // apart from input that failed to parse.
    QCOMPARE(json::SuperJSONDecoder::parseFragment(json).has_value(), parses);
}

void TstLenientDecoder::settingsChangeReachesLaterCallsOnly()
{
    json::SuperJSONDecoder decoder;
    const QByteArray bytes(R"({"v":"12"})");
    QCOMPARE(decoder.decode<Probe<int>>(bytes)->v, 12);
    // Taken before the strategy is changed. The last check requires this snapshot to keep the
    // default kind, Custom, after the setter has run.
    const json::Options before = decoder.options();
    decoder.setValueNotFoundDecodingStrategy(json::ValueNotFoundDecodingStrategy::throwing());
    QVERIFY(!decoder.decode<Probe<int>>(bytes).ok());
    QCOMPARE(before.valueNotFoundDecodingStrategy.kind,
        json::ValueNotFoundDecodingStrategy::Kind::Custom);
}

void TstLenientDecoder::decodersHaveTheirOwnTransformer()
{
    const json::SuperJSONDecoder first;
    const json::SuperJSONDecoder second;
    const json::Options a = first.options();
    const json::Options b = first.options();
    QVERIFY(a.valueNotFoundDecodingStrategy.transformer);
    // Two snapshots of one decoder must carry the same transformer, while a second decoder must
    // have another. Both decoders are alive during the comparison, so a difference cannot be
    // hidden by reused memory.
    QCOMPARE(
        a.valueNotFoundDecodingStrategy.transformer, b.valueNotFoundDecodingStrategy.transformer);
    QVERIFY(first.options().valueNotFoundDecodingStrategy.transformer
        != second.options().valueNotFoundDecodingStrategy.transformer);
}

// Supplies a main() that creates no application object, so tests added here cannot rely on an
// event loop. The generated moc file is included below it because the Q_OBJECT class is declared
// in a source file.
QTEST_APPLESS_MAIN(TstLenientDecoder)
#include "tst_lenient_decoder.moc"
