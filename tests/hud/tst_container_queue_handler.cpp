/*
 * Checks how ContainerQueueHandler decides which views are shown (mainQueue) and which wait
 * (tempQueue) under its three queue types, and how waiting views move up after a delay. Shows
 * travel through the manager and arrive when deliver() runs the event loop, whereas dismissals
 * called on the handler itself act at once. The viewPushed and viewRemoved signals are spied on
 * for animation durations, and PresentationBinding flags must turn false when their view goes.
 * Fixed scenarios come first; a randomized run at the end checks the limits over long mixed
 * sequences.
 */
#include "hud/container_manager.h"
#include "hud/container_queue_handler.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// The views are all alike, so the tests tell them apart by id.
ContainerView card()
{
    ContainerView view;
    view.typeName = QStringLiteral("Card");
    view.source = QUrl(QStringLiteral("qrc:/test/Card.qml"));
    return view;
}

// One container with its own manager; shows go straight to the handler's receive path
// through the manager, as in the program.
struct Fixture
{
    // The delay is in seconds. By default there is none and up to four views fit, so a test names
    // just the values its scenario depends on.
    explicit Fixture(ContainerViewQueueType queue, double delay = 0, quint64 maximum = 4,
        ContainerDisplayOrder order = ContainerDisplayOrder::ascending)
        : handler(QStringLiteral("C"), manager, queue, Animation::platformDefault(), delay, maximum,
            order)
    {
        // Connecting here means that container `C` is registered before a test can call show().
        handler.connect();
    }

    QUuid show(PresentationBinding *binding = nullptr,
        ContainerViewConfiguration configuration = {}, bool animated = true)
    {
        // The result is dereferenced unchecked, which holds as long as `C` is registered. After
        // handler.disconnect() the manager returns an empty optional, so call the manager directly
        // there, as the disconnect test does. Passing nullopt as the id asks for a new one.
        return *manager.showInContainer(
            card(), std::nullopt, QStringLiteral("C"), std::move(configuration), binding, animated);
    }
    void deliver() { QCoreApplication::processEvents(); }
    // Ids in queue order, so comparing lists checks both which views are shown and their sequence.
    QList<QUuid> shown() const
    {
        QList<QUuid> ids;
        for (const auto &v : handler.mainQueue())
            ids.append(v.id);
        return ids;
    }
    QList<QUuid> waiting() const
    {
        QList<QUuid> ids;
        for (const auto &v : handler.tempQueue())
            ids.append(v.id);
        return ids;
    }

    // The manager must stay declared before the handler: members are constructed in this order and
    // destroyed in reverse, and the handler uses the manager from its construction until its end.
    ContainerManager manager;
    ContainerQueueHandler handler;
};

} // namespace

// Tests that need a container build their own Fixture, so queues, timers and registrations are not
// shared between them.
class TstContainerQueueHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneByOneReplacesShownView();
    void waitFinishShowsNextAfterDelay();
    void waitFinishNeverShowsTwoViews();
    void multipleWaitsBeyondMaximum();
    void multipleNewViewNeverOvertakesWaiting();
    void multipleZeroMaximumWaitsUntilRaised();
    void zeroDelayTransfersInSameTurn();
    void dismissOfWaitingViewIsUnanimated();
    void dismissAllRemovesWaitingFirst();
    void dismissShowingLetsWaitingMoveUp();
    void dismissTopmostView_data();
    void dismissTopmostView();
    void transferAfterItsViewWasDismissed();
    void disconnectEmptiesQueuesAndClearsFlags();
    void duplicateIdsAreSeparateEntries();
    void effectiveAnimation_data();
    void effectiveAnimation();
    void outsideFalseDismissesAnimated();
    void modelPassesTester();
    void policyInvariantsHoldInAnyOrder_data();
    void policyInvariantsHoldInAnyOrder();
};

void TstContainerQueueHandler::oneByOneReplacesShownView()
{
    Fixture f(ContainerViewQueueType::oneByOne);
    PresentationBinding firstFlag(true);
    const QUuid first = f.show(&firstFlag);
    f.deliver();
    QCOMPARE(f.shown(), QList {first});
    // Created after the first delivery, the spy records just the removal caused by the second
    // show.
    QSignalSpy removed(&f.handler, &ContainerQueueHandler::viewRemoved);
    // This show is unanimated on purpose, to separate its own setting from the animation of the
    // view it pushes out.
    const QUuid second = f.show(nullptr, {}, false);
    f.deliver();
    QCOMPARE(f.shown(), QList {second});
    QVERIFY(f.waiting().isEmpty());
    // The replaced view leaves animated whatever the show said, and its flag goes false.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(2).toDouble(), Animation::platformDefault().duration);
    QVERIFY(!firstFlag.value());
}

