// A code block that streams in, on the window's thread: each update hands the block its whole
// code so far, 16 KB longer, as the view does. Measured: the window thread's processor time of
// all the updates of a 1 MB block, as one line of minified script and as lines of 40
// characters; arg 0 with the block out of sight (the code is only cut into chunks: the same
// work in every run, for instruction counts), arg 1 shown, its tokens coming back from the
// highlighter's worker between updates (the worker's own time not counted). Goal: an update
// costs what it adds, not the block's length.
#include "bench_quick.h"
#include "markdown/highlighted_code.h"

using namespace quillora;

namespace {

constexpr qsizetype kStep = 16 * 1024;
constexpr qsizetype kSize = 1024 * 1024;

QString minified()
{
    QString line;
    for (int i = 0; line.size() < kSize; ++i)
        line += QStringLiteral("var a%1=function(b){return b+\"x%1\"/2;};").arg(i);
    return line.first(kSize);
}

QString lines()
{
    QString code;
    for (int i = 0; code.size() < kSize; ++i)
        code += QStringLiteral("    total = total + values[%1] * 2;  # %2\n").arg(i).arg(i % 7);
    return code.first(kSize);
}

void grow(benchmark::State &state, const QString &code)
{
    for (auto _ : state) {
        HighlightedCode block;
        block.setLanguage(QStringLiteral("js"));
        block.setShown(state.range(0) == 1);
        for (qsizetype at = kStep; at < code.size() + kStep; at += kStep) {
            block.setCode(code.first(std::min(at, code.size())));
            // The worker's tokens land between updates, as in a window.
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(block.lineCount());
    }
    state.SetItemsProcessed(state.iterations() * (code.size() / kStep + 1));
}

void BM_CodeBlockGrows_OneLine(benchmark::State &state)
{
    static const QString code = minified();
    grow(state, code);
}

void BM_CodeBlockGrows_Lines(benchmark::State &state)
{
    static const QString code = lines();
    grow(state, code);
}

} // namespace

BENCHMARK(BM_CodeBlockGrows_OneLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeBlockGrows_Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runQuickBenchmarks(argc, argv);
}
