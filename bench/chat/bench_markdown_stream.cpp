// Cost of one streamed chunk as the answer grows: the incremental parser against parsing the
// whole text again, at several answer lengths (in paragraphs of about 60 characters).
#include "chat/markdown_content.h"
#include "chat/markdown_stream_parser.h"

#include <benchmark/benchmark.h>

using namespace quillora;

namespace {

QString answerOf(int paragraphs)
{
    QString answer;
    for (int i = 0; i < paragraphs; ++i) {
        answer += QStringLiteral("Paragraph %1 with some **bold** words and `code`.\n\n").arg(i);
        if (i % 10 == 0)
            answer
                += QStringLiteral("```cpp\nint x = %1;\n\nreturn x;\n```\n\n- a\n- b\n\n").arg(i);
    }
    return answer;
}

// Per iteration: one more chunk of 8 characters on an answer of the given length.
void BM_StreamChunkIncremental(benchmark::State &state)
{
    const QString answer = answerOf(int(state.range(0)));
    MarkdownStreamParser parser;
    qsizetype at = answer.size() / 2;
    parser.update(answer.left(at));
    for (auto _ : state) {
        at += 8;
        if (at > answer.size()) {
            state.PauseTiming();
            parser.reset();
            at = answer.size() / 2;
            parser.update(answer.left(at));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(parser.update(answer.left(at)).blockCount());
    }
}

void BM_StreamChunkFullParse(benchmark::State &state)
{
    const QString answer = answerOf(int(state.range(0)));
    qsizetype at = answer.size() / 2;
    for (auto _ : state) {
        at += 8;
        if (at > answer.size())
            at = answer.size() / 2;
        benchmark::DoNotOptimize(MarkdownContent::parse(answer.left(at)).blockCount());
    }
}

// A megabyte of one-line code streamed in 16 KB steps, as the engine appends it: each update
// should cost its new characters, not the length of the line they join.
void BM_StreamLongCodeLine(benchmark::State &state)
{
    QString line;
    for (int i = 0; line.size() < state.range(0); ++i)
        line += QStringLiteral("var a%1=function(b){return b+\"x%1\"/2;};").arg(i);
    const QString answer
        = QStringLiteral("```js\n") + line.first(state.range(0)) + QStringLiteral("\n```\n");
    constexpr qsizetype kStep = 16 * 1024;
    for (auto _ : state) {
        MarkdownStreamParser parser;
        QString text;
        for (qsizetype at = 0; at < answer.size(); at += kStep) {
            text += QStringView(answer).sliced(at, std::min(kStep, answer.size() - at));
            benchmark::DoNotOptimize(parser.extend(text).blockCount());
        }
        benchmark::DoNotOptimize(parser.finish(text).blockCount());
    }
}

} // namespace

BENCHMARK(BM_StreamLongCodeLine)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StreamChunkIncremental)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamChunkFullParse)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