void TstContainerQueueHandler::waitFinishShowsNextAfterDelay()
{
    // The 50 ms delay makes the gap between dismissal and the next view observable.
    Fixture f(ContainerViewQueueType::oneByOneWaitFinish, 0.05);
    const QUuid first = f.show();
    const QUuid second = f.show();
    f.deliver();
    QCOMPARE(f.shown(), QList {first});
    QCOMPARE(f.waiting(), QList {second});
    QSignalSpy pushed(&f.handler, &ContainerQueueHandler::viewPushed);
    f.handler.dismiss(first, true);
    // The dismissal took effect inside the call, while the next view is still held back by the
    // delay.
    QVERIFY(f.shown().isEmpty());
    // QTRY_COMPARE keeps running the event loop while it polls, which lets the delay timer fire.
    QTRY_COMPARE(f.shown(), QList {second});
    QCOMPARE(pushed.size(), 1);
    // Argument 1 of viewPushed is the animation duration. The view was shown with animation, and
    // that survives its time in the waiting queue.
    QCOMPARE(pushed.first().at(1).toDouble(), Animation::platformDefault().duration);
}

void TstContainerQueueHandler::waitFinishNeverShowsTwoViews()
{
    // The delay has to be long enough for another show to arrive in the gap, and shorter than the
    // 500 ms wait below, so that the transfer surely comes due while the late view is showing.
    Fixture f(ContainerViewQueueType::oneByOneWaitFinish, 0.3);
    const QUuid first = f.show();
    const QUuid waiting = f.show();
    f.deliver();
    f.handler.dismiss(first, true);
    // A show in the gap before the pending transfer is shown at once...
    const QUuid late = f.show();
    f.deliver();
    QCOMPARE(f.shown(), QList {late});
    // ...and the transfer that comes due then leaves the waiting view waiting.
    QTest::qWait(500);
    QCOMPARE(f.shown(), QList {late});
    QCOMPARE(f.waiting(), QList {waiting});
    // Another dismissal schedules a new transfer; the one that came due in vain has not used up
    // the waiting view's turn.
    f.handler.dismiss(late, true);
    QTRY_COMPARE_WITH_TIMEOUT(f.shown(), QList {waiting}, 2000);
}

void TstContainerQueueHandler::multipleWaitsBeyondMaximum()
{
    Fixture f(ContainerViewQueueType::multiple, 0.05, 2);
    const QUuid a = f.show();
    const QUuid b = f.show();
    const QUuid c = f.show();
    f.deliver();
    // With a maximum of 2, a and b fill the container and c has to wait.
    QCOMPARE(f.shown(), (QList {a, b}));
    QCOMPARE(f.waiting(), QList {c});
    f.handler.dismiss(a, true);
    QCOMPARE(f.shown(), QList {b});
    // The view that moves up joins at the end, behind b, and does not take the place a had.
    QTRY_COMPARE(f.shown(), (QList {b, c}));
    QVERIFY(!f.handler.isTransferring());
}

void TstContainerQueueHandler::multipleNewViewNeverOvertakesWaiting()
{
    // Room for one view and a long delay: after a is dismissed the container is empty, yet b is
    // still waiting for its turn.
    Fixture f(ContainerViewQueueType::multiple, 0.3, 1);
    const QUuid a = f.show();
    const QUuid b = f.show();
    f.deliver();
    f.handler.dismiss(a, true);
    // Room, but b is still waiting for its delay: c queues behind it.
    const QUuid c = f.show();
    f.deliver();
    QVERIFY(f.shown().isEmpty());
    QCOMPARE(f.waiting(), (QList {b, c}));
    // When b moves up it fills the single place, so c needs b's dismissal and a further delay.
    QTRY_COMPARE_WITH_TIMEOUT(f.shown(), QList {b}, 2000);
    f.handler.dismiss(b, true);
    QTRY_COMPARE_WITH_TIMEOUT(f.shown(), QList {c}, 2000);
}

