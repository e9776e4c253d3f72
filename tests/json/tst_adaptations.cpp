// The lenient decoder's adaptations for records that people edit or other programs write: each
// row decodes one object with some adaptations on and compares the members that differ from
// the record's defaults.

#include "json/record_decoders.h"
#include <QJsonArray>
#include <QTest>

using namespace quillora;

namespace {

// Element type of Edited::entries; its single text field shows which list elements were kept, and
// in what order.
struct Entry
{
    QString a;
    static constexpr auto fields = std::tuple {json::field("a", &Entry::a)};
};

// The defaults of topRatio and count are not zero, so a member left at its default differs from
// one read as 0. The three optionals have no default value and show "nothing read" as empty.
struct Edited
{
    double topRatio = 1.0;
    qint64 count = 1;
    std::optional<qint64> limit;
    QStringList words;
    std::optional<QString> mode;
    QString label;
    bool flag = false;
    std::optional<QList<Entry>> entries;

    static constexpr auto fields = std::tuple {
        json::field("topRatio", &Edited::topRatio, 1.0),
        json::field("count", &Edited::count, qint64(1)),
        json::field("limit", &Edited::limit),
        json::field("words", &Edited::words),
        json::field("mode", &Edited::mode),
        json::field("label", &Edited::label),
        json::field("flag", &Edited::flag),
        json::field("entries", &Edited::entries),
    };
};

// The stored form of an Edited that read nothing. The empty optionals limit, mode and entries have
// no key here, so a row that expects them empty simply leaves them out.
const QJsonObject kDefaults {
    {"topRatio", 1}, {"count", 1}, {"words", QJsonArray()}, {"label", ""}, {"flag", false}};

// Turns a row's comma-separated names into switches. An empty text names none, and a name without
// a line below changes nothing, so a new adaptation needs its own line here.
json::Adaptations adaptationsNamed(const QString &names)
{
    json::Adaptations a;
    for (const QString &name : names.split(u',', Qt::SkipEmptyParts)) {
        // Or-assignment keeps a switch that an earlier name turned on: in "wire,numbers" the
        // second pass must not clear wireKeys.
        a.wireKeys |= name == u"wire";
        a.numberTexts |= name == u"numbers";
        a.textAsList |= name == u"list";
        a.textOnlyFromValues |= name == u"text";
        a.sameKindOnly |= name == u"kind";
        a.dropUnreadableEntries |= name == u"entries";
    }
    return a;
}

} // namespace

