// Lenient decoding of a large bot file (a thousand exchanges) against plain QJsonDocument
// parsing of the same bytes. The goal is a lenient decode within 1.5x of the plain parse; the
// ratio is printed at the end.

#include "sample_records.h"

#include "json/record_decoders.h"
#include "json/strict_decoder.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <map>

using namespace quillora;

namespace {

// Each value is paired with its text in the EnumTable below, so a new value needs a row there too.
enum class ApiType { Chatgpt, Completions };

} // namespace

// The unnamed namespace is closed around this specialization because C++ accepts one only in a
// namespace that encloses the template, and the unnamed namespace does not enclose json.
template<> struct json::EnumTable<ApiType>
{
    static constexpr std::array values {
        std::pair {ApiType::Chatgpt, "chatgpt"}, std::pair {ApiType::Completions, "completions"}};
    static constexpr ApiType fallback = ApiType::Chatgpt;
};

namespace {

using samples::Usage;

struct Pair
{
    QString id;
    QString userText;
    QStringList userImages;
    QString answerText;
    QStringList answerImages;
    std::optional<Usage> usage;
    QDateTime timestamp;
    bool success = false;
    // Ties each JSON key to its member. botFile() writes through this table and lenientDecode
    // reads through it, so a changed key stays consistent between them. The table has to come
    // after the members, since a static initializer sees only names declared before it.
    static constexpr auto fields = std::tuple {
        json::field("id", &Pair::id),
        json::field("userText", &Pair::userText),
        json::field("userImages", &Pair::userImages),
        json::field("answerText", &Pair::answerText),
        json::field("answerImages", &Pair::answerImages),
        json::field("usage", &Pair::usage),
        json::field("timestamp", &Pair::timestamp),
        json::field("success", &Pair::success),
    };
};

struct Bot
{
    QString id;
    ApiType apiType = ApiType::Chatgpt;
    QString title;
    bool accompanyWithContext = false;
    int contextNum = 0;
    bool favorited = false;
    QString extra;
    // JSON kept as a string, so its quotes are escaped once more when the bot is written out.
    QString storedRequestEncodeString;
    QString basePrompt;
    QList<Pair> pairs;
    QDateTime timestamp;
    static constexpr auto fields = std::tuple {
        json::field("id", &Bot::id),
        json::field("apiType", &Bot::apiType),
        json::field("title", &Bot::title),
        json::field("accompanyWithContext", &Bot::accompanyWithContext),
        json::field("contextNum", &Bot::contextNum),
        json::field("favorited", &Bot::favorited),
        json::field("extra", &Bot::extra),
        json::field("storedRequestEncodeString", &Bot::storedRequestEncodeString),
        json::field("basePrompt", &Bot::basePrompt),
        json::field("pairs", &Bot::pairs),
        json::field("timestamp", &Bot::timestamp),
    };
};

const QByteArray &botFile()
{
    // Built on the first call and then shared by both bot benchmarks and the closing line in main,
    // so the two times are for identical bytes. The timestamps come from the clock, so the content
    // differs from one process to the next.
    static const QByteArray bytes = [] {
        Bot bot;
        bot.id = "0F6C5A4E-1B7D-4C5E-9E63-2D8F9A1B3C4D";
        bot.title = "翻译助手";
        bot.accompanyWithContext = true;
        bot.contextNum = 4;
        bot.storedRequestEncodeString
            = R"({"method":"POST","scheme":"https","host":"api.example","path":"/v1/chat/completions","bodyData":"{\"model\":\"gpt-3.5-turbo\",\"temperature\":0.7}"})";
        bot.basePrompt = R"([{"role":"system","content":"你是一名翻译。"}])";
        bot.timestamp = QDateTime::currentDateTimeUtc();
        // 24 characters three times: 72 characters, or 216 bytes in UTF-8, which gives the input
        // multi-byte text beside the ASCII answers.
        const QString question
            = QStringLiteral("请把下面这段话翻译成英文，并解释其中的语法要点。").repeated(3);
        const QString answer
            = QStringLiteral("Here is the translation, followed by notes on the grammar. ")
                  .repeated(12);
        for (int i = 0; i < 1000; ++i) {
            Pair pair;
            pair.id = QStringLiteral("pair-%1").arg(i);
            pair.userText = question;
            pair.answerText = answer;
            // Pairs 0, 10, 20 and so on up to 990 get one image, 100 in all; the other 900 keep an
            // empty list.
            if (i % 10 == 0)
                pair.userImages = {QStringLiteral("https://img.example/%1.png").arg(i)};
            // The third number is the sum of the first two: for i = 5, 125 + 300 = 425.
            pair.usage = Usage {120 + i, 300, 420 + i, "gpt-3.5-turbo"};
            pair.timestamp = bot.timestamp.addSecs(i);
            pair.success = true;
            bot.pairs.append(pair);
        }
        return json::toJson(bot);
    }();
    return bytes;
}

