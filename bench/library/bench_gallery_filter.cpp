// The gallery's search per keystroke over 1,008 apps (the 850 apps of the catalogue documents as
// fetched templates, then the 158 built-in apps): each keystroke of narrowing queries, and of a
// query that matches nothing, sets the model's search text (filter and model reset). Reports the
// median and the 99th percentile per keystroke; goal: p99 under 16 ms (one frame).
#include "bots/gpt_list.h"
#include "library/gallery_apps_cache.h"
#include "library/gallery_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace quillora;

namespace {

QList<GPTListApp> thousandApps()
{
    QList<GPTListApp> apps;
    for (const QByteArray &document : builtinGalleryDocuments())
        apps += GPTList::fromJsonText(document)->apps();
    apps += builtinGalleryApps();
    return apps;
}

// Every prefix of the query, as typed one keystroke at a time.
QStringList keystrokes(const QString &query)
{
    QStringList texts;
    for (qsizetype i = 1; i <= query.size(); ++i)
        texts << query.left(i);
    return texts;
}

void perKeystroke(benchmark::State &state, const QString &query)
{
    GalleryAppsCache cache(thousandApps(), nullptr);
    GalleryModel model(&cache);
    if (model.totalCount() != 1008)
        state.SkipWithError("expected 1,008 apps");
    const QStringList texts = keystrokes(query);
    std::vector<double> millis;
    int matches = 0;
    for (auto _ : state) {
        for (const QString &text : texts) {
            QElapsedTimer timer;
            timer.start();
            model.setSearchText(text);
            millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        matches = model.rowCount();
        model.setSearchText(QString());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["keystrokes"] = double(millis.size());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    // What the whole query keeps.
    state.counters["matches"] = matches;
}

} // namespace

// Each ends with a few matches: 充当 (over a hundred) down to 充当 助手; 你是一位 老师; Python
// 代码.
BENCHMARK_CAPTURE(perKeystroke, narrowing_chinese, QStringLiteral("充当 助手"))->Iterations(200);
BENCHMARK_CAPTURE(perKeystroke, narrowing_two_words, QStringLiteral("你是一位 老师"))
    ->Iterations(200);
BENCHMARK_CAPTURE(perKeystroke, narrowing_latin, QStringLiteral("Python 代码"))->Iterations(200);
BENCHMARK_CAPTURE(perKeystroke, miss, QStringLiteral("zqxj没有这种应用"))->Iterations(200);

int main(int argc, char **argv)
{
    // The model needs an application object; it never shows anything.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
