// Hostile answers on their way into a window: a 1 MB one-line code block, a 10 MB answer and
// 100,000 nested quotes, streamed as the engine hands them over (parsed by extending the text
// every 16 KB, then finished) into a ThemedMarkdownView in a scrolling window of the app's
// size. Measured: the longest time the window's thread is busy between two waits for events
// (one frame's work at most), and the growth of peak memory (and of memory once read to the
// end) against the answer's size. Goal: no stretch over 50 ms, memory at most four times the
// answer.
#include "bench_quick.h"
#include "chat/markdown_stream_parser.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <memory>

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

void showHostile(benchmark::State &state, const QString &answer)
{
    QQmlComponent component(&benchEngine());
    component.setData("import QtQuick\nimport Quillora.Markdown\n"
                      "Flickable { id: f; width: 1000; height: 940; contentHeight: v.height\n"
                      "  property alias content: v.content\n"
                      "  ThemedMarkdownView { id: v; width: f.width } }",
        QUrl(QStringLiteral("qrc:/bench/Hostile.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(1000, 940);
        std::unique_ptr<QObject> object(component.create());
        auto *item = qobject_cast<QQuickItem *>(object.get());
        item->setParentItem(window.contentItem());
        window.show();
        runFor(200);
        const qint64 before = statusKb("VmRSS:");
        resetPeak();
        MarkdownStreamParser parser;
        BusyWatch watch;
        QString text;
        QElapsedTimer step;
        qint64 worstParse = 0;
        qint64 worstShow = 0;
        const auto hand = [&](const MarkdownContent &content, qint64 parsed) {
            worstParse = std::max(worstParse, parsed);
            step.start();
            item->setProperty("content", QVariant::fromValue(content));
            worstShow = std::max(worstShow, step.nsecsElapsed());
        };
        for (qsizetype at = 0; at < answer.size(); at += kStep) {
            text += QStringView(answer).sliced(at, std::min(kStep, answer.size() - at));
            watch.start();
            step.start();
            const MarkdownContent &content = parser.extend(text);
            hand(content, step.nsecsElapsed());
            QCoreApplication::processEvents();
            watch.settle();
        }
        watch.start();
        step.start();
        const MarkdownContent &finished = parser.finish(text);
        hand(finished, step.nsecsElapsed());
        watch.settle();
        runFor(1500);
        QThreadPool::globalInstance()->waitForDone();
        runFor(300);
        // Then read to the end, as a user does: the rows there are made and shown too.
        item->setProperty(
            "contentY", std::max(0.0, item->property("contentHeight").toReal() - item->height()));
        runFor(1000);
        QThreadPool::globalInstance()->waitForDone();
        runFor(300);
        state.counters["worst_ms"] = double(watch.worst) / 1e6;
        // Of which: parsing (the engine's share) and handing the content to the view.
        state.counters["parse_ms"] = double(worstParse) / 1e6;
        state.counters["hand_ms"] = double(worstShow) / 1e6;
        state.counters["peak_growth_MB"] = double(statusKb("VmHWM:") - before) / 1024.0;
        state.counters["end_growth_MB"] = double(statusKb("VmRSS:") - before) / 1024.0;
        state.counters["answer_MB"] = double(answer.size() * 2) / (1024.0 * 1024.0);
        state.PauseTiming();
        object.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_OneLineCodeBlock(benchmark::State &state)
{
    showHostile(state, oneLineCode(state.range(0)));
}

void BM_LongAnswer(benchmark::State &state)
{
    showHostile(state, longAnswer(state.range(0)));
}

void BM_NestedQuotes(benchmark::State &state)
{
    showHostile(state, nestedQuotes(int(state.range(0))));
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
    return runQuickBenchmarks(argc, argv);
}
