#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The editor's cursor blink: it blinks for a number of half periods after the last key, click or
// focus change, then rests. Counted on an event-loop timer, not a QML Timer: a QML Timer runs on
// the animation clock, and one restarted in the turn in which the last animation went (a screen
// replaced, a dialog closed) has Qt 6.4 stop that clock twice ("QUnifiedTimer::
// stopAnimationDriver: driver is not running").
class CursorBlink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int halfPeriod READ halfPeriod WRITE setHalfPeriod NOTIFY halfPeriodChanged)
    Q_PROPERTY(int halfPeriods READ halfPeriods WRITE setHalfPeriods NOTIFY halfPeriodsChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit CursorBlink(QObject *parent = nullptr);

    [[nodiscard]] int halfPeriod() const { return m_halfPeriod; }
    void setHalfPeriod(int ms);
    [[nodiscard]] int halfPeriods() const { return m_halfPeriods; }
    void setHalfPeriods(int count);
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] bool resting() const { return m_resting; }
    [[nodiscard]] bool running() const { return m_timer.isActive(); }

    // Shows the cursor and blinks it anew; without the keys (or without blinking) it stops.
    Q_INVOKABLE void wake(bool focused);

Q_SIGNALS:
    void halfPeriodChanged();
    void halfPeriodsChanged();
    void shownChanged();
    void restingChanged();
    void runningChanged();

private:
    void tick();
    void setShown(bool shown);
    void setResting(bool resting);
    void stop();

    QTimer m_timer;
    int m_halfPeriod = 0;
    int m_halfPeriods = 20;
    int m_left = 0;
    bool m_shown = true;
    bool m_resting = true;
};

} // namespace quillora
