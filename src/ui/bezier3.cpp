/*
 * Evaluates a cubic curve from polynomial coefficients, measures its length by integrating its
 * speed, and inverts that length to find the point at a given distance. AircraftModel keeps only
 * the four points and the distance: each read of its position or angle builds a new Bezier3, whose
 * constructor integrates the whole curve before parameter() begins its search.
 */
#include "ui/bezier3.h"

#include "ui/numerics.h"

#include <QLoggingCategory>
#include <cmath>
#include <limits>
#include <memory>

namespace quillora {

Q_LOGGING_CATEGORY(lcBezier, "quillora.ui.bezier")

namespace {

constexpr size_t subintervals = 8;
// In the units of the points; it is half the 0.1 at which parameter() accepts a distance, so
// loosening it would undermine that test.
constexpr double absoluteTolerance = 0.05;
constexpr double relativeTolerance = 0.001;

// Plain-function adapter for the integrator; `curve` must be the Bezier3 that arcLength() passes
// as context.
double speedAt(double t, void *curve)
{
    return static_cast<const Bezier3 *>(curve)->speed(t);
}

} // namespace

// The end point comes second in the arguments but is p3. The coefficients read p0 to p3, so those
// must stay declared first. With x values 0, 10, 20, 30 along the curve, A and B are 0 and C is
// 30, giving x = 30t.
Bezier3::Bezier3(QPointF start, QPointF end, QPointF control1, QPointF control2)
    : p0(start)
    , p1(control1)
    , p2(control2)
    , p3(end)
    , A(p3.x() - 3 * p2.x() + 3 * p1.x() - p0.x())
    , B(3 * p2.x() - 6 * p1.x() + 3 * p0.x())
    , C(3 * p1.x() - 3 * p0.x())
    , D(p0.x())
    , E(p3.y() - 3 * p2.y() + 3 * p1.y() - p0.y())
    , F(3 * p2.y() - 6 * p1.y() + 3 * p0.y())
    , G(3 * p1.y() - 3 * p0.y())
    , H(p0.y())
    , totalArcLength(0)
{
    // Has to wait until the coefficients are set, since the integration reads them through
    // speed().
    totalArcLength = arcLength(1);
}

QPointF Bezier3::point(double t) const
{
    return {((A * t + B) * t + C) * t + D, ((E * t + F) * t + G) * t + H};
}

QPointF Bezier3::derivative(double t) const
{
    return {3 * A * t * t + 2 * B * t + C, 3 * E * t * t + 2 * F * t + G};
}

double Bezier3::speed(double t) const
{
    const QPointF d = derivative(t);
    return std::hypot(d.x(), d.y());
}

// The limits are passed in ascending order and the sign is put back at the end: for t = -0.5 it
// integrates from -0.5 to 0 and negates the result.
double Bezier3::arcLength(double t) const
{
    if (!std::isfinite(t))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == 0)
        return 0;
    Numerics *numerics = Numerics::shared();
    double result = 0;
    std::string error;
    if (!numerics
        || !numerics->integrate(&speedAt, const_cast<Bezier3 *>(this), std::min(t, 0.0),
            std::max(t, 0.0), absoluteTolerance, relativeTolerance, subintervals, &result,
            &error)) {
        qCDebug(lcBezier) << "integration error:" << error.c_str();
        return std::numeric_limits<double>::quiet_NaN();
    }
    return t < 0 ? -result : result;
}

// Starts from the proportional guess s / total and refines it by Newton steps, speed being the
// derivative of arc length. If t = 0.5 measures 8 too long at speed 80, the next t is 0.4. The
// result is not clamped, so a distance before the start or past the end gives a t outside 0 to 1.
double Bezier3::parameter(double s) const
{
    double total = totalArcLength;
    if (total == 0)
        total = arcLength(1);
    // Written as a negation so that a NaN total, left by a failed integration, also ends here.
    if (!(total > 0))
        return 0;
    double t = s / total;
    if (!std::isfinite(t))
        return 0;
    double e = arcLength(t) - s;
    if (!std::isfinite(e))
        return t;
    if (std::abs(e) < 0.1)
        return t;
    for (int step = 1; step <= 10; ++step) {
        // A cusp (zero speed) or a failed integration ends the search at the last good t.
        const double v = speed(t);
        if (!(v > 0) || !std::isfinite(v))
            return t;
        const double next = t - e / v;
        if (!std::isfinite(next))
            return t;
        t = next;
        // No step is left to use another measurement, so the costly integration is skipped.
        if (step == 10)
            break;
        e = arcLength(t) - s;
        if (!std::isfinite(e))
            return t;
        if (std::abs(e) < 0.1)
            break;
    }
    return t;
}

AircraftModel::AircraftModel(QObject *parent)
    : QObject(parent)
{
    // Position and angle announce themselves through placeChanged alone; without this link their
    // bindings would go stale when a curve point moves.
    connect(this, &AircraftModel::curveChanged, this, &AircraftModel::placeChanged);
}

QPointF AircraftModel::position() const
{
    const Bezier3 c = curve();
    return c.point(c.parameter(m_distance));
}

double AircraftModel::angle() const
{
    const Bezier3 c = curve();
    const QPointF d = c.derivative(c.parameter(m_distance));
    // Ranges from -180 to 180; a tangent of (0, 5) points down the screen and gives 90.
    return std::atan2(d.y(), d.x()) * 180 / M_PI;
}

} // namespace quillora