void TstContainerQueueHandler::multipleZeroMaximumWaitsUntilRaised()
{
    // A maximum of 0 is valid and means that nothing is shown; views collect in the waiting queue.
    Fixture f(ContainerViewQueueType::multiple, 0.3, 0);
    const QUuid a = f.show();
    const QUuid b = f.show();
    f.deliver();
    QVERIFY(f.shown().isEmpty());
    QCOMPARE(f.waiting(), (QList {a, b}));
    // Raising the maximum starts the transfers by itself, without a dismissal or a new show.
    f.handler.setMaximumNumberOfViewsInMultiple(3);
    QTRY_COMPARE_WITH_TIMEOUT(f.shown(), QList {a}, 1000);
    // Three places are free, yet b is still waiting: views move up one per delay, a after about
    // 0.3 s and b after about 0.6 s.
    QCOMPARE(f.waiting(), QList {b});
    QTRY_COMPARE_WITH_TIMEOUT(f.shown(), (QList {a, b}), 1000);
}

void TstContainerQueueHandler::zeroDelayTransfersInSameTurn()
{
    Fixture f(ContainerViewQueueType::multiple, 0, 1);
    const QUuid a = f.show();
    const QUuid b = f.show();
    f.deliver();
    f.handler.dismiss(a, true);
    // No event loop runs between the dismissal and this check, so with zero delay the transfer
    // must happen within dismiss() itself.
    QCOMPARE(f.shown(), QList {b});
    QVERIFY(f.waiting().isEmpty());
}

void TstContainerQueueHandler::dismissOfWaitingViewIsUnanimated()
{
    // One place, taken by the first view, forces the second into the waiting queue.
    Fixture f(ContainerViewQueueType::multiple, 0, 1);
    f.show();
    PresentationBinding flag(true);
    const QUuid waiting = f.show(&flag);
    f.deliver();
    QSignalSpy removed(&f.handler, &ContainerQueueHandler::viewRemoved);
    // Animation is requested here, but the view was never on screen, so the duration reported
    // below is 0.
    f.handler.dismiss(waiting, true);
    QCOMPARE(removed.size(), 1);
    // Argument 1 of viewRemoved says which queue the view left, and argument 2 gives the duration.
    QCOMPARE(removed.first().at(1).value<ContainerQueueHandler::QueueType>(),
        ContainerQueueHandler::QueueType::temporary);
    QCOMPARE(removed.first().at(2).toDouble(), 0.0);
    QVERIFY(!flag.value());
    QVERIFY(f.waiting().isEmpty());
}

void TstContainerQueueHandler::dismissAllRemovesWaitingFirst()
{
    // Four views with a maximum of 2 give two shown and two waiting.
    Fixture f(ContainerViewQueueType::multiple, 0, 2);
    PresentationBinding flags[4];
    for (auto &flag : flags) {
        flag.setValue(true);
        f.show(&flag);
    }
    f.deliver();
    QCOMPARE(f.waiting().size(), 2);
    QSignalSpy pushed(&f.handler, &ContainerQueueHandler::viewPushed);
    f.handler.dismissAll(true);
    QVERIFY(f.shown().isEmpty());
    QVERIFY(f.waiting().isEmpty());
    // Shows the order of removal. With zero delay, removing a shown view first would make room and
    // push a waiting one, only for it to be dismissed right after; no push means the waiting views
    // went first.
    QCOMPARE(pushed.size(), 0);
    for (const auto &flag : flags)
        QVERIFY(!flag.value());
}

void TstContainerQueueHandler::dismissShowingLetsWaitingMoveUp()
{
    Fixture f(ContainerViewQueueType::multiple, 0.02, 1);
    f.show();
    const QUuid b = f.show();
    const QUuid c = f.show();
    f.deliver();
    f.handler.dismissShowing(true);
    QVERIFY(f.shown().isEmpty());
    // Unlike dismissAll(), this leaves the waiting queue as it was, and the freed place is filled
    // after the delay.
    QCOMPARE(f.waiting(), (QList {b, c}));
    QTRY_COMPARE(f.shown(), QList {b});
    QCOMPARE(f.waiting(), QList {c});
}

