// Inserts 100,000 exchanges across 1,000 bots through the store, and the same rows through raw
// prepared SQLite statements on the same schema and settings; then opens the busiest bot and
// lists the sidebar's pages. The store's insert time is also given as a ratio to the raw one.
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <sqlite3.h>

using namespace quillora;

namespace {

constexpr int kBots = 1000;
constexpr int kExchanges = 100'000;

// A few long conversations and many short ones: bot i is picked with weight falling off
// like 1/sqrt(i), the same sequence for both runs.
std::vector<int> botSequence()
{
    // The fixed seed yields the same numbers on every call, so the raw run and the store run send
    // exchange i to the same bot.
    QRandomGenerator rng(20230501);
    std::vector<int> out(kExchanges);
    for (int &b : out) {
        const double u = rng.generateDouble();
        // Squaring u crowds the picks towards low indices: u = 0.1 gives bot 10 and u = 0.5 gives
        // bot 250, so about a tenth of the exchanges go to the first ten bots and half to the
        // first 250. The clamp keeps the result a valid index into the bot lists.
        b = std::min(kBots - 1, int(kBots * u * u));
    }
    return out;
}

const QString kUser = QStringLiteral("请把下面这段话翻译成英文，并解释其中的成语。").repeated(2);
const QString kAnswer
    = QStringLiteral("Here is the translation and an explanation of the idiom. ").repeated(7);

// Carries the filled store and the measured times from one benchmark to the next, so the later
// ones depend on the earlier ones having run.
struct Shared
{
    // Declared before the stack so that it is destroyed after it: the store is let go before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<CoreDataStack> stack;
    // Position i holds the id of the bot that botSequence() calls i.
    QList<WrappedID> bots;
    WrappedID busiest;
    // Stays 0 until the raw run has finished, which the store run tests before it works out the
    // ratio.
    double rawSeconds = 0;
    double storeSeconds = 0;
};

Shared &shared()
{
    static Shared s;
    return s;
}

// Aborts on any result but the expected one. Statements that return no rows end in SQLITE_DONE
// rather than SQLITE_OK, so the callers that step them pass that in.
void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Gives the baseline for the store's time. Only the insert loop is timed; making the bots and
// preparing the statements stay outside the figure.
void BM_RawSqliteInsertExchanges(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("raw.sqlite"));
        std::vector<qint64> botRows;
        {
            // The same tables, made by the store itself.
            CoreDataStack stack(path);
            for (int i = 0; i < kBots; ++i) {
                Bot bot;
                bot.title = QStringLiteral("bot %1").arg(i);
                // Keeps the row number by bot index, since the raw inserts below bind it directly
                // as bot_id.
                botRows.push_back(stack.insertBot(bot, BotType::conversaion())->id.objectID()->row);
            }
        }
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db);
        // SQLite keeps synchronous and foreign_keys per connection, so what the store's own
        // connection set does not carry over to this one.
        check(sqlite3_exec(db,
                  "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;",
                  nullptr, nullptr, nullptr),
            db);
        sqlite3_stmt *begin, *commit, *pair, *usage;
        check(sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr), db);
        check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db);
        check(sqlite3_prepare_v2(db,
                  "INSERT INTO chat_pair (bot_id, user, user_images, gpt, gpt_images,"
                  " res_success, timestamp, origin_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  -1, &pair, nullptr),
            db);
        check(sqlite3_prepare_v2(db,
                  "INSERT INTO chat_usage (pair_id, prompt_tokens, completion_tokens,"
                  " total_tokens, model_name) VALUES (?, ?, ?, ?, ?)",
                  -1, &usage, nullptr),
            db);
        const QByteArray user = kUser.toUtf8(), answer = kAnswer.toUtf8();
        const auto sequence = botSequence();
        QElapsedTimer timer;
        timer.start();
        qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < kExchanges; ++i) {
            const QByteArray origin
                = "uuid:" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
            // Each exchange is a transaction of its own, holding the pair and its usage row, so
            // the cost of 100,000 commits is part of the baseline.
            check(sqlite3_step(begin), db, SQLITE_DONE);
            sqlite3_reset(begin);
            sqlite3_bind_int64(pair, 1, botRows[size_t(sequence[size_t(i)])]);
            // SQLITE_STATIC makes SQLite read the caller's buffer without copying it, so the bytes
            // must stay alive until the step below has run.
            sqlite3_bind_text(pair, 2, user.constData(), int(user.size()), SQLITE_STATIC);
            sqlite3_bind_null(pair, 3);
            sqlite3_bind_text(pair, 4, answer.constData(), int(answer.size()), SQLITE_STATIC);
            sqlite3_bind_null(pair, 5);
            sqlite3_bind_int(pair, 6, 1);
            // Counting up from the start time gives every row a distinct, rising timestamp, even
            // when many inserts fall within one millisecond.
            sqlite3_bind_int64(pair, 7, ++stamp);
            sqlite3_bind_text(pair, 8, origin.constData(), int(origin.size()), SQLITE_STATIC);
            check(sqlite3_step(pair), db, SQLITE_DONE);
            sqlite3_reset(pair);
            // Links the usage row to the pair just inserted; it has to be read before the usage
            // insert, which would change the last row id.
            sqlite3_bind_int64(usage, 1, sqlite3_last_insert_rowid(db));
            sqlite3_bind_int64(usage, 2, 120);
            sqlite3_bind_int64(usage, 3, 380);
            sqlite3_bind_int64(usage, 4, 500);
            sqlite3_bind_text(usage, 5, "gpt-3.5-turbo", -1, SQLITE_STATIC);
            check(sqlite3_step(usage), db, SQLITE_DONE);
            sqlite3_reset(usage);
            check(sqlite3_step(commit), db, SQLITE_DONE);
            sqlite3_reset(commit);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        shared().rawSeconds = seconds;
        // Statements must be finalized first, as sqlite3_close refuses to close a connection that
        // still has some.
        for (sqlite3_stmt *s : {begin, commit, pair, usage})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    state.counters["exchanges_per_s"] = benchmark::Counter(kExchanges / shared().rawSeconds);
}

