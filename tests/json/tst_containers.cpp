// The containers a hand-written codec reads through: element positions, the end of an array,
// nested containers under each strategy, super decoders, and the decoder left as it was found
// after every operation, errors included.

#include "json/record_decoders.h"
#include <QTest>
#include <functional>

using namespace quillora;

// The container tests run a lambda in place of a codec: runScript stores it in Script::run, and
// decoding a Script calls it with the live decoder. Results leave as one text, which is compared
// whole. keyPathMapping and ownKeys need no script and call the library directly.
class TstContainers : public QObject
{
    Q_OBJECT

private slots:
    void unkeyedPositions_data();
    void unkeyedPositions();
    void endOfArray();
    void nestedContainers_data();
    void nestedContainers();
    void superDecoders();
    void pathAndStorageRestoredAfterErrors();
    void keyPathMapping();
    void ownKeys();
};

namespace {

// A value whose decoding is whatever the running test wants to look at.
struct Script
{
    // Static because the codec's decode is static and gets nothing but the decoder; there is one
    // script at a time.
    static inline std::function<void(json::Decoder &)> run;
};

} // namespace

// Stands outside the unnamed namespace, since a specialization must be declared in a namespace
// that encloses its template.
template<> struct json::Codec<Script>
{
    static Script decode(json::Decoder &decoder)
    {
        // The script may throw a DecodingError; it leaves through here and comes back to runScript
        // as a failed result.
        Script::run(decoder);
        return {};
    }
    static QJsonValue encode(const Script &, json::KeyForm) { return {}; }
};

namespace {

struct Mapped
{
    QString name;
    static constexpr auto fields = std::tuple {json::field("name", &Mapped::name)};
};

// Kind::Custom has no branch: the decoder then keeps the strategy it was built with, which
// converts values where it can.
json::SuperJSONDecoder withValues(json::ValueNotFoundDecodingStrategy::Kind kind)
{
    json::SuperJSONDecoder decoder;
    if (kind == json::ValueNotFoundDecodingStrategy::Kind::Throw)
        decoder.setValueNotFoundDecodingStrategy(json::ValueNotFoundDecodingStrategy::throwing());
    else if (kind == json::ValueNotFoundDecodingStrategy::Kind::UseDefaultValue)
        decoder.setValueNotFoundDecodingStrategy(
            json::ValueNotFoundDecodingStrategy::useDefaultValue());
    return decoder;
}

// At the top level the path is empty, so such an error starts with ": "; the expected texts below
// that begin "error :" rely on this.
QString describe(const json::DecodingError &error)
{
    return error.pathText() + QStringLiteral(": ") + error.message;
}

// Returns what fn wrote to its text, or "error " and the description when decoding failed.
// Whatever fn had written before the error is dropped.
template<class Fn>
QString runScript(const json::SuperJSONDecoder &decoder, const QByteArray &json, Fn &&fn)
{
    QString outcome;
    // The stored function refers to fn and outcome of this call, so a Script must be decoded
    // before runScript returns.
    Script::run = [&](json::Decoder &d) { fn(d, outcome); };
    const auto result = decoder.decode<Script>(json);
    if (!result.ok())
        return QStringLiteral("error ") + describe(*result.error);
    return outcome;
}

} // namespace

// The rows read [1,null,"5"] as three ints. Plain defaults give 0 for both the null and the text,
// conversions turn "5" into 5, and the strict decoder stops at the null with the index still 1: an
// element that fails is not passed over.
void TstContainers::unkeyedPositions_data()
{
    using K = json::ValueNotFoundDecodingStrategy::Kind;
    QTest::addColumn<int>("strategy");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain defaults") << int(K::UseDefaultValue) << "1,0,0 index 3 at end";
    QTest::newRow("conversions") << int(K::Custom) << "1,0,5 index 3 at end";
    QTest::newRow("strict") << int(K::Throw)
                            << "1,Index 1: Expected Int but found null instead. index 1";
}

