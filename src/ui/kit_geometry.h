#pragma once

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <optional>

namespace quillora {

// Sizes and shapes the kit's views share, kept out of QML so they can be tested as tables.
namespace kit {

// A sheet's ideal size: two thirds of the window's content (1000 × 1400 without a window),
// bounded to 500…1000 each way by the sheet's frame.
[[nodiscard]] QSizeF idealWindowRelativeSize(std::optional<QSizeF> window);
[[nodiscard]] QSizeF windowRelativeSize(std::optional<QSizeF> window);

// Bands of a progressive edge blur: one per 4 points of progressive length, 1 to 10.
[[nodiscard]] int magicEdgeSteps(double progressiveBlurLength);

// An upward triangle filling the rectangle: apex, bottom left, bottom right, apex again.
[[nodiscard]] QList<QPointF> trianglePoints(const QRectF &rect);

// A tag's text field width: the text's width at that pixel size rounded up, plus 10.
[[nodiscard]] qreal tagWidth(const QString &text, qreal pointSize);

// A grid column that adapts to the width: as many columns as fit at the minimum, each as
// wide as the row allows up to the maximum.
struct AdaptiveColumn
{
    qreal minimum = 90;
    qreal maximum = 200;

    [[nodiscard]] int columns(qreal width, qreal spacing) const;
    [[nodiscard]] qreal columnWidth(qreal width, qreal spacing) const;
};

// The grids' one column description, 90 to 200 points; made once.
[[nodiscard]] const AdaptiveColumn &adaptiveColumn();

} // namespace kit

// The helpers above for QML.
class Kit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE QSizeF windowRelativeSize(QSizeF window) const;
    Q_INVOKABLE int magicEdgeSteps(double progressiveBlurLength) const
    {
        return kit::magicEdgeSteps(progressiveBlurLength);
    }
    Q_INVOKABLE qreal tagWidth(const QString &text, qreal pointSize) const
    {
        return kit::tagWidth(text, pointSize);
    }
    Q_INVOKABLE int adaptiveColumns(qreal width, qreal spacing) const
    {
        return kit::adaptiveColumn().columns(width, spacing);
    }
    Q_INVOKABLE qreal adaptiveColumnWidth(qreal width, qreal spacing) const
    {
        return kit::adaptiveColumn().columnWidth(width, spacing);
    }
    Q_INVOKABLE double shakeOffset(double amount, int shakesPerUnit, double value) const;
};

} // namespace quillora
