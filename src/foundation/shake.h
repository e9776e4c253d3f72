#pragma once

#include <QSizeF>
#include <QTransform>
#include <cmath>

namespace quillora {

// The sideways shake of a view along a sine of its animated value: amount × sin(π ×
// shakesPerUnit × value). At whole values the view rests where it started, so stepping the
// value without an animation moves nothing; animating it from n to n + 1 swings the view
// shakesPerUnit half-waves. The conversation screen uses amount 10 and 3 half-waves per unit.
struct Shake
{
    double amount;
    qint64 shakesPerUnit;
    double animatableData;

    [[nodiscard]] static constexpr double pi() { return 3.141592653589793; }

    [[nodiscard]] double offset() const
    {
        return std::sin(double(shakesPerUnit) * (animatableData * pi())) * amount;
    }
    // A pure horizontal translation; the size plays no part.
    [[nodiscard]] QTransform effectValue(const QSizeF & = {}) const
    {
        return QTransform::fromTranslate(offset(), 0);
    }
};

} // namespace quillora
