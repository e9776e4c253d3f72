/*
 * Holds the tokenizer to recorded ids and to itself. Two corpora of JSON lines and a few literal
 * lists fix the expected ids, while other tests compare two routes to one result: encode against
 * count, small merges against large ones, cached runs against splitting and merging by hand. The
 * merge cache outlives a tokenizer object, so tests that depend on what it holds clear it through
 * the static call first. Generated texts use fixed seeds, which makes a failure repeatable.
 */
#include "chat/gpt3_tokenizer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

using namespace quillora;

namespace {

// One corpus entry: a text and the ids it must encode to, in order.
struct Case
{
    QString text;
    QList<int> tokens;
};

// Reads one JSON object a line. A file that cannot be opened gives an empty list rather than a
// failure here, so callers have to check that they got cases.
QList<Case> readCases(const QString &path)
{
    QList<Case> cases;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cases;
    while (!file.atEnd()) {
        QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Qt's UTF-8 decoding drops a byte order mark that begins a string; escaped, it stays.
        line.replace("\xEF\xBB\xBF", "\\ufeff");
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Case c;
        c.text = o.value(QLatin1String("text")).toString();
        for (const QJsonValue &v : o.value(QLatin1String("tokens")).toArray())
            c.tokens << v.toInt();
        cases << c;
    }
    return cases;
}

QString referenceCases()
{
    // The macro must expand to a plain string literal, because it is joined to the file name by
    // literal concatenation.
    return QStringLiteral(QUILLORA_BPE_FIXTURES "/cases.jsonl");
}
QString ownCases()
{
    return QStringLiteral(QUILLORA_TEST_DATA "/bpe_cases.jsonl");
}

// Splits a text and turns each piece back into a QString for comparison. The named byte array
// keeps the bytes alive while the views are read, and each piece is copied out before it goes. A
// cut inside a character would show up as replacement characters.
QStringList pieces(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QStringList out;
    for (std::string_view p : Gpt3Tokenizer::splitPieces({utf8.constData(), size_t(utf8.size())}))
        out << QString::fromUtf8(p.data(), qsizetype(p.size()));
    return out;
}

} // namespace

class TstGpt3Tokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order they are declared, so this one has to stay first: after
    // another test has used the tokenizer there is no first load left to race for.
    void firstUseFromManyThreads();
    void matchesReference_data();
    void matchesReference();
    void splitsLikeTheReferencePattern_data();
    void splitsLikeTheReferencePattern();
    void mergeFormsAgree_data();
    void mergeFormsAgree();
    void countsWithoutDecodingIds();
    void cacheGivesTheSameIdsAgain();
    void fullCacheStartsOverWithSameIds();
    void cacheStaysWithinItsBytes();
    void clearingTheCacheGivesItsMemoryBack();
    void unpairedSurrogatesCountAsReplacementCharacter_data();
    void unpairedSurrogatesCountAsReplacementCharacter();
    void invalidUtf8IsCountedBytewise();
    void longTextCountsAsItsWholeUtf8_data();
    void longTextCountsAsItsWholeUtf8();
};

// Runs first, so the vocabulary is loaded by several threads racing for it.
void TstGpt3Tokenizer::firstUseFromManyThreads()
{
    const QString text
        = QStringLiteral("The quick brown fox jumps over the lazy dog. 敏捷的棕色狐狸。");
    // The first thread to finish swaps its count in for -1. For the others the exchange fails and
    // loads the stored count into expected, which they compare with their own. With counts 20, 20
    // and 21 arriving in that order, mismatches ends at 1.
    std::atomic<int> mismatches = 0;
    std::atomic<qsizetype> first = -1;
    QList<QThread *> threads;
    for (int i = 0; i < 8; ++i) {
        // The lambda holds these locals by reference, so the threads must be waited for before the
        // function returns.
        threads << QThread::create([&] {
            Gpt3Tokenizer tokenizer;
            const qsizetype n = tokenizer.count(text);
            qsizetype expected = -1;
            if (!first.compare_exchange_strong(expected, n) && expected != n)
                ++mismatches;
        });
    }
    // Started in a loop of their own, once all are created, so that their first calls fall close
    // together.
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(30'000));
        delete t;
    }
    // Asked only after the threads are done, so that this call cannot be the one that loads the
    // vocabulary.
    QVERIFY(Gpt3Tokenizer::isAvailable());
    QCOMPARE(mismatches.load(), 0);
    // Threads that all counted nothing would agree as well, so agreement alone is not enough.
    QVERIFY(first.load() > 0);
}