void plainParse(benchmark::State &state)
{
    const QByteArray &bytes = botFile();
    // The document is created and destroyed inside the loop, so freeing it counts in the time, as
    // it does for the result in lenientDecode.
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(plainParse)->Unit(benchmark::kMillisecond);

void lenientDecode(benchmark::State &state)
{
    const QByteArray &bytes = botFile();
    for (auto _ : state) {
        auto result = json::decode<Bot>(bytes);
        // ok() is tested first, so the pairs of a failed result are not touched. The 1000 must
        // match the loop count in botFile().
        if (!result.ok() || result->pairs.size() != 1000)
            state.SkipWithError("the bot did not decode");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(lenientDecode)->Unit(benchmark::kMillisecond);

// A catalogue of about 200 KB, read once (the built-in robots at start, the gallery when it
// opens). The strict reader does not keep the buffers a document this large grows; the two
// benchmarks show what the next such read pays for that.
struct Entry
{
    QString id;
    QString title;
    QString prompt;
    static constexpr auto fields = std::tuple {
        json::field("id", &Entry::id),
        json::field("title", &Entry::title),
        json::field("prompt", &Entry::prompt),
    };
};

const QByteArray &catalogue()
{
    static const QByteArray bytes = [] {
        QList<Entry> entries;
        // The braces fill Entry by position, so the order of its members matters here: id, title,
        // prompt.
        for (int i = 0; i < 1000; ++i)
            entries.append({QStringLiteral("robot-%1").arg(i), QStringLiteral("翻译助手 %1").arg(i),
                QStringLiteral("你是一名翻译，请把用户的话译成英文。").repeated(4)});
        // Written with the Wire key form because strictCatalogue reads with the same one.
        return QJsonDocument(json::toJsonValue(entries, json::KeyForm::Wire).toArray())
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void strictCatalogue(benchmark::State &state)
{
    const QByteArray &bytes = catalogue();
    // Argument 1 calls parse and take directly, so buffers grown by one iteration can serve the
    // next; argument 0 goes through decodeStrict.
    const bool keepBuffers = state.range(0) != 0;
    for (auto _ : state) {
        const QList<Entry> entries = keepBuffers
            ? json::strict::take<QList<Entry>>(json::strict::parse(bytes), json::KeyForm::Wire)
            : json::decodeStrict<QList<Entry>>(bytes);
        if (entries.size() != 1000)
            state.SkipWithError("the catalogue did not decode");
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    // Runs after the timed loop, so its cost is not measured and buffers kept by this run do not
    // help a later one.
    json::strict::releaseLargeBuffers();
}
BENCHMARK(strictCatalogue)->ArgName("keepBuffers")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Remembers each benchmark's time so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Times are stored under the full benchmark name, and a later run of the same name
        // replaces the earlier one. The base class call below still prints the table.
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up by bare name: giving either benchmark an argument would change its name and drop
    // the ratio line. Both must also share a time unit, because the stored times are in the unit
    // each was registered with.
    const auto plain = reporter.times.find("plainParse");
    const auto lenient = reporter.times.find("lenientDecode");
    // A command-line filter can leave either benchmark out, and then no ratio is printed. The goal
    // is tested on the unrounded ratio: 12 ms against 8 ms is 1.50 and met, while 1.504 also
    // prints as 1.50 but is not met.
    if (plain != reporter.times.end() && lenient != reporter.times.end() && plain->second > 0)
        std::printf(
            "bot file of %lld bytes: lenient decode / plain parse = %.2f (goal: at most 1.5: %s)\n",
            static_cast<long long>(botFile().size()), lenient->second / plain->second,
            lenient->second / plain->second <= 1.5 ? "met" : "NOT met");
    benchmark::Shutdown();
    // The exit code is 0 even when the goal is missed; only the printed line tells.
    return 0;
}