void BM_StoreInsertExchanges(benchmark::State &state)
{
    Shared &s = shared();
    for (auto _ : state) {
        s.stack = std::make_unique<CoreDataStack>(s.dir.filePath(QStringLiteral("App.sqlite")));
        // Emptied so that positions in the list match the indices of the sequence again.
        s.bots.clear();
        for (int i = 0; i < kBots; ++i) {
            Bot bot;
            bot.title = QStringLiteral("bot %1").arg(i);
            bot.favorited = i % 10 == 0;
            // Every fiftieth bot is a template, 20 of the 1,000; as multiples of 50 are also
            // multiples of 10, all of these are favorited too.
            s.bots.append(
                s.stack->insertBot(bot, i % 50 == 0 ? BotType::templet() : BotType::conversaion())
                    ->id);
        }
        const auto sequence = botSequence();
        UserChatGPTPair pair;
        pair.user = kUser;
        pair.gpt = kAnswer;
        pair.resSuccess = true;
        pair.coreUsage
            = UserChatCoreUsage {WrappedID(), 120, 380, 500, QStringLiteral("gpt-3.5-turbo")};
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kExchanges; ++i) {
            // Only the id changes between passes; the rest of the pair is reused, so building the
            // texts is not timed.
            pair.id = WrappedID::makeUuid();
            if (!s.stack->insertChatPair(pair, s.bots[sequence[size_t(i)]])) {
                state.SkipWithError("insert failed");
                return;
            }
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        s.storeSeconds = seconds;
        std::vector<int> counts(kBots, 0);
        for (int b : sequence)
            ++counts[size_t(b)];
        // max_element returns the first of equal counts, so a tie goes to the lowest index.
        s.busiest = s.bots[int(std::max_element(counts.begin(), counts.end()) - counts.begin())];
    }
    state.counters["exchanges_per_s"] = benchmark::Counter(kExchanges / s.storeSeconds);
    // Above 1 the store is slower than raw SQLite: 6 s against 4 s gives 1.5. Left out when the
    // raw benchmark was filtered away.
    if (s.rawSeconds > 0)
        state.counters["ratio_to_raw"] = benchmark::Counter(s.storeSeconds / s.rawSeconds);
}

void BM_OpenBusiestBot(benchmark::State &state)
{
    Shared &s = shared();
    qint64 exchanges = 0;
    for (auto _ : state) {
        auto bot = s.stack->bot(s.busiest);
        exchanges = bot->conversationPairs->size();
        benchmark::DoNotOptimize(bot);
    }
    state.counters["exchanges"] = benchmark::Counter(double(exchanges));
}

void BM_ListSidebarPages(benchmark::State &state)
{
    Shared &s = shared();
    qint64 rows = 0;
    for (auto _ : state) {
        // Reset on each pass so the counter reports one listing, not the sum over all passes.
        rows = 0;
        for (const BotType &type : {BotType::conversaion(), BotType::templet(), BotType::star()})
            rows += s.stack->fetchBots(*s.stack->botFetchRequest(type))->size();
    }
    state.counters["rows"] = benchmark::Counter(double(rows));
}

void BM_ReopenStore(benchmark::State &state)
{
    Shared &s = shared();
    // Lets go of the long-lived stack so the loop opens the file afresh. The shared stack is null
    // from here on, so benchmarks that use it must run earlier.
    s.stack.reset();
    for (auto _ : state) {
        // Destroyed at the end of each pass, so the time covers closing the store as well as
        // opening it.
        CoreDataStack stack(s.dir.filePath(QStringLiteral("App.sqlite")));
        benchmark::DoNotOptimize(stack.storeIdentifier());
    }
}

} // namespace

// Benchmarks run in the order they are registered: raw before store for the ratio, store before
// those that read its data, and reopening last.
BENCHMARK(BM_RawSqliteInsertExchanges)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreInsertExchanges)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBusiestBot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSidebarPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenStore)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
