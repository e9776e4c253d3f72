// The conversation search, one keystroke at a time, over 1,000 stored conversations of 20
// exchanges each (200-character questions and answers):
//  - narrowing queries typed letter by letter (Latin and Chinese) and a miss, on a list whose
//    texts the first search has read: per keystroke, median and 99th percentile;
//  - the first keystroke of a fresh list, which reads every bot's texts in one statement, and
//    the same once the search field's focus had them read ahead (the turns that read them);
//  - the keystroke just after an exchange was stored (the list refetched, one bot's texts
//    read again).
// Goal: 99th percentile under 16 ms (one frame). And what the list's refetch costs the store.
#include "library/conversation_filter_model.h"
#include "store/bot_list_model.h"
#include "store/core_data_stack.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace quillora;

namespace {

constexpr int kBots = 1000;
constexpr int kExchanges = 20;
constexpr int kTextLength = 200;

const QStringList &words()
{
    static const QStringList list = QStringLiteral(
        "旅行 计划 京都 清水寺 菜谱 红烧肉 周报 翻译 英文 代码 排序 数据库 天气 学习 考试 音乐 "
        "电影 "
        "plan trip temple recipe weekly report translate code sort index query weather music movie "
        "garden river mountain coffee tea window")
                                        .split(u' ');
    return list;
}

QString text(QRandomGenerator &random)
{
    QString out;
    while (out.size() < kTextLength) {
        out += words().at(int(random.bounded(words().size())));
        out += u' ';
    }
    out.truncate(kTextLength);
    return out;
}

// One store for the whole run, filled once.
CoreDataStack &filledStore()
{
    static QTemporaryDir dir;
    static CoreDataStack *stack = [] {
        auto *s = new CoreDataStack(dir.filePath(QStringLiteral("App.sqlite")));
        QRandomGenerator random(29);
        for (int i = 0; i < kBots; ++i) {
            Bot bot;
            bot.id = WrappedID::makeUuid();
            bot.title = QStringLiteral("对话 %1 ").arg(i)
                + words().at(int(random.bounded(words().size())));
            bot.setStoredRequestEncodeString(
                QStringLiteral(R"({"method":"POST","path":"/v1/chat/completions"})"));
            bot.timestamp = QDateTime::currentDateTimeUtc();
            QList<UserChatGPTPair> pairs;
            for (int j = 0; j < kExchanges; ++j) {
                UserChatGPTPair pair;
                pair.id = WrappedID::makeUuid();
                pair.user = text(random);
                pair.gpt = text(random);
                pair.resSuccess = true;
                pairs << pair;
            }
            bot.conversationPairs = pairs;
            if (!s->insertBot(bot, BotType::conversaion()))
                qFatal("bot not stored");
        }
        return s;
    }();
    return *stack;
}

struct Search
{
    BotListModel list {&filledStore()};
    ConversationFilterModel filter;

    Search()
    {
        list.setListKey(QStringLiteral("conversaion"));
        filter.setSourceModel(&list);
        while (!list.loaded())
            QCoreApplication::processEvents();
    }
};

// Each query typed one character at a time.
QStringList keystrokes()
{
    QStringList out;
    for (const QString &query : {QStringLiteral("temple kyoto"), QStringLiteral("旅行 计划 京都"),
             QStringLiteral("zqxjv"), QStringLiteral("ez")}) {
        for (qsizetype n = 1; n <= query.size(); ++n)
            out << query.left(n);
        out << QString();
    }
    return out;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5)));
}

double typeOne(ConversationFilterModel &filter, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    filter.setSearchText(text);
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(benchmark::State &state, const QList<double> &ms)
{
    state.counters["keystrokes"] = double(ms.size());
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
}

void BM_Keystrokes(benchmark::State &state)
{
    Search search;
    search.filter.setSearchText(QStringLiteral("x")); // the texts are read once
    search.filter.setSearchText(QString());
    const QStringList typed = keystrokes();
    QList<double> ms;
    for (auto _ : state) {
        for (const QString &text : typed)
            ms << typeOne(search.filter, text);
    }
    report(state, ms);
}
BENCHMARK(BM_Keystrokes)->Iterations(20)->Unit(benchmark::kMillisecond);

// A fresh list's first keystroke; with the argument 1 the texts were read ahead first, a few
// bots a turn, as the list does when the search field takes the focus.
void BM_FirstKeystroke(benchmark::State &state)
{
    const bool readAhead = state.range(0) == 1;
    QList<double> ms;
    QList<double> turns;
    for (auto _ : state) {
        state.PauseTiming();
        auto search = std::make_unique<Search>();
        if (readAhead) {
            search->filter.prepareSearch();
            while (search->filter.textsRead() < kBots) {
                QElapsedTimer timer;
                timer.start();
                QCoreApplication::processEvents();
                turns << double(timer.nsecsElapsed()) / 1e6;
            }
        }
        state.ResumeTiming();
        ms << typeOne(search->filter, QStringLiteral("t"));
        state.PauseTiming();
        search.reset();
        state.ResumeTiming();
    }
    report(state, ms);
    if (readAhead) {
        state.counters["read_ahead_turn_median_ms"] = percentile(turns, 0.5);
        state.counters["read_ahead_turn_p99_ms"] = percentile(turns, 0.99);
    }
}
BENCHMARK(BM_FirstKeystroke)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_KeystrokeAfterAnExchange(benchmark::State &state)
{
    Search search;
    search.filter.setSearchText(QStringLiteral("temple"));
    QRandomGenerator random(7);
    QList<double> ms;
    QList<double> refresh;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As the chat engine stores an exchange: the bot is saved (renewed), then the pair.
        // The list's bot carries no stored request: the whole record is the one written.
        const WrappedID id = search.list.bot(int(random.bounded(search.list.rowCount()))).id;
        const StoreResult<Bot> bot = filledStore().bot(id);
        if (!bot || !filledStore().updateBot(*bot))
            state.SkipWithError("bot not saved");
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = text(random);
        pair.gpt = text(random);
        if (!filledStore().insertChatPair(pair, id))
            state.SkipWithError("exchange not stored");
        state.ResumeTiming();
        // The list's refetch and the one bot read again, on the next turn of the event loop.
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        refresh << double(timer.nsecsElapsed()) / 1e6;
        ms << typeOne(
            search.filter, (++turn % 2) ? QStringLiteral("temple k") : QStringLiteral("temple"));
    }
    report(state, ms);
    state.counters["refresh_median_ms"] = percentile(refresh, 0.5);
    state.counters["refresh_p99_ms"] = percentile(refresh, 0.99);
}
BENCHMARK(BM_KeystrokeAfterAnExchange)->Iterations(100)->Unit(benchmark::kMillisecond);

// What the list's refetch after a change costs the store: the summaries alone (0) or with the
// cards' newest exchange and phrase titles (1).
void BM_ListRefetch(benchmark::State &state)
{
    CoreDataStack &store = filledStore();
    const BotFetchRequest request = store.botFetchRequest(BotType::conversaion()).value();
    for (auto _ : state) {
        if (state.range(0) == 1)
            benchmark::DoNotOptimize(store.fetchBotCards(request));
        else
            benchmark::DoNotOptimize(store.fetchBots(request));
    }
}
BENCHMARK(BM_ListRefetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The store goes to a throwaway home, never the user's.
    QTemporaryDir home;
    quillora::test::useThrowawayHome(home.path());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