void TstGpt3Tokenizer::matchesReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("tokens");
    const QList<Case> own = readCases(ownCases());
    QVERIFY2(!own.isEmpty(), qPrintable(ownCases()));
    // Numbers the cases, not the lines of the file: blank lines are skipped in reading and do not
    // count here.
    int line = 0;
    for (const Case &c : own)
        QTest::addRow("own corpus line %d", ++line) << c.text << c.tokens;
    line = 0;
    for (const Case &c : readCases(referenceCases()))
        QTest::addRow("reference corpus line %d", ++line) << c.text << c.tokens;
    // The counter has moved only if the reference corpus gave at least one case, so a missing file
    // fails instead of leaving its rows out unnoticed.
    QVERIFY2(line > 0, qPrintable(referenceCases()));
}

void TstGpt3Tokenizer::matchesReference()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, tokens);
    Gpt3Tokenizer tokenizer;
    QCOMPARE(tokenizer.encode(text), tokens);
    QCOMPARE(tokenizer.count(text), tokens.size());
}

void TstGpt3Tokenizer::splitsLikeTheReferencePattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Here u("x") calls this lambda, which decodes UTF-8; it is not the u"x" literal prefix.
    auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("blank joins the word after it")
        << u("hello world") << QStringList {u("hello"), u(" world")};
    QTest::newRow("contractions are cut off lower case only")
        << u("I'm they'll don't WE'RE")
        << QStringList {u("I"), u("'m"), u(" they"), u("'ll"), u(" don"), u("'t"), u(" WE"), u("'"),
               u("RE")};
    // The blank takes the apostrophe with it as punctuation, so the s that follows is a word of
    // its own and no contraction is seen.
    QTest::newRow("apostrophe after a blank is punctuation")
        << u("a 's") << QStringList {u("a"), u(" '"), u("s")};
    // Of the three blanks two form a piece, and the third goes with the letter.
    QTest::newRow("white space run leaves its last blank to the word")
        << u("a   b") << QStringList {u("a"), u("  "), u(" b")};
    // The run gives up its last character here too, but only a blank can join a word, so the
    // second newline becomes a separate piece.
    QTest::newRow("newline before a word stands alone")
        << u("a\n\nb") << QStringList {u("a"), u("\n"), u("\n"), u("b")};
    QTest::newRow("trailing white space stays whole")
        << u("a \n ") << QStringList {u("a"), u(" \n ")};
    QTest::newRow("digits and letters part")
        << u("abc123 456x") << QStringList {u("abc"), u("123"), u(" 456"), u("x")};
    QTest::newRow("punctuation run keeps its blank")
        << u("hi !?.") << QStringList {u("hi"), u(" !?.")};
    QTest::newRow("next-line character is white space")
        << u("a\u0085b") << QStringList {u("a"), u("\u0085"), u("b")};
    // The mark comes after a blank on purpose: decoding a piece that began with it would drop it,
    // and the comparison would miss it.
    QTest::newRow("byte order mark is not white space")
        << u("a \uFEFFb") << QStringList {u("a"), u(" \uFEFF"), u("b")};
    // The accent is neither letter, digit nor white space, so it ends the word and the s after it
    // starts a new piece.
    QTest::newRow("combining mark is not a letter")
        << u("cafe\u0301s") << QStringList {u("cafe"), u("\u0301"), u("s")};
    // Letters only since Unicode 17 are unassigned in the reference's Unicode 16: the apostrophe
    // then joins them as another mark, and no contraction is cut off.
    QTest::newRow("CJK Extension J is no letter yet")
        << u("\U000323B0's") << QStringList {u("\U000323B0'"), u("s")};
    QTest::newRow("Garay is no letter yet")
        << u("x \U00010940'll") << QStringList {u("x"), u(" \U00010940'"), u("ll")};
    // The counterpart of the two rows above: after a character known as a letter the contraction
    // is cut off.
    QTest::newRow("CJK Extension H is a letter")
        << u("\U00031350's") << QStringList {u("\U00031350"), u("'s")};
    QTest::newRow("ideographic space is white space")
        << u("你好\u3000世界") << QStringList {u("你好"), u("\u3000"), u("世界")};
    // No text gives no pieces at all, not one empty piece.
    QTest::newRow("empty text") << QString() << QStringList {};
}

