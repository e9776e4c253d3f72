/*
 * Checks the throttle and debounce calls of AppTimer, which share pending work by identifier, and
 * the timer objects that are started, suspended, fired and rescheduled. A throttle keeps the first
 * request and drops later ones until its handler has finished, while a debounce keeps the last.
 * Pending work is global to the process, so the tests use different identifiers to stay apart.
 * Handlers mostly write to local variables by reference, so a test must see them run or cancel
 * them before it returns. Checks that something does not happen use a fixed wait longer than the
 * interval.
 */
#include "foundation/app_timer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace quillora;
using namespace std::chrono_literals;

class TstAppTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void throttleRunsFirstOnceAfterInterval();
    void throttleIdentifiersAreIndependent();
    void throttleFromInsideHandlerIsDropped();
    void throttleAcrossThreadsRunsOnce();
    void debounceRunsLast();
    void cancelStopsPending();
    void asyncThrottleResumesWinnerLaterAndDroppedAtOnce();
    void timerStartsSuspended();
    void timerStartedLateFiresAtOnce();
    void startAndSuspendAreIdempotent();
    void fireOnOneShotCancelsSchedule();
    void fireOnRepeatingKeepsSchedule();
    void reschedule();
    void destroyedTimerNeverCalls();
    void identity();
    void intervals_data();
    void intervals();
};

void TstAppTimer::throttleRunsFirstOnceAfterInterval()
{
    QStringList runs;
    QElapsedTimer clock;
    clock.start();
    qint64 firstRanAt = -1;
    // The return value tells whether the request was taken. Here it is the first for an idle
    // identifier, so it must be true.
    QVERIFY(AppTimer::throttleByIdentifier(100ms, QStringLiteral("queue_list_more"), nullptr, [&] {
        runs << QStringLiteral("first");
        firstRanAt = clock.elapsed();
    }));
    QVERIFY(runs.isEmpty()); // never at once
    QTest::qWait(30);
    QVERIFY(!AppTimer::throttleByIdentifier(100ms, QStringLiteral("queue_list_more"), nullptr,
        [&] { runs << QStringLiteral("second"); }));
    QTRY_COMPARE(runs, QStringList {QStringLiteral("first")});
    // The lower bound sits a little under the 100 ms interval to allow for timer tolerance; the
    // upper one is wide so that a busy machine does not fail the test.
    QVERIFY(firstRanAt >= 95 && firstRanAt < 1000); // kept its first-scheduled time
    QTest::qWait(150);
    QCOMPARE(runs, QStringList {QStringLiteral("first")});

    // Idle again: a new request starts a new interval.
    QTRY_VERIFY(!AppTimer::isPending(QStringLiteral("queue_list_more")));
    QVERIFY(AppTimer::throttleByIdentifier(20ms, QStringLiteral("queue_list_more"), nullptr,
        [&] { runs << QStringLiteral("third"); }));
    QTRY_COMPARE(runs.size(), 2);
}

void TstAppTimer::throttleIdentifiersAreIndependent()
{
    int a = 0;
    int b = 0;
    QVERIFY(AppTimer::throttleByIdentifier(20ms, QStringLiteral("a"), nullptr, [&] { ++a; }));
    QVERIFY(AppTimer::throttleByIdentifier(20ms, QStringLiteral("b"), nullptr, [&] { ++b; }));
    QTRY_VERIFY(a == 1 && b == 1);
}

