/*
 * Checks the streaming JSON writer byte for byte against Qt's compact output. Fixed rows cover
 * escapes, surrogates, number forms and key order, and a seeded loop covers random doubles. Both
 * go through writerBytes and documentBytes, which turn one value into text each way. The remaining
 * tests drive the writer's own calls: strings opened inside strings, members merged into an
 * object, and a rewind to a mark after a failure.
 */
#include "json/compact_writer.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <bit>
#include <cmath>
#include <limits>

using namespace quillora;

// The writer must give the bytes QJsonDocument::Compact gives for the same value: stored
// requests written either way are compared as text.

namespace {

QByteArray documentBytes(const QJsonValue &value)
{
    // QJsonDocument takes only containers: the value is written in an array, brackets cut.
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // For the value 5 the array is written as [5]; starting at byte 1 and taking two bytes fewer
    // leaves 5.
    return array.mid(1, array.size() - 2);
}

// The writer puts its text into the array it is given, so out is declared first and outlives it.
QByteArray writerBytes(const QJsonValue &value)
{
    QByteArray out;
    json::CompactWriter writer(out);
    writer.value(value);
    return out;
}

// Builds a text from raw UTF-16 units, which lets a row hold unpaired surrogates and noncharacters
// exactly as listed.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t u : list)
        text.append(QChar(u));
    return text;
}

} // namespace

class TstCompactWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsQJsonDocument_data()
    {
        QTest::addColumn<QJsonValue>("value");

        QTest::newRow("empty text") << QJsonValue(QString());
        QTest::newRow("quotes, backslash and slash")
            << QJsonValue(QStringLiteral("say \"hi\" \\ a/b"));
        QTest::newRow("named escapes") << QJsonValue(QStringLiteral("\b\f\n\r\t"));
        // The edges of the control ranges: JSON requires escapes up to 0x1f, while 0x7f, 0x80 and
        // 0x9f may stand as they are.
        QTest::newRow("other controls and DEL")
            << QJsonValue(units({0x0, 0x1, 0x1f, 0x7f, 0x80, 0x9f}));
        QTest::newRow("Chinese") << QJsonValue(
            QStringLiteral("这是一个很长的回答，其中有**粗体**字"));
        QTest::newRow("beyond the BMP") << QJsonValue(QString::fromUcs4(U"😀 𝄞 \U0010FFFF"));
        // A high surrogate needs a low one after it; here the text ends first, so a look at the
        // next unit must stop at the end.
        QTest::newRow("lone high surrogate at the end") << QJsonValue(units({'a', 0xd83d}));
        QTest::newRow("lone low surrogate") << QJsonValue(units({0xde00, 'b'}));
        // Both halves are present but low comes first, so neither may be joined to the other as a
        // pair.
        QTest::newRow("surrogates in the wrong order") << QJsonValue(units({0xde00, 0xd83d}));
        QTest::newRow("U+FFFF and U+FFFE") << QJsonValue(units({0xffff, 0xfffe, 0xfeff}));
        // The 10000 two-byte letters take 20000 bytes in UTF-8. The quote after them forces an
        // escape in the middle, and 5000 ASCII letters follow it.
        QTest::newRow("a text longer than one run")
            << QJsonValue(QString(10000, u'é') + u'"' + QString(5000, u'x'));

        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("zero") << QJsonValue(0.0);
        QTest::newRow("negative zero") << QJsonValue(-0.0);
        QTest::newRow("fraction") << QJsonValue(0.1);
        // This is the double that 0.1 + 0.2 gives; with fewer than 17 significant digits it would
        // read back as another value.
        QTest::newRow("shortest round trip") << QJsonValue(0.30000000000000004);
        QTest::newRow("whole double below 2^53") << QJsonValue(1e15);
        QTest::newRow("negative whole double below 2^53") << QJsonValue(-1e15);
        QTest::newRow("2^53") << QJsonValue(9007199254740992.0);
        QTest::newRow("whole double above 2^53") << QJsonValue(1e16);
        // The largest finite double; the next row holds the smallest positive one.
        QTest::newRow("huge") << QJsonValue(1.7976931348623157e308);
        QTest::newRow("tiny") << QJsonValue(5e-324);
        QTest::newRow("small exponent") << QJsonValue(1e-7);
        // JSON has no spelling for infinity or NaN, so these two rows expect null.
        QTest::newRow("infinity is null") << QJsonValue(std::numeric_limits<double>::infinity());
        QTest::newRow("NaN is null") << QJsonValue(std::numeric_limits<double>::quiet_NaN());
        // This is 2^53 + 1, which no double can hold: a writer that went through double would end
        // it in 992 instead of 993.
        QTest::newRow("integer above 2^53 keeps its digits")
            << QJsonValue(qint64(9007199254740993));
        QTest::newRow("largest integer") << QJsonValue(std::numeric_limits<qint64>::max());
        QTest::newRow("smallest integer") << QJsonValue(std::numeric_limits<qint64>::min());
        QTest::newRow("negative integer") << QJsonValue(-100);

        QTest::newRow("empty containers") << QJsonValue(QJsonArray {QJsonArray(), QJsonObject()});
        QTest::newRow("nested containers") << QJsonValue(QJsonObject {
            {"b", QJsonArray {1, "x", QJsonObject {{"z", true}, {"a", QJsonValue::Null}}}},
            {"a", QJsonObject {{"k", 2.5}}}});
        // QJsonObject keeps keys in QString order (UTF-16 units), not in UTF-8 order.
        QTest::newRow("key order") << QJsonValue(QJsonObject {{"b", 1}, {"a", 2}, {"B", 3},
            {"é", 4}, {QString::fromUcs4(U"😀"), 5}, {units({0xffff}), 6}, {"", 7}, {"a\"b", 8}});
    }
    void sameBytesAsQJsonDocument()
    {
        QFETCH(QJsonValue, value);
        QCOMPARE(writerBytes(value), documentBytes(value));
    }

    // The fixed seed gives the same 20000 numbers on every run, so a failure can be repeated. The
    // four cases take turns, 5000 numbers each.
    void randomNumbersAsQJsonDocument()
    {
        QRandomGenerator random(20240229);
        for (int i = 0; i < 20000; ++i) {
            double d = 0;
            switch (i % 4) {
            case 0:
                // Any bit pattern at all, which lets in subnormals, infinities and NaNs as well as
                // ordinary numbers.
                d = std::bit_cast<double>(random.generate64());
                break;
            case 1:
                // A value from 0 up to 1 scaled by a power of two from -60 to 59, for fractions of
                // very different sizes.
                d = std::ldexp(random.generateDouble(), int(random.bounded(120)) - 60);
                break;
            case 2:
                // The shift by 0 to 63 bits spreads whole numbers over all lengths and keeps their
                // sign; without it nearly all would have 18 or 19 digits.
                d = double(qint64(random.generate64()) >> random.bounded(64));
                break;
            default:
                // Amounts from 0 to 10000 with at most two decimals, such as 1234.56.
                d = std::round(random.generateDouble() * 1e6) / 100.0;
                break;
            }
            // Case 1 gives no negative numbers by itself; i % 8 == 1 picks every second one of
            // them to be negated.
            if (i % 8 == 1)
                d = -d;
            QCOMPARE(writerBytes(QJsonValue(d)), documentBytes(QJsonValue(d)));
        }
    }

    // A record kept as JSON text in another record: written in one pass, the same as writing
    // the inner text first and then the outer record, at any depth.
    // A long text (an answer) is written into room taken for it at once, escapes and all.
    void stringsInsideStrings_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("repeats");
        QTest::newRow("one level") << 1 << 1;
        QTest::newRow("two levels") << 2 << 1;
        QTest::newRow("long text at the top") << 0 << 20000;
        QTest::newRow("long text two levels down") << 2 << 20000;
    }
    // Builds the expected text from the inside out, one wrapping object per level, and then writes
    // the same thing from the outside in with one writer.
    void stringsInsideStrings()
    {
        QFETCH(int, depth);
        QFETCH(int, repeats);
        // A quote in content is written as \" at depth 0 and as \\\" at depth 1, since each
        // enclosing string escapes the backslashes of the one inside it. The lone surrogate closes
        // each repeat and is followed by a letter or the end, so it never pairs up.
        const QJsonObject inner {
            {"content",
                (QStringLiteral("a \"quoted\" \\ line\n\t😀") + units({0xd800})).repeated(repeats)},
            {"n", 3}, {"list", QJsonArray {"x", false}}};

        QJsonValue expected = inner;
        for (int i = 0; i < depth; ++i)
            expected
                = QJsonObject {{"body", QString::fromUtf8(documentBytes(expected))}, {"host", "h"}};

        QByteArray out;
        json::CompactWriter writer(out);
        for (int i = 0; i < depth; ++i) {
            writer.beginObject();
            writer.key(u"body");
            writer.beginString();
        }
        // Written once, with one string open per level, so its bytes pass through the escapes of
        // all of them.
        writer.value(inner);
        // Closes each level in the reverse order of opening. "host" is written after "body"
        // because QJsonObject sorts its keys, and the expected text has them in that order.
        for (int i = 0; i < depth; ++i) {
            writer.endString();
            writer.key(u"host");
            writer.string(u"h");
            writer.endObject();
        }
        QCOMPARE(out, documentBytes(expected));
    }

    // Written members merge with the small ones in key order, wherever they fall.
    void writtenMembersMergeInKeyOrder()
    {
        // The written members are handed over as e, a, c, out of order on purpose: a belongs
        // before b, c between b and d, and e after d.
        const QJsonObject small {{"b", 1}, {"d", 2}};
        QByteArray out;
        json::CompactWriter writer(out);
        // The returned function keeps only the pointer t, which stays valid because the texts
        // given to it are literals.
        const auto text
            = [](const char16_t *t) { return [t](json::CompactWriter &w) { w.string(t); }; };
        writer.object(
            small, {{u"e", text(u"last")}, {u"a", text(u"first")}, {u"c", text(u"between")}});
        QCOMPARE(out,
            documentBytes(
                QJsonObject {{"a", "first"}, {"b", 1}, {"c", "between"}, {"d", 2}, {"e", "last"}}));
    }

    // A member whose writer throws is cut away whole, open containers and strings included.
    void rewindDropsAHalfWrittenMember()
    {
        QByteArray out;
        json::CompactWriter writer(out);
        writer.beginObject();
        // Taken after the opening brace, so the rewind keeps the outer object open and drops what
        // follows.
        const json::CompactWriter::Mark mark = writer.mark();
        try {
            writer.key(u"body");
            writer.beginString();
            writer.beginObject();
            writer.key(u"list");
            writer.beginArray();
            writer.integer(1);
            // At this point an array, an object and a string are open inside the outer object;
            // none of them gets its closing call.
            throw std::runtime_error("not writable");
        } catch (const std::runtime_error &) {
            writer.rewind(mark);
        }
        // Shows that the state went back along with the bytes: "host" gets no comma before it, and
        // the quote in its value is escaped for one level, not for a string inside a string.
        writer.key(u"host");
        writer.string(u"h\"");
        writer.endObject();
        QCOMPARE(out, QByteArray("{\"host\":\"h\\\"\"}"));
    }
};

QTEST_APPLESS_MAIN(TstCompactWriter)
#include "tst_compact_writer.moc"
