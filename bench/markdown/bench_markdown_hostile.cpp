// Hostile answers on their way into a window: a 1 MB one-line code block, a 10 MB answer and
// 100,000 nested quotes, streamed as the engine hands them over (parsed by extending the text
// every 16 KB, then finished) into a ThemedMarkdownView in a scrolling window of the app's
// size. Measured: the longest time the window's thread is busy between two waits for events
// (one frame's work at most), and the growth of peak memory (and of memory once read to the
// end) against the answer's size. Goal: no stretch over 50 ms, memory at most four times the
// answer. Before the first case a short answer of every kind is shown once in a view of its
// own (warmup_MB): what the first view of a process pays once (compiling the view's
// components, styles, fonts, the code it runs for the first time) is not an answer's cost.
// Before each case a short answer of the same kind, one screenful (78 lines of 100 characters),
// is shown the same way (screen_MB): what a view holds to show one screen of such text (Qt's
// text engine takes some 70-100 bytes a character shown) is a cost of the screen, whatever the
// answer's length. The heap peak is reported whole (heap_peak_MB, heap_x) and beyond that
// screenful (beyond_screen_MB, beyond_screen_x).
//
// To see what is held at a moment, run it under heaptrack with HOSTILE_SAMPLES=1, which prints
// each heap sample (the first of a view is taken before its answer comes), and then with
// HOSTILE_STOP_AT=N, which ends the process at once at sample N: what was not freed then is what
// was held, and two such runs compared (heaptrack_print -d) give a case's holders.
#include "bench_quick.h"
#include "chat/markdown_stream_parser.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace quillora;

namespace {

constexpr qsizetype kStep = 16 * 1024;

QString oneLineCode(qsizetype size)
{
    QString line;
    for (int i = 0; line.size() < size; ++i)
        line += QStringLiteral("var a%1=function(b){return b+\"x%1\"/2;};").arg(i);
    return QStringLiteral("```js\n") + line.first(size) + QStringLiteral("\n```\n");
}

QString longAnswer(qsizetype size)
{
    QString t;
    for (int i = 0; t.size() < size; ++i) {
        t += QStringLiteral("Step %1 explains *why* the code below works, with `inline` "
                            "code and a [link](https://example.org/%1).\n\n")
                 .arg(i);
        if (i % 6 == 0)
            t += QStringLiteral("```python\ndef step_%1(x):\n    return x * %1\n```\n\n").arg(i);
        if (i % 9 == 0)
            t += QStringLiteral("| name | value |\n|---|---|\n| a | %1 |\n\n").arg(i);
    }
    return t;
}

QString nestedQuotes(int levels)
{
    return QString(levels, u'>') + QStringLiteral(" deep\n");
}

qint64 statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// What the allocator has handed out and not been given back, in KB: unlike the resident size,
// the same whichever case ran before and left memory free to reuse.
qint64 heapKb()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// The longest stretch the thread works between two waits for events.
struct BusyWatch
{
    QElapsedTimer clock;
    qint64 awakeAt = -1;
    qint64 worst = 0;
    QMetaObject::Connection awake, block;

    BusyWatch()
    {
        clock.start();
        auto *dispatcher = QAbstractEventDispatcher::instance();
        awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (awakeAt < 0)
                awakeAt = clock.nsecsElapsed();
        });
        block = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { settle(); });
    }
    ~BusyWatch()
    {
        QObject::disconnect(awake);
        QObject::disconnect(block);
    }
    void start() { awakeAt = clock.nsecsElapsed(); }
    void settle()
    {
        if (awakeAt >= 0)
            worst = std::max(worst, clock.nsecsElapsed() - awakeAt);
        awakeAt = -1;
    }
};

// Lets the window draw and queued work land, until nothing is left for a while.
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Numbers the heap samples of the process; prints them, or ends the process at one of them.
void traceSample(qint64 heldKb)
{
    static int count = 0;
    static const bool print = qEnvironmentVariableIsSet("HOSTILE_SAMPLES");
    static const int stopAt = qEnvironmentVariableIntValue("HOSTILE_STOP_AT");
    ++count;
    if (print)
        std::fprintf(stderr, "sample %d: %lld KB held\n", count, static_cast<long long>(heldKb));
    if (count == stopAt)
        _exit(0);
}

