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

} // namespace

BENCHMARK(BM_StreamChunkIncremental)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamChunkFullParse)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
