// The program's window as it opens, then a click on a conversation's card, as a user makes it a
// second after the window shows, the pointer over the card 0.3 s before it clicks: the time from
// the click to the frame that shows the conversation, until every row is in, and the longest the
// window's thread was held from the click on (goal: under 50 ms); also the frames the window drew
// from the pointer's coming over the card until every row was in, and how many of them came before
// the click. The first click after start makes the conversation screen for the first time; the
// second, on another card, makes it again. Each round opens the window anew, with an engine of its
// own, as a start of the program does. With
// QUILLORA_BENCH_PLATFORM=xcb (run-under-xvfb with BENCH=bench_open_in_window) the window is a real
// one on an X server, drawn by the threaded render loop. Under callgrind, which runs the program
// some 50 times slower, QUILLORA_BENCH_WAIT_SCALE stretches the user's pauses by as much, so the
// work done ahead of a click (the screen compiled, its fonts loaded) is still done before it.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/window_wiring.h"
#include "screen_bench_main.h"
#include "stored_conversations.h"
#include "window/three_store.h"
#include "window_thread.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>

using namespace quillora;
using quillora::bench::HeldThread;
using quillora::bench::idle;
using quillora::bench::nextFrame;
using quillora::bench::storedConversation;

namespace {

const int kMessages = quillora::bench::benchMessages();

// A pause a user makes, stretched for a slowed-down run.
void userPause(int ms)
{
    const int scale = qEnvironmentVariableIntValue("QUILLORA_BENCH_WAIT_SCALE");
    idle(ms * std::max(1, scale));
}

QQuickItem *findVisible(QQuickItem *item, const std::function<bool(QQuickItem *)> &wanted)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (wanted(item))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisible(child, wanted))
            return found;
    }
    return nullptr;
}

QQuickItem *card(QQuickWindow &window, const QString &botId)
{
    return findVisible(window.contentItem(), [&](QQuickItem *item) {
        return item->objectName() == QLatin1String("conversationCard")
            && item->property("botId").toString() == botId;
    });
}

// The detail column's message list once it shows this conversation.
QQuickItem *shownList(QQuickWindow &window, const QString &title)
{
    QQuickItem *detail = findVisible(window.contentItem(),
        [](QQuickItem *item) { return item->objectName() == QLatin1String("detailPage"); });
    QQuickItem *screen = detail ? findVisible(detail,
                             [](QQuickItem *item) {
                                 return item->property("controller").value<QObject *>() != nullptr
                                     && item->property("list").value<QObject *>() != nullptr;
                             })
                                : nullptr;
    if (!screen
        || screen->property("controller").value<QObject *>()->property("title").toString() != title)
        return nullptr;
    return qobject_cast<QQuickItem *>(screen->property("list").value<QObject *>());
}

struct Opening
{
    double firstFrame = 0;
    double allRows = 0;
    double longestBlock = 0;
    // Frames the window drew from the pointer's coming over the card until every row was in,
    // and of them those drawn before the click (the card answering the pointer).
    int frames = 0;
    int framesBeforeClick = 0;
    QString fault;
};

// Kept out of line: a run under callgrind counts the window thread's instructions in here
// alone (--toggle-collect='*clickAndShow*').
Q_NEVER_INLINE double clickAndShow(QQuickWindow &window, QPoint at, QElapsedTimer &timer)
{
    timer.start();
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    return nextFrame(window, timer);
}

