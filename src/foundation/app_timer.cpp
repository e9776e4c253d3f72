/*
 * Provides a suspendable timer object and, apart from it, delayed work addressed by identifier.
 * The object drives a single-shot QTimer towards a stored deadline and arms it anew for each
 * repetition. Throttling, debouncing and cancelling share one process-wide registry with at most
 * one pending item per identifier: a throttle keeps the first item, a debounce replaces it with
 * the newest. Finished work takes its own entry out again.
 */
#include "foundation/app_timer.h"

#include "foundation/logging.h"
#include "foundation/thread_safe_dictionary.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QHashFunctions>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <cmath>

namespace quillora {

namespace {

using namespace std::chrono;

struct WorkItem
{
    // Set by whoever cancels or replaces the item and read on the thread that runs it, hence
    // atomic.
    std::atomic_bool cancelled {false};
};
using WorkItemPtr = std::shared_ptr<WorkItem>;

// Throttle and debounce use the same identifiers, so a debounce also cancels a throttled item
// waiting under its name.
ThreadSafeDictionary<QString, WorkItemPtr> &pendingWorkItems()
{
    static auto *registry = new ThreadSafeDictionary<QString, WorkItemPtr>;
    return *registry;
}

milliseconds toTimerMs(DispatchInterval interval)
{
    if (interval <= DispatchInterval::zero())
        return milliseconds(0);
    // QTimer counts in int milliseconds, so longer waits are capped at about 24.8 days.
    if (interval >= duration_cast<nanoseconds>(milliseconds(INT_MAX)))
        return milliseconds(INT_MAX);
    // Rounds up so that the wait is not cut short: 1.2 ms becomes 2 ms.
    return ceil<milliseconds>(interval);
}

// Runs `work` on the thread of `queue` after the interval; never synchronously.
void schedule(DispatchInterval interval, QObject *queue, std::function<void()> work)
{
    // Without a queue the work goes to the application object's thread.
    QObject *context = queue ? queue : QCoreApplication::instance();
    const milliseconds ms = toTimerMs(interval);
    if (QThread::currentThread() == context->thread()) {
        QTimer::singleShot(ms, context, std::move(work));
        return;
    }
    // A timer has to be started on its context's thread, so the call hops there first. The
    // interval counts from the moment that hop is handled.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, ms, work = std::move(work)] {
            if (guard)
                QTimer::singleShot(ms, guard.data(), work);
        },
        Qt::QueuedConnection);
}

std::function<void()> runAndRelease(
    const QString &identifier, const WorkItemPtr &item, std::function<void()> handler)
{
    return [identifier, item, handler = std::move(handler)] {
        // A cancelled item leaves the registry alone, because its entry is already removed or
        // belongs to its successor.
        if (item->cancelled)
            return;
        handler();
        // Removes the entry only if it is still this item: the handler may have debounced the same
        // identifier again, and that newer item must stay. Until this point a throttle on the
        // identifier is refused, even from inside the handler.
        pendingWorkItems().removeIf(
            identifier, [&item](const WorkItemPtr &v) { return v == item; });
    };
}

} // namespace

AppTimer::AppTimer(DispatchInterval interval, bool repeats, DispatchInterval leeway, QObject *queue,
    std::optional<QString> uniqueID, Handler handler)
    : m_timer(std::make_unique<QTimer>())
    , m_alive(std::make_shared<bool>(true))
    , m_queue(queue)
    , m_handler(std::move(handler))
    , m_uniqueID(
          uniqueID ? *uniqueID : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_interval(interval)
    , m_deadline(steady_clock::now() + (interval == kNever ? hours(24 * 365 * 100) : interval))
    , m_repeats(repeats)
{
    // Single-shot for repeating timers too, since onTimeout() arms each next round itself.
    m_timer->setSingleShot(true);
    // Only whether there is a leeway matters; its size is not used.
    m_timer->setTimerType(leeway <= DispatchInterval::zero() ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { onTimeout(); });
}

AppTimer::~AppTimer()
{
    qCDebug(lcFoundation).noquote() << "💀 AppTimer 移除！！";
    *m_alive = false;
}

std::unique_ptr<AppTimer> AppTimer::makeRepeating(
    DispatchInterval interval, DispatchInterval leeway, QObject *queue, Handler handler)
{
    return std::make_unique<AppTimer>(
        interval, true, leeway, queue, std::nullopt, std::move(handler));
}

void AppTimer::arm(milliseconds in)
{
    if (m_cancelled || m_interval == kNever)
        return;
    // A deadline already past gives a negative wait, which becomes 0 and fires on the next pass of
    // the event loop.
    m_timer->start(std::max(in, milliseconds(0)));
}

void AppTimer::start()
{
    if (m_running)
        return;
    m_running = true;
    // A one-shot that has timed out stays silent when started again.
    if (m_fired && !m_repeats)
        return;
    // Only the rest is waited for: a 5 s timer started 2 s after construction fires 3 s later.
    arm(duration_cast<milliseconds>(m_deadline - steady_clock::now()));
}

void AppTimer::suspend()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer->stop(); // the deadline is kept: a missed one fires at the next start
}

