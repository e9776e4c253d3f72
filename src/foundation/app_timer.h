#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quillora {

using DispatchInterval = std::chrono::nanoseconds;
// An interval that never comes.
inline constexpr DispatchInterval kNever = DispatchInterval::max();

// A timer that is made suspended and then started, suspended, fired by hand, rescheduled or
// given a new handler. Its first deadline counts from construction, so a timer started after
// that deadline fires at once. Use a timer from one thread only (the one that made it, which
// needs an event loop); the handler runs on `queue`'s thread, or on the caller's under fire().
//
// The class also runs handlers once per identifier after an interval: throttle (the first
// request wins), debounce (the last wins) and cancel.
class AppTimer
{
public:
    using Handler = std::function<void(AppTimer &)>;

    AppTimer(DispatchInterval interval, bool repeats, DispatchInterval leeway, QObject *queue,
        std::optional<QString> uniqueID, Handler handler);
    ~AppTimer();
    AppTimer(const AppTimer &) = delete;
    AppTimer &operator=(const AppTimer &) = delete;

    static std::unique_ptr<AppTimer> makeRepeating(
        DispatchInterval interval, DispatchInterval leeway, QObject *queue, Handler handler);

    void start();
    void suspend();
    // Runs the handler now on the calling thread; a one-shot timer then never fires again.
    void fire();
    // Repeating timers only: the next firing one new interval from now.
    void rescheduleRepeating(DispatchInterval interval);
    void rescheduleHandler(Handler handler);

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool repeats() const { return m_repeats; }
    [[nodiscard]] const QString &uniqueID() const { return m_uniqueID; }

    friend bool operator==(const AppTimer &a, const AppTimer &b)
    {
        return a.m_uniqueID == b.m_uniqueID;
    }

    // Runs the handler once, one interval after the first request for an idle identifier, on
    // `queue`'s thread (the GUI thread when null). Requests until the handler has returned are
    // dropped; answers whether this request was taken.
    static bool throttleByIdentifier(DispatchInterval interval, const QString &identifier,
        QObject *queue, std::function<void()> handler);
    // Of a burst of requests only the last handler runs, one interval after the last request.
    static void debounceByIdentifier(DispatchInterval interval, const QString &identifier,
        QObject *queue, std::function<void()> handler);
    // A pending handler never runs; an idle identifier is left alone.
    static void cancelByIdentifier(const QString &identifier);
    [[nodiscard]] static bool isPending(const QString &identifier);
    // The suspending throttle (call it on the GUI thread). A request that wins resumes its
    // caller one interval later and starts `handler` without waiting for it; a dropped request
    // resumes its caller at once, so nobody is left waiting for a turn that never comes.
    static QCoro::Task<> asyncThrottle(DispatchInterval interval, QString identifier,
        QObject *queue, std::function<QCoro::Task<>()> handler);

private:
    void arm(std::chrono::milliseconds in);
    void onTimeout();
    void deliver();

    std::unique_ptr<QTimer> m_timer;
    std::shared_ptr<bool> m_alive;
    QObject *m_queue;
    Handler m_handler;
    QString m_uniqueID;
    DispatchInterval m_interval;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_repeats;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_fired = false;
};

size_t qHash(const AppTimer &timer, size_t seed = 0);

// Seconds to a whole number of milliseconds, truncated toward zero.
std::chrono::milliseconds intervalFromSeconds(double seconds);
double secondsOfInterval(DispatchInterval interval);

namespace detail {
// Opens once when a throttled turn comes.
class ThrottleGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};
} // namespace detail

} // namespace quillora