void TstContainers::unkeyedPositions()
{
    QFETCH(int, strategy);
    QFETCH(QString, expected);
    const auto decoder = withValues(json::ValueNotFoundDecodingStrategy::Kind(strategy));
    const QString outcome
        = runScript(decoder, R"([1,null,"5"])", [](json::Decoder &d, QString &out) {
              json::UnkeyedContainer c = d.unkeyedContainer();
              QStringList values;
              // Catching inside the script lets it go on to report the container's position after
              // the error; an escaped error would end the script and lose it.
              try {
                  for (int i = 0; i < 3; ++i)
                      values << QString::number(c.decode<int>());
              } catch (const json::DecodingError &error) {
                  values << describe(error);
              }
              out = values.join(',') + QStringLiteral(" index ") + QString::number(c.currentIndex())
                  + (c.isAtEnd() ? QStringLiteral(" at end") : QString());
          });
    QCOMPARE(outcome, expected);
}

void TstContainers::endOfArray()
{
    using K = json::ValueNotFoundDecodingStrategy::Kind;
    // Fixed widths take their default at the end without moving; strategy-driven ones move on.
    QCOMPARE(runScript(withValues(K::UseDefaultValue), "[null]",
                 [](json::Decoder &d, QString &out) {
                     json::UnkeyedContainer c = d.unkeyedContainer();
                     // The null gives 0 and moves the index to 1. The second qint8 is past the end
                     // and gives 0 with the index still 1, while the bool gives false and moves it
                     // to 2, hence "0 0 1 0 2".
                     const int first = c.decode<qint8>();
                     const int pastEnd = c.decode<qint8>();
                     const qint64 indexAfterInt8 = c.currentIndex();
                     const bool flag = c.decode<bool>();
                     out = QStringLiteral("%1 %2 %3 %4 %5")
                               .arg(first)
                               .arg(pastEnd)
                               .arg(indexAfterInt8)
                               .arg(flag)
                               .arg(c.currentIndex());
                 }),
        "0 0 1 0 2");
    // With the throwing strategy the same read of a bool past the end is an error, placed at the
    // index it tried, 0.
    QCOMPARE(runScript(withValues(K::Throw), "[]",
                 [](json::Decoder &d, QString &) { d.unkeyedContainer().decode<bool>(); }),
        "error Index 0: Unkeyed container is at end.");
    // Asking for null at the end throws even with the decoder's own strategies: there is no
    // element to answer for.
    QCOMPARE(runScript(json::SuperJSONDecoder(), "[]",
                 [](json::Decoder &d, QString &) { d.unkeyedContainer().decodeNil(); }),
        "error Index 0: Unkeyed container is at end.");
    // The end of the array counts as absence here, so this is the call to use when the length is
    // not known.
    QCOMPARE(runScript(json::SuperJSONDecoder(), "[]",
                 [](json::Decoder &d, QString &out) {
                     out = d.unkeyedContainer().decodeIfPresent<int>() ? "value" : "nothing";
                 }),
        "nothing");
    // A date has no default at the end, unlike the qint8 above, and throws without the strict
    // strategy.
    QCOMPARE(runScript(json::SuperJSONDecoder(), "[]",
                 [](json::Decoder &d, QString &) { d.unkeyedContainer().decode<QDateTime>(); }),
        "error Index 0: Unkeyed container is at end.");
    // For a nested container and for a super decoder the error carries the array's own path, empty
    // here, and not "Index 0" as the value reads do.
    QCOMPARE(runScript(json::SuperJSONDecoder(), "[]",
                 [](json::Decoder &d, QString &) { d.unkeyedContainer().nestedContainer(); }),
        "error : Cannot get nested keyed container -- unkeyed container is at end.");
    QCOMPARE(runScript(json::SuperJSONDecoder(), "[]",
                 [](json::Decoder &d, QString &) { d.unkeyedContainer().superDecoder(); }),
        "error : Cannot get superDecoder() -- unkeyed container is at end.");
    // decodeNil passes over a null but leaves any other element in place: the index goes to 1 and
    // stays there, so the 2 can still be decoded.
    QCOMPARE(
        runScript(json::SuperJSONDecoder(), "[null,2]",
            [](json::Decoder &d, QString &out) {
                json::UnkeyedContainer c = d.unkeyedContainer();
                const bool wasNil = c.decodeNil();
                const bool secondNil = c.decodeNil();
                out = QStringLiteral("%1 %2 %3").arg(wasNil).arg(secondNil).arg(c.currentIndex());
            }),
        "1 0 1");
}