void TstGpt3Tokenizer::splitsLikeTheReferencePattern()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(pieces(text), expected);
}

// Repeats offer the same pair at many places at once, so the two merge forms must settle ties
// alike. The rows are about 3000 bytes or more; the Chinese one has 24 characters of 3 bytes, 40
// times over, which is 2880 bytes, and no punctuation that would split it.
void TstGpt3Tokenizer::mergeFormsAgree_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one letter repeated") << QString(3000, QLatin1Char('a'));
    QTest::newRow("alternating letters") << QStringLiteral("ab").repeated(1500);
    QTest::newRow("digits") << QStringLiteral("1234567890").repeated(300);
    QTest::newRow("Chinese prose as one piece")
        << QStringLiteral("预报说下午有雨结果中午就下了而且是一下子全倒下来").repeated(40);
    QTest::newRow("emoji run") << QStringLiteral("😀👍🏽🇨🇳").repeated(200);
    QTest::newRow("punctuation") << QStringLiteral("!?-=*").repeated(600);
}

void TstGpt3Tokenizer::mergeFormsAgree()
{
    QFETCH(QString, text);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view piece(utf8.constData(), size_t(utf8.size()));
    std::vector<int> small, large;
    // Both forms are given the whole text as one piece, whatever the splitter would make of it.
    Gpt3Tokenizer::mergeSmall(piece, small);
    Gpt3Tokenizer::mergeLarge(piece, large);
    // Two empty results would be equal too.
    QVERIFY(!small.empty());
    QCOMPARE(large, small);
    // And through the encoder, which picks a form by length.
    Gpt3Tokenizer tokenizer;
    const QList<int> ids = tokenizer.encode(text);
    std::vector<int> viaPieces;
    // The merge functions append to the vector they are given, so the ids of successive pieces add
    // up to those of the whole text.
    for (std::string_view p : Gpt3Tokenizer::splitPieces(piece))
        Gpt3Tokenizer::mergeSmall(p, viaPieces);
    QCOMPARE(std::vector<int>(ids.begin(), ids.end()), viaPieces);
}

void TstGpt3Tokenizer::countsWithoutDecodingIds()
{
    Gpt3Tokenizer tokenizer;
    QCOMPARE(tokenizer.count(QString()), 0);
    QCOMPARE(tokenizer.count(u"hello"), 1);
    QCOMPARE(tokenizer.encode(u"hello"), QList<int> {31373});
    // The special token's text is ordinary text.
    QCOMPARE(tokenizer.encode(u"<|endoftext|>"), (QList<int> {27, 91, 437, 1659, 5239, 91, 29}));
}

void TstGpt3Tokenizer::cacheGivesTheSameIdsAgain()
{
    Gpt3Tokenizer tokenizer;
    const QString text
        = QStringLiteral("Tokenization tokenizes tokenizers; 分词器分词。 Tokenization!");
    const QList<int> first = tokenizer.encode(text);
    QCOMPARE(tokenizer.encode(text), first);
    QCOMPARE(tokenizer.count(text), first.size());
    // From here the order is turned round: count meets the emptied cache first and encode follows
    // it, so neither relies on the other having run before.
    Gpt3Tokenizer::clearCache();
    Gpt3Tokenizer fresh;
    QCOMPARE(fresh.count(text), first.size());
    QCOMPARE(fresh.encode(text), first);
}

void TstGpt3Tokenizer::fullCacheStartsOverWithSameIds()
{
    // More distinct merged pieces than the cache keeps, so it empties itself on the way.
    QString text;
    quint32 state = 12345;
    for (int i = 0; i < 200'000; ++i) {
        text += u' ';
        for (int j = 0; j < 7; ++j) {
            // A linear congruential generator whose product wraps at 32 bits. The letter comes
            // from the upper half because the low bits of such a generator repeat after short
            // periods. The first state is 3554416254, whose upper half 54236 is 2086 × 26, so the
            // first letter is an a.
            state = state * 1103515245u + 12345u;
            text += QChar(u'a' + (state >> 16) % 26);
        }
    }
    const QByteArray utf8 = text.toUtf8();
    std::vector<int> expected;
    // The expected ids come from splitting and merging directly, which makes them independent of
    // what the cache does.
    for (std::string_view p : Gpt3Tokenizer::splitPieces({utf8.constData(), size_t(utf8.size())}))
        Gpt3Tokenizer::mergeSmall(p, expected);
    Gpt3Tokenizer::clearCache();
    Gpt3Tokenizer tokenizer;
    const QList<int> ids = tokenizer.encode(text);
    QCOMPARE(std::vector<int>(ids.begin(), ids.end()), expected);
    QCOMPARE(tokenizer.count(text), qsizetype(expected.size()));
}

