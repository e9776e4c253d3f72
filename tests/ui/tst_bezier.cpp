/*
 * Checks the arc length of a cubic curve, the way back from a distance to its parameter, and the
 * aircraft that is placed by that distance. The straight curve has evenly spaced control points,
 * so x = 300t and its answers can be worked out by hand. Curved cases are checked by putting the
 * parameter found back into arcLength. The integration needs a module loaded at run time, and
 * without it lengths are NaN.
 */
#include "platform/native_module.h"
#include "ui/bezier3.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace quillora;

// Motion along a cubic curve: coefficients, arc length by QAGS, parameter by Newton steps.
class TstBezier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void straightCoefficients()
    {
        // The arguments are start, end, then the two control points. For x the cubic term is 300 -
        // 3*200 + 3*100 = 0, the square term 3*200 - 6*100 = 0 and the linear term 3*100 = 300.
        const Bezier3 c({0, 0}, {300, 0}, {100, 0}, {200, 0});
        QCOMPARE(c.A, 0.0);
        QCOMPARE(c.B, 0.0);
        QCOMPARE(c.C, 300.0);
        QCOMPARE(c.D, 0.0);
        QCOMPARE(c.E + c.F + c.G + c.H, 0.0);
        QVERIFY(std::abs(c.totalArcLength - 300) < 0.05);
        QCOMPARE(c.arcLength(0), 0.0);
        // Length is signed: 300 * -0.5 = -150. Distances before the start rely on this.
        QVERIFY(std::abs(c.arcLength(-0.5) + 150) < 0.05);
    }

    void parameter_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QPointF>("control1");
        QTest::addColumn<QPointF>("control2");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("expected"); // NaN: only check that the arc length matches
        const QPointF o(0, 0), e(300, 0), c1(100, 0), c2(200, 0);
        QTest::newRow("straight, half way") << o << e << c1 << c2 << 150.0 << 0.5;
        QTest::newRow("straight, start") << o << e << c1 << c2 << 0.0 << 0.0;
        QTest::newRow("straight, total length") << o << e << c1 << c2 << 300.0 << 1.0;
        // The parameter is not held to 0..1: -60 / 300 = -0.2 here, and 360 / 300 = 1.2 in the
        // next row.
        QTest::newRow("straight, before the start") << o << e << c1 << c2 << -60.0 << -0.2;
        QTest::newRow("straight, past the end") << o << e << c1 << c2 << 360.0 << 1.2;
        QTest::newRow("curved") << o << QPointF(300, 0) << QPointF(0, 200) << QPointF(300, 200)
                                << 200.0 << qQNaN();
        QTest::newRow("closed loop")
            << o << o << QPointF(100, 100) << QPointF(-100, 100) << 50.0 << qQNaN();
        // The curve has no length, so no parameter can reach 50; the answer is 0 and not a
        // division by zero.
        QTest::newRow("degenerate: all points equal") << o << o << o << o << 50.0 << 0.0;
    }
    void parameter()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QPointF, control1);
        QFETCH(QPointF, control2);
        QFETCH(double, distance);
        QFETCH(double, expected);
        const Bezier3 curve(start, end, control1, control2);
        const double t = curve.parameter(distance);
        QVERIFY(std::isfinite(t));
        if (std::isnan(expected))
            QVERIFY2(std::abs(curve.arcLength(t) - distance) < 0.1, qPrintable(QString::number(t)));
        else
            QVERIFY2(std::abs(t - expected) < 1e-3, qPrintable(QString::number(t)));
    }

    // A cusp: both coordinates stand still at t = 0.5, where the first guess lands while the
    // arc length is still off. The search stops there instead of dividing by zero speed.
    void cusp()
    {
        // At t = 0.5 the steps between neighbouring points weigh 1, 2, 1. For x that is 75 - 2*75
        // + 75 = 0, for y -50 - 2*25 + 100 = 0, so the speed is exactly zero.
        const Bezier3 curve({0, 0}, {75, 25}, {75, -50}, {0, -75});
        QCOMPARE(curve.speed(0.5), 0.0);
        const double half = curve.totalArcLength / 2;
        // Keeps the case meaningful: with a length this close to half, 0.5 could be accepted as a
        // good match and the zero speed would never matter.
        QVERIFY(std::abs(curve.arcLength(0.5) - half) >= 0.1);
        QCOMPARE(curve.parameter(half), 0.5);
    }

    void nonFinite()
    {
        const Bezier3 curve({0, 0}, {300, 0}, {100, 0}, {200, 0});
        QVERIFY(std::isnan(curve.arcLength(qQNaN())));
        QCOMPARE(curve.parameter(qQNaN()), 0.0);
        QCOMPARE(curve.parameter(qInf()), 0.0);
    }

    // Without GSL's module no length is made up: the view stays where it is.
    void withoutTheNumericsModule()
    {
        QTemporaryDir empty;
        native_module::setFolderForTesting(empty.path());
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"the module numerics did not load"_qs));
        const Bezier3 curve({0, 0}, {300, 0}, {100, 0}, {200, 0});
        QVERIFY(std::isnan(curve.totalArcLength));
        QVERIFY(std::isnan(curve.arcLength(0.5)));
        QCOMPARE(curve.parameter(150), 0.0);
        // The folder is shared by the whole process, so it is put back. The same curve then gives
        // a length, which shows that a failed load is not final.
        native_module::setFolderForTesting({});
        QVERIFY(std::abs(curve.arcLength(0.5) - 150) < 0.05);
    }

    void aircraft()
    {
        AircraftModel model;
        model.setProperty("from", QPointF(0, 0));
        model.setProperty("to", QPointF(300, 0));
        model.setProperty("control1", QPointF(0, 100));
        model.setProperty("control2", QPointF(300, 100));
        // At the start it faces the first control point: straight down, 90° clockwise.
        QCOMPARE(model.position(), QPointF(0, 0));
        QVERIFY(std::abs(model.angle() - 90) < 1e-9);
        QSignalSpy placed(&model, &AircraftModel::placeChanged);
        // One write moves both position and angle but may announce the new place only once.
        model.setProperty("alongTrackDistance", model.totalArcLength());
        QCOMPARE(placed.size(), 1);
        QVERIFY((model.position() - QPointF(300, 0)).manhattanLength() < 0.5);
        // It arrives from the second control point at (300, 100) going to (300, 0). As y grows
        // downwards, that is straight up, -90°.
        QVERIFY(std::abs(model.angle() + 90) < 1);
        // All points equal: the start point, angle 0.
        for (const char *name : {"to", "control1", "control2"})
            model.setProperty(name, QPointF(0, 0));
        QCOMPARE(model.position(), QPointF(0, 0));
        QCOMPARE(model.angle(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TstBezier)
#include "tst_bezier.moc"
