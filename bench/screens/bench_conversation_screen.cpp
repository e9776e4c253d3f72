// The conversation screen in an offscreen window at the window's size:
//  - a conversation of 10,000 messages opened at its end: time to the first frame, until every
//    row is in, and the longest the window's thread was held meanwhile (goal: well below the
//    370 ms a read of the whole conversation on it took);
//  - the same conversation opened as a click on its card opens it (ThreeStore::openChat, the
//    screen given the page it makes): time in openChat, to the first frame, until every row
//    is in, and the longest the window's thread was held from the click on;
//  - scrolled from its end to its start: frame times (median, 95th and 99th percentile,
//    maximum) and the most delegates alive at once (the list must stay virtualised);
//  - a 200 KB answer on screen, left alone: frames drawn and CPU over 5 s (goal: no frame);
//  - a wheel notch over 62 exchanges: its distance and the notches from the end to the top.
// With QUILLORA_BENCH_PLATFORM=xcb (bench/screens/run-under-xvfb) the window is a real one on
// an X server, drawn by the threaded render loop, and the frame times are also taken on the
// render thread: from the start of a frame's synchronisation to its swap.
//  - the recorded 20,000-token answer streamed into the visible screen: CPU per chunk over the
//    first and the last thousand chunks, the process's and the window thread's (goal: the last
//    within 2x of the first);
//  - a code answer streamed in as a model writes it: frames per second while it streams;
//  - a second 1 MB answer streamed in: the longest the window's thread was held while it
//    streamed and at its end, where its exchange and request are stored, and in a real window
//    the render thread's longest frame over each (goal: under 50 ms);
//  - five 1 MB answers in turn: the heap the third holds beyond the second (goal: 4x), and the
//    fourth and fifth beyond the one before.
#include "bots/default_requests.h"
#include "foundation/freed_memory.h"
#include "foundation/settings_keys.h"
#include "recorded_answer.h"
#include "screen_bench_main.h"
#include "screens/conversation_page.h"
#include "server_thread.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "stored_conversations.h"
#include "support/fake_model_server.h"
#include "support/process_memory.h"
#include "support/temp_environment.h"
#include "window/three_store.h"
#include "window_thread.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

using namespace quillora;
using quillora::bench::conversationWith;
using quillora::bench::HeldThread;
using quillora::bench::idle;
using quillora::bench::nextFrame;
using quillora::bench::storedConversation;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

// QUILLORA_BENCH_MESSAGES overrides the count for a quick look.
const bool kRealWindow = quillora::bench::realWindow();
const int kMessages = quillora::bench::benchMessages();
constexpr int kWindow = 1000;

double threadCpuMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

double processCpuMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Frames the render thread finished, and how long each took from its synchronisation to
// its swap, while a window is watched.
class RenderThreadFrames
{
public:
    explicit RenderThreadFrames(QQuickWindow &window)
    {
        m_connections << QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [this] { m_started.store(processWallMicros()); }, Qt::DirectConnection);
        m_connections << QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                const double took = (processWallMicros() - m_started.load()) / 1e3;
                std::lock_guard lock(m_mutex);
                m_times << took;
            },
            Qt::DirectConnection);
    }
    ~RenderThreadFrames()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    QList<double> times() const
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_times.clear();
    }

private:
    static double processWallMicros()
    {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    }
    QList<QMetaObject::Connection> m_connections;
    std::atomic<double> m_started = 0;
    mutable std::mutex m_mutex;
    QList<double> m_times;
};

// The screen of a conversation given by its id, or by the page a click on its card made.
std::unique_ptr<QQuickView> openScreen(const QVariantMap &properties)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties(properties);
    view->resize(1000, 940);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/ChatListView.qml")));
    if (view->status() != QQuickView::Ready)
        qFatal("screen did not load");
    return view;
}

std::unique_ptr<QQuickView> openScreen(const QString &botId)
{
    return openScreen({{QStringLiteral("botId"), botId}});
}

// Opens the screen of a conversation into `view`, shows it and waits for its first frame;
// answers the engine its page drives.
ViewModel *showScreen(std::unique_ptr<QQuickView> &view, const QString &botId)
{
    view = openScreen(botId);
    view->show();
    nextFrame(*view);
    return view->rootObject()->property("controller").value<ConversationPage *>()->viewModel();
}

