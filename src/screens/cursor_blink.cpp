/*
 * Blinks a cursor for a limited time: wake shows it and starts a countdown of half periods, each
 * timer tick flips it, and the last one stops the timer and marks it resting.
 */
#include "cursor_blink.h"

#include <algorithm>

namespace quillora {

CursorBlink::CursorBlink(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CursorBlink::tick);
}

void CursorBlink::setHalfPeriod(int ms)
{
    if (ms == m_halfPeriod)
        return;
    m_halfPeriod = ms;
    m_timer.setInterval(std::max(1, ms));
    emit halfPeriodChanged();
    // Zero or less turns blinking off: the cursor stays shown, and wake won't start the timer.
    if (ms <= 0) {
        stop();
        setShown(true);
        setResting(true);
    }
}

void CursorBlink::setHalfPeriods(int count)
{
    if (count == m_halfPeriods)
        return;
    m_halfPeriods = count;
    emit halfPeriodsChanged();
}

void CursorBlink::wake(bool focused)
{
    setShown(true);
    if (m_halfPeriod <= 0 || !focused) {
        stop();
        return;
    }
    setResting(false);
    m_left = m_halfPeriods;
    const bool was = m_timer.isActive();
    // Restarts a running timer too, so the cursor stays shown for a full half period after each
    // wake.
    m_timer.start();
    if (!was)
        emit runningChanged();
}

void CursorBlink::tick()
{
    // With 5 half periods, four ticks flip and the fifth only rests, leaving the cursor shown.
    if (--m_left > 0) {
        setShown(!m_shown);
        return;
    }
    setResting(true);
    stop();
}

void CursorBlink::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit runningChanged();
}

void CursorBlink::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void CursorBlink::setResting(bool resting)
{
    if (resting == m_resting)
        return;
    m_resting = resting;
    emit restingChanged();
}

} // namespace quillora
