#pragma once

#include <QObject>
#include <QQmlEngine>

namespace quillora {

// The number a Stepper edits and the edge the next number enters from. Plus and minus never
// go below the minimum and saturate at the 64-bit limits.
class StepperStep : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A number to QML as a double, exact to 2^53: this Qt's QML linter knows no 64-bit integer.
    Q_PROPERTY(double count READ count WRITE setCountValue NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(Edge direction READ direction WRITE setDirection NOTIFY changed)
    // Grows on every change of count or direction: the shown number's identity.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    enum Edge { Top, Leading, Bottom, Trailing };
    Q_ENUM(Edge)

    explicit StepperStep(QObject *parent = nullptr);

    [[nodiscard]] qint64 count() const { return m_count; }
    void setCount(qint64 count);
    void setCountValue(double count) { setCount(qint64(count)); }
    [[nodiscard]] QString countText() const { return QString::number(m_count); }
    [[nodiscard]] Edge direction() const { return m_direction; }
    void setDirection(Edge direction);
    [[nodiscard]] int revision() const { return m_revision; }

    [[nodiscard]] static qint64 incremented(qint64 count, qint64 min);
    [[nodiscard]] static qint64 decremented(qint64 count, qint64 min);

    Q_INVOKABLE void increment(qint64 min);
    Q_INVOKABLE void decrement(qint64 min);
    Q_INVOKABLE bool canDecrement(qint64 min) const { return min < m_count; }

Q_SIGNALS:
    void changed();

private:
    qint64 m_count = 1;
    Edge m_direction = Bottom;
    int m_revision = 0;
};

} // namespace quillora
