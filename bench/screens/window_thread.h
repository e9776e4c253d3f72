#pragma once

// What the screen benches read off the window's thread: the next frame a window shows, and the
// longest the thread went without turning its event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace quillora::bench {

// Waits for the next frame the window shows; answers the milliseconds since the timer
// started (now, unless the caller started it before the change the frame shows).
inline double nextFrame(QQuickWindow &window, QElapsedTimer timer = {})
{
    if (!timer.isValid())
        timer.start();
    // The threaded render loop swaps on its own thread.
    std::atomic<bool> swapped = false;
    const auto connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; },
        Qt::DirectConnection);
    window.update();
    while (!swapped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The window's thread turns its event loop between the ticks of a zero timer; the longest
// gap is the longest the window could not answer.
class HeldThread
{
public:
    explicit HeldThread(const QElapsedTimer &since)
        : m_since(since)
    {
        m_ticks.setInterval(0);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { tick(); });
        m_ticks.start();
        m_last = double(m_since.nsecsElapsed()) / 1e6;
    }
    void tick()
    {
        const double now = double(m_since.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        // QUILLORA_BENCH_BLOCKS=ms prints each block at least that long: which of them
        // holds the thread longest; its start also on the monotonic clock, where a profile
        // taken with `perf record -k CLOCK_MONOTONIC` finds it.
        static const int shown = qEnvironmentVariableIntValue("QUILLORA_BENCH_BLOCKS");
        if (shown > 0 && now - m_last >= shown)
            fprintf(stderr, "  block %.1f ms from %.1f ms (monotonic %.6f s)\n", now - m_last,
                m_last, (double(m_since.msecsSinceReference()) + m_last) / 1e3);
        m_last = now;
    }
    double longest()
    {
        m_ticks.stop();
        return m_longest;
    }

private:
    const QElapsedTimer &m_since;
    QTimer m_ticks;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace quillora::bench