QQuickItem *messageList(QQuickView &view)
{
    return qobject_cast<QQuickItem *>(view.rootObject()->property("list").value<QObject *>());
}

int delegatesAlive(QQuickItem *list)
{
    auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    return content ? int(content->childItems().size()) : -1;
}

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty()
        ? 0
        : values.at(qMin(values.size() - 1, qsizetype(p * double(values.size() - 1))));
}

const QString &longConversation()
{
    static const QString id = storedConversation(kMessages);
    return id;
}

// Shows the screen of a long conversation: adds the time to its first frame, until every row
// is in and the longest block; answers the delegates alive at the first frame.
int watchOpening(QQuickView &view, const QElapsedTimer &timer, HeldThread &held,
    benchmark::State &state, double &firstFrame, double &allRows, double &longestBlock)
{
    view.show();
    nextFrame(view, timer);
    firstFrame += double(timer.nsecsElapsed()) / 1e6;
    QQuickItem *list = messageList(view);
    const int alive = delegatesAlive(list);
    if (!list->property("atYEnd").toBool())
        state.SkipWithError("the conversation did not open at its end");
    while (list->property("count").toInt() < kMessages)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    nextFrame(view);
    allRows += double(timer.nsecsElapsed()) / 1e6;
    longestBlock += held.longest();
    if (!list->property("atYEnd").toBool())
        state.SkipWithError("the older rows moved the view from the end");
    return alive;
}

void BM_OpenAtTheEnd(benchmark::State &state)
{
    const QString id = longConversation();
    double total = 0;
    double longestBlock = 0;
    double allRows = 0;
    int alive = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        HeldThread held(timer);
        auto view = openScreen(id);
        alive = watchOpening(*view, timer, held, state, total, allRows, longestBlock);
    }
    state.counters["first_frame_ms"] = total / double(state.iterations());
    state.counters["all_rows_ms"] = allRows / double(state.iterations());
    state.counters["longest_block_ms"] = longestBlock / double(state.iterations());
    state.counters["delegates_alive"] = alive;
}

BENCHMARK(BM_OpenAtTheEnd)->Iterations(5)->Unit(benchmark::kMillisecond);

// As a click on the conversation's card opens it: the selection makes the page, the detail
// column's screen takes it.
void BM_OpenChatAtTheEnd(benchmark::State &state)
{
    const QString id = longConversation();
    ThreeStore &selection = ThreeStore::shared();
    double inOpenChat = 0;
    double total = 0;
    double longestBlock = 0;
    double allRows = 0;
    int rounds = 0;
    for (auto _ : state) {
        ++rounds;
        selection.setDetailID(std::nullopt);
        QElapsedTimer timer;
        timer.start();
        HeldThread held(timer);
        selection.openChat(id);
        inOpenChat += double(timer.nsecsElapsed()) / 1e6;
        // The time in openChat is part of the first frame and of the longest block, as the
        // user sees them from the click.
        held.tick();
        if (!selection.detailID()) {
            state.SkipWithError("openChat made no page");
            break;
        }
        auto view
            = openScreen({{QStringLiteral("page"), QVariant::fromValue(*selection.detailID())}});
        watchOpening(*view, timer, held, state, total, allRows, longestBlock);
    }
    selection.setDetailID(std::nullopt);
    // Printed also when a check above failed, since the counters then are not.
    const double runs = std::max(1, rounds);
    fprintf(stderr,
        "open chat: in openChat %.1f ms, first frame %.1f ms, all rows %.1f ms, longest block "
        "%.1f ms\n",
        inOpenChat / runs, total / runs, allRows / runs, longestBlock / runs);
    state.counters["open_chat_ms"] = inOpenChat / double(state.iterations());
    state.counters["first_frame_ms"] = total / double(state.iterations());
    state.counters["all_rows_ms"] = allRows / double(state.iterations());
    state.counters["longest_block_ms"] = longestBlock / double(state.iterations());
}

