// The per-bot model cache against decoding the stored request each time, the context
// builder over long conversations, and the built-in robots: counted for the sidebar at start,
// decoded when their list first opens.
#include "bots/bot_gpt_manager.h"
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "bots/gpt_robot.h"
#include "bots/prompter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quillora;

namespace {

// The id is built by hand from a store id rather than read from a store, so no database is opened.
// BM_ModelByDecoding dereferences objectID() and relies on the bot having such an id.
Bot storedChatBot()
{
    Bot bot;
    bot.id = WrappedID(StoreObjectId {QStringLiteral("bench"), StoreEntity::Bot, 1});
    bot.apiType = BotAPIType::chatgpt;
    bot.setStoredRequestEncodeString(defaultStoredRequest(BotAPIType::chatgpt));
    return bot;
}

// Answers are all 200 characters and questions differ only in their number, so the text grows in
// step with count; a count of 0 gives an empty list.
QList<UserChatGPTPair> history(int count)
{
    QList<UserChatGPTPair> pairs;
    for (int i = 0; i < count; ++i) {
        UserChatGPTPair p;
        p.id = WrappedID::makeUuid();
        p.user = QStringLiteral("第 %1 个问题：请解释一下这个概念。").arg(i);
        p.gpt = QString(200, u'答');
        p.resSuccess = true;
        pairs << p;
    }
    return pairs;
}

void BM_ModelFromCache(benchmark::State &state)
{
    BotGPTManager manager;
    const Bot bot = storedChatBot();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.gpt3Model(bot));
}
BENCHMARK(BM_ModelFromCache);

// Calls refreshModel directly with the stored request, where BM_ModelFromCache goes through
// gpt3Model on one manager kept across iterations.
void BM_ModelByDecoding(benchmark::State &state)
{
    BotGPTManager manager;
    const Bot bot = storedChatBot();
    const StoreObjectId id = *bot.id.objectID();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            manager.refreshModel(id, bot.apiType, bot.storedRequestEncodeString()));
}
BENCHMARK(BM_ModelByDecoding);

void BM_DecodeBuiltinRobots(benchmark::State &state)
{
    const QByteArray document = builtinRobotsDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRobots(document));
}
BENCHMARK(BM_DecodeBuiltinRobots)->Unit(benchmark::kMillisecond);

void BM_ChatContext(benchmark::State &state)
{
    std::optional<Bot> bot = storedChatBot();
    // The prompter is given the address of the local bot, so the bot is declared first and
    // destroyed after it.
    Prompter prompter(
        BotBinding::of(&bot), [] { return qint64(0); }, history(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            prompter.chatMessages(QStringLiteral("新问题"), std::nullopt, true, true));
    state.SetComplexityN(state.range(0));
}
// With the library's default multiplier of 8 this runs 10, 64, 512 and 1000 exchanges, and
// Complexity fits a growth curve to those times.
BENCHMARK(BM_ChatContext)->Range(10, 1000)->Complexity();

// Most of a long history must be left out of a completion prompt.
void BM_CompletionPromptLongHistory(benchmark::State &state)
{
    std::optional<Bot> bot = storedChatBot();
    // Only the type and base prompt change; the stored request is still the chat one set by
    // storedChatBot.
    bot->apiType = BotAPIType::completions;
    bot->basePrompt = completionBasePrompt();
    Prompter prompter(
        BotBinding::of(&bot), [] { return qint64(0); }, history(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(prompter.completionPrompt(QStringLiteral("新问题"), true, true));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompletionPromptLongHistory)->Range(10, 1000)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application so that the folder is removed last. The variables are set
    // before any Qt object could look up a settings path.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
