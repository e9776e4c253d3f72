#pragma once

// The screen benches' program: a throwaway home, the platform they draw on and the program's
// style, then the benchmarks.
#include "foundation/freed_memory.h"
#include "foundation/settings_keys.h"
#include "support/temp_environment.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace quillora::bench {

// With QUILLORA_BENCH_PLATFORM=xcb (run-under-xvfb) the window is a real one on an X server.
inline bool realWindow()
{
    return qEnvironmentVariable("QUILLORA_BENCH_PLATFORM") == QLatin1String("xcb");
}

// `prepare` runs once the application is made, before the first benchmark.
inline int runScreenBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {})
{
    // The heap as the program sets it up.
    keepHeapThresholds();
    // Settings and store go to a throwaway home, never the user's.
    QTemporaryDir home;
    quillora::test::useThrowawayHome(home.path());
    if (!realWindow()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Frames are drawn on this thread, so each one is counted where it costs.
        qputenv("QSG_RENDER_LOOP", "basic");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    keys::autoSpeakResponse().setValue(false);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillora::bench
