/*
 * Carries out deletes, copies and file exports of stored bots, each starting from an id text that
 * is wrapped for the store. Each action asks the store first and touches the selection only after
 * success, so a refusal leaves the screen as it was. Failures go through notice and come back as
 * false or an empty result.
 */
#include "library/bot_actions.h"

#include "bots/bot_file.h"
#include "bots/bot_gpt_manager.h"
#include "hud/container_manager.h"
#include "screens/logging.h"
#include "store/core_data_stack.h"
#include "window/three_store.h"

namespace quillora {

BotActions::BotActions(QObject *parent)
    : QObject(parent)
{
}

BotActions::BotActions(ThreeStore *selection, QObject *parent)
    : QObject(parent)
    , m_selection(selection)
{
}

ThreeStore &BotActions::selection() const
{
    // The store is taken from this same selection, so both helpers switch together when another
    // selection is given.
    return m_selection ? *m_selection : ThreeStore::shared();
}

CoreDataStack &BotActions::store() const
{
    return selection().store();
}

void BotActions::notice(const QString &title)
{
    // The signal goes out before the banner, so a listener gets the text without depending on the
    // HUD.
    Q_EMIT noticeShown(title);
    ContainerManager::showHUDMessage(title);
}

bool BotActions::deleteBot(const QString &botId)
{
    if (botId.isEmpty())
        return false;
    Bot bot;
    bot.id = wrappedIdFromText(botId);
    if (const StoreResult<void> deleted = store().deleteBot(bot); !deleted) {
        qCWarning(lcScreens).noquote()
            << QStringLiteral("can't delete bot by ") + bot.id.description();
        notice(deleted.error().message);
        return false;
    }
    // Forgets what the manager holds under this id, but only after the store has deleted the bot.
    // An id without a store object has nothing to look up there.
    if (const std::optional<StoreObjectId> object = bot.id.objectID())
        BotGPTManager::shared().forget(*object);
    selection().clearDetailIfShowing(botId);
    return true;
}

QString BotActions::duplicateTemplate(const QString &botId)
{
    // The whole record: the copy takes the phrases and exchanges along.
    StoreResult<Bot> source = store().bot(wrappedIdFromText(botId));
    if (!source) {
        notice(source.error().message);
        return {};
    }
    const StoreResult<Bot> copy = store().insertBot(*source, BotType::templet());
    if (!copy) {
        notice(copy.error().message);
        return {};
    }
    // The store gives the copy back whole.
    selection().setDetailID(Page::botDetail(copy->id, *copy));
    return copy->idString();
}

QUrl BotActions::writeBotFile(const QString &botId)
{
    const StoreResult<Bot> bot = store().bot(wrappedIdFromText(botId));
    if (!bot) {
        notice(bot.error().message);
        return {};
    }
    const BotExport written = exportBot(*bot);
    if (!written.ok()) {
        qCWarning(lcScreens).noquote() << "bot file not written:" << written.error;
        notice(written.error);
        return {};
    }
    // Reached only when the export reports ok, which is why filePath is read without a test.
    return QUrl::fromLocalFile(*written.filePath);
}

} // namespace quillora