void TstAppTimer::throttleFromInsideHandlerIsDropped()
{
    // Starts as true, so that false at the end proves the inner call was made and refused.
    bool innerTaken = true;
    int runs = 0;
    QVERIFY(AppTimer::throttleByIdentifier(10ms, QStringLiteral("inner"), nullptr, [&] {
        ++runs;
        // The identifier still counts as busy while its own handler runs. A handler can therefore
        // not schedule its successor under the same name this way.
        innerTaken = AppTimer::throttleByIdentifier(
            10ms, QStringLiteral("inner"), nullptr, [&] { ++runs; });
    }));
    QTRY_COMPARE(runs, 1);
    QVERIFY(!innerTaken);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

void TstAppTimer::throttleAcrossThreadsRunsOnce()
{
    // Many threads ask at the same moment; exactly one request wins.
    std::atomic<int> taken = 0;
    std::atomic<int> runs = 0;
    QList<QThread *> threads;
    for (int i = 0; i < 8; ++i) {
        threads << QThread::create([&] {
            for (int j = 0; j < 50; ++j) {
                // The application object is passed as context because the worker threads run no
                // event loop that could deliver the handler. Eight threads with 50 calls each make
                // 400 requests, of which one may be taken.
                if (AppTimer::throttleByIdentifier(200ms, QStringLiteral("race"),
                        QCoreApplication::instance(), [&] { ++runs; }))
                    ++taken;
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // A QThread must have finished before it is deleted, hence the wait; the limit of five
        // seconds turns a deadlock into a failure.
        QVERIFY(t->wait(5000));
        delete t;
    }
    QCOMPARE(taken.load(), 1);
    QTRY_COMPARE(runs.load(), 1);
}

void TstAppTimer::debounceRunsLast()
{
    QStringList runs;
    for (int i = 0; i < 5; ++i) {
        // The requests come about 10 ms apart and each restarts the 60 ms, so none of the first
        // four gets to run and only 4 is noted. The index is captured by value because the loop
        // variable is gone by the time the handler runs.
        AppTimer::debounceByIdentifier(
            60ms, QStringLiteral("search"), nullptr, [&runs, i] { runs << QString::number(i); });
        QTest::qWait(10);
    }
    QTRY_COMPARE(runs, QStringList {QStringLiteral("4")});
    QTest::qWait(100);
    QCOMPARE(runs, QStringList {QStringLiteral("4")});
}

void TstAppTimer::cancelStopsPending()
{
    AppTimer::cancelByIdentifier(QStringLiteral("idle")); // nothing pending: nothing happens
    QVERIFY(!AppTimer::isPending(QStringLiteral("idle")));

    bool ran = false;
    QVERIFY(AppTimer::throttleByIdentifier(
        30ms, QStringLiteral("cancel"), nullptr, [&] { ran = true; }));
    QVERIFY(AppTimer::isPending(QStringLiteral("cancel")));
    AppTimer::cancelByIdentifier(QStringLiteral("cancel"));
    QVERIFY(!AppTimer::isPending(QStringLiteral("cancel")));
    // Well past the 30 ms at which the cancelled handler would have run.
    QTest::qWait(80);
    QVERIFY(!ran);
    // Idle again, so a new request is taken.
    QVERIFY(AppTimer::throttleByIdentifier(
        10ms, QStringLiteral("cancel"), nullptr, [&] { ran = true; }));
    QTRY_VERIFY(ran);
}

void TstAppTimer::asyncThrottleResumesWinnerLaterAndDroppedAtOnce()
{
    QElapsedTimer clock;
    clock.start();
    qint64 winnerResumed = -1;
    qint64 droppedResumed = -1;
    int handlerRuns = 0;
    auto handler = [&]() -> QCoro::Task<> {
        ++handlerRuns;
        co_return;
    };
    // The closure has a name because a coroutine lambda reads its captures from the closure
    // object, which must therefore outlive every suspension.
    auto winner = [&]() -> QCoro::Task<> {
        co_await AppTimer::asyncThrottle(800ms, QStringLiteral("async"), nullptr, handler);
        winnerResumed = clock.elapsed();
    };
    auto dropped = [&]() -> QCoro::Task<> {
        co_await AppTimer::asyncThrottle(800ms, QStringLiteral("async"), nullptr, handler);
        droppedResumed = clock.elapsed();
    };
    auto w = winner();
    // Tasks start running as soon as they are created, so winner() already holds the identifier
    // when this request is made. The dropped one is back before the event loop runs again.
    auto d = dropped();
    QVERIFY(droppedResumed >= 0 && droppedResumed < 400); // not left waiting for the interval
    QTRY_VERIFY(winnerResumed >= 0);
    QVERIFY(winnerResumed >= 790);
    QCOMPARE(handlerRuns, 1);
}

void TstAppTimer::timerStartsSuspended()
{
    int fired = 0;
    AppTimer timer(20ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; });
    QVERIFY(!timer.isRunning());
    // Three times the interval: a timer that ran without start() would have fired by now.
    QTest::qWait(60);
    QCOMPARE(fired, 0);
    timer.start();
    QTRY_COMPARE(fired, 1);
    QVERIFY(timer.isRunning()); // a one-shot timer stays "running" after it fired
    QTest::qWait(60);
    QCOMPARE(fired, 1);
}

void TstAppTimer::timerStartedLateFiresAtOnce()
{
    int fired = 0;
    AppTimer timer(400ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; });
    // The deadline lies 400 ms after construction and has passed after this wait. Counted from
    // start(), the firing would take another 400 ms and miss the limit of 200 below.
    QTest::qWait(450);
    QElapsedTimer clock;
    clock.start();
    timer.start();
    QTRY_COMPARE(fired, 1);
    QVERIFY(clock.elapsed() < 200); // the deadline counted from construction, not from start
}

void TstAppTimer::startAndSuspendAreIdempotent()
{
    int fired = 0;
    auto timer = AppTimer::makeRepeating(20ms, 0ms, nullptr, [&](AppTimer &) { ++fired; });
    timer->suspend(); // not running: nothing
    QVERIFY(!timer->isRunning());
    timer->start();
    // A second start() must not upset the timer: the one suspend() below still has to stop it.
    timer->start();
    QVERIFY(timer->isRunning());
    QTRY_VERIFY(fired >= 2);
    timer->suspend();
    // Taken after suspend(), so a firing in the next 60 ms, three intervals, would show as a
    // difference.
    const int atSuspend = fired;
    QTest::qWait(60);
    QCOMPARE(fired, atSuspend);
}

void TstAppTimer::fireOnOneShotCancelsSchedule()
{
    int fired = 0;
    AppTimer timer(30ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; });
    timer.start();
    // fire() calls the handler directly, before it returns, so no event loop is needed for the
    // first check.
    timer.fire();
    QCOMPARE(fired, 1); // at once, on this thread
    QTest::qWait(80);
    QCOMPARE(fired, 1); // the scheduled firing never comes
}

void TstAppTimer::fireOnRepeatingKeepsSchedule()
{
    int fired = 0;
    auto timer = AppTimer::makeRepeating(20ms, 0ms, nullptr, [&](AppTimer &) { ++fired; });
    timer->start();
    timer->fire();
    QCOMPARE(fired, 1);
    // One call came from fire(), so reaching three takes at least two from the schedule, which
    // fire() must have left in place.
    QTRY_VERIFY(fired >= 3);
}

void TstAppTimer::reschedule()
{
    int fired = 0;
    AppTimer oneShot(20ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; });
    oneShot.rescheduleRepeating(500ms); // one-shot: nothing changes
    oneShot.start();
    QTRY_COMPARE(fired, 1);

    QStringList seen;
    auto repeating = AppTimer::makeRepeating(
        500ms, 0ms, nullptr, [&](AppTimer &) { seen << QStringLiteral("old"); });
    repeating->start();
    // Both changes are made before the event loop runs, so the old handler gets no chance to be
    // called. Two calls within the default limit of QTRY_VERIFY show that the timer still repeats.
    repeating->rescheduleRepeating(20ms);
    repeating->rescheduleHandler([&](AppTimer &) { seen << QStringLiteral("new"); });
    QTRY_VERIFY(seen.size() >= 2);
    // As a set, the entries shrink to one value if all of them came from the new handler.
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString> {QStringLiteral("new")});
}

