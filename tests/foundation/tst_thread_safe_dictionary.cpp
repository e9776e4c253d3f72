/*
 * Exercises ThreadSafeDictionary first from one thread and then from several. The single-threaded
 * tests fix what reads, conditional removal and copies return. The threaded ones start workers on
 * one dictionary, join them all and only then check the outcome, so a lost update or a second
 * successful insert shows up as a wrong number.
 */
#include "foundation/thread_safe_dictionary.h"

#include <QTest>
#include <QThread>
#include <atomic>

using namespace quillora;

class TstThreadSafeDictionary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void basics();
    void copiesOutliveWrites();
    void concurrentChangesAreNotLost();
    void onlyOneThreadWinsAnInsert();
};

void TstThreadSafeDictionary::basics()
{
    ThreadSafeDictionary<QString, int> d;
    QVERIFY(d.isEmpty());
    QCOMPARE(d.count(), 0);
    QCOMPARE(d.value(QStringLiteral("absent")), std::nullopt);
    d.setValue(QStringLiteral("a"), 1);
    QCOMPARE(d.value(QStringLiteral("a")), std::optional<int>(1)); // a thread sees its own write
    d.setValue(QStringLiteral("a"), std::nullopt); // nothing removes the key
    QVERIFY(!d.contains(QStringLiteral("a")));
    d.removeValue(QStringLiteral("absent"));
    d.removeAll();
    QVERIFY(d.isEmpty());
    // removeIf() returns whether an entry went away. A missing key gives false although the
    // predicate would accept anything; below, 5 survives the test for 6 and goes with the test for
    // 5.
    QVERIFY(!d.removeIf(QStringLiteral("x"), [](int) { return true; }));
    d.setValue(QStringLiteral("x"), 5);
    QVERIFY(!d.removeIf(QStringLiteral("x"), [](int v) { return v == 6; }));
    QVERIFY(d.removeIf(QStringLiteral("x"), [](int v) { return v == 5; }));
}

void TstThreadSafeDictionary::copiesOutliveWrites()
{
    ThreadSafeDictionary<QString, QStringList> d;
    d.setValue(QStringLiteral("k"), QStringList {QStringLiteral("old")});
    // Taken before the second write, like the snapshot: both must still say "old" afterwards, so
    // readers can use them without holding a lock.
    const auto copy = d.value(QStringLiteral("k"));
    const auto snapshot = d.snapshot();
    d.setValue(QStringLiteral("k"), QStringList {QStringLiteral("new")});
    QCOMPARE(*copy, QStringList {QStringLiteral("old")});
    QCOMPARE(snapshot.value(QStringLiteral("k")), QStringList {QStringLiteral("old")});
}

void TstThreadSafeDictionary::concurrentChangesAreNotLost()
{
    // Eight threads add 1 a thousand times each, which makes 8000 only if modify() reads and
    // writes as one step. A separate value() and setValue() could let two threads read the same
    // number and lose an increment.
    ThreadSafeDictionary<QString, int> d;
    QList<QThread *> threads;
    for (int i = 0; i < 8; ++i) {
        threads << QThread::create([&d] {
            // The first call finds no entry and gets an empty optional, which value_or(0) turns
            // into the starting count.
            for (int j = 0; j < 1000; ++j)
                d.modify(
                    QStringLiteral("count"), [](std::optional<int> &v) { v = v.value_or(0) + 1; });
        });
    }
    for (QThread *t : threads)
        t->start();
    // Joining comes before both the delete, as a running QThread must not be destroyed, and the
    // check of the total.
    for (QThread *t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    QCOMPARE(d.value(QStringLiteral("count")), std::optional<int>(8000));
}

void TstThreadSafeDictionary::onlyOneThreadWinsAnInsert()
{
    // A race may go unnoticed in a single run, so it is repeated with a fresh dictionary for each
    // round.
    for (int round = 0; round < 20; ++round) {
        ThreadSafeDictionary<QString, int> d;
        std::atomic<int> winners = 0;
        QList<QThread *> threads;
        for (int i = 0; i < 6; ++i)
            threads << QThread::create([&d, &winners, i] {
                // Each thread offers its own number for the same key, and just the one whose value
                // went in may get true.
                if (d.insertIfAbsent(QStringLiteral("id"), i))
                    ++winners;
            });
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait(5000));
            delete t;
        }
        QCOMPARE(winners.load(), 1);
    }
}

QTEST_GUILESS_MAIN(TstThreadSafeDictionary)
#include "tst_thread_safe_dictionary.moc"
