/*
 * Drives the detail screen of one bot, which comes either from the store or from a held gallery
 * copy. Both ways of choosing a bot, setPage and setBotId, end in show, which swaps the source,
 * reads the record through reload, and then builds the preview conversation. Store changes
 * afterwards run reload alone, so texts, messages and phrases follow the store while the preview
 * and the initial name stay. The getters work from record, which hides where the bot came from.
 */
#include "library/bot_detail_page.h"

#include "bots/bot_request.h"
#include "foundation/json_text.h"
#include "hud/container_manager.h"
#include "screens/context_message.h"
#include "screens/logging.h"
#include "store/core_data_stack.h"
#include "window/page.h"
#include "window/three_store.h"

#include <QQmlEngine>

namespace quillora {

BotDetailPage::BotDetailPage(QObject *parent)
    : QObject(parent)
    , m_initialName(untitledText())
{
}

BotDetailPage::~BotDetailPage() = default;

CoreDataStack &BotDetailPage::store() const
{
    // The QPointer turns null when a store set from outside is destroyed, and the shared store
    // then takes over.
    return m_store ? *m_store : CoreDataStack::shared();
}

void BotDetailPage::setPage(const Page &page)
{
    m_page = page;
    // A page of another kind, or a gallery page without a bot, clears the screen.
    if (page.kind() == Page::Kind::BotDetail)
        show(page.objectId(), nullptr);
    else if (page.kind() == Page::Kind::GalleryDetail && page.bot())
        show(std::nullopt, std::make_unique<MockBot>(*page.bot()));
    else
        show(std::nullopt, nullptr);
}

QString BotDetailPage::botId() const
{
    return m_storedId ? m_storedId->description() : QString();
}

void BotDetailPage::setBotId(const QString &id)
{
    if (id == botId())
        return;
    const std::optional<StoreObjectId> objectId = StoreObjectId::fromUri(id);
    // An id that cannot be parsed clears the screen, and botId then reads back as empty.
    show(objectId ? std::optional<WrappedID>(*objectId) : std::nullopt, nullptr);
}

void BotDetailPage::show(std::optional<WrappedID> storedId, std::unique_ptr<MockBot> gallery)
{
    // Must come before the new connect: otherwise each bot shown would leave its own connection
    // behind, and one store change would reload several times. Disconnecting the default handle of
    // the first call does nothing.
    disconnect(m_storeConnection);
    m_storedId = std::move(storedId);
    m_gallery = std::move(gallery);
    m_record.reset();
    if (m_storedId) {
        // Every change of the store may be this bot's: a rename elsewhere shows at once.
        m_storeConnection = connect(
            &store(), &CoreDataStack::changed, this, [this](CoreDataStack::Changes changes) {
                if (changes & (CoreDataStack::BotsChanged | CoreDataStack::CommonWordsChanged))
                    reload();
            });
    }
    // Has to run before record is asked below, because it fills m_record for a stored bot.
    reload();
    const std::optional<Bot> bot = record();
    // The preview is made once, from the record at this moment.
    m_viewModel.reset();
    if (bot) {
        m_viewModel = std::make_unique<ViewModel>(
            ViewModel::pairKindFor(bot->apiType), false, *bot, &store());
        // The unique_ptr owns this object, so the QML engine must not delete it as well.
        QQmlEngine::setObjectOwnership(m_viewModel.get(), QQmlEngine::CppOwnership);
    }
    // Only a missing title gets the placeholder; an empty one is kept as empty.
    m_initialName = bot && bot->title ? *bot->title : untitledText();
    Q_EMIT pageChanged();
}

// Refreshes what depends on the record, without the preview. A gallery bot skips the store read,
// and recordChanged is sent even when the read failed, so the getters are asked again.
void BotDetailPage::reload()
{
    if (m_storedId) {
        const StoreResult<Bot> read = store().bot(*m_storedId);
        if (read)
            m_record = *read;
        else {
            qCInfo(lcScreens).noquote() << "bot detail not read:" << read.error().message;
            // Dropping the old record makes a bot that can no longer be read show as none.
            m_record.reset();
        }
    }
    const std::optional<Bot> bot = record();
    // The namespace is needed because the member contextMessages hides the free function of that
    // name.
    m_contextMessages.setMessages(bot ? quillora::contextMessages(*bot) : QList<ContextMessage>());
    m_hasPhrases = bot && bot->commonWords.has_value();
    m_phrases.setWords(m_hasPhrases ? *bot->commonWords : QList<UserCommonWord>());
    Q_EMIT recordChanged();
}

std::optional<Bot> BotDetailPage::record() const
{
    if (m_gallery)
        return m_gallery->convertToValueType();
    return m_record;
}

QString BotDetailPage::title() const
{
    const std::optional<Bot> bot = record();
    return bot ? bot->title.value_or(QString()) : QString();
}

QString BotDetailPage::typeText() const
{
    const std::optional<Bot> bot = record();
    return bot ? rawValue(bot->apiType) : noTypeText();
}

QVariantMap BotDetailPage::request() const
{
    const std::optional<Bot> bot = record();
    const std::optional<StoredRequest> stored = bot ? storedRequest(*bot) : std::nullopt;
    if (!stored)
        return {};
    return {{QStringLiteral("method"), httpMethodName(stored->method)},
        {QStringLiteral("scheme"), stored->scheme}, {QStringLiteral("host"), stored->host},
        {QStringLiteral("path"), stored->path}};
}

QString BotDetailPage::bodyMarkdown() const
{
    const std::optional<Bot> bot = record();
    const std::optional<StoredRequest> stored = bot ? storedRequest(*bot) : std::nullopt;
    if (!stored || !stored->bodyData)
        return {};
    std::optional<QString> pretty = prettyPrintedJSON(*stored->bodyData);
    if (!pretty)
        return {};
    // Without this, a body ending in line breaks would show blank lines before the closing fence.
    while (pretty->endsWith(QLatin1Char('\n')))
        pretty->chop(1);
    return QStringLiteral("```json\n") + *pretty + QStringLiteral("\n```");
}

bool BotDetailPage::confirmRename(const QString &title)
{
    if (m_gallery) {
        // A gallery bot has no store to announce the change, so recordChanged is sent by hand. The
        // stored path below sends nothing itself and relies on the store's changed signal to run
        // reload.
        m_gallery->modify([&](Bot &bot) { bot.title = title; });
        Q_EMIT recordChanged();
        return true;
    }
    if (!m_storedId)
        return false;
    // The record as the store has it now, not the one read when the screen opened: anything
    // changed since (its request, its phrases) must not go back.
    StoreResult<Bot> current = store().bot(*m_storedId);
    if (!current) {
        notice(current.error().message);
        return false;
    }
    Bot renamed = *current;
    renamed.title = title;
    const StoreResult<Bot> saved = store().updateBot(renamed);
    if (!saved) {
        notice(saved.error().message);
        return false;
    }
    return true;
}

bool BotDetailPage::startChat()
{
    const std::optional<Bot> bot = record();
    if (!bot)
        return false;
    // Inserts under the conversation type, so the shown bot is only the source; the page opened
    // below is made from the record the store returns.
    const StoreResult<Bot> stored = store().insertBot(*bot, BotType::conversaion());
    if (!stored) {
        notice(stored.error().message);
        return false;
    }
    ThreeStore &selection = ThreeStore::shared();
    selection.setContentID(Page::mine());
    selection.setDetailID(Page::chatlist(*stored));
    return true;
}

void BotDetailPage::notice(const QString &title)
{
    Q_EMIT noticeShown(title);
    ContainerManager::showHUDMessage(title, std::nullopt, std::nullopt, false, 2.5);
}

QString BotDetailPage::untitledText()
{
    return tr("未命名");
}

QString BotDetailPage::noTypeText()
{
    return tr("暂无类型");
}

} // namespace quillora
