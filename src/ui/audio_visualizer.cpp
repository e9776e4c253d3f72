/*
 * Draws a filled disc and a ring line around it on a black background, using the scene graph. The
 * setters store a value, emit its signal and call redraw(), which counts a frame and asks for a
 * repaint; updatePaintNode() later turns the current members into vertices. A resize asks for a
 * repaint without counting a frame. Nothing is cached between paints but the unit disc, which
 * discPoints() scales and moves.
 */
#include "ui/audio_visualizer.h"

#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGRectangleNode>
#include <cmath>

namespace quillora {

namespace {

// Builds an empty shape whose node owns its geometry and material. Both flags matter: without
// them, deleting the node would leave the two objects behind.
QSGGeometryNode *shapeNode(QSGGeometry::DrawingMode mode, const QColor &color)
{
    auto *node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(
        QSGGeometry::defaultAttributes_Point2D(), AudioVisualizer::discVertexCount);
    geometry->setDrawingMode(mode);
    geometry->setLineWidth(2);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto *material = new QSGFlatColorMaterial;
    material->setColor(color);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

void fill(QSGGeometryNode *node, const QList<QPointF> &points, const QColor &color)
{
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(points.size()));
    // Fetched after allocate(), which may replace the vertex storage and leave an earlier pointer
    // dangling.
    QSGGeometry::Point2D *vertices = geometry->vertexDataAsPoint2D();
    for (qsizetype i = 0; i < points.size(); ++i)
        vertices[i].set(float(points[i].x()), float(points[i].y()));
    static_cast<QSGFlatColorMaterial *>(node->material())->setColor(color);
    // The renderer picks up the new vertices and colour only because of these marks.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
}

} // namespace

AudioVisualizer::AudioVisualizer(QQuickItem *parent)
    : QQuickItem(parent)
    , m_disc(discVertices())
    , m_frequencies(361, 0.0f)
{
    // Without this flag Qt never calls updatePaintNode(). The colours are MEMBER properties with
    // no setter here, so their change signal is what triggers the redraw.
    setFlag(ItemHasContents);
    connect(this, &AudioVisualizer::styleChanged, this, &AudioVisualizer::redraw);
}

QList<QPointF> AudioVisualizer::discVertices()
{
    QList<QPointF> vertices;
    vertices.reserve(discVertexCount);
    const float pi = 3.1415925f;
    // The strip runs 0°, 0.5°, centre, 1°, 1.5°, centre and so on. The 721 rim points reach 360°
    // and so close the disc; with 360 centres, one after each even i, they make the 1081 of
    // discVertexCount.
    for (int i = 1; i <= 721; ++i) {
        const float angle = (float(i - 1) * 0.5f) * pi / 180.0f;
        vertices.append(QPointF(std::cos(angle), std::sin(angle)));
        if (i % 2 == 0)
            vertices.append(QPointF(0, 0));
    }
    return vertices;
}

void AudioVisualizer::setLoudnessMagnitude(float loudness)
{
    m_loudness = loudness;
    Q_EMIT loudnessMagnitudeChanged();
    redraw();
}

void AudioVisualizer::setFrequencyVertices(const QList<float> &values)
{
    // The result has frequencyCount entries whatever the input length. An input of 100 values
    // fills entries 0 to 23 from positions 76 to 99, and the rest stay zero.
    QList<float> kept(frequencyCount, 0.0f);
    for (int i = 0; i < frequencyCount; ++i) {
        if (76 + i < values.size())
            kept[i] = values[76 + i];
    }
    m_frequencies = kept;
    Q_EMIT frequencyVerticesChanged();
    redraw();
}

void AudioVisualizer::redraw()
{
    // Counts requests, not paints: update() merges calls made before the next frame, so two writes
    // in a row add two here but may be painted once.
    ++m_frames;
    Q_EMIT framesChanged();
    update();
}

void AudioVisualizer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Vertices are in item coordinates and depend on the size alone, so a mere move needs no new
    // ones.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// The disc's radius is the loudness times half the shorter side; the line follows the rim a
// little outside it, each of its points pushed out by the frequency value nearest its angle.
QList<QPointF> AudioVisualizer::discPoints() const
{
    const QPointF centre(width() / 2, height() / 2);
    const double radius = std::min(width(), height()) / 2 * m_loudness;
    QList<QPointF> points;
    points.reserve(m_disc.size());
    for (const QPointF &v : m_disc)
        points.append(centre + v * radius);
    return points;
}

QList<QPointF> AudioVisualizer::linePoints() const
{
    const QPointF centre(width() / 2, height() / 2);
    // The ring starts a tenth outside the disc, and `room` is what remains up to half the shorter
    // side. In a 200 × 100 item at loudness 0.5 the base is 27.5 and the room 22.5, so a value of
    // 1 puts the point at radius 50.
    const double base = std::min(width(), height()) / 2 * m_loudness * 1.1;
    const double room = std::min(width(), height()) / 2 - base;
    QList<QPointF> points;
    points.reserve(discVertexCount);
    const auto count = m_frequencies.size();
    for (int i = 0; i < discVertexCount; ++i) {
        const double angle = 2 * M_PI * i / (discVertexCount - 1);
        // Spreads the values over the ring by integer division: with 362 values, point 0 reads
        // entry 0, point 540 entry 180 and point 1080 entry 361. It works for any length, so the
        // 361 initial zeros need no special case; the test on count keeps an empty list from being
        // indexed.
        const float value
            = count ? m_frequencies[qsizetype(i) * (count - 1) / (discVertexCount - 1)] : 0.0f;
        const double radius = base + std::clamp(double(value), 0.0, 1.0) * room;
        points.append(centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
    }
    return points;
}

// Qt passes null when there is no tree yet; later calls get the earlier root back and only refill
// it. Qt calls this while the GUI thread is blocked, which is why the members can be read here
// without a lock.
QSGNode *AudioVisualizer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        QSGRectangleNode *clear = window()->createRectangleNode();
        clear->setColor(Qt::black);
        root->appendChildNode(clear);
        root->appendChildNode(shapeNode(QSGGeometry::DrawTriangleStrip, m_discColor));
        root->appendChildNode(shapeNode(QSGGeometry::DrawLineStrip, m_lineColor));
    }
    // The casts rely on the order in which the children were appended: background, disc, line.
    // That is also the paint order, so a new child must not shift these indexes.
    static_cast<QSGRectangleNode *>(root->childAtIndex(0))->setRect(boundingRect());
    fill(static_cast<QSGGeometryNode *>(root->childAtIndex(1)), discPoints(), m_discColor);
    fill(static_cast<QSGGeometryNode *>(root->childAtIndex(2)), linePoints(), m_lineColor);
    return root;
}

} // namespace quillora
