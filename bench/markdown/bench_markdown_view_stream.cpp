// CPU per streamed chunk of a long answer on the way to the view: parse, block model update and
// highlighting of a growing code block, over the first and the last thousand chunks of an
// answer of about 20,000 tokens (chunks of four characters, about one token each). The goal is
// the last thousand within twice the first.
#include "bench_answer.h"
#include "chat/markdown_stream_parser.h"
#include "ui/markdown/code_highlighter.h"
#include "ui/markdown/markdown_block_model.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillora;

namespace {

constexpr qsizetype kChunk = 4;
constexpr qsizetype kWindow = 1000;

const QString &answer()
{
    static const QString text = benchAnswer(80000);
    return text;
}

// The view's side of one stream: the model and the highlighter of the growing code block.
struct Stream
{
    MarkdownStreamParser parser;
    MarkdownBlockModel model;
    std::unique_ptr<CodeHighlighter> highlighter;
    qsizetype highlighted = -1;

    void update(const QString &text)
    {
        const MarkdownContent &content = parser.update(text);
        model.setContent(content);
        const qsizetype last = content.blockCount() - 1;
        if (last < 0 || content.block(last).kind != MarkdownBlock::Kind::CodeBlock)
            return;
        if (highlighted != last) {
            highlighter = std::make_unique<CodeHighlighter>(content.block(last).language);
            highlighted = last;
        }
        benchmark::DoNotOptimize(highlighter->highlight(content.block(last).code).size());
    }
};

// Arg 0: the first thousand chunks; arg 1: the last thousand.
void BM_StreamChunksToView(benchmark::State &state)
{
    const QString &text = answer();
    const qsizetype chunks = text.size() / kChunk;
    const qsizetype from = state.range(0) == 0 ? 1 : chunks - kWindow;
    for (auto _ : state) {
        state.PauseTiming();
        Stream stream;
        if (from > 1)
            stream.update(text.left((from - 1) * kChunk));
        state.ResumeTiming();
        for (qsizetype c = from; c < from + kWindow; ++c)
            stream.update(text.left(c * kChunk));
    }
    state.SetItemsProcessed(state.iterations() * kWindow);
    state.SetLabel(QStringLiteral("%1 chunks in all").arg(chunks).toStdString());
}

} // namespace

BENCHMARK(BM_StreamChunksToView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
