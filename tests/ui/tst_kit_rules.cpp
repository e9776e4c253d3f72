/*
 * Checks the arithmetic behind the kit's controls with tables of inputs and exact results, mostly
 * at the points where a rule changes its answer. Sizes, steps and offsets are plain functions of
 * their arguments, so those rows need no window. Several rules are reached both through the kit
 * namespace and through a Kit object, and the two must agree. StepperStep and LoadMoreTrigger also
 * keep state between calls, so their tests depend on the order of the calls, and the throttle test
 * needs a running event loop.
 */
#include "foundation/app_timer.h"
#include "ui/kit_geometry.h"
#include "ui/load_more.h"
#include "ui/stepper_step.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace quillora;

// The rules behind the kit's effects, frames, stepper and load-more footer.
class TstKitRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fit one step for every full 4 units, held between 1 and 10: 7.9 / 4 = 1.975 gives
    // 1, 12 / 4 gives 3, 39.9 / 4 = 9.975 gives 9, and 100 / 4 = 25 is cut to 10.
    void magicEdgeSteps_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("steps");
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("7.9") << 7.9 << 1;
        QTest::newRow("8") << 8.0 << 2;
        QTest::newRow("12") << 12.0 << 3;
        QTest::newRow("39.9") << 39.9 << 9;
        QTest::newRow("40") << 40.0 << 10;
        QTest::newRow("100") << 100.0 << 10;
        QTest::newRow("negative") << -20.0 << 1;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 10;
        // NaN compares false with everything, so a plain clamp can let it through. The expected
        // answer is the lowest count.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 1;
        // A quarter of this is -1e19, below the smallest 64-bit integer. Converting such a double
        // to an integer is undefined in C++, so the limits have to be applied while the value is
        // still a double.
        QTest::newRow("quarter below 64 bits") << -4e19 << 1;
        QTest::newRow("largest negative") << std::numeric_limits<double>::lowest() << 1;
        QTest::newRow("largest") << std::numeric_limits<double>::max() << 10;
    }
    void magicEdgeSteps()
    {
        QFETCH(double, length);
        QFETCH(int, steps);
        QCOMPARE(kit::magicEdgeSteps(length), steps);
    }

    // As many columns of at least 90 as fit with their spacing, sharing the row.
    void adaptiveColumn_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("columnWidth");
        QTest::newRow("narrower than one") << 60.0 << 1 << 60.0;
        QTest::newRow("no width") << 0.0 << 1 << 0.0;
        QTest::newRow("just short of two") << 189.0 << 1 << 189.0;
        // With spacing 10 the count follows (width + 10) / 100 rounded down, but at least 1: 189
        // gives 1.99 and so one column, 190 gives exactly 2. The width is what remains after the
        // gaps, (190 - 10) / 2 = 90.
        QTest::newRow("two of 90") << 190.0 << 2 << 90.0;
        QTest::newRow("two share the row") << 250.0 << 2 << 120.0;
        // 1010 / 100 gives 10 columns with 9 gaps between them, so each is (1000 - 90) / 10 = 91
        // wide.
        QTest::newRow("window width") << 1000.0 << 10 << 91.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1 << 0.0;
    }
    void adaptiveColumn()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, columnWidth);
        QCOMPARE(Kit().adaptiveColumns(width, 10), columns);
        const double got = Kit().adaptiveColumnWidth(width, 10);
        // For a NaN width the first comparison is false, so the second part accepts zero, a
        // negative number or NaN; only a positive width would be wrong.
        QVERIFY2(std::abs(got - columnWidth) < 1e-9 || (std::isnan(width) && !(got > 0)),
            qPrintable(QString::number(got)));
        // Two calls must return a reference to the same object, not a new one each time.
        QCOMPARE(&kit::adaptiveColumn(), &kit::adaptiveColumn());
    }

    // The rows fit 10 × sin(value × 3 × π): 1/6 gives sin(π/2) = 1 and so 10, 1/2 gives sin(3π/2)
    // = -1 and so -10. At 1 the sine is back at zero, so the view ends where it began.
    void shake_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("offset");
        QTest::newRow("rest at 0") << 0.0 << 0.0;
        QTest::newRow("right at 1/6") << 1.0 / 6 << 10.0;
        QTest::newRow("left at 1/2") << 0.5 << -10.0;
        QTest::newRow("rest at 1") << 1.0 << 0.0;
    }
    void shake()
    {
        QFETCH(double, value);
        QFETCH(double, offset);
        const double got = Kit().shakeOffset(10, 3, value);
        // The sine of a rounded multiple of π is not exactly zero, hence the tolerance.
        QVERIFY2(std::abs(got - offset) < 1e-9, qPrintable(QString::number(got)));
    }

    void triangle()
    {
        // Top centre, bottom left, bottom right, and the first point again, which closes the
        // outline.
        const QList<QPointF> expected {{50, 0}, {0, 50}, {100, 50}, {50, 0}};
        QCOMPARE(kit::trianglePoints(QRectF(0, 0, 100, 50)), expected);
    }

    void windowRelativeFrame_data()
    {
        QTest::addColumn<QSizeF>("window"); // invalid: no window
        QTest::addColumn<QSizeF>("ideal");
        QTest::addColumn<QSizeF>("laidOut");
        // Without a window the size is worked out as for one of 1000 x 1400. Both sides are
        // divided by 1.5, to about 667 x 933, which lies within the limits and is laid out
        // unchanged.
        QTest::newRow("no window")
            << QSizeF() << QSizeF(1000 / 1.5, 1400 / 1.5) << QSizeF(1000 / 1.5, 1400 / 1.5);
        QTest::newRow("1500 x 900") << QSizeF(1500, 900) << QSizeF(1000, 600) << QSizeF(1000, 600);
        // The ideal width 600 / 1.5 = 400 is raised to the minimum of 500. The ideal size itself
        // stays unclamped, and each side is limited on its own, so the proportions may change.
        QTest::newRow("narrow window: the minimum holds")
            << QSizeF(600, 900) << QSizeF(400, 600) << QSizeF(500, 600);
        QTest::newRow("huge window: the maximum holds")
            << QSizeF(3000, 3000) << QSizeF(2000, 2000) << QSizeF(1000, 1000);
    }
    void windowRelativeFrame()
    {
        QFETCH(QSizeF, window);
        QFETCH(QSizeF, ideal);
        QFETCH(QSizeF, laidOut);
        // A default QSizeF is invalid and stands for no window. The namespace functions take that
        // as an empty optional, while Kit accepts the invalid size directly.
        const std::optional<QSizeF> w = window.isValid() ? std::optional(window) : std::nullopt;
        QCOMPARE(kit::idealWindowRelativeSize(w), ideal);
        QCOMPARE(kit::windowRelativeSize(w), laidOut);
        QCOMPARE(Kit().windowRelativeSize(window), laidOut);
    }

    void tagWidth()
    {
        // An empty tag still has its padding, 10 in all.
        QCOMPARE(kit::tagWidth(QString(), 19), 10.0);
        const qreal one = kit::tagWidth(QStringLiteral("标"), 19);
        const qreal two = kit::tagWidth(QStringLiteral("标签"), 19);
        QVERIFY(one > 10);
        QVERIFY(two > one);
        // The width is already a whole number, so rounding it up again changes nothing. Glyph
        // widths depend on the installed fonts, so the other checks compare only order.
        QCOMPARE(two, std::ceil(two));
    }

    void stepper_data()
    {
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("plus");
        QTest::addColumn<qint64>("minus");
        QTest::newRow("at the minimum") << qint64(1) << qint64(1) << qint64(2) << qint64(1);
        QTest::newRow("one above the minimum") << qint64(5) << qint64(4) << qint64(6) << qint64(4);
        // One step from -10 would still be below the minimum, so both directions land on the
        // minimum itself.
        QTest::newRow("far below the minimum")
            << qint64(-10) << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("just below the minimum") << qint64(0) << qint64(1) << qint64(1) << qint64(1);
        // Adding 1 to the largest qint64 would be signed overflow, which is undefined, so plus has
        // to stop before the addition. The next row checks the same for minus at the other end.
        QTest::newRow("plus saturates at the top") << max << qint64(1) << max << max - 1;
        QTest::newRow("minus saturates at the bottom") << lowest << lowest << lowest + 1 << lowest;
    }
    void stepper()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, min);
        QFETCH(qint64, plus);
        QFETCH(qint64, minus);
        QCOMPARE(StepperStep::incremented(count, min), plus);
        QCOMPARE(StepperStep::decremented(count, min), minus);
    }

    // Plus enters from the bottom, minus from the top; minus is off at the minimum.
    void stepperDirections()
    {
        StepperStep step;
        QCOMPARE(step.count(), 1);
        QVERIFY(!step.canDecrement(1));
        // The spy starts after the checks of the initial state and counts signals from the first
        // increment on.
        QSignalSpy changed(&step, &StepperStep::changed);
        step.increment(1);
        QCOMPARE(step.count(), 2);
        QCOMPARE(step.direction(), StepperStep::Bottom);
        QVERIFY(step.canDecrement(1));
        step.decrement(1);
        QCOMPARE(step.count(), 1);
        QCOMPARE(step.direction(), StepperStep::Top);
        QVERIFY(!step.canDecrement(1));
        // Taken after the real step down, so the next call must leave both the revision and the
        // signal count as they are.
        const int revision = step.revision();
        step.decrement(1); // stays at 1, same direction: nothing changes
        QCOMPARE(step.revision(), revision);
        QCOMPARE(changed.size(), 3); // direction and count of plus, then count of minus
    }

    void loadingStatus_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("status"); // -1: none
        QTest::newRow("0") << qint64(0) << int(LoadingMoreStatus::WaitingMore);
        QTest::newRow("1") << qint64(1) << int(LoadingMoreStatus::Loading);
        QTest::newRow("2") << qint64(2) << int(LoadingMoreStatus::NoMore);
        // Numbers outside the known range give an empty optional instead of being cast to the
        // enum.
        QTest::newRow("3") << qint64(3) << -1;
        QTest::newRow("-1") << qint64(-1) << -1;
    }
    void loadingStatus()
    {
        QFETCH(qint64, raw);
        QFETCH(int, status);
        const auto got = LoadingMoreStatus::fromRaw(raw);
        // An empty optional is mapped to -1 so that it can share the int column with the real
        // states.
        QCOMPARE(got ? int(*got) : -1, status);
    }

    // The footer counts as reached when minY <= height - 30: with height 600 the border is 570 and
    // still belongs to it. A short list meets this from the start, and NaN fails the comparison,
    // so no load is triggered.
    void footerReached_data()
    {
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("reached");
        QTest::newRow("exactly height - 30") << 570.0 << 600.0 << true;
        QTest::newRow("one point below") << 571.0 << 600.0 << false;
        QTest::newRow("short list, far above") << 40.0 << 600.0 << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 600.0 << false;
    }
    void footerReached()
    {
        QFETCH(double, minY);
        QFETCH(double, height);
        QFETCH(bool, reached);
        QCOMPARE(LoadMoreTrigger::reached(minY, height), reached);
    }

    // Each list has its own throttle: two lists triggering together both load, while a second
    // trigger of the same list within the interval is dropped.
    void throttlePerList()
    {
        int first = 0;
        int second = 0;
        QVERIFY(LoadMoreTrigger::scheduleLoad(QStringLiteral("list-a"), [&] { ++first; }));
        QVERIFY(LoadMoreTrigger::scheduleLoad(QStringLiteral("list-b"), [&] { ++second; }));
        // The return value tells whether the load was accepted. This call comes while list-a's
        // first one still holds the throttle, so its closure must not run.
        QVERIFY(!LoadMoreTrigger::scheduleLoad(QStringLiteral("list-a"), [&] { ++first; }));
        QTRY_COMPARE(first, 1);
        QTRY_COMPARE(second, 1);
        // The timer's key is the list's id after a fixed prefix. The load having run does not show
        // that the interval is over, so the test waits for the timer itself before it triggers the
        // same list again.
        QTRY_VERIFY(!AppTimer::isPending(QStringLiteral("queue_list_more.list-a")));
        QVERIFY(LoadMoreTrigger::scheduleLoad(QStringLiteral("list-a"), [&] { ++first; }));
        QTRY_COMPARE(first, 2);
    }
};

QTEST_MAIN(TstKitRules)
#include "tst_kit_rules.moc"
