// The strict reader's integers: any integer that fits the field, written as an integer or as a
// number without fraction; nothing else. And the reader's buffers: kept for small documents,
// given back after a large one, read or refused.
#include "json/strict_decoder.h"
#include <QJsonObject>
#include <QTest>

using namespace quillora;

// Each `_data` slot fills a table, and the slot of the same name runs once per row, decoding
// through json::decodeStrict. A row states whether the document is accepted or what it reads as,
// and refusals must arrive as json::DecodingError. The buffers looked at through
// json::strict::parser() outlive a single call, so the buffer and surrogate slots decode further
// documents after the row's own to show that nothing of it lingers.
class TstStrictDecoder : public QObject
{
    Q_OBJECT

private slots:
    void integers_data();
    void integers();
    void buffersAfterADocument_data();
    void buffersAfterADocument();
    void loneSurrogateEscapes_data();
    void loneSurrogateEscapes();
};

// The three flags are set separately because the ranges overlap instead of nesting: 4294967295
// fits quint32 but not qint32, and -100 the reverse. Rows refused by all three types carry 0 in
// `expected`, which is then not compared.
void TstStrictDecoder::integers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fitsInt64");
    QTest::addColumn<bool>("fitsInt32");
    QTest::addColumn<bool>("fitsUInt32");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("positive") << QByteArray("12") << true << true << true << qint64(12);
    QTest::newRow("negative") << QByteArray("-100") << true << true << false << qint64(-100);
    QTest::newRow("zero") << QByteArray("0") << true << true << true << qint64(0);
    QTest::newRow("smallest of 32 bits")
        << QByteArray("-2147483648") << true << true << false << qint64(-2147483648LL);
    // One below the qint32 minimum: a narrowing that wrapped would give 2147483647 here instead of
    // an exception.
    QTest::newRow("below 32 bits")
        << QByteArray("-2147483649") << true << false << false << qint64(-2147483649LL);
    QTest::newRow("above signed 32 bits")
        << QByteArray("4294967295") << true << false << true << qint64(4294967295LL);
    // The minimum comes from numeric_limits because 9223372036854775808 is already too large for
    // qint64 before a minus sign is applied to it.
    QTest::newRow("smallest of 64 bits") << QByteArray("-9223372036854775808") << true << false
                                         << false << std::numeric_limits<qint64>::min();
    QTest::newRow("integral fraction") << QByteArray("-3.0") << true << true << false << qint64(-3);
    QTest::newRow("fraction") << QByteArray("3.5") << false << false << false << qint64(0);
    // The inner quotes belong to the JSON, so this is a text. The conversions in
    // tst_transformer.cpp do read numbers from texts; the strict reader must not.
    QTest::newRow("numeric text") << QByteArray(R"("12")") << false << false << false << qint64(0);
    // This is 2^64 - 1, which a wrapping cast to qint64 would turn into -1.
    QTest::newRow("above 64 bits")
        << QByteArray("18446744073709551615") << false << false << false << qint64(0);
}

void TstStrictDecoder::integers()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fitsInt64);
    QFETCH(bool, fitsInt32);
    QFETCH(bool, fitsUInt32);
    QFETCH(qint64, expected);

    if (fitsInt64)
        QCOMPARE(json::decodeStrict<qint64>(json), expected);
    else
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, (void)json::decodeStrict<qint64>(json));
    // The narrow results are widened to qint64 so that one `expected` column serves all three
    // types; 4294967295 read as quint32 stays positive that way.
    if (fitsInt32)
        QCOMPARE(qint64(json::decodeStrict<qint32>(json)), expected);
    else
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, (void)json::decodeStrict<qint32>(json));
    if (fitsUInt32)
        QCOMPARE(qint64(json::decodeStrict<quint32>(json)), expected);
    else
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, (void)json::decodeStrict<quint32>(json));
}

namespace {

// A list of `count` numbers (or texts) as JSON.
QByteArray numberList(int count, bool asTexts = false)
{
    // Element i has the value i, which lets buffersAfterADocument() predict the last number from
    // the length. A count of 3 gives [0,1,2], or ["0","1","2"] as texts, and 0 gives [].
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        json += asTexts ? '"' + QByteArray::number(i) + '"' : QByteArray::number(i);
    }
    return json + ']';
}

} // namespace

void TstStrictDecoder::buffersAfterADocument_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("kept");

    const QByteArray small = numberList(100);
    const QByteArray large = numberList(30000);
    // The "large" rows only mean something above the kept capacity. 30000 numbers make 168891
    // bytes; if the constant is raised past that, this fails before a row is added, and the count
    // must grow too.
    QVERIFY(std::size_t(large.size()) > json::strict::kKeptCapacity);
    QTest::newRow("small") << small << false << true;
    // Well-formed JSON, refused because its elements are texts where QList<int> needs integers.
    QTest::newRow("small, refused") << numberList(100, true) << true << true;
    QTest::newRow("large") << large << false << false;
    QTest::newRow("large, refused") << numberList(30000, true) << true << false;
    // Without the closing bracket the elements are all good and the document fails only at its
    // end, after the whole list has gone by.
    QTest::newRow("large, no JSON") << large.chopped(1) << true << false;
}

