/*
 * Computes sizes, column counts and outlines for views, with Kit as the thin layer that makes them
 * callable from QML. The results follow from the arguments alone, except in tagWidth(), which also
 * depends on the theme's font.
 */
#include "ui/kit_geometry.h"

#include "foundation/shake.h"
#include "ui/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora {

namespace kit {

QSizeF idealWindowRelativeSize(std::optional<QSizeF> window)
{
    const QSizeF size = window.value_or(QSizeF(1000, 1400));
    return {size.width() / 1.5, size.height() / 1.5};
}

// Each side is bounded separately, so the proportions may change: a 600 × 1800 window has the
// ideal 400 × 1200 and gets 500 × 1000.
QSizeF windowRelativeSize(std::optional<QSizeF> window)
{
    const QSizeF ideal = idealWindowRelativeSize(window);
    return {std::clamp(ideal.width(), 500.0, 1000.0), std::clamp(ideal.height(), 500.0, 1000.0)};
}

int magicEdgeSteps(double progressiveBlurLength)
{
    // Decided before any conversion to an integer, so no length (NaN, an infinity, a quarter
    // beyond 64 bits) reaches one: below two steps, and NaN, is one; ten and above is ten.
    const double quarter = progressiveBlurLength * 0.25;
    if (!(quarter >= 2))
        return 1;
    if (quarter >= 10)
        return 10;
    // The fraction is dropped: a length of 22 gives 5.5 and so 5 steps.
    return int(quarter);
}

int AdaptiveColumn::columns(qreal width, qreal spacing) const
{
    // n columns have n - 1 gaps, so one spacing is added to the width before dividing. At width
    // 400 and spacing 10 that is 410 / 100, or 4 columns.
    const qreal fit = std::floor((std::max<qreal>(0, width) + spacing) / (minimum + spacing));
    // A zero divisor gives infinity or NaN and falls back to one column; the cap applies before
    // the conversion, so int cannot overflow.
    return std::isfinite(fit) && fit > 1 ? int(std::min<qreal>(fit, 10'000)) : 1;
}

qreal AdaptiveColumn::columnWidth(qreal width, qreal spacing) const
{
    const int n = columns(width, spacing);
    // Shares out what the gaps leave: (400 - 30) / 4 is 92.5. The result never drops below zero,
    // even when the gaps exceed the width.
    return std::min(maximum, std::max<qreal>(0, (width - (n - 1) * spacing) / n));
}

const AdaptiveColumn &adaptiveColumn()
{
    static const AdaptiveColumn column;
    return column;
}

QList<QPointF> trianglePoints(const QRectF &rect)
{
    const QPointF apex(rect.center().x(), rect.top());
    return {apex, rect.bottomLeft(), rect.bottomRight(), apex};
}

qreal tagWidth(const QString &text, qreal pointSize)
{
    QFont font(Theme::fontFamily());
    font.setPixelSize(qRound(pointSize)); // QML sizes are pixels, one per point
    const QFontMetricsF metrics(font);
    // Larger than any real text, so the box does not limit the measurement; with line breaks in
    // the text, the widest line counts.
    const QRectF box(0, 0, std::numeric_limits<qreal>::max(), 1e6);
    return std::ceil(metrics.boundingRect(box, Qt::AlignLeft | Qt::AlignTop, text).width()) + 10;
}

} // namespace kit

QSizeF Kit::windowRelativeSize(QSizeF window) const
{
    // QML passes a plain QSizeF, so an empty or invalid one stands for having no window.
    return kit::windowRelativeSize(
        window.isValid() && !window.isEmpty() ? std::optional(window) : std::nullopt);
}

double Kit::shakeOffset(double amount, int shakesPerUnit, double value) const
{
    return Shake {amount, shakesPerUnit, value}.offset();
}

} // namespace quillora