void AppTimer::onTimeout()
{
    if (m_repeats) {
        // Counted from now, not from the old deadline, so delays add up: a 100 ms tick handled at
        // 130 ms is followed by one at 230 ms.
        m_deadline = steady_clock::now() + m_interval;
        // Armed before the handler runs, so a suspend() or new interval from inside the handler
        // has the last word.
        arm(toTimerMs(m_interval));
    } else {
        m_fired = true;
    }
    deliver();
}

void AppTimer::deliver()
{
    QObject *context = m_queue;
    if (!context || context->thread() == QThread::currentThread()) {
        // Calls a copy, because the handler may replace m_handler through rescheduleHandler()
        // while it is running.
        Handler h = m_handler;
        h(*this);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        context,
        [this, alive] {
            if (auto a = alive.lock(); a && *a) {
                Handler h = m_handler;
                h(*this);
            }
        },
        Qt::QueuedConnection);
}

void AppTimer::fire()
{
    // Runs the handler at once on the caller's thread, not on the queue. A repeating timer keeps
    // its schedule; a one-shot is used up, and a later start() will not arm it.
    const bool repeating = m_repeats;
    Handler h = m_handler;
    h(*this);
    if (!repeating) {
        m_cancelled = true;
        m_timer->stop();
    }
}

void AppTimer::rescheduleRepeating(DispatchInterval interval)
{
    if (!m_repeats || m_cancelled)
        return;
    m_interval = interval;
    m_deadline = steady_clock::now() + interval;
    // A suspended timer only takes the new deadline and is armed at its next start().
    if (m_running)
        arm(toTimerMs(interval));
}

void AppTimer::rescheduleHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool AppTimer::throttleByIdentifier(DispatchInterval interval, const QString &identifier,
    QObject *queue, std::function<void()> handler)
{
    auto item = std::make_shared<WorkItem>();
    // The first caller wins: until its work has run, further calls with this identifier are
    // dropped and get false.
    if (!pendingWorkItems().insertIfAbsent(identifier, item)) {
        qCDebug(lcFoundation).noquote() << "grid refersh: 跳过";
        return false;
    }
    schedule(interval, queue, runAndRelease(identifier, item, std::move(handler)));
    return true;
}

void AppTimer::debounceByIdentifier(DispatchInterval interval, const QString &identifier,
    QObject *queue, std::function<void()> handler)
{
    auto item = std::make_shared<WorkItem>();
    // Cancelling the old item and storing the new one happen in one modify() call, so the last
    // caller wins and its wait starts afresh.
    pendingWorkItems().modify(identifier, [&item](std::optional<WorkItemPtr> &current) {
        if (current)
            (*current)->cancelled = true;
        current = item;
    });
    schedule(interval, queue, runAndRelease(identifier, item, std::move(handler)));
}

void AppTimer::cancelByIdentifier(const QString &identifier)
{
    pendingWorkItems().modify(identifier, [](std::optional<WorkItemPtr> &current) {
        if (!current)
            return;
        (*current)->cancelled = true;
        // Clears the entry so that the identifier can be throttled again at once.
        current.reset();
    });
}

bool AppTimer::isPending(const QString &identifier)
{
    return pendingWorkItems().contains(identifier);
}

// Waits until the throttled turn comes, while a dropped call returns immediately. The identifier
// and handler are taken by value, so they live in the coroutine's frame.
QCoro::Task<> AppTimer::asyncThrottle(DispatchInterval interval, QString identifier, QObject *queue,
    std::function<QCoro::Task<>()> handler)
{
    Q_UNUSED(queue) // the turn is always taken on the GUI thread
    auto gate = std::make_shared<detail::ThrottleGate>();
    const bool taken
        = throttleByIdentifier(interval, identifier, nullptr, [gate, handler = std::move(handler)] {
              if (handler)
                  handler(); // runs on by itself; the caller does not wait for it
              Q_EMIT gate->opened();
          });
    if (!taken)
        co_return;
    // schedule() never runs work synchronously, so on the GUI thread this wait is in place before
    // the gate can open.
    co_await qCoro(gate.get(), &detail::ThrottleGate::opened);
}

size_t qHash(const AppTimer &timer, size_t seed)
{
    return ::qHash(timer.uniqueID(), seed);
}

std::chrono::milliseconds intervalFromSeconds(double seconds)
{
    // Cuts off fractions of a millisecond: 0.0125 s is 12.5 ms and becomes 12. NaN and infinity
    // give 0 below.
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms))
        return milliseconds(0);
    const double limit = double(std::numeric_limits<milliseconds::rep>::max());
    return milliseconds(milliseconds::rep(std::clamp(ms, -limit, limit)));
}

double secondsOfInterval(DispatchInterval interval)
{
    // kNever has no length in seconds and reads as 0, the same as an empty interval.
    if (interval == kNever)
        return 0;
    return duration<double>(interval).count();
}

} // namespace quillora
