// Laying out a long answer: a 1 MB Markdown answer in ThemedMarkdownView (parse, one item per
// row of text blocks or per code block or table, rich text and highlighted code laid out at a
// fixed width) against a plain Text item holding the same text. The goal is the view within
// five times the plain text.
#include "bench_answer.h"
#include "bench_quick.h"
#include "chat/markdown_content.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <memory>

using namespace quillora;

namespace {

constexpr qsizetype kAnswerSize = 1024 * 1024;

const QString &answer()
{
    static const QString text = benchAnswer(kAnswerSize);
    return text;
}

// Makes the item, gives it the text and asks for its height, which lays the text out.
void layOut(benchmark::State &state, const QByteArray &qml)
{
    QQmlComponent component(&benchEngine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Layout.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<QObject> object(component.beginCreate(benchEngine().rootContext()));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        item->setProperty("text", answer());
        component.completeCreate();
        QCoreApplication::processEvents(); // queued table layouts
        // No window polishes the items: the view's column of rows is positioned here.
        for (QQuickItem *child : item->childItems())
            child->ensurePolished();
        benchmark::DoNotOptimize(item->implicitHeight());
        state.PauseTiming();
        object.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * answer().size() * 2);
}

// The share of the view's time spent before any item: parsing into blocks.
void BM_ParseAnswer(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownContent::parse(answer()).blockCount());
    state.SetLabel(QStringLiteral("%1 blocks")
                       .arg(MarkdownContent::parse(answer()).blockCount())
                       .toStdString());
}

void BM_LayOutPlainText(benchmark::State &state)
{
    // The body font and size of the view's text, so both lay out the same glyphs.
    layOut(state,
        "import QtQuick\nimport Quillora.Markdown\nText { width: 900; wrapMode: Text.Wrap; "
        "textFormat: Text.PlainText; "
        "font.family: Theme.fontFamily; font.pixelSize: MarkdownTheme.bodySize }");
}

void BM_LayOutMarkdownView(benchmark::State &state)
{
    layOut(state, "import QtQuick\nimport Quillora.Markdown\nThemedMarkdownView { width: 900 }");
}

} // namespace

BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayOutPlainText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayOutMarkdownView)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runQuickBenchmarks(argc, argv);
}
