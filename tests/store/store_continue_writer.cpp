// Continues the conversation of a title once, as `quillora continue` does, with an engine that
// answers at once and saves the exchange. Prints "ready", starts when a line arrives on standard
// input, then prints the answer; exits non-zero when the call fails.
#include "app/intents/continue_intent.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <cstdio>

using namespace quillora;

namespace {

class SavingEngine final : public ConversationEngine
{
public:
    SavingEngine(CoreDataStack &store, Bot bot)
        : m_store(store)
        , m_bot(std::move(bot))
    {
    }

    QCoro::Task<EngineReply> askOnce(
        BotAPIType, QString, double, bool, std::optional<QString>) override
    {
        co_return EngineReply::nothing();
    }

    QCoro::Task<EngineReply> send(QString text) override
    {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = text;
        pair.gpt = QStringLiteral("answer to ") + text;
        pair.resSuccess = true;
        auto stored = m_store.insertChatPair(pair, m_bot.id);
        if (!stored)
            co_return EngineReply::failed(stored.error().message);
        co_return EngineReply::answer(pair.gpt);
    }

private:
    CoreDataStack &m_store;
    Bot m_bot;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: store_continue_writer <store file> <title> <prompt>\n");
        return 2;
    }
    CoreDataStack store(QString::fromLocal8Bit(argv[1]));
    if (store.openReport().outcome != StoreOpenReport::Outcome::Opened) {
        std::fprintf(stderr, "store did not open: %s\n", qPrintable(store.openReport().problem));
        return 3;
    }
    IntentServices services;
    services.store = &store;
    services.makeBot = [](BotAPIType apiType, QString title) -> QCoro::Task<Bot> {
        // Building a bot takes a moment, as the program's does: the others look meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        Bot bot;
        bot.id = WrappedID::makeUuid();
        bot.title = title;
        bot.apiType = apiType;
        bot.basePrompt = QStringLiteral("[]");
        bot.timestamp = QDateTime::currentDateTimeUtc();
        co_return bot;
    };
    services.makeEngine = [&store](const Bot &bot) -> std::unique_ptr<ConversationEngine> {
        return std::make_unique<SavingEngine>(store, bot);
    };
    // All writers start the call together once the parent says so.
    std::printf("ready\n");
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    const ContinueIntent intent {
        QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), {}};
    try {
        const IntentAnswer answer = QCoro::waitFor(intent.perform(services));
        std::printf("%s\n", qPrintable(answer.text));
        if (!answer.saved)
            return 6;
    } catch (const IntentError &error) {
        std::fprintf(stderr, "continue failed: %s\n", qPrintable(error.message()));
        return 4;
    }
    return 0;
}