void TstContainerQueueHandler::dismissTopmostView_data()
{
    QTest::addColumn<ContainerDisplayOrder>("order");
    QTest::addColumn<int>("removedIndex");
    // The index refers to the order of showing. Of three views, ascending order has the last one
    // on top (index 2) and descending order the first (index 0).
    QTest::newRow("ascending removes the latest") << ContainerDisplayOrder::ascending << 2;
    QTest::newRow("descending removes the earliest") << ContainerDisplayOrder::descending << 0;
}

void TstContainerQueueHandler::dismissTopmostView()
{
    QFETCH(ContainerDisplayOrder, order);
    QFETCH(int, removedIndex);
    // A maximum of 10 keeps all three views shown, so the result is not blurred by one moving up.
    Fixture f(ContainerViewQueueType::multiple, 0, 10, order);
    // Shown within one millisecond: equal time stamps still have an order.
    QList<QUuid> ids {f.show(), f.show(), f.show()};
    f.deliver();
    f.handler.dismissTopmostView(true);
    // Removes the expected victim from the list; what remains must match the queue, order
    // included. The braced list above is evaluated left to right, so its positions follow the
    // order of the shows.
    ids.removeAt(removedIndex);
    QCOMPARE(f.shown(), ids);
    Fixture empty(ContainerViewQueueType::multiple);
    empty.handler.dismissTopmostView(true); // nothing to do, nothing breaks
    QVERIFY(empty.shown().isEmpty());
}

void TstContainerQueueHandler::transferAfterItsViewWasDismissed()
{
    Fixture f(ContainerViewQueueType::multiple, 0.03, 1);
    const QUuid a = f.show();
    const QUuid b = f.show();
    f.deliver();
    f.handler.dismiss(a, true);
    // The transfer for b is now pending, and dismissing b next leaves it with nothing to move.
    QVERIFY(f.handler.isTransferring());
    f.handler.dismiss(b, true);
    // The pending transfer must still clear its flag when it finds the queue empty. A flag left
    // set would suggest a transfer is under way.
    QTRY_VERIFY(!f.handler.isTransferring());
    QVERIFY(f.shown().isEmpty());
    // Later transfers are still scheduled.
    const QUuid c = f.show();
    const QUuid d = f.show();
    f.deliver();
    f.handler.dismiss(c, true);
    QTRY_COMPARE(f.shown(), QList {d});
}

void TstContainerQueueHandler::disconnectEmptiesQueuesAndClearsFlags()
{
    // One place gives one shown and one waiting view, so disconnect() has to clear both queues and
    // both flags.
    Fixture f(ContainerViewQueueType::multiple, 0, 1);
    PresentationBinding shownFlag(true), waitingFlag(true);
    f.show(&shownFlag);
    f.show(&waitingFlag);
    f.deliver();
    QSignalSpy removed(&f.handler, &ContainerQueueHandler::viewRemoved);
    f.handler.disconnect();
    QVERIFY(f.shown().isEmpty());
    QVERIFY(f.waiting().isEmpty());
    QVERIFY(!shownFlag.value());
    QVERIFY(!waitingFlag.value());
    // Leaving by disconnect is never animated, whichever queue the view was in.
    for (const auto &call : removed)
        QCOMPARE(call.at(2).toDouble(), 0.0);
    QVERIFY(!f.manager.isRegistered(QStringLiteral("C")));
    // Actions for the name are refused now.
    QVERIFY(!f.manager.showInContainer(card(), QStringLiteral("C"), {}, true));
}

void TstContainerQueueHandler::duplicateIdsAreSeparateEntries()
{
    // The container does not merge equal ids: with one place, the first copy is shown and the
    // second waits.
    Fixture f(ContainerViewQueueType::multiple, 0, 1);
    const QUuid id = QUuid::createUuid();
    f.manager.showInContainer(card(), id, QStringLiteral("C"), {}, nullptr, true);
    f.manager.showInContainer(card(), id, QStringLiteral("C"), {}, nullptr, true);
    f.deliver();
    QCOMPARE(f.shown(), QList {id});
    QCOMPARE(f.waiting(), QList {id});
    // Each dismiss removes the first entry found, the shown one before the waiting one.
    f.handler.dismiss(id, true);
    QCOMPARE(f.shown(), QList {id}); // the waiting copy moved up at once (no delay)
    QVERIFY(f.waiting().isEmpty());
    f.handler.dismiss(id, true);
    QVERIFY(f.shown().isEmpty());
}