struct Figures
{
    qint64 worst = 0;
    qint64 worstParse = 0;
    qint64 worstShow = 0;
    qint64 peakGrowthKb = 0;
    qint64 endGrowthKb = 0;
    qint64 heapPeakKb = 0; // the most held on the heap, sampled between updates
};

// Streams the answer into a new view, shows it to the end and measures.
std::optional<Figures> showAnswer(const QString &answer, QString *error)
{
    QQmlComponent component(&benchEngine());
    component.setData("import QtQuick\nimport Quillora.Markdown\n"
                      "Flickable { id: f; width: 1000; height: 940; contentHeight: v.height\n"
                      "  property alias content: v.content\n"
                      "  ThemedMarkdownView { id: v; width: f.width } }",
        QUrl(QStringLiteral("qrc:/bench/Hostile.qml")));
    if (!component.isReady()) {
        *error = component.errorString();
        return std::nullopt;
    }
    Figures figures;
    QQuickWindow window;
    window.resize(1000, 940);
    std::unique_ptr<QObject> object(component.create());
    auto *item = qobject_cast<QQuickItem *>(object.get());
    item->setParentItem(window.contentItem());
    window.show();
    runFor(200);
    const qint64 before = statusKb("VmRSS:");
    const qint64 heapBefore = heapKb();
    const auto sampleHeap = [&] {
        const qint64 held = heapKb() - heapBefore;
        figures.heapPeakKb = std::max(figures.heapPeakKb, held);
        traceSample(held);
    };
    traceSample(0);
    resetPeak();
    MarkdownStreamParser parser;
    BusyWatch watch;
    QString text;
    QElapsedTimer step;
    // As the engine's message row does, a content equal to the one shown is not handed over.
    MarkdownContent shown;
    const auto hand = [&](const MarkdownContent &content, qint64 parsed) {
        figures.worstParse = std::max(figures.worstParse, parsed);
        step.start();
        if (content == shown)
            return;
        shown = content;
        item->setProperty("content", QVariant::fromValue(content));
        figures.worstShow = std::max(figures.worstShow, step.nsecsElapsed());
    };
    for (qsizetype at = 0; at < answer.size(); at += kStep) {
        // Grown as the engine grows the row's text.
        appendStreamed(text, QStringView(answer).sliced(at, std::min(kStep, answer.size() - at)));
        watch.start();
        step.start();
        const MarkdownContent &content = parser.extend(text);
        hand(content, step.nsecsElapsed());
        QCoreApplication::processEvents();
        watch.settle();
        sampleHeap();
    }
    watch.start();
    step.start();
    // As the engine settles the row, the text keeps no room to grow, unless blocks share it.
    if (text.isDetached())
        text.squeeze();
    const MarkdownContent &finished = parser.finish(text);
    hand(finished, step.nsecsElapsed());
    // The engine lets go of its parser with the exchange: the row keeps what it was handed.
    parser.reset();
    watch.settle();
    runFor(1500);
    QThreadPool::globalInstance()->waitForDone();
    runFor(300);
    sampleHeap();
    // Then read to the end, as a user does: the rows there are made and shown too.
    item->setProperty(
        "contentY", std::max(0.0, item->property("contentHeight").toReal() - item->height()));
    runFor(1000);
    QThreadPool::globalInstance()->waitForDone();
    runFor(300);
    sampleHeap();
    figures.worst = watch.worst;
    figures.peakGrowthKb = statusKb("VmHWM:") - before;
    figures.endGrowthKb = statusKb("VmRSS:") - before;
    object.reset();
    QCoreApplication::processEvents();
    return figures;
}

