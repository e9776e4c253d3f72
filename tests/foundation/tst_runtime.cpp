/*
 * Checks a set of shared helpers: running work on the main thread at once, queued or delayed, an
 * awaitable sleep, text trimming and cutting, regular expressions, hash helpers and blending.
 * Queued and delayed work needs the event loop, which QTRY_VERIFY and QCoro::waitFor keep turning
 * while they wait. The text tests are tables: a _data slot fills the rows and the slot it is named
 * after runs once for each.
 */
#include "foundation/runtime.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace quillora;

class TstRuntime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runOnMainFromMainRunsAtOnce();
    void runOnMainFromWorkerIsQueued();
    void runOnMainAfterNeverRunsSynchronously();
    void sleepSuspends();
    void randomEmojiStaysInRange();
    void trimming_data();
    void trimming();
    void firstWords_data();
    void firstWords();
    void keyValues_data();
    void keyValues();
    void substrings_data();
    void substrings();
    void regularExpressionErrors();
    void dictionaryHelpers();
    void blendEnds();
};

void TstRuntime::runOnMainFromMainRunsAtOnce()
{
    bool ran = false;
    runOnMain([&] { ran = true; });
    QVERIFY(ran);
}

void TstRuntime::runOnMainFromWorkerIsQueued()
{
    std::atomic<bool> returnedFirst = false;
    std::atomic<bool> ranOnMain = false;
    QThread *worker = QThread::create([&] {
        runOnMain([&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        // The main thread is blocked in wait() and handles no events, so work that was queued
        // cannot have run yet and ranOnMain is still false.
        returnedFirst = !ranOnMain;
    });
    worker->start();
    // wait() does not turn the event loop. Were runOnMain() to block until its work was done, both
    // threads would wait for each other and this would give up after 5 seconds.
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(returnedFirst);
    QTRY_VERIFY(ranOnMain);
}

void TstRuntime::runOnMainAfterNeverRunsSynchronously()
{
    bool ran = false;
    runOnMainAfter([&] { ran = true; }, 0);
    // No event has been handled since the call, so even a delay of 0 must leave the work undone
    // here.
    QVERIFY(!ran);
    QTRY_VERIFY(ran);

    QElapsedTimer clock;
    clock.start();
    bool later = false;
    runOnMainAfter([&] { later = true; }, 0.1);
    QTRY_VERIFY(later);
    // The delay is in seconds: 0.1 is 100 ms, and the bound leaves 10 ms for a timer that fires a
    // little early.
    QVERIFY(clock.elapsed() >= 90);
}

void TstRuntime::sleepSuspends()
{
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(sleepSeconds(0.05));
    QVERIFY(clock.elapsed() >= 45);
}

void TstRuntime::randomEmojiStaysInRange()
{
    for (int i = 0; i < 2000; ++i) {
        // These characters lie beyond 16 bits and take two QChars each, so the count is made in
        // code points.
        const QList<uint> codePoints = randomEmoji().toUcs4();
        QCOMPARE(codePoints.size(), 1);
        // Both ends are allowed, which makes 241 values; 2000 draws give about eight for each.
        QVERIFY(codePoints.first() >= 0x1F300 && codePoints.first() <= 0x1F3F0);
    }
}

void TstRuntime::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The result depends on the order: blanks are trimmed first and stop at the NUL, then the
    // controls go. The other way round the space would be lost too. The replace() makes sure that
    // the first character is a NUL.
    QTest::newRow("NUL then space keeps the space")
        << QStringLiteral("\0 data: x").replace(0, 1, QChar(0)) << QStringLiteral(" data: x");
    QTest::newRow("trailing newline") << QStringLiteral("data: {}\n") << QStringLiteral("data: {}");
    QTest::newRow("carriage return and blanks")
        << QStringLiteral("  x \r\n") << QStringLiteral("x");
    QTest::newRow("control characters at both ends")
        << QStringLiteral("\x01x\x7f") << QStringLiteral("x");
    QTest::newRow("inner characters stay")
        << QStringLiteral("a \x01 b") << QStringLiteral("a \x01 b");
    QTest::newRow("empty") << QString() << QString();
}

void TstRuntime::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(trimmingWhitespaceAndControls(text), expected);
}

void TstRuntime::firstWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no space: first characters") << "abcdef" << 3 << "abc";
    QTest::newRow("four words, three taken") << "one two three four" << 3 << "one two three";
    QTest::newRow("zero words") << "one two three" << 0 << "";
    // Split at each space this is "a", "", "b", "c"; the first three joined again give "a  b".
    QTest::newRow("two spaces make an empty word") << "a  b c" << 3 << "a  b";
    QTest::newRow("fewer words than asked") << "a b" << 5 << "a b";
    QTest::newRow("Chinese without spaces counts characters") << "你好世界朋友" << 3 << "你好世";
    // Each thumb is a base and a skin tone, four QChars in all, so counting QChars would cut the
    // first one in half.
    QTest::newRow("an emoji is one character")
        << "👍🏽👍🏽👍🏽x" << 2 << "👍🏽👍🏽";
}

