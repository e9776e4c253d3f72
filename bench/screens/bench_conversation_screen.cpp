// The conversation screen in an offscreen window at the window's size:
//  - a conversation of 10,000 messages opened at its end: time to the first frame, until every
//    row is in, and the longest the window's thread was held meanwhile (goal: well below the
//    370 ms a read of the whole conversation on it took);
//  - scrolled from its end to its start: frame times (median, 95th percentile, maximum) and the
//    most delegates alive at once (the list must stay virtualised);
//  - the recorded 20,000-token answer streamed into the visible screen: CPU per chunk over the
//    first and the last thousand chunks (goal: the last within 2x of the first).
#include "bots/default_requests.h"
#include "foundation/settings_keys.h"
#include "recorded_answer.h"
#include "screens/conversation_page.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"
#include "support/temp_environment.h"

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
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

// QUILLORA_BENCH_MESSAGES overrides the count for a quick look.
const int kMessages = qEnvironmentVariableIntValue("QUILLORA_BENCH_MESSAGES") > 0
    ? qEnvironmentVariableIntValue("QUILLORA_BENCH_MESSAGES")
    : 10000;
constexpr int kWindow = 1000;

double processCpuMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

QString storedConversation(int messages)
{
    CoreDataStack &store = CoreDataStack::shared();
    const Bot bot = store
                        .insertBot(makeChatBot(QStringLiteral("长对话"), {}, {}, true, 3),
                            BotType::conversaion())
                        .value();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-messages);
    for (int i = 0; i < messages; ++i) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = QStringLiteral("第 %1 个问题：这一段说的是什么？").arg(i);
        pair.gpt = QStringLiteral(
            "这是第 %1 个回答。它有 **粗体**、`代码` 和两段文字。\n\n第二段稍长一些，"
            "好让每一行的高度不同。")
                       .arg(i);
        pair.timestamp = start.addSecs(i);
        pair.resSuccess = true;
        pair.coreUsage
            = UserChatCoreUsage {WrappedID(), 20, 40, 60, QStringLiteral("gpt-3.5-turbo")};
        if (!store.insertChatPair(pair, bot.id))
            qFatal("pair not stored");
    }
    return bot.idString();
}

std::unique_ptr<QQuickView> openScreen(const QString &botId)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("botId"), botId}});
    view->resize(1000, 940);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/ChatListView.qml")));
    if (view->status() != QQuickView::Ready)
        qFatal("screen did not load");
    return view;
}

// Waits for the next frame the window shows; answers the milliseconds since the timer
// started (now, unless the caller started it before the change the frame shows).
double nextFrame(QQuickView &view, QElapsedTimer timer = {})
{
    if (!timer.isValid())
        timer.start();
    bool swapped = false;
    const auto connection
        = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    view.update();
    while (!swapped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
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
        // The window's thread turns its event loop between the ticks of this timer; the longest
        // gap is the longest the window could not answer, from the click until every row is in.
        double lastTick = 0;
        double block = 0;
        QTimer ticks;
        ticks.setInterval(0);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double now = double(timer.nsecsElapsed()) / 1e6;
            block = std::max(block, now - lastTick);
            lastTick = now;
        });
        ticks.start();
        auto view = openScreen(id);
        view->show();
        nextFrame(*view);
        total += double(timer.nsecsElapsed()) / 1e6;
        QQuickItem *list = messageList(*view);
        alive = delegatesAlive(list);
        if (!list->property("atYEnd").toBool())
            state.SkipWithError("the conversation did not open at its end");
        while (list->property("count").toInt() < kMessages)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        nextFrame(*view);
        allRows += double(timer.nsecsElapsed()) / 1e6;
        ticks.stop();
        longestBlock += block;
        if (!list->property("atYEnd").toBool())
            state.SkipWithError("the older rows moved the view from the end");
    }
    state.counters["first_frame_ms"] = total / double(state.iterations());
    state.counters["all_rows_ms"] = allRows / double(state.iterations());
    state.counters["longest_block_ms"] = longestBlock / double(state.iterations());
    state.counters["delegates_alive"] = alive;
}

BENCHMARK(BM_OpenAtTheEnd)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ScrollEndToStart(benchmark::State &state)
{
    const QString id = longConversation();
    auto view = openScreen(id);
    view->show();
    nextFrame(*view);
    QQuickItem *list = messageList(*view);
    QList<double> frames;
    int mostAlive = 0;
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
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
    state.counters["most_delegates_alive"] = mostAlive;
}

BENCHMARK(BM_ScrollEndToStart)->Iterations(1)->Unit(benchmark::kMillisecond);

// The argument is the server's pause before each chunk in milliseconds. Without one, the
// chunks of a read are taken one after another without a frame between them, and the
// answer's first thousand chunks come before its Markdown is first parsed (50 ms); with
// 1 ms the screen draws and parses while the answer grows, as for a real server.
void BM_StreamIntoTheScreen(benchmark::State &state)
{
    const int pauseMs = int(state.range(0));
    FakeModelServer server;
    if (!server.listen()) {
        state.SkipWithError("no fake server");
        return;
    }
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(server.baseUrl().toString());
    const QStringList pieces = bench::recordedPieces();
    QList<QByteArray> events;
    qsizetype textChunks = 0;
    for (const QString &piece : pieces) {
        events << bench::chunkEvent(piece);
        if (!piece.trimmed().isEmpty())
            ++textChunks;
    }
    const QString answer = pieces.join(QString()).trimmed();
    events << QByteArray("data: [DONE]\n\n");

    double first = 0;
    double last = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = openScreen(storedConversation(3));
        view->show();
        nextFrame(*view);
        auto *page = qobject_cast<ConversationPage *>(view->rootObject());
        ViewModel *vm = page->viewModel();
        server.enqueue(ScriptedResponse::events(events, pauseMs));
        // One stamp per chunk: each chunk with text grows the row's text once (a chunk of
        // blanks only waits for the next one); the updates that finish the row do not.
        QList<double> stamps;
        stamps.reserve(bench::kChunks);
        QObject::connect(vm->messages(), &QAbstractItemModel::dataChanged, vm,
            [&stamps](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(MessageListModel::ResponseTextRole))
                    stamps << processCpuMicros();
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
        if (stamps.size() != textChunks || !row || row->returnSuccess != std::optional(true)
            || row->responseText != answer) {
            state.SkipWithError(qPrintable(
                QStringLiteral("stream failed after %1 of %2 chunks").arg(stamps.size()).arg(textChunks)));
            return;
        }
        first += (stamps.at(kWindow) - stamps.at(0)) / kWindow;
        last += (stamps.last() - stamps.at(stamps.size() - 1 - kWindow)) / kWindow;
        ++runs;
        state.ResumeTiming();
    }
    state.counters["first_1000_us_per_chunk"] = first / runs;
    state.counters["last_1000_us_per_chunk"] = last / runs;
    state.counters["last_over_first"] = last / first;
}

BENCHMARK(BM_StreamIntoTheScreen)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamIntoTheScreen)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Settings and store go to a throwaway home, never the user's.
    QTemporaryDir home;
    quillora::test::useThrowawayHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames are drawn on this thread, so each one is counted where it costs.
    qputenv("QSG_RENDER_LOOP", "basic");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    keys::autoSpeakResponse().setValue(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