QString everyKind()
{
    return QStringLiteral("# Title\n\nText with `code`, *stress* and a [link](https://example.org)."
                          "\n\n> a quote\n>> nested\n\n- a list\n- [x] a task\n\n| a | b |\n"
                          "|---|---|\n| 1 | 2 |\n\n---\n\n```js\nlet x = 1;\n")
        + QString(3000, u'x') + QStringLiteral("\n```\n\n") + nestedQuotes(40)
        + QStringLiteral("\nEnd.\n");
}

// One screen of the window: 78 lines of 100 characters.
constexpr qsizetype kScreenful = 78 * 100;

void showHostile(benchmark::State &state, const QString &answer, const QString &screenful)
{
    // Once a process, before the first case: what the first view pays.
    // HOSTILE_NO_WARMUP=1 leaves it out, to see what the first view costs a case.
    static const double warmUp = [] {
        if (qEnvironmentVariableIsSet("HOSTILE_NO_WARMUP"))
            return 0.0;
        QString error;
        const qint64 before = statusKb("VmRSS:");
        showAnswer(everyKind(), &error);
        return double(statusKb("VmRSS:") - before) / 1024.0;
    }();
    QString screenError;
    const std::optional<Figures> screen = showAnswer(screenful, &screenError);
    if (!screen) {
        state.SkipWithError(screenError.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        QString error;
        const std::optional<Figures> figures = showAnswer(answer, &error);
        if (!figures) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.counters["worst_ms"] = double(figures->worst) / 1e6;
        // Of which: parsing (the engine's share) and handing the content to the view.
        state.counters["parse_ms"] = double(figures->worstParse) / 1e6;
        state.counters["hand_ms"] = double(figures->worstShow) / 1e6;
        state.counters["peak_growth_MB"] = double(figures->peakGrowthKb) / 1024.0;
        state.counters["end_growth_MB"] = double(figures->endGrowthKb) / 1024.0;
        state.counters["answer_MB"] = double(answer.size() * 2) / (1024.0 * 1024.0);
        state.counters["peak_x"]
            = double(figures->peakGrowthKb) * 1024.0 / double(answer.size() * 2);
        state.counters["heap_peak_MB"] = double(figures->heapPeakKb) / 1024.0;
        state.counters["heap_x"] = double(figures->heapPeakKb) * 1024.0 / double(answer.size() * 2);
        state.counters["screen_MB"] = double(screen->heapPeakKb) / 1024.0;
        const qint64 beyondKb = figures->heapPeakKb - screen->heapPeakKb;
        state.counters["beyond_screen_MB"] = double(beyondKb) / 1024.0;
        state.counters["beyond_screen_x"] = double(beyondKb) * 1024.0 / double(answer.size() * 2);
        state.counters["warmup_MB"] = warmUp;
    }
}

void BM_OneLineCodeBlock(benchmark::State &state)
{
    showHostile(state, oneLineCode(state.range(0)), oneLineCode(kScreenful));
}

void BM_LongAnswer(benchmark::State &state)
{
    showHostile(state, longAnswer(state.range(0)), longAnswer(kScreenful));
}

void BM_NestedQuotes(benchmark::State &state)
{
    showHostile(state, nestedQuotes(int(state.range(0))), nestedQuotes(int(kScreenful)));
}

} // namespace

BENCHMARK(BM_OneLineCodeBlock)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LongAnswer)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NestedQuotes)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    benchmark::AddCustomContext("measured",
        "after a warm-up view (warmup_MB, paid once a process); peak_growth_MB is RSS growth, "
        "smaller where earlier cases left freed memory to reuse; heap_peak_MB is what the case "
        "holds on the heap at most (reserved room counted), whatever ran before; screen_MB is "
        "the heap peak of one screenful of the same kind of text, shown before the case");
    benchmark::AddCustomContext("goals",
        "worst_ms at most 50 (the window's thread never blocked longer in a frame); memory at "
        "most four times the answer: heap_x is the whole peak against the answer, "
        "beyond_screen_x the peak beyond what one screenful of such text holds in any view");
    return runQuickBenchmarks(argc, argv);
}