void TstRuntime::firstWords()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    // The slot has the same name and would hide the function without the qualifier.
    QCOMPARE(quillora::firstWords(text, n), expected);
}

void TstRuntime::keyValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("two pairs") << "a=1; b=2" << QStringList {"a", "1", "b", "2"};
    // The key runs to the last equals sign, so the value is only "z".
    QTest::newRow("greedy key") << "x=y=z" << QStringList {"x=y", "z"};
    QTest::newRow("no equals sign") << "plain text" << QStringList {};
    // The blank after a semicolon is not part of the next key, and HttpOnly, having no equals
    // sign, yields no pair.
    QTest::newRow("cookie line") << "sid=abc; Path=/; HttpOnly"
                                 << QStringList {"sid", "abc", "Path", "/"};
}

void TstRuntime::keyValues()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    QStringList got;
    for (const auto &m : keyValueMatches(text))
        got << m.captured(1) << m.captured(2);
    QCOMPARE(got, pairs);
}

void TstRuntime::substrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    // The end is exclusive and both positions count characters as a reader sees them: 1 to 3 in
    // "hello" is "el".
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "hello" << 1 << 3 << "el";
    QTest::newRow("negative start clamps") << "hello" << -4 << 2 << "he";
    QTest::newRow("end past the length clamps") << "hello" << 3 << 99 << "lo";
    QTest::newRow("start past the length") << "hello" << 9 << 12 << "";
    QTest::newRow("end before start") << "hello" << 4 << 2 << "";
    QTest::newRow("flag emoji is one character") << "a🇨🇳b" << 1 << 2 << "🇨🇳";
    QTest::newRow("accent stays with its letter") << "e\u0301tude" << 0 << 1 << "e\u0301";
    // Three people and two joiners make eight QChars, yet a range of one character must take them
    // all.
    QTest::newRow("family emoji is one character")
        << "👨‍👩‍👧x" << 0 << 1 << "👨‍👩‍👧";
    QTest::newRow("empty text") << "" << 0 << 3 << "";
}

void TstRuntime::substrings()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QCOMPARE(substring(text, from, to), expected);
    // The row from -4 to 2 asks for 6 characters and must still end at 2, giving "he"; counting 6
    // from the clamped start would give all of "hello".
    QCOMPARE(substringLength(text, from, to - from), from < 0 ? substring(text, 0, to) : expected);
    QCOMPARE(substringFrom(text, from), substring(text, from, characterCount(text)));
}

void TstRuntime::regularExpressionErrors()
{
    QString error;
    QVERIFY(!makeRegularExpression(QStringLiteral("(unclosed"), {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(makeRegularExpression(QStringLiteral("(miscrsoft|Azure)")));
    try {
        throw TextError(QStringLiteral("回复取消"));
    } catch (const TextError &e) {
        QCOMPARE(e.failureReason(), QStringLiteral("回复取消"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("回复取消"));
    }
}

void TstRuntime::dictionaryHelpers()
{
    QHash<QString, int> target {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    // On a shared key the second hash wins: b goes from 2 to 20, while a is kept and c added.
    mergeEntries(target, QHash<QString, int> {{QStringLiteral("b"), 20}, {QStringLiteral("c"), 3}});
    QCOMPARE(target,
        (QHash<QString, int> {
            {QStringLiteral("a"), 1}, {QStringLiteral("b"), 20}, {QStringLiteral("c"), 3}}));
    // QHash has no order to rely on; the keys -1, 2, 3 decide it.
    QCOMPARE(valuesSortedByKey(QHash<int, QString> {
                 {3, QStringLiteral("c")}, {-1, QStringLiteral("a")}, {2, QStringLiteral("b")}}),
        (QList<QString> {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QVERIFY(valuesSortedByKey(QHash<int, QString> {}).isEmpty());
    QVERIFY(!CloudHelper::isICloudAvailable());
}

void TstRuntime::blendEnds()
{
    QCOMPARE(blend(2, 8, 1), 2.0);
    QCOMPARE(blend(2, 8, 0), 8.0);
    // The first value is weighted by t and the second by 1 - t, so 2 * 2 + 8 * -1 is -4.
    QCOMPARE(blend(2, 8, 2), -4.0); // t is not clamped
}

QTEST_GUILESS_MAIN(TstRuntime)
#include "tst_runtime.moc"