void TstStrictDecoder::buffersAfterADocument()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, refused);
    QFETCH(bool, kept);

    // The stream's events grew the buffers before.
    QCOMPARE(json::decodeStrict<QList<int>>(numberList(10)).size(), 10);
    // Starting from a capacity above zero makes the later check meaningful: zero afterwards then
    // means given back, not never grown.
    QVERIFY(json::strict::parser().capacity() > 0);
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, (void)json::decodeStrict<QList<int>>(json));
    } else {
        const QList<int> numbers = json::decodeStrict<QList<int>>(json);
        // A list of n numbers has n - 1 commas, so 29999 commas stand for 30000 numbers, the last
        // being 29999.
        QCOMPARE(numbers.size(), json.count(',') + 1);
        QCOMPARE(numbers.constLast(), numbers.size() - 1);
    }
    QVERIFY(json::strict::parser().capacity() <= json::strict::kKeptCapacity);
    // Not kept means no capacity at all, which is stricter than the upper bound checked just
    // before.
    QCOMPARE(json::strict::parser().capacity() > 0, kept);
    // The next document reads as well as ever.
    QCOMPARE(json::decodeStrict<QList<int>>(numberList(3)), QList<int>({0, 1, 2}));
}

namespace {

// Appends unit by unit, so that an unpaired surrogate half can stand in an expected text as it is.
QString units(std::initializer_list<char16_t> list)
{
    QString out;
    for (const char16_t unit : list)
        out.append(QChar(unit));
    return out;
}

} // namespace

// A lone half of a surrogate pair is read as that UTF-16 unit, as a JavaScript reader does, in
// a text, a key and a value kept as it is.
void TstStrictDecoder::loneSurrogateEscapes_data()
{
    // The raw literals hand the escapes to the reader undecoded. `expected` is one text even for
    // lists and objects, whose parts loneSurrogateEscapes() joins.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("high half at the end") << QByteArray(R"("a\ud83d")") << units({u'a', 0xD83D});
    QTest::newRow("low half at the start") << QByteArray(R"("\udc4bb")") << units({0xDC4B, u'b'});
    QTest::newRow("both halves") << QByteArray(R"("\ud83d\udc4b")") << QStringLiteral("👋");
    QTest::newRow("pair beside a lone half")
        << QByteArray(R"("\ud83d\udc4b\uD83D")") << QStringLiteral("👋") + QChar(0xD83D);
    QTest::newRow("high half before a letter")
        << QByteArray(R"("\ud83dz")") << units({0xD83D, u'z'});
    QTest::newRow("two high halves") << QByteArray(R"("\ud83d\ud83d")") << units({0xD83D, 0xD83D});
    // Low before high forms no pair, so both units must survive in this order, unlike in "both
    // halves".
    QTest::newRow("halves reversed") << QByteArray(R"("\udc4b\ud83d")") << units({0xDC4B, 0xD83D});
    // In the first element the backslash itself is escaped, so six plain characters follow from
    // it; only the second element holds a real escape.
    QTest::newRow("escaped backslash is no escape")
        << QByteArray(R"(["\\ud83d", "\ud83d"])") << QStringLiteral("\\ud83d") + QChar(0xD83D);
    QTest::newRow("kept value") << QByteArray(R"({"k":{"\udc4b":"x\ud83d"}})")
                                << units({0xDC4B, u'x', 0xD83D});
    QTest::newRow("map key") << QByteArray(R"({"m":{"\ud83d":"v"}})") << units({0xD83D, u'v'});
}

void TstStrictDecoder::loneSurrogateEscapes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QString got;
    // Two branches are chosen by row name, so renaming "kept value" or "map key" in the table
    // sends that row to the plain text branch.
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "kept value") {
        const QJsonObject k
            = json::decodeStrict<QJsonObject>(json).value(QStringLiteral("k")).toObject();
        // Key and value are joined in that order, giving DC4B, x, D83D for the "kept value" row.
        got = k.keys().first() + k.value(k.keys().first()).toString();
    } else if (tag == "map key") {
        const auto map = json::decodeStrict<QMap<QString, QMap<QString, QString>>>(json).value(
            QStringLiteral("m"));
        got = map.firstKey() + map.first();
    } else if (json.startsWith('[')) {
        got = json::decodeStrict<QStringList>(json).join(QString());
    } else {
        got = json::decodeStrict<QString>(json);
    }
    QCOMPARE(got, expected);
    // The next document, without lone halves, reads its characters of the last block as they are.
    QCOMPARE(json::decodeStrict<QString>(QByteArray("\"\xF4\x8F\xBF\xBD\"")),
        QString::fromUcs4(U"\U0010FFFD"));
    // Such a character beside a lone half could not be told from a carried half: that document
    // is refused rather than read wrong.
    QVERIFY_THROWS_EXCEPTION(json::DecodingError,
        (void)json::decodeStrict<QString>(QByteArray("\"\xF4\x8F\xBF\xBD\\ud83d\"")));
    // The same character U+10FFFD, now written as an escaped pair: the refusal must not depend on
    // how it is spelled.
    QVERIFY_THROWS_EXCEPTION(json::DecodingError,
        (void)json::decodeStrict<QString>(QByteArray(R"("\udbff\udffd\ud83d")")));
}

QTEST_GUILESS_MAIN(TstStrictDecoder)
#include "tst_strict_decoder.moc"