void TstAppTimer::destroyedTimerNeverCalls()
{
    // Declared outside the inner blocks, so a late call after the timer is destroyed would still
    // have a valid counter to raise.
    int fired = 0;
    {
        AppTimer timer(10ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; });
        timer.start();
    }
    {
        AppTimer never(
            10ms, false, 0ms, nullptr, std::nullopt, [&](AppTimer &) { ++fired; }); // never started
    }
    QTest::qWait(50);
    QCOMPARE(fired, 0);
}

// Timers are equal when their identifiers are, even if one repeats and the other does not, and
// equal timers must share a hash. Without an identifier each timer gets its own, 36 characters
// long and in upper case.
void TstAppTimer::identity()
{
    AppTimer a(1s, false, 0ms, nullptr, QStringLiteral("same"), [](AppTimer &) {});
    AppTimer b(1s, true, 0ms, nullptr, QStringLiteral("same"), [](AppTimer &) {});
    AppTimer c(1s, false, 0ms, nullptr, std::nullopt, [](AppTimer &) {});
    AppTimer d(1s, false, 0ms, nullptr, std::nullopt, [](AppTimer &) {});
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(c == d));
    QCOMPARE(c.uniqueID().size(), 36);
    QCOMPARE(c.uniqueID(), c.uniqueID().toUpper());
}

void TstAppTimer::intervals_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("milliseconds");
    QTest::newRow("one and a half") << 1.5 << qint64(1500);
    // 0.0005 s is half a millisecond; the fraction is cut off, not rounded up, which leaves 0.
    QTest::newRow("below a millisecond") << 0.0005 << qint64(0);
    QTest::newRow("negative truncates toward zero") << -0.25 << qint64(-250);
    // Infinity has no integer value to convert to, so it is mapped to 0.
    QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << qint64(0);
}

void TstAppTimer::intervals()
{
    QFETCH(double, seconds);
    QFETCH(qint64, milliseconds);
    QCOMPARE(intervalFromSeconds(seconds).count(), milliseconds);
    QCOMPARE(secondsOfInterval(250ms), 0.25);
    QCOMPARE(secondsOfInterval(3s), 3.0);
    // kNever is a special case and gives 0 seconds, not a huge number, so it does not survive a
    // round trip through seconds.
    QCOMPARE(secondsOfInterval(kNever), 0.0);
}

// Needs no display, but still creates the application object whose event loop delivers the
// scheduled handlers.
QTEST_GUILESS_MAIN(TstAppTimer)
#include "tst_app_timer.moc"