void TstContainerQueueHandler::effectiveAnimation_data()
{
    QTest::addColumn<bool>("viewHasOwn");
    QTest::addColumn<bool>("containerHasOwn");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<double>("expected");
    // The rows go down the order of precedence. With animation on, a view's own 0.9 beats the
    // container's 0.6; without it the 0.6 applies, and with neither the duration is 0. Switching
    // animation off overrides them all.
    QTest::newRow("not animated is always zero") << true << true << false << 0.0;
    QTest::newRow("the view's own wins") << true << true << true << 0.9;
    QTest::newRow("else the container's") << false << true << true << 0.6;
    QTest::newRow("else zero") << false << false << true << 0.0;
}

void TstContainerQueueHandler::effectiveAnimation()
{
    QFETCH(bool, viewHasOwn);
    QFETCH(bool, containerHasOwn);
    QFETCH(bool, animated);
    QFETCH(double, expected);
    ContainerViewConfiguration view;
    // The animation is reset to nullopt explicitly, because a default configuration already
    // carries one and would never fall through to the container's.
    view.animation
        = viewHasOwn ? std::optional(Animation {Animation::Curve::linear, 0.9}) : std::nullopt;
    const auto container = containerHasOwn
        ? std::optional(Animation {Animation::Curve::easeOut, 0.6})
        : std::nullopt;
    // The namespace is spelled out because this test slot has the same name as the free function
    // and would hide it.
    QCOMPARE(quillora::effectiveAnimation(view, container, animated).duration, expected);
    // And a view that says nothing has the default animation of its own.
    QCOMPARE(quillora::effectiveAnimation(ContainerViewConfiguration {}, container, true),
        Animation::platformDefault());
}

