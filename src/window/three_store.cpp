/*
 * Holds the page of each window column and changes it on behalf of QML, the sidebar and the
 * "NewChat" notification. Column writes go through one helper that compares, stores and then
 * signals. Opening or creating a conversation first goes to the store, and only a record that came
 * back becomes a detail page. When the store refuses, the message goes to the notice sink or the
 * HUD and the columns stay as they were.
 */
#include "window/three_store.h"

#include "bots/bot_file.h"
#include "foundation/notification_bus.h"
#include "foundation/qml_singleton.h"
#include "hud/container_manager.h"
#include "store/core_data_stack.h"
#include "window/notification_names.h"

namespace quillora {

namespace {

// Two empty slots count as equal too. The slot is written before the signal goes out, so a handler
// that reads the property gets the new page.
template<class Signal>
void assign(
    ThreeStore *store, std::optional<Page> &slot, const std::optional<Page> &page, Signal changed)
{
    // Equal pages keep the column's screen: nothing to announce.
    if (slot == page)
        return;
    slot = page;
    Q_EMIT(store->*changed)();
}

} // namespace

ThreeStore &ThreeStore::shared()
{
    // Held by pointer and not deleted, so no destructor runs for it at program exit.
    static ThreeStore *store = new ThreeStore(nullptr);
    return *store;
}

ThreeStore *ThreeStore::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

ThreeStore::ThreeStore(CoreDataStack *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_storeGiven(store != nullptr)
{
    // The bus delivers every notification here; other names are ignored.
    connect(&NotificationBus::shared(), &NotificationBus::posted, this,
        [this](const QString &name, const QVariant &object) {
            if (name == notifications::newChat)
                handleNewChat(object);
        });
}

CoreDataStack &ThreeStore::store() const
{
    return m_store ? *m_store : CoreDataStack::shared();
}

void ThreeStore::setContentID(const std::optional<Page> &page)
{
    assign(this, m_contentID, page, &ThreeStore::contentIDChanged);
}

void ThreeStore::setDetailID(const std::optional<Page> &page)
{
    assign(this, m_detailID, page, &ThreeStore::detailIDChanged);
}

void ThreeStore::setFourthID(const std::optional<Page> &page)
{
    assign(this, m_fourthID, page, &ThreeStore::fourthIDChanged);
}

void ThreeStore::selectContent(const QVariant &page)
{
    setContentID(pageFromVariant(page));
    // Runs even when the content page is unchanged, so choosing the current sidebar entry again
    // still closes the detail column.
    setDetailID(std::nullopt);
}

void ThreeStore::openChat(const QString &botId)
{
    // Without its exchanges: the conversation screen reads them itself, the newest at once and
    // the older ones off this thread.
    StoreResult<Bot> bot = store().bot(wrappedIdFromText(botId), 0);
    if (!bot) {
        notify(bot.error().message);
        return;
    }
    setDetailID(Page::chatlist(std::move(bot).value()));
}

void ThreeStore::clearDetailIfShowing(const std::optional<Bot> &bot)
{
    if (!m_detailID)
        return;
    // Stays empty for a conversation page without a bot, which the comparison below relies on.
    std::optional<WrappedID> shown;
    switch (m_detailID->kind()) {
    case Page::Kind::Chatlist:
        if (m_detailID->bot())
            shown = m_detailID->bot()->id;
        break;
    case Page::Kind::BotDetail:
        shown = m_detailID->objectId();
        break;
    default:
        return;
    }
    // Both sides are optional: a bot-less conversation page is cleared by a call without a bot,
    // while a page showing bot 7 is cleared only by a bot with id 7.
    const std::optional<WrappedID> given = bot ? std::optional(bot->id) : std::nullopt;
    if (shown == given)
        setDetailID(std::nullopt);
}

void ThreeStore::clearDetailIfShowing(const QString &botId)
{
    // An empty text stands for "no bot" and must not be turned into an id.
    if (botId.isEmpty()) {
        clearDetailIfShowing(std::optional<Bot>());
        return;
    }
    // Only the id takes part in the match, so the other fields can keep their defaults.
    Bot bot;
    bot.id = wrappedIdFromText(botId);
    clearDetailIfShowing(std::optional(bot));
}

void ThreeStore::handleNewChat(const QVariant &object)
{
    // Anything but a robot is a new chat without one.
    if (object.metaType() == QMetaType::fromType<GPTRobot>())
        newChat(BotAPIType::chatgpt, object.value<GPTRobot>());
    else
        newChat(BotAPIType::chatgpt);
}

void ThreeStore::newChat(BotAPIType apiType, const GPTRobot &robot)
{
    // The robot's prompt becomes the first message, in the system role, before the bot is stored.
    const QList<ChatMessage> base {ChatMessage(ChatMessage::Role::system, robot.Prompt)};
    Bot bot = createBot(apiType, robot.Name, base);
    bot.commonWords = robot.commonWords();
    std::optional<Bot> record = store(bot);
    // The refusal was already reported by store(), so nothing more is shown here.
    if (!record)
        return;
    // The store does not keep the greeting; it lives in this page's record only.
    record->extra = BotExtra {robot.Greeting};
    // setContentID() leaves the detail column alone, unlike selectContent(), which would close it.
    setContentID(Page::mine());
    setDetailID(Page::chatlist(std::move(record)));
}

void ThreeStore::newChat(BotAPIType apiType)
{
    // Without a robot the content column keeps its page; only the detail column changes.
    std::optional<Bot> record = store(createBot(apiType, tr("未命名")));
    if (record)
        setDetailID(Page::chatlist(std::move(record)));
}

std::optional<Bot> ThreeStore::store(const Bot &bot)
{
    // Inserts first, then reads the record back by its new id. A failure in either step is
    // reported here and gives none, so callers only need to test the result.
    StoreResult<Bot> stored = store().insertBot(bot, BotType::conversaion());
    if (!stored) {
        notify(stored.error().message);
        return std::nullopt;
    }
    // The page carries the whole record, as a conversation screen needs it.
    StoreResult<Bot> whole = store().bot(stored->id);
    if (!whole) {
        notify(whole.error().message);
        return std::nullopt;
    }
    return std::move(whole).value();
}

void ThreeStore::notify(const QString &title) const
{
    if (m_noticeSink)
        m_noticeSink(title);
    else
        ContainerManager::showHUDMessage(title);
}

} // namespace quillora
