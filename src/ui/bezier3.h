#pragma once

#include <QObject>
#include <QPointF>
#include <QQmlEngine>

namespace quillora {

// A cubic Bezier curve as the two polynomials of its coordinates, with its arc length by
// adaptive integration (QAGS) and the parameter of an arc length by Newton steps.
struct Bezier3
{
    Bezier3(QPointF start, QPointF end, QPointF control1, QPointF control2);

    QPointF p0, p1, p2, p3;
    double A, B, C, D, E, F, G, H;
    double totalArcLength;

    [[nodiscard]] QPointF point(double t) const;
    [[nodiscard]] QPointF derivative(double t) const;
    [[nodiscard]] double speed(double t) const;
    // Signed: negative before the start. Not a number when the integration fails.
    [[nodiscard]] double arcLength(double t) const;
    [[nodiscard]] double parameter(double arcLength) const;
};

// Carries a view along a curve whose four points its owner binds: `position` and `angle`
// (degrees, clockwise in screen coordinates) for the distance travelled.
class AircraftModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF from MEMBER m_from NOTIFY curveChanged)
    Q_PROPERTY(QPointF to MEMBER m_to NOTIFY curveChanged)
    Q_PROPERTY(QPointF control1 MEMBER m_control1 NOTIFY curveChanged)
    Q_PROPERTY(QPointF control2 MEMBER m_control2 NOTIFY curveChanged)
    Q_PROPERTY(double alongTrackDistance MEMBER m_distance NOTIFY placeChanged)
    Q_PROPERTY(double totalArcLength READ totalArcLength NOTIFY curveChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY placeChanged)
    Q_PROPERTY(double angle READ angle NOTIFY placeChanged)

public:
    explicit AircraftModel(QObject *parent = nullptr);

    [[nodiscard]] Bezier3 curve() const { return Bezier3(m_from, m_to, m_control1, m_control2); }
    [[nodiscard]] double totalArcLength() const { return curve().totalArcLength; }
    [[nodiscard]] QPointF position() const;
    [[nodiscard]] double angle() const;

Q_SIGNALS:
    void curveChanged();
    void placeChanged();

private:
    QPointF m_from, m_to, m_control1, m_control2;
    double m_distance = 0;
};

} // namespace quillora