// Crosses the throwing choice and the empty-container choice with objects, nulls, a missing key
// and array elements. Errors under a key carry the parent's path, which is empty, and errors for
// an array element carry the array's path, k.
void TstContainers::nestedContainers_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    const int thrown = int(json::NestedChoice::Throw);
    const int empty = int(json::NestedChoice::UseEmptyContainer);
    QTest::newRow("object under key")
        << thrown << QByteArray(R"({"k":{"a":1}})") << "keys a path k";
    QTest::newRow("null under key, strict")
        << thrown << QByteArray(R"({"k":null})")
        << "error : Expected to decode Dictionary<String, Any> but found a null value instead.";
    // The empty container lists no keys, which leaves two blanks in a row, but its path is still
    // k.
    QTest::newRow("null under key, empty")
        << empty << QByteArray(R"({"k":null})") << "keys  path k";
    QTest::newRow("missing key, strict")
        << thrown << QByteArray(R"({})")
        << R"(error : Cannot get KeyedDecodingContainer<CodingKeys> -- no value found for key CodingKeys(stringValue: "k", intValue: nil) ("k"))";
    QTest::newRow("array element null, strict")
        << thrown << QByteArray(R"({"k":[null]})")
        << "error k: Cannot get keyed decoding container -- found null value instead.";
    // The text "{}" would parse as an object; under the throwing choice it is still refused as a
    // string.
    QTest::newRow("array element text of JSON, strict")
        << thrown << QByteArray(R"({"k":["{}"]})")
        << "error k: Expected to decode Dictionary<String, Any> but found a string/data instead.";
    // The null counts as read: the empty container sits at Index 0 and the list has moved on to 1.
    QTest::newRow("array element null, empty")
        << empty << QByteArray(R"({"k":[null]})") << "keys  path k.Index 0 index 1";
}

void TstContainers::nestedContainers()
{
    QFETCH(int, choice);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    json::SuperJSONDecoder decoder;
    const auto c = json::NestedChoice(choice);
    // Sets all three settings of the strategy to the row's choice, so the result does not depend
    // on which of them a case falls under.
    decoder.setNestedContainerDecodingStrategy({c, c, c});
    const QString outcome = runScript(decoder, json, [](json::Decoder &d, QString &out) {
        json::KeyedContainer top = d.container();
        const json::CodingKey key = json::CodingKey::field("k");
        // Looks at the raw value to choose the route before any nested container is opened. A
        // missing key gives an undefined value, which is no array, and so goes on to
        // nestedContainer, which must report it.
        const QJsonValue value = top.object().value("k");
        if (value.isArray()) {
            json::UnkeyedContainer list = top.nestedUnkeyedContainer(key);
            json::KeyedContainer inner = list.nestedContainer();
            out = QStringLiteral("keys %1 path %2 index %3")
                      .arg(inner.allKeys().join(','), json::pathText(inner.codingPath()))
                      .arg(list.currentIndex());
            return;
        }
        json::KeyedContainer inner = top.nestedContainer(key);
        out = QStringLiteral("keys %1 path %2")
                  .arg(inner.allKeys().join(','), json::pathText(inner.codingPath()));
    });
    QCOMPARE(outcome, expected);
}

// The first script asks for a "super" key that the object lacks: it gets a decoder on a null at
// path super, while d's own path stays empty. The second names a key and converts its text "7" to
// 7. The third shows that decodeNil throws for a missing key instead of answering true.
void TstContainers::superDecoders()
{
    QCOMPARE(
        runScript(json::SuperJSONDecoder(), R"({"a":1})",
            [](json::Decoder &d, QString &out) {
                json::KeyedContainer c = d.container();
                json::Decoder sup = c.superDecoder();
                out = QStringLiteral("%1 %2 %3")
                          .arg(sup.currentValueIsNull())
                          .arg(json::pathText(sup.codingPath()), json::pathText(d.codingPath()));
            }),
        "1 super ");
    QCOMPARE(runScript(json::SuperJSONDecoder(), R"({"a":"7"})",
                 [](json::Decoder &d, QString &out) {
                     json::KeyedContainer c = d.container();
                     json::Decoder sup = c.superDecoder(json::CodingKey::field("a"));
                     out = QString::number(sup.decode<int>()) + ' '
                         + json::pathText(sup.codingPath());
                 }),
        "7 a");
    QCOMPARE(runScript(json::SuperJSONDecoder(), R"({})",
                 [](json::Decoder &d, QString &) {
                     d.container().decodeNil(json::CodingKey::field("a"));
                 }),
        R"(error : No value associated with key CodingKeys(stringValue: "a", intValue: nil) ("a").)");
}