namespace {

// Distinct pieces of 12 to 8000 letters, most of them longer than a slot keeps inline.
QString distinctLongPieces(int count, quint32 seed)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += u' ';
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to 7988, which gives lengths from 12 to 8000.
        const int length = 12 + int((seed >> 8) % 7989);
        for (int j = 0; j < length; ++j) {
            seed = seed * 1103515245u + 12345u;
            text += QChar(u'a' + (seed >> 16) % 26);
        }
    }
    return text;
}

} // namespace

void TstGpt3Tokenizer::cacheStaysWithinItsBytes()
{
    Gpt3Tokenizer::clearCache();
    Gpt3Tokenizer tokenizer;
    // About 16 MB of distinct pieces in chunks: the cache starts over on the way, never grows past
    // its bytes, and gives the same ids as merging without it.
    for (int chunk = 0; chunk < 8; ++chunk) {
        // A different seed for each chunk keeps its pieces new to the cache. With 500 pieces of
        // about 4000 letters on average, a chunk is some 2 MB.
        const QString text = distinctLongPieces(500, 777u + quint32(chunk));
        const QList<int> ids = tokenizer.encode(text);
        QVERIFY2(Gpt3Tokenizer::cacheBytes() <= qsizetype(Gpt3Tokenizer::kCacheMaxBytes),
            qPrintable(QString::number(Gpt3Tokenizer::cacheBytes())));
        // The ids are worked out again only for the first chunk, which meets an empty cache, and
        // the last, which comes after the cache has taken in much more than it keeps.
        if (chunk == 0 || chunk == 7) {
            const QByteArray utf8 = text.toUtf8();
            std::vector<int> expected;
            for (std::string_view p :
                Gpt3Tokenizer::splitPieces({utf8.constData(), size_t(utf8.size())}))
                Gpt3Tokenizer::mergeLarge(p, expected);
            QCOMPARE(std::vector<int>(ids.begin(), ids.end()), expected);
            QCOMPARE(tokenizer.count(text), ids.size());
        }
    }
    // One huge piece needs a large merge scratch, which is not kept.
    QVERIFY(tokenizer.count(QString(200'000, u'z')) > 0);
    QVERIFY(Gpt3Tokenizer::cacheBytes() <= qsizetype(Gpt3Tokenizer::kCacheMaxBytes));
}

void TstGpt3Tokenizer::clearingTheCacheGivesItsMemoryBack()
{
    // The size of an untouched cache is read on a new thread, since the calling thread may still
    // hold what earlier tests cached. The -1 stays if the thread never ran, and fails the check
    // below.
    qsizetype fresh = -1;
    std::unique_ptr<QThread> thread(QThread::create([&] { fresh = Gpt3Tokenizer::cacheBytes(); }));
    thread->start();
    QVERIFY(thread->wait(30'000));
    // Even an empty cache takes some bytes; with a zero here the comparison with four times as
    // much would say little.
    QVERIFY(fresh > 0);

    Gpt3Tokenizer tokenizer;
    const QString text = distinctLongPieces(300, 4242u);
    const QList<int> ids = tokenizer.encode(text);
    QVERIFY(Gpt3Tokenizer::cacheBytes() > 4 * fresh);
    Gpt3Tokenizer::clearCache();
    QCOMPARE(Gpt3Tokenizer::cacheBytes(), fresh);
    QCOMPARE(tokenizer.encode(text), ids);
}

void TstGpt3Tokenizer::unpairedSurrogatesCountAsReplacementCharacter_data()
{
    // Ids from the reference tokenizer.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("tokens");
    // Builds the string from raw UTF-16 units, since a lone surrogate has no valid UTF-8 form that
    // a literal could be decoded from.
    auto units = [](std::initializer_list<char16_t> u) {
        return QString(reinterpret_cast<const QChar *>(u.begin()), qsizetype(u.size()));
    };
    QTest::newRow("high surrogate between letters")
        << units({u'a', 0xD800, u'b'}) << QList<int> {64, 4210, 65};
    QTest::newRow("low surrogate at the end") << units({u'x', 0xDC00}) << QList<int> {87, 4210};
    QTest::newRow("high surrogate at the end")
        << units({u'e', u'n', u'd', 0xD83D}) << QList<int> {437, 4210};
    // In this order the two do not form a pair. Each becomes a replacement character, and the two
    // together merge into the single id 6353, after 220 for the blank.
    QTest::newRow("low before high is two")
        << units({u' ', 0xDC00, 0xD800}) << QList<int> {220, 6353};
    // 0xD83D and 0xDE00 combine to U+1F600, which takes the ids 47249 and 222. The third unit has
    // no partner left and gives 4210.
    QTest::newRow("pair beside a lone one")
        << units({0xD83D, 0xDE00, 0xD83D}) << QList<int> {47249, 222, 4210};
}

void TstGpt3Tokenizer::unpairedSurrogatesCountAsReplacementCharacter()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, tokens);
    Gpt3Tokenizer tokenizer;
    QCOMPARE(tokenizer.encode(text), tokens);
    QCOMPARE(tokenizer.count(text), tokens.size());
}

void TstGpt3Tokenizer::invalidUtf8IsCountedBytewise()
{
    Gpt3Tokenizer tokenizer;
    // A lone continuation byte, a truncated sequence and an encoded surrogate.
    const std::string bytes = "ok\x80 \xE4\xBD \xED\xA0\x80!";
    std::vector<int> ids;
    tokenizer.encodeUtf8(bytes, ids);
    QVERIFY(!ids.empty());
    QCOMPARE(tokenizer.countUtf8(bytes), qsizetype(ids.size()));
    for (int id : ids)
        QVERIFY(id >= 0 && id < 50257);
}

// The fragments are joined at random, so contractions, blank runs and wide characters also arise
// across their borders: "we'" followed by "re" makes one.
void TstGpt3Tokenizer::longTextCountsAsItsWholeUtf8_data()
{
    QTest::addColumn<QStringList>("fragments");
    QTest::newRow("English prose")
        << QStringList {u"the "_qs, u"answer"_qs, u" is"_qs, u", "_qs, u"long."_qs, u" 42"_qs};
    QTest::newRow("contractions and apostrophes") << QStringList {
        u"it"_qs, u"'s"_qs, u"'"_qs, u"ll"_qs, u"we'"_qs, u"re"_qs, u"?'"_qs, u"d "_qs, u"''"_qs};
    QTest::newRow("runs of blanks and line breaks") << QStringList {
        u" "_qs, u"   "_qs, u"\n"_qs, u"\n\n"_qs, u"\t"_qs, u"x"_qs, u"\r\n"_qs, u"\u3000"_qs};
    QTest::newRow("Chinese and its punctuation")
        << QStringList {u"中文"_qs, u"，"_qs, u"回答"_qs, u"。"_qs, u"**粗体**"_qs, u"123"_qs};
    QTest::newRow("pictographs beyond the first plane")
        << QStringList {u"😀"_qs, u"a"_qs, u" 😀😀"_qs, u"!"_qs, u"𠀀"_qs};
    QTest::newRow("one run that never breaks") << QStringList {u"a"_qs};
}

// A long text is counted a piece of it at a time; wherever the pieces are cut, the count is the
// one of the whole text at once, also with blanks before and after it.
void TstGpt3Tokenizer::longTextCountsAsItsWholeUtf8()
{
    QFETCH(QStringList, fragments);
    // The fixed seed gives a row the same text on each run.
    QRandomGenerator rng(7);
    QString text;
    while (text.size() < 3 * 1024 * 1024)
        text += fragments.at(rng.bounded(int(fragments.size())));
    Gpt3Tokenizer tokenizer;
    const QByteArray utf8 = text.toUtf8();
    // The left side is handed UTF-16 and may go through it in steps; the right side gets all the
    // bytes in one view and serves as the measure.
    QCOMPARE(tokenizer.count(text), tokenizer.countUtf8({utf8.constData(), size_t(utf8.size())}));
    const QByteArray joined = " \n" + utf8 + "  ";
    // The parts must count as if joined. Blanks at the borders can run together with blanks in the
    // text, so adding up separate counts could give another number.
    QCOMPARE(tokenizer.count({u" \n", text, u"  "}),
        tokenizer.countUtf8({joined.constData(), size_t(joined.size())}));
}

QTEST_GUILESS_MAIN(TstGpt3Tokenizer)
#include "tst_gpt3_tokenizer.moc"
