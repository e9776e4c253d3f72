/*
 * Draws one small frame picture per colour and spreads it over the item as nine image nodes, so a
 * resize moves rectangles and repaints no pixels. `setColor` and a change of window raise
 * `m_colorChanged`, which makes `updatePaintNode` drop the old nodes and build new ones around a
 * new texture; a change of size just asks for another call, which sets the rectangles again.
 * `picture` does the slow drawing and keeps its result: it runs the outline through `shadowed`
 * twice, and `shadowed` takes its soft edge from `blurredAlpha`.
 */
#include "markdown/markdown_code_frame.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

namespace quillora {

namespace {

// A blur near a Gaussian of the radius: three box blurs across and three down, on the alpha.
QImage blurredAlpha(const QImage &source, int radius)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // The window is 2 * box + 1 pixels: radius 5 gives box 2 and a mean over 5 pixels, radius 3
    // gives box 1 and a mean over 3.
    const int box = std::max(1, radius / 2);
    QList<int> alpha(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[y * w + x] = qAlpha(image.pixel(x, y));
    // Each direction reads one buffer and writes the other; blurring in place would feed averaged
    // pixels into their neighbours' sums.
    QList<int> next(w * h);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                // Past the border the nearest edge pixel counts again, so the divisor is the same
                // for every pixel.
                for (int d = -box; d <= box; ++d)
                    sum += alpha[y * w + std::clamp(x + d, 0, w - 1)];
                next[y * w + x] = sum / (2 * box + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int d = -box; d <= box; ++d)
                    sum += next[std::clamp(y + d, 0, h - 1) * w + x];
                alpha[y * w + x] = sum / (2 * box + 1);
            }
    }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.scanLine(y)[x] = uchar(alpha[y * w + x]);
    return out;
}

// The layer with its shadow under it, then clipped to the rounded shape.
QImage shadowed(
    const QImage &layer, const QPoint &offset, int radius, qreal opacity, const QPainterPath &shape)
{
    const QImage blur = blurredAlpha(layer, radius);
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // The shadow: black wherever the blurred layer is, at the shadow's opacity.
    QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.fillRect(shadow.rect(), QColor(0, 0, 0, qRound(255 * opacity)));
        // The black takes on the blur's alpha: at opacity 0.5 a half-covered pixel ends near 0.25.
        s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        s.drawImage(0, 0, blur);
    }
    p.drawImage(offset, shadow);
    p.drawImage(0, 0, layer);
    // Clipped to the rounded shape.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillPath(shape, Qt::black);
    return out;
}

} // namespace

MarkdownCodeFrame::MarkdownCodeFrame(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MarkdownCodeFrame::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_colorChanged = true;
    emit colorChanged();
    update();
}

void MarkdownCodeFrame::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void MarkdownCodeFrame::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A new window has a new scene graph: the texture is made again for it.
    if (change == ItemSceneChange) {
        m_colorChanged = true;
        update();
    }
}

QImage MarkdownCodeFrame::picture(const QColor &color)
{
    // One picture a colour: the light and the dark appearance's.
    static QHash<QRgb, QImage> made;
    // The image returned shares its pixels with the stored one, so a hit copies nothing.
    if (const auto it = made.constFind(color.rgba()); it != made.cend())
        return *it;
    const QRectF bounds(0, 0, kSize, kSize);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kRadius, kRadius);
    QImage outline(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    {
        QPainter p(&outline);
        p.setRenderHint(QPainter::Antialiasing);
        QColor stroke = color;
        stroke.setAlphaF(0.6f);
        // The path runs along the picture's border, so half of the 2 pixel pen falls outside and 1
        // pixel shows.
        QPen pen(stroke, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.drawPath(shape);
    }
    const QImage lower = shadowed(outline, QPoint(5, 5), 5, 0.5, shape);
    // This shadow is cast by the outline and the first shadow together, so the order of the two
    // calls matters.
    QImage frame = shadowed(lower, QPoint(-2, -2), 3, 0.3, shape);
    // The whole frame at 0.1.
    QImage faint(frame.size(), QImage::Format_ARGB32_Premultiplied);
    faint.fill(Qt::transparent);
    {
        QPainter p(&faint);
        p.setOpacity(0.1);
        p.drawImage(0, 0, frame);
    }
    made.insert(color.rgba(), faint);
    return faint;
}

QSGNode *MarkdownCodeFrame::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Returning null means the next call gets a null `old` and builds the nodes afresh, whatever
    // `m_colorChanged` says.
    if (!window() || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    QSGNode *root = old;
    if (!root || m_colorChanged) {
        delete root;
        root = new QSGNode;
        QSGTexture *texture = window()->createTextureFromImage(picture(m_color));
        for (int i = 0; i < 9; ++i) {
            QSGImageNode *node = window()->createImageNode();
            node->setTexture(texture);
            // The first node owns the texture the nine share.
            node->setOwnsTexture(i == 0);
            node->setFiltering(QSGTexture::Linear);
            root->appendChildNode(node);
        }
        m_colorChanged = false;
    }
    // Corners as they are; edges and middle stretched.
    const qreal xs[] = {0, kEdge, width() - kEdge, width()};
    const qreal ys[] = {0, kEdge, height() - kEdge, height()};
    // For a width of 200, `xs` is 0, 16, 184, 200 and `us` is 0, 16, 18, 34: the 2 middle pixels
    // of the picture cover 168 of the item.
    const qreal us[] = {0, kEdge, kSize - kEdge, kSize};
    int i = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling(), ++i) {
        auto *node = static_cast<QSGImageNode *>(child);
        // Nodes come in the order they were appended, row by row: i = 5 is column 2, row 1, the
        // right edge.
        const int col = i % 3;
        const int row = i / 3;
        node->setRect(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])));
        node->setSourceRect(QRectF(QPointF(us[col], us[row]), QPointF(us[col + 1], us[row + 1])));
    }
    return root;
}

} // namespace quillora
