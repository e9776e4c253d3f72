// Sends one message of a new stored conversation to the model server given and waits for the
// answer for ever; the parent kills it while the answer streams.
#include "bots/default_requests.h"
#include "chat/view_model.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

using namespace quillora;

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: exchange_kill_child <store file> <model server> <question>\n");
        return 2;
    }
    CoreDataStack store(QString::fromLocal8Bit(argv[1]));
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(QString::fromLocal8Bit(argv[2]));
    keys::autoSpeakResponse().setValue(false);
    const StoreResult<Bot> bot = store.insertBot(
        makeChatBot(QStringLiteral("被中断"), {}, {}, true, 3), BotType::conversaion());
    if (!bot) {
        std::fprintf(stderr, "bot not stored: %s\n", qPrintable(bot.error().message));
        return 3;
    }
    ViewModel engine(ViewModel::PairKind::Chat, false, bot.value(), &store);
    auto task = engine.send(QString::fromUtf8(argv[3]));
    Q_UNUSED(task);
    return QCoreApplication::exec();
}
