// Decoding a recorded answer of 20,000 streamed chat events, cut into chunks the way a network
// delivers them. Throughput is reported in bytes per second; the per-event cost is measured
// over the first and the last thousand events of the same stream, so a cost that grows with
// the length of the answer so far shows as a ratio above 1.

#include "modelapi/chat.h"
#include "modelapi/event_stream_decoder.h"
#include "modelapi/request_handler.h"

#include <QFile>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <random>

using namespace quillora;

namespace {

constexpr int kEvents = 20'000;
constexpr int kWindow = 1'000;

struct Recording
{
    QList<QByteArray> chunks;
    QList<int> eventsEndingIn; // events completed by each chunk
    qint64 bytes = 0;
};

// One chunk per event, as the model API mostly sends them, with a few events split across two
// chunks and a few chunks holding two events, at fixed pseudo-random places.
const Recording &recording()
{
    static const Recording r = [] {
        static const char *const pieces[] = {
            "Hello", " world", "，", "这是", "一个", " test", " 中文", "!\\n", " the", " answer"};
        std::mt19937 random(42);
        QByteArray body;
        QList<qsizetype> eventEnds;
        for (int i = 0; i < kEvents; ++i) {
            body += "data: "
                    "{\"id\":\"chatcmpl-8abcdefghijklmnopqrstuvwxyz\",\"object\":\"chat.completion."
                    "chunk\","
                    "\"created\":1700000000,\"model\":\"gpt-3.5-turbo-0613\",\"choices\":[{"
                    "\"index\":0,"
                    "\"delta\":{\"content\":\"";
            body += pieces[random() % std::size(pieces)];
            body += "\"},\"finish_reason\":null}]}\n\n";
            eventEnds.append(body.size());
        }
        body += "data: [DONE]\n\n";

        Recording rec;
        rec.bytes = body.size();
        qsizetype start = 0;
        int event = 0;
        while (start < body.size()) {
            qsizetype end = event < kEvents ? eventEnds.at(event) : body.size();
            const unsigned roll = random() % 20;
            if (roll == 0 && event + 1 < kEvents)
                end = eventEnds.at(event + 1); // two events in one chunk
            else if (roll == 1)
                end = start + (end - start) / 2; // an event split across chunks
            int done = 0;
            while (event < kEvents && eventEnds.at(event) <= end) {
                ++event;
                ++done;
            }
            if (event == kEvents)
                end = body.size();
            rec.chunks.append(body.mid(start, end - start));
            rec.eventsEndingIn.append(done);
            start = end;
        }
        return rec;
    }();
    return r;
}

// The typed path a stream takes: events, then each event read as a Chat (from its wire keys).
void BM_DecodeRecordedStream(benchmark::State &state)
{
    const Recording &rec = recording();
    double firstNs = 0;
    double lastNs = 0;
    for (auto _ : state) {
        EventStreamDecoder decoder;
        answer::Reader<Chat> reader(false);
        QList<EventStreamDecoder::Event> events;
        int decoded = 0;
        qint64 contentChars = 0;
        double first = 0;
        double last = 0;
        for (qsizetype i = 0; i < rec.chunks.size(); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            events.clear();
            decoder.feed(rec.chunks.at(i), events);
            for (const auto &event : events)
                contentChars += reader.event(event.data).choices.first().delta->text()->size();
            const double ns
                = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                      .count();
            if (decoded < kWindow)
                first += ns;
            else if (decoded >= kEvents - kWindow)
                last += ns;
            decoded += rec.eventsEndingIn.at(i);
        }
        benchmark::DoNotOptimize(contentChars);
        if (!decoder.isDone())
            state.SkipWithError("stream did not end");
        firstNs += first / kWindow;
        lastNs += last / kWindow;
    }
    state.SetBytesProcessed(state.iterations() * rec.bytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["ns_per_event_first_1000"] = firstNs / double(state.iterations());
    state.counters["ns_per_event_last_1000"] = lastNs / double(state.iterations());
    state.counters["last_to_first"] = lastNs / firstNs;
}
BENCHMARK(BM_DecodeRecordedStream)->Unit(benchmark::kMillisecond);

// The byte-level decoder alone, without reading the JSON.
void BM_EventFramingOnly(benchmark::State &state)
{
    const Recording &rec = recording();
    for (auto _ : state) {
        EventStreamDecoder decoder;
        QList<EventStreamDecoder::Event> events;
        qint64 n = 0;
        for (const QByteArray &chunk : rec.chunks) {
            events.clear();
            decoder.feed(chunk, events);
            n += events.size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * rec.bytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventFramingOnly)->Unit(benchmark::kMillisecond);

// For scale: Qt's JSON parser alone over the same events (no framing, no records).
void BM_PlainJsonParseOfEachEvent(benchmark::State &state)
{
    const Recording &rec = recording();
    EventStreamDecoder decoder;
    QList<EventStreamDecoder::Event> events;
    for (const QByteArray &chunk : rec.chunks)
        decoder.feed(chunk, events);
    for (auto _ : state) {
        qint64 n = 0;
        for (const auto &event : events)
            n += QJsonDocument::fromJson(event.data).object().size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * rec.bytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PlainJsonParseOfEachEvent)->Unit(benchmark::kMillisecond);

// One long event arriving in small pieces (a slow relay sending a large whole answer): the
// unfinished line is kept as bytes and only the new bytes are scanned, so the time is linear
// in its length.
void BM_LongEventInSmallPieces(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    const QByteArray payload = "data: {\"text\":\"" + QByteArray(length, 'x') + "\"}\n\n";
    for (auto _ : state) {
        EventStreamDecoder decoder;
        QList<EventStreamDecoder::Event> events;
        for (qsizetype at = 0; at < payload.size(); at += 64)
            decoder.feed(
                QByteArrayView(payload).sliced(at, qMin<qsizetype>(64, payload.size() - at)),
                events);
        benchmark::DoNotOptimize(events.size());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_LongEventInSmallPieces)
    ->Arg(16 << 10)
    ->Arg(256 << 10)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMicrosecond);

// Writes the recorded body and its chunk lengths (one a line) for another parser to read the
// same bytes: --write-body=PATH writes PATH and PATH.chunks.
bool writeBody(const char *path)
{
    const Recording &rec = recording();
    QFile body(QString::fromLocal8Bit(path));
    QFile chunks(QString::fromLocal8Bit(path) + QStringLiteral(".chunks"));
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !chunks.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QByteArray &chunk : rec.chunks) {
        body.write(chunk);
        chunks.write(QByteArray::number(chunk.size()) + '\n');
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    constexpr const char *option = "--write-body=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            return writeBody(argv[i] + std::strlen(option)) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