void TstContainerQueueHandler::outsideFalseDismissesAnimated()
{
    Fixture f(ContainerViewQueueType::multiple);
    PresentationBinding flag(true);
    f.show(&flag);
    f.show();
    f.deliver();
    QSignalSpy removed(&f.handler, &ContainerQueueHandler::viewRemoved);
    // Setting the flag to false dismisses the view directly; no deliver() is needed before the
    // checks.
    flag.setValue(false);
    QCOMPARE(f.shown().size(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(2).toDouble(), Animation::platformDefault().duration);
    // A view without a flag is never written back and is not affected.
    flag.setValue(true);
    // The flag's view is already gone, so toggling the flag again must not take the remaining view
    // with it.
    flag.setValue(false);
    QCOMPARE(f.shown().size(), 1);
}

void TstContainerQueueHandler::modelPassesTester()
{
    Fixture f(ContainerViewQueueType::multiple, 0, 2);
    // The tester listens to the model's signals and turns inconsistent row changes into test
    // failures. The steps below cover inserts, a removal that lets the third view move up in the
    // same call, and clearing.
    QAbstractItemModelTester tester(
        &f.handler, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QUuid a = f.show();
    f.show();
    f.show();
    f.deliver();
    f.handler.dismiss(a, true);
    f.handler.dismissTopmostView(true);
    f.handler.dismissAll(false);
    QCOMPARE(f.handler.rowCount(), 0);
}

void TstContainerQueueHandler::policyInvariantsHoldInAnyOrder_data()
{
    QTest::addColumn<ContainerViewQueueType>("queue");
    QTest::addColumn<quint64>("maximum");
    QTest::addColumn<double>("delay");
    // The maximum matters for the multiple type alone. The delays of 3 and 4 ms lie within the
    // range of the random waits, so transfers come due between steps as well as during them.
    QTest::newRow("one by one") << ContainerViewQueueType::oneByOne << quint64(1) << 0.0;
    QTest::newRow("wait for finish, no delay")
        << ContainerViewQueueType::oneByOneWaitFinish << quint64(1) << 0.0;
    QTest::newRow("wait for finish, delayed")
        << ContainerViewQueueType::oneByOneWaitFinish << quint64(1) << 0.004;
    QTest::newRow("multiple of 1, delayed")
        << ContainerViewQueueType::multiple << quint64(1) << 0.003;
    QTest::newRow("multiple of 3, no delay")
        << ContainerViewQueueType::multiple << quint64(3) << 0.0;
    QTest::newRow("multiple of 3, delayed")
        << ContainerViewQueueType::multiple << quint64(3) << 0.004;
}

void TstContainerQueueHandler::policyInvariantsHoldInAnyOrder()
{
    QFETCH(ContainerViewQueueType, queue);
    QFETCH(quint64, maximum);
    QFETCH(double, delay);
    // Both one-by-one types may show a single view, whatever maximum was passed.
    const quint64 limit = queue == ContainerViewQueueType::multiple ? maximum : 1;

    // Fixed seeds make the sequence of choices repeatable, and the failure messages name the seed;
    // timer timing can still vary between runs.
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        Fixture f(queue, delay, maximum);
        QList<QUuid> sent;
        QList<PresentationBinding *> flags;
        int worst = 0;
        // Records the count at the moment of each push. This catches an excess that lasts only
        // within a step, which check() would miss because it looks after the step is over.
        QObject::connect(&f.handler, &ContainerQueueHandler::viewPushed, &f.handler,
            [&] { worst = std::max(worst, f.handler.count()); });
        // A failing QVERIFY returns from this lambda and not from the test, which is why the loop
        // asks currentTestFailed() after calling it.
        auto check = [&] {
            QVERIFY2(quint64(f.handler.count()) <= limit,
                qPrintable(QStringLiteral("seed %1").arg(seed)));
            // Nothing waits while there is room and no transfer is due.
            if (queue == ContainerViewQueueType::oneByOne)
                QVERIFY(f.handler.tempQueue().isEmpty());
        };
        for (int step = 0; step < 120; ++step) {
            // Of nine outcomes three are shows, so the queues tend to fill; the others mix
            // dismissals, flag changes, waits and plain delivery.
            switch (random.bounded(9)) {
            case 0:
            case 1:
            case 2: {
                // The handler is the parent and owns the flag, so the pointers in the list stay
                // valid until the fixture is destroyed at the end of this seed.
                auto *flag = new PresentationBinding(true, &f.handler);
                flags.append(flag);
                sent.append(f.show(flag, {}, random.bounded(2) == 0));
                break;
            }
            case 3:
                // Ids stay in the list after use, so this also dismisses views that are already
                // gone or whose show has not arrived yet.
                if (!sent.isEmpty())
                    f.manager.dismissInContainer(sent.at(random.bounded(int(sent.size()))),
                        QStringLiteral("C"), random.bounded(2) == 0);
                break;
            case 4:
                f.manager.dismissTopmostInContainers({QStringLiteral("C")}, true);
                break;
            case 5:
                // Clearing everything is made rare, 1 in 9 times 1 in 6 or about twice in 120
                // steps, because frequent clearing would keep the queues from building up.
                if (random.bounded(6) == 0)
                    f.manager.dismissAllInContainers(
                        {QStringLiteral("C")}, random.bounded(2) == 0, true);
                break;
            case 6:
                // The flag may belong to a view that is shown, waiting, already removed or not yet
                // delivered.
                if (!flags.isEmpty())
                    flags.at(random.bounded(int(flags.size())))->setValue(false);
                break;
            case 7:
                // Waits 0 to 7 ms, sometimes too short for a pending transfer and sometimes long
                // enough.
                QTest::qWait(int(random.bounded(8)));
                break;
            default:
                f.deliver();
                break;
            }
            check();
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(quint64(worst) <= limit,
            qPrintable(QStringLiteral("seed %1 showed %2").arg(seed).arg(worst)));
        // Whatever happened, the queues drain: dismissing what shows lets every waiting view
        // through, one after another.
        f.deliver();
        // At most 120 views were sent, so 200 rounds leave room to spare, and the bound turns a
        // queue that never drains into a failure instead of an endless loop.
        for (int i = 0; i < 200 && (f.handler.count() > 0 || f.handler.waitingCount() > 0); ++i) {
            f.handler.dismissShowing(false);
            // The wait outlasts one transfer delay: 0.004 s gives 4 + 2 = 6 ms.
            QTest::qWait(int(delay * 1000) + 2);
        }
        QCOMPARE(f.handler.count(), 0);
        QCOMPARE(f.handler.waitingCount(), 0);
        // Every flag of a removed view is false.
        for (const auto *flag : flags)
            QVERIFY(!flag->value());
    }
}

// No GUI is needed, but the application object is: delayed transfers and the QTRY macros depend on
// its event loop.
QTEST_GUILESS_MAIN(TstContainerQueueHandler)
#include "tst_container_queue_handler.moc"