void TstContainers::pathAndStorageRestoredAfterErrors()
{
    // Strict, so that a bad value throws instead of turning into a default; each of the three
    // reads below then has an error to recover from.
    json::SuperJSONDecoder strict = withValues(json::ValueNotFoundDecodingStrategy::Kind::Throw);
    strict.dateDecodingStrategy = json::DateDecodingStrategy::iso8601();
    const QString outcome
        = runScript(strict, R"({"n":"x","d":"yesterday","l":[1,null],"ok":"fine"})",
            [](json::Decoder &d, QString &out) {
                json::KeyedContainer c = d.container();
                QStringList errors;
                // Runs one read and notes its error, then checks the decoder. The reads share d
                // and c, so a path entry left behind by one would also show up in the errors of
                // the next.
                const auto attempt = [&](auto &&fn) {
                    try {
                        fn();
                    } catch (const json::DecodingError &error) {
                        errors << describe(error);
                    }
                    // The decoder is back at the top with the document as its current value.
                    if (!d.codingPath().isEmpty() || !d.currentValue().isObject())
                        errors << QStringLiteral("decoder left changed");
                };
                attempt([&] { c.decode<int>(json::CodingKey::field("n")); });
                attempt([&] { c.decode<QDateTime>(json::CodingKey::field("d")); });
                // Fails at the second element, two levels down: both "Index 1" and "l" have to
                // come off the path again.
                attempt([&] { c.decode<QList<int>>(json::CodingKey::field("l")); });
                // Read outside attempt, because it must succeed after three failures; an error
                // here would replace the whole outcome.
                errors << c.decode<QString>(json::CodingKey::field("ok"));
                out = errors.join(" | ");
            });
    QCOMPARE(outcome,
        "n: Expected Int value but found null instead. | d: Expected date string to be "
        "ISO8601-formatted. | "
        "l.Index 1: Expected Int but found null instead. | fine");
}

// The mapping reads name from full_name. The second document has only the field's own key and is
// still read, so a mapping adds a source without closing the usual one.
void TstContainers::keyPathMapping()
{
    json::SuperJSONDecoder decoder;
    decoder.keyDecodingStrategy
        = json::KeyDecodingStrategy::keyPathMapping({{{"full_name"}, "name"}});
    QCOMPARE(decoder.decode<Mapped>(QByteArray(R"({"full_name":"A"})"))->name, "A");
    QCOMPARE(decoder.decode<Mapped>(QByteArray(R"({"name":"B"})"))->name, "B");
}

// fromInt and index both carry the number 3 and differ in their text, "3" against "Index 3"; the
// latter is what error paths show for array elements. The super key has a text but no number.
void TstContainers::ownKeys()
{
    QCOMPARE(json::CodingKey::fromInt(3).stringValue, "3");
    QCOMPARE(json::CodingKey::fromInt(3).intValue, 3);
    QCOMPARE(json::CodingKey::index(3).stringValue, "Index 3");
    QCOMPARE(json::CodingKey::index(3).intValue, 3);
    QCOMPARE(json::CodingKey::superKey().stringValue, "super");
    QVERIFY(!json::CodingKey::superKey().intValue);
    // This key describes itself as SuperJSONKey, where the keys made with field appear as
    // CodingKeys in the messages above.
    QCOMPARE(json::CodingKey::index(3).description(),
        R"(SuperJSONKey(stringValue: "Index 3", intValue: 3))");
    QCOMPARE(json::jsonString(QJsonObject {{"a", QJsonArray {1, "x"}}}), R"({"a":[1,"x"]})");
}

QTEST_APPLESS_MAIN(TstContainers)
#include "tst_containers.moc"
