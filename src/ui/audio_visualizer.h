#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>

namespace quillora {

// An audio level drawn as a disc scaled by the loudness and a ring line pushed out by the
// frequency values. It draws only when a value is written, never on a timer.
class AudioVisualizer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float loudnessMagnitude READ loudnessMagnitude WRITE setLoudnessMagnitude NOTIFY
            loudnessMagnitudeChanged)
    Q_PROPERTY(QList<float> frequencyVertices READ frequencyVertices WRITE setFrequencyVertices
            NOTIFY frequencyVerticesChanged)
    Q_PROPERTY(QColor discColor MEMBER m_discColor NOTIFY styleChanged)
    Q_PROPERTY(QColor lineColor MEMBER m_lineColor NOTIFY styleChanged)
    Q_PROPERTY(int frames READ frames NOTIFY framesChanged)

public:
    explicit AudioVisualizer(QQuickItem *parent = nullptr);

    static constexpr int discVertexCount = 1081;
    static constexpr int frequencyCount = 362;

    [[nodiscard]] float loudnessMagnitude() const { return m_loudness; }
    void setLoudnessMagnitude(float loudness);
    [[nodiscard]] QList<float> frequencyVertices() const { return m_frequencies; }
    // Keeps the values at positions 76 to 437; missing ones read as zero.
    void setFrequencyVertices(const QList<float> &values);
    [[nodiscard]] int frames() const { return m_frames; }

    // The unit disc as a triangle strip: rim points every half degree with the centre after
    // every second one.
    [[nodiscard]] static QList<QPointF> discVertices();
    // The values the line is drawn from (361 zeros before the first write).
    [[nodiscard]] const QList<float> &frequencyBuffer() const { return m_frequencies; }
    // Both shapes in item coordinates, as the scene graph gets them.
    [[nodiscard]] QList<QPointF> discPoints() const;
    [[nodiscard]] QList<QPointF> linePoints() const;

Q_SIGNALS:
    void loudnessMagnitudeChanged();
    void frequencyVerticesChanged();
    void styleChanged();
    void framesChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void redraw();
    QList<QPointF> m_disc;
    float m_loudness = 0.3f;
    QList<float> m_frequencies;
    QColor m_discColor {254, 93, 35};
    QColor m_lineColor {255, 255, 255};
    int m_frames = 0;
};

} // namespace quillora
