// Writes exchanges into a store until it is killed. After each save that returned it prints
// "saved <label>" and flushes, so the parent knows what must survive.
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <cstdio>

using namespace quillora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_crash_writer <store file> <run label>\n");
        return 2;
    }
    CoreDataStack stack(QString::fromLocal8Bit(argv[1]));
    if (stack.openReport().outcome != StoreOpenReport::Outcome::Opened) {
        std::fprintf(stderr, "store did not open: %s\n", qPrintable(stack.openReport().problem));
        return 3;
    }
    auto bots = stack.fetchBots(*stack.botFetchRequest(BotType::conversaion()));
    if (!bots)
        return 4;
    WrappedID botId;
    if (bots->isEmpty()) {
        Bot bot;
        bot.title = QStringLiteral("crash");
        bot.timestamp = QDateTime::currentDateTimeUtc();
        auto stored = stack.insertBot(bot, BotType::conversaion());
        if (!stored)
            return 5;
        botId = stored->id;
    } else {
        botId = bots->first().id;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const QString label = QString::fromLocal8Bit(argv[2]);
    for (qint64 n = 0;; ++n) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = label + QLatin1Char('-') + QString::number(n);
        pair.gpt = QString(200, QLatin1Char('x'));
        pair.resSuccess = true;
        pair.coreUsage = UserChatCoreUsage {WrappedID(), 10, 20, 30, QStringLiteral("gpt-4")};
        auto stored = stack.insertChatPair(pair, botId);
        if (!stored) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(stored.error().message));
            return 6;
        }
        // Every few exchanges the bot is stamped too, as the chat engine does.
        if (n % 4 == 0) {
            Bot bot = *stack.bot(botId);
            if (!stack.updateBot(bot))
                return 7;
        }
        std::printf("saved %s\n", qPrintable(pair.user));
        std::fflush(stdout);
    }
}