BENCHMARK(BM_OpenChatAtTheEnd)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ScrollEndToStart(benchmark::State &state)
{
    const QString id = longConversation();
    auto view = openScreen(id);
    view->show();
    nextFrame(*view);
    QQuickItem *list = messageList(*view);
    QList<double> frames;
    int mostAlive = 0;
    RenderThreadFrames renderFrames(*view);
    for (auto _ : state) {
        // A flick's worth per frame, as a fast wheel gives it, until the first row shows.
        while (!list->property("atYBeginning").toBool()) {
            const double y = list->property("contentY").toDouble();
            const double top = list->property("originY").toDouble();
            // The list makes the rows coming into view as it moves: that is part of the frame.
            QElapsedTimer step;
            step.start();
            list->setProperty("contentY", qMax(top, y - 600));
            frames << nextFrame(*view, step);
            mostAlive = qMax(mostAlive, delegatesAlive(list));
        }
        state.PauseTiming();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        nextFrame(*view);
        state.ResumeTiming();
    }
    state.counters["frames"] = double(frames.size());
    state.counters["frame_median_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["frame_p99_ms"] = percentile(frames, 0.99);
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
    state.counters["most_delegates_alive"] = mostAlive;
    const QList<double> rendered = renderFrames.times();
    if (kRealWindow && !rendered.isEmpty()) {
        state.counters["render_frames"] = double(rendered.size());
        state.counters["render_median_ms"] = percentile(rendered, 0.5);
        state.counters["render_p99_ms"] = percentile(rendered, 0.99);
        state.counters["render_max_ms"] = percentile(rendered, 1.0);
    }
}

BENCHMARK(BM_ScrollEndToStart)->Iterations(1)->Unit(benchmark::kMillisecond);

// About 200 KB of answer: paragraphs with a code block now and then.
QString longAnswer()
{
    QStringList parts;
    for (int i = 0; parts.join(QStringLiteral("\n\n")).toUtf8().size() < 200'000; ++i) {
        parts << QStringLiteral("第 %1 段：").arg(i)
                + QStringLiteral("这一段回答说得很长，好让这一行在列表里非常高。").repeated(12);
        if (i % 20 == 19)
            parts << QStringLiteral("```cpp\nint value%1 = %1;\nreturn value%1;\n```").arg(i);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// The window left alone with a 200 KB answer on screen, once what opening set going has ended
// (half a second without a frame): frames drawn and CPU used over 5 s. Goal: no frame.
void BM_IdleWithLongAnswer(benchmark::State &state)
{
    const QString id = conversationWith({{QStringLiteral("讲一个很长的故事"), longAnswer()},
        {QStringLiteral("再来"), QStringLiteral("好的")}});
    auto view = openScreen(id);
    view->show();
    nextFrame(*view);
    std::atomic<int> frames = 0;
    QObject::connect(
        view.get(), &QQuickWindow::frameSwapped, view.get(), [&] { ++frames; },
        Qt::DirectConnection);
    // The editor's cursor blinks for ten seconds after the screen opens.
    for (int settle = 0; settle < 40; ++settle) {
        frames = 0;
        idle(500);
        if (frames == 0)
            break;
    }
    double cpuPercent = 0;
    int drawn = 0;
    for (auto _ : state) {
        frames = 0;
        const double cpu = processCpuMicros();
        idle(5000);
        cpuPercent = (processCpuMicros() - cpu) / 5e6 * 100;
        drawn = frames;
    }
    state.counters["idle_frames_5s"] = drawn;
    state.counters["idle_cpu_percent"] = cpuPercent;
}

BENCHMARK(BM_IdleWithLongAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

// One notch of a mouse wheel over a conversation of 62 exchanges, sent as the window system
// sends it: the distance it moves the list, and the notches from the end to the first message.
void BM_WheelNotch(benchmark::State &state)
{
    QList<QPair<QString, QString>> exchanges;
    for (int i = 0; i < 62; ++i)
        exchanges << qMakePair(QStringLiteral("第 %1 个问题").arg(i),
            QStringLiteral("第 %1 个回答。").arg(i)
                + QStringLiteral("说得长一些，有好几行。").repeated(20 + i % 30));
    auto view = openScreen(conversationWith(exchanges));
    view->show();
    nextFrame(*view);
    QQuickItem *list = messageList(*view);
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    auto notch = [&] {
        QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
        // A wheel that flicks keeps moving after the event: wait until it rests.
        do
            nextFrame(*view);
        while (list->property("moving").toBool());
    };
    double step = 0;
    int notches = 0;
    for (auto _ : state) {
        const double before = list->property("contentY").toDouble();
        notch();
        step = before - list->property("contentY").toDouble();
        notches = 1;
        while (!list->property("atYBeginning").toBool() && notches < 5000) {
            notch();
            ++notches;
        }
        state.PauseTiming();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        nextFrame(*view);
        state.ResumeTiming();
    }
    state.counters["notch_px"] = step;
    state.counters["notches_to_top"] = notches;
}

BENCHMARK(BM_WheelNotch)->Iterations(1)->Unit(benchmark::kMillisecond);

// Answers come from this fake server, in own-key mode.
template<typename Server> bool answerFrom(Server &server, benchmark::State &state)
{
    if (!server.listen()) {
        state.SkipWithError("no fake server");
        return false;
    }
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(server.baseUrl().toString());
    return true;
}

// The argument is the server's pause before each chunk in milliseconds. Without one, the
// chunks of a read are taken without a frame between them, often several in one update of the
// row, and the answer's first thousand chunks come before its Markdown is first parsed
// (50 ms); with 1 ms the screen draws and parses while the answer grows, as for a real server.
// The second argument 1 runs the server on a thread of its own: on the window's thread its
// writes of the whole answer count as the window thread's work, and the screen reads the
// chunks in the large batches they were written in; a real server writes beside the program.
// The cost per chunk is the processor time over the first and the last thousand chunks, told
// apart by the row's text length at each update: the process's, and the window's thread's alone.
void BM_StreamIntoTheScreen(benchmark::State &state)
{
    const int pauseMs = int(state.range(0));
    bench::ServerThread server(state.range(1) == 1);
    if (!answerFrom(server, state))
        return;
    const QStringList pieces = bench::recordedPieces();
    QList<QByteArray> events;
    // The text's length after each chunk, less the blanks the row leaves out at its start.
    QList<qsizetype> lengthAfter;
    const QString whole = pieces.join(QString());
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead).isSpace())
        ++lead;
    qsizetype length = 0;
    for (const QString &piece : pieces) {
        events << bench::chunkEvent(piece);
        length += piece.size();
        lengthAfter << length - lead;
    }
    const QString answer = whole.trimmed();
    events << QByteArray("data: [DONE]\n\n");
    // How many chunks a text of this length holds.
    const auto chunksIn = [&lengthAfter](qsizetype shown) {
        return qsizetype(std::upper_bound(lengthAfter.cbegin(), lengthAfter.cend(), shown)
            - lengthAfter.cbegin());
    };

    double first = 0;
    double last = 0;
    double windowFirst = 0;
    double windowLast = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QQuickView> view;
        ViewModel *vm = showScreen(view, storedConversation(3));
        server.enqueue(ScriptedResponse::events(events, pauseMs));
        // A stamp at each update of the row's text, with the chunks it then holds.
        struct Stamp
        {
            double micros = 0;
            qsizetype chunks = 0;
            // The window's thread alone, without the server's, the network's and (in a real
            // window) the render thread's time.
            double windowMicros = 0;
        };
        QList<Stamp> stamps;
        stamps.reserve(bench::kChunks);
        MessageListModel *messages = vm->messages();
        QObject::connect(messages, &QAbstractItemModel::dataChanged, vm,
            [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // No roles named: every role changed.
                if (roles.isEmpty() || roles.contains(MessageListModel::ResponseTextRole))
                    stamps << Stamp {processCpuMicros(),
                        chunksIn(messages->last()->responseText.size()), threadCpuMicros()};
            });
        vm->setInputMessage(QStringLiteral("讲一个很长的故事"));
        state.ResumeTiming();

        vm->submitInput();
        QElapsedTimer guard;
        guard.start();
        while ((vm->isBusy() || stamps.isEmpty()) && guard.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

        state.PauseTiming();
        const MessageRow *row = vm->messages()->last();
        const qsizetype received = stamps.isEmpty() ? 0 : stamps.last().chunks;
        // The first update past the first thousand chunks, and the last before the last
        // thousand.
        const auto firstEnd = std::find_if(stamps.cbegin(), stamps.cend(),
            [&](const Stamp &s) { return s.chunks >= stamps.first().chunks + kWindow; });
        const auto lastStart = std::find_if(stamps.crbegin(), stamps.crend(),
            [&](const Stamp &s) { return s.chunks <= received - kWindow; });
        if (!row || row->returnSuccess != std::optional(true) || row->responseText != answer
            || received < pieces.size() - 2 || firstEnd == stamps.cend()
            || lastStart == stamps.crend()) {
            state.SkipWithError(qPrintable(QStringLiteral("stream failed after %1 of %2 chunks")
                                               .arg(received)
                                               .arg(pieces.size())));
            return;
        }
        const Stamp &start = stamps.first();
        const Stamp &end = stamps.last();
        first += (firstEnd->micros - start.micros) / double(firstEnd->chunks - start.chunks);
        last += (end.micros - lastStart->micros) / double(end.chunks - lastStart->chunks);
        windowFirst += (firstEnd->windowMicros - start.windowMicros)
            / double(firstEnd->chunks - start.chunks);
        windowLast += (end.windowMicros - lastStart->windowMicros)
            / double(end.chunks - lastStart->chunks);
        ++runs;
        state.ResumeTiming();
    }
    state.counters["first_1000_us_per_chunk"] = first / runs;
    state.counters["last_1000_us_per_chunk"] = last / runs;
    state.counters["last_over_first"] = last / first;
    state.counters["window_thread_first_1000_us_per_chunk"] = windowFirst / runs;
    state.counters["window_thread_last_1000_us_per_chunk"] = windowLast / runs;
    state.counters["window_thread_last_over_first"] = windowLast / windowFirst;
}

BENCHMARK(BM_StreamIntoTheScreen)->Args({0, 0})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamIntoTheScreen)->Args({1, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamIntoTheScreen)->Args({0, 1})->Iterations(5)->Unit(benchmark::kMillisecond);

// A code answer of about 6,000 chunks, a token or a blank each: a line of prose, then a block
// of C++ lines. The answer as the row shows it is left in `answer`; the last event is the end.
QList<QByteArray> codeAnswer(QString *answer)
{
    QStringList pieces {QStringLiteral("Here"), QStringLiteral(" is"), QStringLiteral(" the"),
        QStringLiteral(" code:"), QStringLiteral("\n\n```cpp\n")};
    for (int i = 0; pieces.size() < 6000; ++i) {
        const QString line
            = QStringLiteral("    total = total + values[%1] * 2; // step %2\n").arg(i).arg(i % 7);
        qsizetype from = 0;
        for (qsizetype at = 1; at <= line.size(); ++at) {
            if (at == line.size() || line.at(at) == u' ') {
                pieces << line.mid(from, at - from);
                from = at;
            }
        }
    }
    pieces << QStringLiteral("```");
    *answer = pieces.join(QString()).trimmed();
    return bench::answerEvents(pieces);
}

// The code answer streamed into the visible screen, the server pausing 1 ms before each chunk
// as a model writing code does: the frames the window showed per second from the first update
// of the row's text to the last, and the longest the window's thread was held meanwhile. In a
// real window (run-under-xvfb) the render thread's frame times too: frames per second is the
// figure a user sees there.
void BM_StreamCodeFrames(benchmark::State &state)
{
    bench::ServerThread server;
    if (!answerFrom(server, state))
        return;
    QString answer;
    const QList<QByteArray> events = codeAnswer(&answer);
    QList<double> perSecond, held, renderMedian, renderP99, renderMax;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QQuickView> view;
        ViewModel *vm = showScreen(view, storedConversation(3));
        server.enqueue(ScriptedResponse::events(events, 1));
        std::atomic<int> frames = 0;
        QObject::connect(
            view.get(), &QQuickWindow::frameSwapped, view.get(), [&] { ++frames; },
            Qt::DirectConnection);
        RenderThreadFrames rendered(*view);
        QElapsedTimer streaming;
        std::unique_ptr<HeldThread> holds;
        double seconds = 0;
        int framesShown = 0;
        double longestHold = 0;
        QList<double> renderTimes;
        QObject::connect(vm->messages(), &QAbstractItemModel::dataChanged, vm,
            [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (!roles.isEmpty() && !roles.contains(MessageListModel::ResponseTextRole))
                    return;
                if (!streaming.isValid()) {
                    streaming.start();
                    holds = std::make_unique<HeldThread>(streaming);
                    frames = 0;
                    rendered.clear();
                    return;
                }
                // Read at each update: the last one's are the stream's.
                seconds = double(streaming.nsecsElapsed()) / 1e9;
                framesShown = frames;
                if (vm->messages()->last()->responseText.size() >= answer.size()) {
                    longestHold = holds->longest();
                    renderTimes = rendered.times();
                }
            });
        vm->setInputMessage(QStringLiteral("写一段很长的代码"));
        state.ResumeTiming();

        vm->submitInput();
        QElapsedTimer guard;
        guard.start();
        while (vm->isBusy() && guard.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

        state.PauseTiming();
        const MessageRow *row = vm->messages()->last();
        if (!row || row->returnSuccess != std::optional(true) || row->responseText != answer
            || seconds <= 0) {
            state.SkipWithError("the code did not stream");
            return;
        }
        perSecond << framesShown / seconds;
        held << longestHold;
        if (!renderTimes.isEmpty()) {
            renderMedian << percentile(renderTimes, 0.5);
            renderP99 << percentile(renderTimes, 0.99);
            renderMax << percentile(renderTimes, 1.0);
        }
        view.reset();
        idle(100);
        state.ResumeTiming();
    }
    state.counters["frames_per_second"] = percentile(perSecond, 0.5);
    state.counters["frames_per_second_min"] = percentile(perSecond, 0.0);
    state.counters["longest_block_ms"] = percentile(held, 0.5);
    if (kRealWindow && !renderP99.isEmpty()) {
        state.counters["render_median_ms"] = percentile(renderMedian, 0.5);
        state.counters["render_p99_ms"] = percentile(renderP99, 0.5);
        state.counters["render_max_ms"] = percentile(renderMax, 1.0);
    }
}

BENCHMARK(BM_StreamCodeFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// A 1 MB answer in events of 200 characters, every fourth ending a paragraph: Markdown-rich
// (bold and code in every sentence) or plain words. The answer as the row shows it is left in
// `answer`; the last event is the end.
QList<QByteArray> megabyteAnswer(bool rich, QString *answer)
{
    const QString words = rich
        ? QStringLiteral("the answer is a long text with **bold** words and `code` in it. ")
        : QStringLiteral("the answer is a long text of plain words, one sentence after another. ");
    QString piece;
    while (piece.size() < 198)
        piece += words;
    piece.truncate(198);
    QList<QByteArray> events;
    answer->clear();
    for (int i = 0; answer->size() < 1'000'000; ++i) {
        const QString p = piece + (i % 4 == 3 ? QStringLiteral("\n\n") : QStringLiteral("  "));
        events << bench::chunkEvent(p);
        *answer += p;
    }
    events << QByteArray("data: [DONE]\n\n");
    *answer = answer->trimmed();
    return events;
}

// A 1 MB answer, in events of 200 characters, after one as long already in the conversation:
// the end of the answer finishes its row, stores the exchange and the bot's request (the whole
// history, about 2 MB). A timer ticking every millisecond on the window's thread gives the
// longest the thread was held, while the answer streamed and from its last chunk until its
// request is stored; its processor time over that end is given too. In a real window the render
// thread's longest frame over each is given as well. Goal: nothing over 50 ms. The argument 1
// runs the server on a thread of its own (0: on the window's thread, where its writes of the
// whole answer at once are one long run of the thread's).
void BM_LongAnswerEnd(benchmark::State &state)
{
    bench::ServerThread server(state.range(0) == 1);
    if (!answerFrom(server, state))
        return;
    QString answer;
    const QList<QByteArray> events = megabyteAnswer(true, &answer);
    const qsizetype textChunks = events.size() - 1;

    QList<double> streamMax, endMax, endCpu, renderStreamMax, renderEndMax;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = conversationWith({{QStringLiteral("讲一个很长的故事"), answer}});
        std::unique_ptr<QQuickView> view;
        ViewModel *vm = showScreen(view, id);
        server.enqueue(ScriptedResponse::events(events, 0));
        // In a real window the render thread draws: a frame it takes long over is a freeze
        // too, though the window's thread is free.
        RenderThreadFrames rendered(*view);
        double renderStreamLongest = 0;
        qsizetype chunks = 0;
        bool ending = false;
        bool requestStored = false;
        QElapsedTimer tick;
        double longest = 0;
        double endCpuStart = 0;
        double streamLongest = 0;
        QTimer heart;
        heart.setTimerType(Qt::PreciseTimer);
        heart.setInterval(1);
        QObject::connect(&heart, &QTimer::timeout, [&] {
            if (tick.isValid())
                longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
            tick.start();
        });
        QObject::connect(vm->messages(), &QAbstractItemModel::dataChanged, vm,
            [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (!roles.contains(MessageListModel::ResponseTextRole) || ending)
                    return;
                if (++chunks == textChunks) {
                    // The last chunk: what comes now is the answer's end.
                    streamLongest = longest;
                    longest = 0;
                    const QList<double> frames = rendered.times();
                    renderStreamLongest = percentile(frames, 1.0);
                    rendered.clear();
                    ending = true;
                    endCpuStart = threadCpuMicros();
                }
            });
        const auto stored = QObject::connect(&CoreDataStack::shared(), &CoreDataStack::changed, vm,
            [&](CoreDataStack::Changes changes) {
                if (ending && (changes & CoreDataStack::BotsChanged))
                    requestStored = true;
            });
        vm->setInputMessage(QStringLiteral("再讲一个一样长的"));
        state.ResumeTiming();

        heart.start();
        vm->submitInput();
        QElapsedTimer guard;
        guard.start();
        while (!requestStored && guard.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // What the store's change set going on this thread belongs to the end too.
        idle(300);
        heart.stop();

        state.PauseTiming();
        QObject::disconnect(stored);
        const MessageRow *row = vm->messages()->last();
        if (!requestStored || !row || row->returnSuccess != std::optional(true)
            || row->responseText != answer) {
            state.SkipWithError("the answer did not stream or was not stored");
            return;
        }
        streamMax << streamLongest;
        endMax << longest;
        endCpu << (threadCpuMicros() - endCpuStart) / 1e3;
        renderStreamMax << renderStreamLongest;
        renderEndMax << percentile(rendered.times(), 1.0);
        view.reset();
        idle(100);
        state.ResumeTiming();
    }
    state.counters["stream_longest_run_ms"] = percentile(streamMax, 0.5);
    state.counters["end_longest_run_ms"] = percentile(endMax, 0.5);
    state.counters["end_longest_run_max_ms"] = percentile(endMax, 1.0);
    state.counters["end_thread_cpu_ms"] = percentile(endCpu, 0.5);
    if (kRealWindow) {
        state.counters["render_stream_longest_ms"] = percentile(renderStreamMax, 0.5);
        state.counters["render_stream_longest_max_ms"] = percentile(renderStreamMax, 1.0);
        state.counters["render_end_longest_ms"] = percentile(renderEndMax, 0.5);
        state.counters["render_end_longest_max_ms"] = percentile(renderEndMax, 1.0);
    }
}

BENCHMARK(BM_LongAnswerEnd)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// What the allocator has handed out and not been given back, in MB: unlike the resident size,
// the same whatever was freed before.
double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

// Five 1 MB answers streamed one after another into one screen (the argument: 1 Markdown-rich,
// 0 plain words). Once each answer's end has settled (its request stored, half a second idle,
// freed pages given back), the heap in use and the resident size are read. The first answer
// pays what a first long answer costs once per process; the third against the second is what
// an answer holds, and the fourth and fifth show whether each later one holds as much again
// (a cost of the answer) or less (a pool or cache filling once). Goal: at most 4x the answer's size
// in memory, two bytes a character (the row's text is UTF-16: one copy of the answer is already 2
// bytes a character). Each answer's heap beyond the one before is printed too;
// QUILLORA_BENCH_ANSWERS streams more answers (at least five), to tell a cost that recurs from
// one paid once. Each window builds its renderer's pipelines as new kinds of batch show, the
// last in the fifth answer; on software GL a plain window opened after the rich one finds its
// shaders in the driver's on-disk shader cache and opens about 7 MB lighter, then pays those
// megabytes back when it builds a pipeline the cache lacks.
void BM_LongAnswersHeld(benchmark::State &state)
{
    const int answers = std::max(5, qEnvironmentVariableIntValue("QUILLORA_BENCH_ANSWERS"));
    const bool rich = state.range(0) == 1;
    FakeModelServer server;
    if (!answerFrom(server, state))
        return;
    QString answer;
    const QList<QByteArray> events = megabyteAnswer(rich, &answer);
    QList<double> heldHeap, heldRss, heldLater[2];
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = storedConversation(3);
        std::unique_ptr<QQuickView> view;
        ViewModel *vm = showScreen(view, id);
        QList<double> heap, rss;
        for (int n = 0; n < answers; ++n) {
            server.enqueue(ScriptedResponse::events(events, 0));
            vm->setInputMessage(QStringLiteral("再讲一个一样长的"));
            vm->submitInput();
            QElapsedTimer guard;
            guard.start();
            QCoreApplication::processEvents();
            while (vm->isBusy() && guard.elapsed() < 600'000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // Reading the bot waits for the request given to the store's writer.
            if (!CoreDataStack::shared().bot(vm->initialBot().id, 0)) {
                state.SkipWithError("the conversation is not stored");
                return;
            }
            // The server's copy of the request is not the program's.
            server.forgetRequests();
            idle(500);
            returnFreedMemory();
            heap << heapMb();
            rss << double(quillora::test::processStatusKiB("VmRSS")) / 1e3;
            // For a heap profiler: QUILLORA_BENCH_STOP_AFTER=<argument>:<answer> ends the
            // process once that answer's heap is read, to compare what two stops hold.
            if (qEnvironmentVariable("QUILLORA_BENCH_STOP_AFTER")
                == QStringLiteral("%1:%2").arg(state.range(0)).arg(n + 1)) {
                fprintf(stderr, "stopped after answer %d: heap %.2f MB\n", n + 1, heap.last());
                fflush(stderr);
                _exit(0);
            }
        }
        const MessageRow *row = vm->messages()->last();
        if (!row || row->returnSuccess != std::optional(true) || row->responseText != answer) {
            state.SkipWithError("the answer did not stream");
            return;
        }
        QStringList each;
        for (qsizetype n = 1; n < heap.size(); ++n)
            each << QString::number(heap[n] - heap[n - 1], 'f', 2);
        fprintf(stderr, "%s answers: heap %.1f MB after the first, then held by each: %s MB\n",
            rich ? "rich" : "plain", heap[0], qPrintable(each.join(QStringLiteral(", "))));
        heldHeap << heap[2] - heap[1];
        heldRss << rss[2] - rss[1];
        heldLater[0] << heap[3] - heap[2];
        heldLater[1] << heap[4] - heap[3];
        view.reset();
        idle(100);
        state.ResumeTiming();
    }
    const double answerMb = double(answer.size()) * 2 / 1e6;
    state.counters["answer_mb_utf16"] = answerMb;
    state.counters["heap_held_mb"] = percentile(heldHeap, 0.5);
    state.counters["rss_held_mb"] = percentile(heldRss, 0.5);
    state.counters["heap_over_answer"] = percentile(heldHeap, 0.5) / answerMb;
    state.counters["heap_held_4th_mb"] = percentile(heldLater[0], 0.5);
    state.counters["heap_held_5th_mb"] = percentile(heldLater[1], 0.5);
}

BENCHMARK(BM_LongAnswersHeld)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return quillora::bench::runScreenBenchmarks(argc, argv);
}
