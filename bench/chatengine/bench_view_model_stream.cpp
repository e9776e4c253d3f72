// A recorded answer of 20,000 tokens streamed through the conversation engine from the
// scripted model server: CPU time per chunk over the first and the last thousand chunks. The
// engine keeps each chunk's cost flat as the answer grows (goal: the last within 2x of the
// first). The first argument is the server's pause before each chunk in milliseconds: without
// one its writes of the whole answer, on this thread, fall among the first chunks' updates;
// with 1 ms each chunk costs the server the same, first or last. The second, 1, runs the server
// on a thread of its own, so that this thread's time is the engine's alone.
#include "bots/default_requests.h"
#include "chat/gpt3_tokenizer.h"
#include "chat/markdown_content.h"
#include "chat/view_model.h"
#include "foundation/settings_keys.h"
#include "recorded_answer.h"
#include "server_thread.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace quillora;
using quillora::test::ScriptedResponse;

namespace {

using quillora::bench::answerEvents;
using quillora::bench::kChunks;
using quillora::bench::recordedPieces;

constexpr int kWindow = 1000;

double threadCpuMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void BM_StreamRecordedAnswer(benchmark::State &state)
{
    QTemporaryDir dir;
    CoreDataStack store(dir.filePath(QStringLiteral("bench.sqlite")));
    quillora::bench::ServerThread server(state.range(1) == 1);
    if (!server.listen()) {
        state.SkipWithError("no fake server");
        return;
    }
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(server.baseUrl().toString());

    const QStringList pieces = recordedPieces();
    const QList<QByteArray> events = answerEvents(pieces);
    // A chunk of blanks changes no row: its blanks wait for the text after them.
    const qsizetype textChunks = std::count_if(pieces.cbegin(), pieces.cend(),
        [](const QString &piece) { return !piece.trimmed().isEmpty(); });
    Gpt3Tokenizer tokenizer;
    state.counters["answer_tokens"] = double(tokenizer.count(pieces.join(QString())));

    state.counters["text_chunks"] = double(textChunks);
    double firstTotal = 0;
    double lastTotal = 0;
    qsizetype updates = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Bot bot = store
                            .insertBot(makeChatBot(QStringLiteral("bench"), {}, {}, true, 3),
                                BotType::conversaion())
                            .value();
        ViewModel vm(ViewModel::PairKind::Chat, false, bot, &store);
        vm.setNoticeSink([](const QString &, double) {});
        // Chunks arrive as fast as the socket carries them; the pause of 0 still lets the
        // engine's event loop run between the server's writes.
        server.enqueue(ScriptedResponse::events(events, int(state.range(0))));
        QList<double> stamps;
        stamps.reserve(textChunks + 8);
        QObject::connect(vm.messages(), &QAbstractItemModel::dataChanged, &vm,
            [&stamps] { stamps << threadCpuMicros(); });
        state.ResumeTiming();

        const ChatReply reply = QCoro::waitFor(vm.send(QStringLiteral("tell me a long story")));

        state.PauseTiming();
        if (!reply.isAnswer() || stamps.size() < textChunks) {
            state.SkipWithError(qPrintable(QStringLiteral("stream failed: %1 (%2 updates of %3)")
                                               .arg(reply.text)
                                               .arg(stamps.size())
                                               .arg(textChunks)));
            return;
        }
        updates = std::min<qsizetype>(updates ? updates : stamps.size(), stamps.size());
        // Update n is text chunk n (the last one finishes the row).
        firstTotal += (stamps.at(kWindow) - stamps.at(0)) / kWindow;
        lastTotal += (stamps.at(textChunks - 1) - stamps.at(textChunks - 1 - kWindow)) / kWindow;
        ++runs;
        state.ResumeTiming();
    }
    const double first = firstTotal / runs;
    const double last = lastTotal / runs;
    state.counters["first_1000_us_per_chunk"] = first;
    state.counters["last_1000_us_per_chunk"] = last;
    state.counters["last_over_first"] = last / first;
    // The fewest updates of the row in a run, the row's finishing updates included: at
    // least one per text chunk.
    state.counters["updates"] = double(updates);
}

BENCHMARK(BM_StreamRecordedAnswer)->Args({0, 0})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRecordedAnswer)->Args({1, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRecordedAnswer)->Args({0, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

// For comparison: what trimming and parsing the whole answer again at every chunk would cost
// over the same first and last thousand chunks (the rest of the answer is only appended).
void BM_WholeReparsePerChunk(benchmark::State &state)
{
    const QStringList pieces = recordedPieces();
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        QString reply;
        for (int i = 0; i < kChunks; ++i) {
            reply += pieces.at(i);
            const bool measured = i < kWindow || i >= kChunks - kWindow;
            if (!measured)
                continue;
            const double before = threadCpuMicros();
            benchmark::DoNotOptimize(MarkdownContent::parse(reply.trimmed()).blockCount());
            (i < kWindow ? first : last) += threadCpuMicros() - before;
        }
    }
    state.counters["first_1000_us_per_chunk"] = first / kWindow / double(state.iterations());
    state.counters["last_1000_us_per_chunk"] = last / kWindow / double(state.iterations());
    state.counters["last_over_first"] = last / first;
}

BENCHMARK(BM_WholeReparsePerChunk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Settings and store go to a throwaway home, never the user's.
    QTemporaryDir home;
    quillora::test::useThrowawayHome(home.path());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