class TstAdaptations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The third column lists only the members expected to differ from kDefaults; an empty object
    // there means that the input left the whole record at its defaults.
    void adapted_data()
    {
        QTest::addColumn<QString>("adaptations");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("changed");

        QTest::newRow("wire key read")
            << "wire" << QJsonObject {{"top_ratio", 0.5}} << QJsonObject {{"topRatio", 0.5}};
        QTest::newRow("own key wins over the wire key")
            << "wire" << QJsonObject {{"topRatio", 0.4}, {"top_ratio", 0.5}}
            << QJsonObject {{"topRatio", 0.4}};
        QTest::newRow("wire key unread without the adaptation")
            << "" << QJsonObject {{"top_ratio", 0.5}} << QJsonObject();
        // The null stands under the field's own key, yet topRatio ends at 1.0, just as if the key
        // were absent.
        QTest::newRow("a null is missing")
            << "wire" << QJsonObject {{"topRatio", QJsonValue::Null}} << QJsonObject();

        QTest::newRow("number text with blanks")
            << "numbers" << QJsonObject {{"topRatio", " 0.25 "}, {"count", " 3"}}
            << QJsonObject {{"topRatio", 0.25}, {"count", 3}};
        // The text has a point but a whole value, so count takes 3; the fraction 2.5 further down
        // leaves it at 1.
        QTest::newRow("whole number written with a point")
            << "numbers" << QJsonObject {{"count", "3.0"}} << QJsonObject {{"count", 3}};
        // Both words are spellings of floating-point values that are not finite, so topRatio stays
        // 1.0 and count stays 1.
        QTest::newRow("text of no finite number: default")
            << "numbers" << QJsonObject {{"topRatio", "inf"}, {"count", "nan"}} << QJsonObject();
        QTest::newRow("fraction for a whole number: default")
            << "numbers" << QJsonObject {{"count", 2.5}} << QJsonObject();
        // limit has no default to fall back on, so the failed read shows as a missing key in the
        // stored form.
        QTest::newRow("unreadable optional whole number stays empty")
            << "numbers" << QJsonObject {{"limit", "x"}} << QJsonObject();
        // The bound itself is refused. 9e15 lies a little below 2^53 (9007199254740992), so a
        // double could still hold it exactly.
        QTest::newRow("whole number of 9e15 or more stays empty")
            << "numbers" << QJsonObject {{"limit", 9e15}} << QJsonObject();
        QTest::newRow("a Boolean is left to the conversions")
            << "numbers" << QJsonObject {{"count", true}} << QJsonObject {{"count", 1}};
        // The same text gives 0.25 in the first row of this group; here its blanks keep it from
        // converting and topRatio stays 1.0.
        QTest::newRow("number text without the adaptation keeps its blanks")
            << "" << QJsonObject {{"topRatio", " 0.25 "}} << QJsonObject();

        QTest::newRow("one text is a list of one")
            << "list" << QJsonObject {{"words", "x"}} << QJsonObject {{"words", QJsonArray {"x"}}};
        // The blanks around the brackets do not make this one word: the text is read as a JSON
        // list of two.
        QTest::newRow("list written as JSON text with blanks")
            << "list" << QJsonObject {{"words", " [\"a\",\"b\"] "}}
            << QJsonObject {{"words", QJsonArray {"a", "b"}}};
        // A text that opens like a list but does not parse is kept whole as the only element, so
        // nothing the user typed is lost.
        QTest::newRow("text that is no JSON list is one word")
            << "list" << QJsonObject {{"words", "[broken"}}
            << QJsonObject {{"words", QJsonArray {"[broken"}}};

        // mode is optional and stays empty; label in the next row is a plain text and takes its
        // default "" instead.
        QTest::newRow("text from a list: none")
            << "text" << QJsonObject {{"mode", QJsonArray {1}}} << QJsonObject();
        QTest::newRow("text from an object: default")
            << "text" << QJsonObject {{"label", QJsonObject {{"a", 1}}}} << QJsonObject();
        QTest::newRow("text from a number still converts")
            << "text" << QJsonObject {{"label", 5}} << QJsonObject {{"label", "5"}};

        QTest::newRow("same kind: members as written")
            << "kind"
            << QJsonObject {{"label", "l"}, {"count", 4}, {"flag", true},
                   {"words", QJsonArray {"w"}}}
            << QJsonObject {
                   {"label", "l"}, {"count", 4}, {"flag", true}, {"words", QJsonArray {"w"}}};
        // The values are near misses, such as the text "3" for a number or a single object for a
        // list of them. None is converted: count stays 1, and mode and entries stay empty.
        QTest::newRow("same kind: another kind takes the default")
            << "kind"
            << QJsonObject {{"label", 5}, {"count", "3"}, {"flag", "true"}, {"words", "w"},
                   {"mode", false}, {"entries", QJsonObject {{"a", "x"}}}}
            << QJsonObject();
        // 3.5 is a number like count, but being the right kind is not enough: it is neither
        // rounded nor cut to 3.
        QTest::newRow("same kind: fraction for a whole number")
            << "kind" << QJsonObject {{"count", 3.5}} << QJsonObject();

        // Of four elements the 5 and the "y" go, and the two objects stay in their order, "x"
        // before "z".
        QTest::newRow("entries that are no object are left out")
            << "entries"
            << QJsonObject {{"entries",
                   QJsonArray {QJsonObject {{"a", "x"}}, 5, "y", QJsonObject {{"a", "z"}}}}}
            << QJsonObject {
                   {"entries", QJsonArray {QJsonObject {{"a", "x"}}, QJsonObject {{"a", "z"}}}}};
        QTest::newRow("entries as JSON text")
            << "entries" << QJsonObject {{"entries", " [{\"a\":\"x\"}]"}}
            << QJsonObject {{"entries", QJsonArray {QJsonObject {{"a", "x"}}}}};
        // The result is an empty optional, not an empty list: the stored form has no "entries"
        // key.
        QTest::newRow("entries of another kind: none")
            << "entries" << QJsonObject {{"entries", 5}} << QJsonObject();
        // The list keeps its length here: the 5 becomes an Entry whose a is "", where the
        // adaptation would have dropped it.
        QTest::newRow("without the adaptation an unreadable entry reads as an empty one")
            << "" << QJsonObject {{"entries", QJsonArray {5}}}
            << QJsonObject {{"entries", QJsonArray {QJsonObject {{"a", ""}}}}};
    }
    // Checks the record through its stored form: the row's changes are laid over kDefaults,
    // replacing values of the same key, and the whole objects are compared. A member that changed
    // without being listed therefore fails the row too.
    void adapted()
    {
        QFETCH(QString, adaptations);
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, changed);
        const std::optional<Edited> read
            = json::decodeObject<Edited>(QJsonValue(input), adaptationsNamed(adaptations));
        // Ends the test when nothing was decoded, before the optional is dereferenced below.
        QVERIFY(read);
        QJsonObject expected = kDefaults;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(json::toStored(*read), expected);
    }

    // Two texts are valid JSON of another kind and one is an object cut short; all three must give
    // no record, rather than one filled with defaults.
    void onlyObjectsAreRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("a list") << QByteArray("[1]");
        QTest::newRow("a number") << QByteArray("5");
        QTest::newRow("no JSON") << QByteArray("{");
    }
    void onlyObjectsAreRead()
    {
        QFETCH(QByteArray, json);
        QVERIFY(
            !json::decodeObject<Edited>(json, adaptationsNamed(QStringLiteral("wire,numbers"))));
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TstAdaptations)
#include "tst_adaptations.moc"
