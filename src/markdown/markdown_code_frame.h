#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The faint inner-shadow frame of a code block: a rounded outline in the text colour at 0.6,
// shadowed 5 down and right (black at 0.5, radius 5) and then 2 up and left (black at 0.3,
// radius 3), each time clipped to the rounded shape, the whole at 0.1. Drawn once into a small
// picture whose corners and edges are stretched over the block, so a block of any height costs
// nine textured rectangles instead of effects of its size.
class MarkdownCodeFrame : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr int kRadius = 10;
    static constexpr int kEdge = 16; // the stretch of the picture each corner keeps
    static constexpr int kSize = 2 * kEdge + 2;

    explicit MarkdownCodeFrame(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The frame at its smallest, for a given outline colour.
    [[nodiscard]] static QImage picture(const QColor &color);

signals:
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QColor m_color;
    bool m_colorChanged = true;
};

} // namespace quillora
