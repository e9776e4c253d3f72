/*
 * Runs an action once after a delay, on a single-shot QTimer parented to the caller's context.
 * performAfterDelay turns seconds into milliseconds, arm starts the timer and re-arms it while
 * part of a long wait is left, and the returned handle can stop it. DelayedAction holds one such
 * handle for QML and starts it afresh when the delay changes after completion.
 */
#include "hud/delayed_action.h"

#include <climits>
#include <cmath>

namespace quillora {

DelayedActionHandle &DelayedActionHandle::operator=(DelayedActionHandle &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_timer = std::move(other.m_timer);
        other.m_timer.clear();
    }
    return *this;
}

void DelayedActionHandle::cancel()
{
    if (m_timer) {
        m_timer->stop();
        // Deletion is deferred because the action itself may cancel while the timer's signal is
        // still being delivered.
        m_timer->deleteLater();
        m_timer.clear();
    }
}

namespace {

constexpr qint64 maxTimerMs = INT_MAX;

void arm(QTimer *timer, qint64 remainingMs, std::function<void()> action)
{
    // For 30 days, 2592000000 ms, the first step takes 2147483647 and the second the remaining
    // 444516353.
    const qint64 step = std::min(remainingMs, maxTimerMs);
    timer->setInterval(int(step));
    // Drops the previous step's slot, which would otherwise fire again beside the new one.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(
        timer, &QTimer::timeout, timer, [timer, rest = remainingMs - step, action]() mutable {
            if (rest > 0)
                return arm(timer, rest, std::move(action));
            timer->deleteLater();
            action();
        });
    timer->start();
}

} // namespace

DelayedActionHandle performAfterDelay(
    double seconds, QObject *context, std::function<void()> action)
{
    const double nanoseconds = std::trunc(seconds * 1e9);
    if (!std::isfinite(nanoseconds) || nanoseconds >= 18446744073709551616.0)
        return {};
    // Rounds up, so 0.0001 s waits 1 ms rather than 0.
    const qint64 ms = nanoseconds <= 0 ? 0 : qint64(std::ceil(nanoseconds / 1e6));
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    arm(timer, ms, std::move(action));
    return DelayedActionHandle(timer);
}

DelayedAction::DelayedAction(QObject *parent)
    : QObject(parent)
{
}

void DelayedAction::setSeconds(double seconds)
{
    if (m_seconds == seconds)
        return;
    m_seconds = seconds;
    Q_EMIT secondsChanged();
    if (m_complete)
        start();
}

void DelayedAction::componentComplete()
{
    m_complete = true;
    start();
}

void DelayedAction::start()
{
    m_handle.cancel();
    // performAfterDelay would treat a negative delay as 0 and run the action, so negatives are
    // kept out here.
    if (m_seconds >= 0) {
        m_handle = performAfterDelay(m_seconds, this, [this] {
            Q_EMIT pendingChanged();
            Q_EMIT triggered();
        });
    }
    Q_EMIT pendingChanged();
}

void DelayedAction::cancel()
{
    m_handle.cancel();
    Q_EMIT pendingChanged();
}

} // namespace quillora
