// Token-counter throughput on the byte-pair reference corpus (tests/chat/data/bpe). Another
// corpus file can be named with QUILLORA_BPE_CORPUS.
#include "chat/gpt3_tokenizer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillora;

namespace {

struct Corpus
{
    std::vector<std::string> texts;
    int64_t bytes = 0;
    int64_t referenceTokens = 0;
};

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus c;
        QString path = qEnvironmentVariable("QUILLORA_BPE_CORPUS");
        if (path.isEmpty())
            path = QStringLiteral(QUILLORA_BPE_REFERENCE);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "corpus %s not readable\n", qPrintable(path));
            return c;
        }
        while (!file.atEnd()) {
            QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            line.replace("\xEF\xBB\xBF", "\\ufeff"); // keep a leading byte order mark
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QByteArray text = o.value(QLatin1String("text")).toString().toUtf8();
            c.texts.emplace_back(text.constData(), size_t(text.size()));
            c.bytes += text.size();
            c.referenceTokens += o.value(QLatin1String("tokens")).toArray().size();
        }
        std::fprintf(stderr, "corpus %s: %zu texts, %lld bytes, %lld reference tokens\n",
            qPrintable(path), c.texts.size(), (long long)c.bytes, (long long)c.referenceTokens);
        return c;
    }();
    return c;
}

void report(benchmark::State &state, int64_t tokens)
{
    const Corpus &c = corpus();
    state.SetBytesProcessed(int64_t(state.iterations()) * c.bytes);
    state.counters["tokens"] = double(tokens);
    state.counters["matches_reference"] = tokens == c.referenceTokens ? 1 : 0;
}

int64_t countPass(Gpt3Tokenizer &tokenizer)
{
    int64_t tokens = 0;
    for (const std::string &t : corpus().texts)
        tokens += tokenizer.countUtf8(t);
    return tokens;
}

int64_t encodePass(Gpt3Tokenizer &tokenizer)
{
    std::vector<int> ids;
    int64_t tokens = 0;
    for (const std::string &t : corpus().texts) {
        ids.clear();
        tokenizer.encodeUtf8(t, ids);
        tokens += int64_t(ids.size());
    }
    benchmark::DoNotOptimize(ids.data());
    return tokens;
}

// Cold: the cache of merged pieces emptied (and its memory given back) before each pass, so every
// distinct piece is merged once per pass; the vocabulary stays loaded, as it does in the program.
// Warm: the cache kept across passes, as the program counts a conversation's history again at
// every exchange. The JavaScript script measures its tokenizer both ways too.
void runPasses(benchmark::State &state, bool cold, int64_t (*pass)(Gpt3Tokenizer &))
{
    Gpt3Tokenizer tokenizer;
    int64_t tokens = 0;
    for (auto _ : state) {
        if (cold)
            Gpt3Tokenizer::clearCache();
        tokens = pass(tokenizer);
        benchmark::DoNotOptimize(tokens);
    }
    report(state, tokens);
}

void BM_CountColdCache(benchmark::State &state)
{
    runPasses(state, true, countPass);
}
void BM_CountWarmCache(benchmark::State &state)
{
    runPasses(state, false, countPass);
}
void BM_EncodeColdCache(benchmark::State &state)
{
    runPasses(state, true, encodePass);
}
void BM_EncodeWarmCache(benchmark::State &state)
{
    runPasses(state, false, encodePass);
}

void BM_CountQString(benchmark::State &state)
{
    const Corpus &c = corpus();
    std::vector<QString> texts;
    for (const std::string &t : c.texts) {
        // QString::fromUtf8 would drop a leading byte order mark.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        texts.push_back(decoder(QByteArrayView(t.data(), qsizetype(t.size()))));
    }
    Gpt3Tokenizer tokenizer;
    int64_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (const QString &t : texts)
            tokens += tokenizer.count(t);
        benchmark::DoNotOptimize(tokens);
    }
    report(state, tokens);
}

void BM_PreTokenizerOnly(benchmark::State &state)
{
    const Corpus &c = corpus();
    size_t pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        for (const std::string &t : c.texts)
            pieces += Gpt3Tokenizer::splitPieces(t).size();
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.bytes);
    state.counters["pieces"] = double(pieces);
}

void BM_LoadVocabulary(benchmark::State &state)
{
    // Only the first call loads; this shows the one-off cost, then the cost of the check.
    for (auto _ : state)
        benchmark::DoNotOptimize(Gpt3Tokenizer::isAvailable());
}

} // namespace

BENCHMARK(BM_LoadVocabulary)->Iterations(1);
BENCHMARK(BM_CountColdCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CountWarmCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeColdCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeWarmCache)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CountQString)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreTokenizerOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
