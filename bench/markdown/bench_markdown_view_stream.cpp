// CPU per streamed chunk of a long answer on its way to the view, over the first and the last
// thousand chunks of an answer of about 20,000 tokens (chunks of four characters, about one
// token each). The answer grows in place and is parsed by extending, as the engine does. The
// goal is the last thousand within twice the first.
//
// BM_StreamChunksToModel: parse, block model update and highlighting of a growing code block.
// BM_StreamChunksIntoView: the same contents shown by a ThemedMarkdownView at a fixed width,
// laid out after every chunk.
#include "bench_answer.h"
#include "bench_quick.h"
#include "chat/markdown_stream_parser.h"
#include "markdown/code_highlighter.h"
#include "markdown/markdown_block_model.h"

#include <QQmlComponent>
#include <QQuickItem>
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

// The model's side of one stream: the model and the highlighter of the growing code block.
struct ModelStream
{
    MarkdownStreamParser parser;
    MarkdownBlockModel model;
    std::unique_ptr<CodeHighlighter> highlighter;
    qsizetype highlighted = -1;

    void update(const QString &text)
    {
        const MarkdownContent &content = parser.extend(text);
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

// The view's side: the view takes each content and is laid out before the next chunk.
struct ViewStream
{
    MarkdownStreamParser parser;
    std::unique_ptr<QQuickItem> view;

    ViewStream()
    {
        QQmlComponent component(&benchEngine());
        component.setData(
            "import QtQuick\nimport Quillora.Markdown\nThemedMarkdownView { width: 900 }",
            QUrl(QStringLiteral("qrc:/bench/Stream.qml")));
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!view)
            qFatal("%s", qPrintable(component.errorString()));
    }

    void update(const QString &text)
    {
        view->setProperty("content", QVariant::fromValue(parser.extend(text)));
        QCoreApplication::processEvents(); // queued table layouts
        // No window polishes the items: the positioners are polished here.
        for (QQuickItem *child : view->childItems())
            child->ensurePolished();
        benchmark::DoNotOptimize(view->implicitHeight());
    }
};

// Arg 0: the first thousand chunks; arg 1: the last thousand.
template<typename Stream> void streamChunks(benchmark::State &state)
{
    const QString &full = answer();
    const qsizetype chunks = full.size() / kChunk;
    const qsizetype from = state.range(0) == 0 ? 1 : chunks - kWindow;
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = std::make_unique<Stream>();
        QString text = full.first((from - 1) * kChunk);
        if (!text.isEmpty())
            stream->update(text);
        state.ResumeTiming();
        for (qsizetype c = from; c < from + kWindow; ++c) {
            text += QStringView(full).sliced((c - 1) * kChunk, kChunk);
            stream->update(text);
        }
        state.PauseTiming();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWindow);
    state.SetLabel(QStringLiteral("%1 chunks in all").arg(chunks).toStdString());
}

void BM_StreamChunksToModel(benchmark::State &state)
{
    streamChunks<ModelStream>(state);
}

void BM_StreamChunksIntoView(benchmark::State &state)
{
    streamChunks<ViewStream>(state);
}

} // namespace

BENCHMARK(BM_StreamChunksToModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamChunksIntoView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runQuickBenchmarks(argc, argv);
}