Opening clickCard(QQuickWindow &window, const QString &botId, const QString &title)
{
    Opening opening;
    QQuickItem *target = card(window, botId);
    if (!target) {
        opening.fault = QStringLiteral("no card for the conversation");
        return opening;
    }
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, 20)).toPoint();
    // Swapped on the render thread under the threaded loop.
    std::atomic<int> frames = 0;
    const auto counting = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
    // The pointer comes over the card a moment before it clicks, as a hand moves it there.
    QTest::mouseMove(&window, at);
    userPause(300);
    opening.framesBeforeClick = frames;
    QElapsedTimer timer;
    timer.start();
    HeldThread held(timer);
    opening.firstFrame = clickAndShow(window, at, timer);
    QQuickItem *list = shownList(window, title);
    if (!list) {
        opening.fault = QStringLiteral("the first frame after the click showed no conversation");
        QObject::disconnect(counting);
        return opening;
    }
    if (!list->property("atYEnd").toBool())
        opening.fault = QStringLiteral("the conversation did not open at its end");
    while (list->property("count").toInt() < kMessages)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    nextFrame(window);
    opening.allRows = double(timer.nsecsElapsed()) / 1e6;
    opening.longestBlock = held.longest();
    QObject::disconnect(counting);
    opening.frames = frames;
    if (opening.fault.isEmpty() && !list->property("atYEnd").toBool())
        opening.fault = QStringLiteral("the older rows moved the view from the end");
    return opening;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void BM_ClickCardsInTheWindow(benchmark::State &state)
{
    static const QString first = storedConversation(kMessages, QStringLiteral("第一个长对话"));
    static const QString second = storedConversation(kMessages, QStringLiteral("第二个长对话"));
    // Per click (first, second): first frame, all rows, longest block, frames drawn, of them
    // before the click.
    QList<double> figures[2][5];
    QString fault;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto noUpdates = std::make_unique<CheckForUpdatesViewModel>(
            nullptr, CheckForUpdatesViewModel::Banner {});
        auto engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow *window = openMainWindow(*engine, noUpdates.get());
        if (!window) {
            state.SkipWithError("the window did not open");
            return;
        }
        window->resize(1000, 940);
        nextFrame(*window);
        // A user's first click comes a moment after the window shows.
        userPause(1000);
        state.ResumeTiming();
        ++rounds;
        const Opening openings[2] = {clickCard(*window, first, QStringLiteral("第一个长对话")),
            clickCard(*window, second, QStringLiteral("第二个长对话"))};
        for (int click = 0; click < 2; ++click) {
            const Opening &o = openings[click];
            figures[click][0] << o.firstFrame;
            figures[click][1] << o.allRows;
            figures[click][2] << o.longestBlock;
            figures[click][3] << o.frames;
            figures[click][4] << o.framesBeforeClick;
            if (fault.isEmpty() && !o.fault.isEmpty())
                fault = (click == 0 ? QStringLiteral("first click: ")
                                    : QStringLiteral("second click: "))
                    + o.fault;
        }
        fprintf(stderr,
            "round %d: first click: first frame %.1f ms, all rows %.1f ms, longest block %.1f ms, "
            "%d frames (%d before the click); second click: first frame %.1f ms, all rows %.1f "
            "ms, longest block %.1f ms, %d frames (%d before the click)\n",
            rounds, openings[0].firstFrame, openings[0].allRows, openings[0].longestBlock,
            openings[0].frames, openings[0].framesBeforeClick, openings[1].firstFrame,
            openings[1].allRows, openings[1].longestBlock, openings[1].frames,
            openings[1].framesBeforeClick);
        state.PauseTiming();
        engine.reset();
        ThreeStore::shared().setDetailID(std::nullopt);
        state.ResumeTiming();
    }
    // Printed also when a check failed, since the counters then are not.
    fprintf(stderr,
        "medians of %d rounds: first click: first frame %.1f ms, all rows %.1f ms, longest block "
        "%.1f ms, %.0f frames (%.0f before the click); second click: first frame %.1f ms, all rows "
        "%.1f ms, longest block %.1f ms, %.0f frames (%.0f before the click)\n",
        rounds, median(figures[0][0]), median(figures[0][1]), median(figures[0][2]),
        median(figures[0][3]), median(figures[0][4]), median(figures[1][0]), median(figures[1][1]),
        median(figures[1][2]), median(figures[1][3]), median(figures[1][4]));
    if (!fault.isEmpty()) {
        state.SkipWithError(qPrintable(fault));
        return;
    }
    const char *names[2] = {"first_click", "second_click"};
    for (int click = 0; click < 2; ++click) {
        const std::string name = names[click];
        state.counters[name + "_frame_ms"] = median(figures[click][0]);
        state.counters[name + "_all_rows_ms"] = median(figures[click][1]);
        state.counters[name + "_longest_block_ms"] = median(figures[click][2]);
    }
}

BENCHMARK(BM_ClickCardsInTheWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    return quillora::bench::runScreenBenchmarks(argc, argv, [] { wireWindow(); });
}
