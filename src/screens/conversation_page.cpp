/*
 * Runs one chat screen: it loads a conversation, keeps the engine that answers in it, and offers
 * the screen's actions on rows, selection, export, pictures and phrases. setPage() and setBotId()
 * lead to setBot(), which first lets go of the old engine and then makes a new one or takes back a
 * running one from a list shared by the pages. Edits of the conversation go to the engine, whose
 * signals come back to refresh title, phrases, attachments and ticks. Reading old exchanges and
 * converting pictures end later, so both check that their engine or page still exists before
 * touching it.
 */
#include "screens/conversation_page.h"

#include "bots/bot_file.h"
#include "bots/bot_request.h"
#include "bots/prompter.h"
#include "foundation/account_localized.h"
#include "foundation/chat_config.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_keys.h"
#include "foundation/visible_text.h"
#include "hud/container_manager.h"
#include "screens/heif_image.h"
#include "screens/logging.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "window/page.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>

namespace quillora {

namespace {

// hideKeyboard() posts this name and the constructor listens for it, so the request reaches pages
// through the bus.
constexpr auto kHiddenTextKeyBoard = "HiddenTextKeyBoard";
// The exchanges a conversation shows at once when it opens; older ones follow.
constexpr int kFirstExchanges = 50;

// Flattens a row for the screen. Optional values that are unset become an invalid QVariant, so the
// screen can tell no error from an empty error text.
QVariantMap rowMap(const MessageRow &r)
{
    QVariantMap usage;
    if (r.usage)
        usage = {{QStringLiteral("promptTokens"), r.usage->promptTokens},
            {QStringLiteral("completionTokens"), r.usage->completionTokens},
            {QStringLiteral("totalTokens"), r.usage->totalTokens}};
    return {
        {QStringLiteral("id"), r.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("isInteractingWithChatGPT"), r.isInteractingWithChatGPT},
        {QStringLiteral("sendImage"), r.sendImage},
        {QStringLiteral("sendText"), r.sendText},
        {QStringLiteral("sendImageURLs"), r.sendImageURLs},
        {QStringLiteral("usage"), r.usage ? QVariant(usage) : QVariant()},
        {QStringLiteral("responseImage"), r.responseImage},
        {QStringLiteral("responseText"), r.responseText},
        {QStringLiteral("responseImageURLs"), r.responseImageURLs},
        {QStringLiteral("markdownContent"),
            r.markdownContent ? QVariant::fromValue(*r.markdownContent) : QVariant()},
        {QStringLiteral("returnSuccess"), r.returnSuccessValue()},
        {QStringLiteral("responseError"),
            r.responseError ? QVariant(*r.responseError) : QVariant()},
        {QStringLiteral("modelName"), r.modelName ? QVariant(*r.modelName) : QVariant()},
    };
}

// An engine whose answer still runs after its screen turned to another conversation; a
// screen that shows that conversation again takes it back, live.
struct DetachedEngine
{
    QPointer<ViewModel> engine;
    CoreDataStack *store = nullptr;
    QString botId;
    // The links that delete the engine when it is done; they must be cut before a screen takes it
    // back.
    QList<QMetaObject::Connection> connections;
};

// One list for the process, so an engine left by one page can be picked up by another.
QList<DetachedEngine> &detachedEngines()
{
    static QList<DetachedEngine> engines;
    return engines;
}

// Finds a running engine for the same store and conversation and removes it from the list, so the
// caller becomes its owner. An idle engine is passed over: its answer is done, and its busyChanged
// link is what deletes it.
ViewModel *takeDetachedEngine(CoreDataStack *store, const QString &botId)
{
    QList<DetachedEngine> &engines = detachedEngines();
    // Done first because the loop below dereferences engine.
    engines.removeIf([](const DetachedEngine &e) { return !e.engine; });
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const DetachedEngine &e = engines.at(i);
        if (e.store != store || e.botId != botId || !e.engine->isBusy())
            continue;
        // Otherwise the end of the answer would delete the engine while it is on screen.
        for (const QMetaObject::Connection &c : e.connections)
            QObject::disconnect(c);
        ViewModel *engine = e.engine;
        engines.removeAt(i);
        return engine;
    }
    return nullptr;
}

} // namespace

ConversationPage::ConversationPage(QObject *parent)
    : QObject(parent)
    , m_current(true)
{
    connect(&SettingsStore::appGroup(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == useAzureAPIKey().name())
            Q_EMIT azureAPIChanged();
    });
    connect(
        &NotificationBus::shared(), &NotificationBus::posted, this, [this](const QString &name) {
            if (name == QLatin1String(kHiddenTextKeyBoard))
                Q_EMIT keyboardHidden();
        });
}

ConversationPage::~ConversationPage()
{
    releaseViewModel();
}

// Ends the page's hold on its engine: an idle one, or one whose stored conversation is gone, is
// deleted at once, while a busy one goes to the detached list. After release() no smart pointer
// owns it, so each path below has to settle who deletes it.
void ConversationPage::releaseViewModel()
{
    if (!m_viewModel)
        return;
    // The engine goes with the screen: its history, listening and speech end here.
    m_viewModel->setFocused(false);
    m_viewModel->screenDisappeared();
    // A picture still uploading is not sent once its screen is gone.
    m_viewModel->input()->cancelSubmit();
    ViewModel *vm = m_viewModel.release();
    // Cut before the steps below can make the engine signal, so the page no longer reacts to an
    // engine it gave up.
    disconnect(vm, nullptr, this, nullptr);
    // A conversion still running is for this engine's input: it is dropped when done.
    ++m_attach;
    removeMadePictures(true);
    disconnect(vm->messages(), nullptr, this, nullptr);
    CoreDataStack *store = m_store ? m_store : &CoreDataStack::shared();
    const WrappedID botId = vm->initialBot().id;
    // A bot that is not a stored object never counts as gone, since there is no stored record to
    // miss.
    const auto botGone = [store, botId] {
        return botId.kind() == WrappedID::Kind::ObjectID && !store->containsBot(botId);
    };
    if (!vm->isBusy() || botGone()) {
        delete vm;
        return;
    }
    // An answer on its way when the user turns to another conversation finishes unseen and is
    // stored with its question, as it would have been on screen; the engine goes after it.
    // A conversation deleted meanwhile takes the answer with it.
    vm->detach();
    DetachedEngine detached {vm, store, vm->initialBot().idString(), {}};
    // deleteLater() because this runs inside the engine's own signal. The engine is also the
    // context object, so the links end with it.
    detached.connections << connect(vm, &ViewModel::busyChanged, vm, [vm] {
        if (!vm->isBusy())
            vm->deleteLater();
    });
    detached.connections << connect(
        store, &CoreDataStack::changed, vm, [vm, botGone](CoreDataStack::Changes changes) {
            if (changes.testFlag(CoreDataStack::BotsChanged) && botGone())
                vm->deleteLater();
        });
    // Deletes at once instead of later, so no detached engine is left holding a store that has
    // gone.
    detached.connections << connect(store, &QObject::destroyed, vm, [vm] { delete vm; });
    detachedEngines().append(std::move(detached));
}

// Replaces the conversation on the page; without a bot the page is left empty. The old engine is
// released first, and the page's signals go out last, so listeners read the new engine and not a
// half-changed page.
void ConversationPage::setBot(const std::optional<Bot> &bot)
{
    releaseViewModel();
    m_selection.clear();
    m_editing = false;
    m_exportImage = m_exportingMulti = false;
    if (bot) {
        CoreDataStack *store = m_store ? m_store : &CoreDataStack::shared();
        Bot record = *bot;
        // Lists hand out summaries; the screen needs the exchanges and the phrases too. The
        // newest exchanges come at once, the older ones after them, read off this thread.
        if (bot->id.kind() == WrappedID::Kind::ObjectID) {
            if (const StoreResult<Bot> read = store->bot(bot->id, kFirstExchanges)) {
                record = read.value();
                // The greeting lives only in the bot handed over (the store keeps no extra).
                if (!record.extra)
                    record.extra = bot->extra;
            } else
                qCWarning(lcScreens).noquote() << "conversation not read:" << read.error().message;
        }
        if (ViewModel *running = bot->id.kind() == WrappedID::Kind::ObjectID
                ? takeDetachedEngine(store, record.idString())
                : nullptr) {
            // Its answer is still on its way: the screen shows it as it arrives.
            running->attach(record);
            m_viewModel.reset(running);
        } else {
            const bool speech = keys::enableSpeech().value();
            m_viewModel = std::make_unique<ViewModel>(
                ViewModel::pairKindFor(record.apiType), speech, record, store);
        }
        // The unique_ptr owns the engine; without this the QML garbage collector could claim a
        // parentless object that an invokable method returns.
        QQmlEngine::setObjectOwnership(m_viewModel.get(), QQmlEngine::CppOwnership);
        // A full first page of 50 means older ones may exist; with 49 the read already reached the
        // beginning. With exactly 50 in the store the flag is set as well, and the later read
        // finds nothing more.
        if (record.id.kind() == WrappedID::Kind::ObjectID
            && record.conversationPairs.value_or(QList<UserChatGPTPair>()).size() >= kFirstExchanges
            && !m_viewModel->isBusy())
            m_viewModel->setOlderExchangesPending(true);
        loadOlderExchanges();
        connect(
            m_viewModel.get(), &ViewModel::initialBotChanged, this, &ConversationPage::botEdited);
        connect(m_viewModel.get(), &ViewModel::initialBotChanged, this,
            &ConversationPage::dropHiddenAttachments);
        // A sent picture has been read by then: its PNG can go.
        connect(m_viewModel.get(), &ViewModel::inputImageURLsChanged, this,
            [this] { removeMadePictures(); });
        connect(m_viewModel.get(), &ViewModel::initialBotChanged, this,
            &ConversationPage::updateWindowTitle);
        connect(m_viewModel.get(), &ViewModel::initialBotChanged, this,
            &ConversationPage::updatePhrases);
        connect(m_viewModel->messages(), &QAbstractItemModel::rowsRemoved, this, [this] {
            // A removed row cannot stay ticked.
            const qsizetype before = m_selection.size();
            m_selection.removeIf([this](const QString &id) {
                return !m_viewModel->messages()->contains(QUuid::fromString(id));
            });
            if (m_selection.size() != before)
                Q_EMIT selectionChanged();
        });
        connect(m_viewModel->messages(), &QAbstractItemModel::modelReset, this, [this] {
            if (m_selection.isEmpty())
                return;
            m_selection.clear();
            Q_EMIT selectionChanged();
        });
    }
    updateFocus();
    updateWindowTitle();
    updatePhrases();
    Q_EMIT botChanged();
    Q_EMIT botEdited();
    Q_EMIT selectionChanged();
    Q_EMIT exportChanged();
}

// Reads the exchanges before the first one held, off this thread, and puts them in front. With
// exchanges 51 to 100 loaded it asks for those before 51.
void ConversationPage::loadOlderExchanges()
{
    if (!m_viewModel || !m_viewModel->olderExchangesPending())
        return;
    const QList<UserChatGPTPair> held
        = m_viewModel->initialBot().conversationPairs.value_or(QList<UserChatGPTPair>());
    if (held.isEmpty()) {
        m_viewModel->setOlderExchangesPending(false);
        return;
    }
    CoreDataStack *store = m_store ? m_store : &CoreDataStack::shared();
    QPointer<ViewModel> engine = m_viewModel.get();
    // The callback holds the engine, not the page: an engine detached meanwhile still gets its
    // history, and a deleted one is noticed through the QPointer.
    store->chatPairsBeforeInBackground(m_viewModel->initialBot().id, held.first().id, engine,
        [engine](StoreResult<QList<UserChatGPTPair>> older) {
            if (!engine)
                return;
            if (!older) {
                qCWarning(lcScreens).noquote()
                    << "older exchanges not read:" << older.error().message;
                // An empty list still answers the engine, so a failed read ends the same way as
                // one that found nothing.
                engine->prependHistory({});
                return;
            }
            engine->prependHistory(older.value());
        });
}

void ConversationPage::setPage(const Page &page)
{
    m_page = page;
    setBot(page.bot());
}

QString ConversationPage::botId() const
{
    return m_viewModel ? m_viewModel->initialBot().idString() : QString();
}

// Opens a conversation by its stored address. An id that is malformed or cannot be read empties
// the page instead of leaving the former conversation up; the id already shown changes nothing.
void ConversationPage::setBotId(const QString &id)
{
    if (id == botId())
        return;
    if (id.isEmpty()) {
        setBot(std::nullopt);
        return;
    }
    const std::optional<StoreObjectId> objectId = StoreObjectId::fromUri(id);
    if (!objectId) {
        qCWarning(lcScreens).noquote() << "no stored conversation" << id;
        setBot(std::nullopt);
        return;
    }
    Bot bot;
    bot.id = *objectId;
    CoreDataStack *store = m_store ? m_store : &CoreDataStack::shared();
    // The exchanges are read by setBot().
    const StoreResult<Bot> read = store->bot(bot.id, 0);
    if (!read) {
        qCWarning(lcScreens).noquote() << "conversation not read:" << read.error().message;
        setBot(std::nullopt);
        return;
    }
    setBot(read.value());
}

void ConversationPage::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    updateFocus();
    updateWindowTitle();
    Q_EMIT currentChanged();
}

void ConversationPage::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    updateFocus();
    Q_EMIT shownChanged();
}

void ConversationPage::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    updateWindowTitle();
    Q_EMIT windowChanged();
}

void ConversationPage::updateWindowTitle()
{
    // The window's title follows the conversation in front.
    if (m_viewModel && m_current && m_window)
        m_window->setTitle(shownTitle());
}

void ConversationPage::updateFocus()
{
    if (m_viewModel)
        m_viewModel->setFocused(m_current && m_shown);
}

void ConversationPage::updatePhrases()
{
    QList<UserCommonWord> words = m_viewModel
        ? m_viewModel->initialBot().commonWords.value_or(QList<UserCommonWord>())
        : QList<UserCommonWord>();
    // Most edits of the bot leave its phrases alone: the strip keeps its chips and its place.
    if (words != m_phrases.words())
        m_phrases.setWords(std::move(words));
}

// --- the bot as shown

QString ConversationPage::untitledText()
{
    return tr("未命名");
}

QString ConversationPage::title() const
{
    if (!m_viewModel)
        return untitledText();
    // Only a missing title is replaced; an empty one is kept, as rename() allows it.
    return m_viewModel->initialBot().title.value_or(untitledText());
}

QString ConversationPage::shownTitle() const
{
    return withVisibleFormatCharacters(title());
}

bool ConversationPage::favorited() const
{
    return m_viewModel && m_viewModel->favorited();
}

QString ConversationPage::emptyStateHint() const
{
    if (m_viewModel) {
        const auto &extra = m_viewModel->initialBot().extra;
        if (extra && extra->Greeting)
            return *extra->Greeting + tr("\n点击下方「常用命令」试着问我第一个问题吧");
    }
    return tr("暂无内容");
}

QString ConversationPage::modelName() const
{
    return m_viewModel ? m_viewModel->modelName() : QString();
}

bool ConversationPage::expensiveModel() const
{
    return m_viewModel && isGPT4(m_viewModel->model());
}

bool ConversationPage::acceptsImages() const
{
    // Exactly this one: the other vision models take no pictures from the bar.
    return m_viewModel && m_viewModel->model() == Model::GPT3::gpt4_vision;
}

QStringList ConversationPage::modelNames() const
{
    if (!m_viewModel)
        return {};
    QStringList names;
    for (const Model::GPT3 model : gpt3Models(m_viewModel->initialBot().apiType))
        names << modelId(model);
    return mergeExtraModelNames(names);
}

QString ConversationPage::avatarText() const
{
    return ChatConfig::avatarURL();
}

void ConversationPage::dropHiddenAttachments()
{
    // Pictures the bar no longer shows must not go out with the next message.
    if (m_viewModel && !acceptsImages() && !m_viewModel->inputImageURLs().isEmpty())
        m_viewModel->setInputImageURLs({});
}

bool ConversationPage::azureAPI() const
{
    return useAzureAPIKey().value();
}

// --- select mode

void ConversationPage::setEditing(bool editing)
{
    // Leaves the ticks alone: useSelectionAsPrompts() ends select mode first and reads them
    // afterwards.
    if (m_editing == editing)
        return;
    m_editing = editing;
    Q_EMIT selectionChanged();
}

void ConversationPage::toggleSelection(const QString &rowId)
{
    if (!m_editing || rowId.isEmpty())
        return;
    // removeAll() returns how many it took out, so zero means the row was not ticked. New ticks go
    // to the end: the list keeps the order of ticking.
    if (!m_selection.removeAll(rowId))
        m_selection.append(rowId);
    Q_EMIT selectionChanged();
}

void ConversationPage::resetSelection()
{
    // Drops only the selected-rows flag; m_exportImage keeps its value, so callers that end an
    // export clear it first through setExport(false, false).
    setExport(m_exportImage, false);
    m_editing = false;
    m_selection.clear();
    Q_EMIT selectionChanged();
}

// Gives copies in the order of ids and skips those whose row no longer exists, so the result can
// be shorter than the input.
QList<MessageRow> ConversationPage::rowsOf(const QStringList &ids) const
{
    QList<MessageRow> rows;
    if (!m_viewModel)
        return rows;
    for (const QString &id : ids) {
        if (const MessageRow *row = m_viewModel->messages()->find(QUuid::fromString(id)))
            rows << *row;
    }
    return rows;
}

void ConversationPage::deleteSelectedRows()
{
    if (m_viewModel)
        m_viewModel->deleteMessages(rowsOf(m_selection));
    m_editing = false;
    m_selection.clear();
    Q_EMIT selectionChanged();
}

// Appends the ticked exchanges to the bot's base prompt. With two messages in a chat prompt and
// three ticked rows the new prompt has 2 + 3 × 2 = 8 messages.
void ConversationPage::useSelectionAsPrompts()
{
    setEditing(false);
    if (!m_viewModel)
        return;
    QList<MessageRow> rows = rowsOf(m_selection);
    // Ticks come in the order they were set, but a prompt has to read in time order; rows with
    // equal times keep their ticking order.
    std::stable_sort(rows.begin(), rows.end(),
        [](const MessageRow &a, const MessageRow &b) { return a.timeStamp < b.timeStamp; });
    const Bot &bot = m_viewModel->initialBot();
    QList<ChatMessage> messages;
    if (bot.apiType == BotAPIType::chatgpt)
        messages = basePromptMessages(bot).value_or(QList<ChatMessage>());
    else if (bot.apiType == BotAPIType::completions)
        messages << ChatMessage(ChatMessage::Role::system, bot.basePrompt);
    for (const MessageRow &row : std::as_const(rows)) {
        messages << ChatMessage(ChatMessage::Role::user, row.sendText);
        messages << ChatMessage(ChatMessage::Role::assistant, row.responseText);
    }
    m_viewModel->setBasePrompt(messagesJsonText(messages));
}

// --- menu and bar

void ConversationPage::toggleFavourite()
{
    if (m_viewModel)
        m_viewModel->toggleFavorite();
}

void ConversationPage::rename(const QString &title)
{
    // An empty text is a title too, never "no title".
    if (m_viewModel)
        m_viewModel->renameBot(title.isNull() ? QStringLiteral("") : title);
}

QString ConversationPage::templateSavedText()
{
    return tr("✅ 保存到模板成功");
}

void ConversationPage::saveAsTemplate()
{
    // The engine shows the store's text when the template was refused.
    if (m_viewModel && m_viewModel->saveAsTemplate())
        notice(templateSavedText());
}

void ConversationPage::selectModel(const QString &name)
{
    if (m_viewModel)
        m_viewModel->selectModel(name);
}

QString ConversationPage::noKeyText()
{
    return tr("您当前没有配置 API KEY，无法切换哦");
}

// Flips between the two modes. Only leaving the Azure setting needs a key, and an unset key counts
// like an empty one. The constructor's settings watcher turns the write into azureAPIChanged.
void ConversationPage::switchConversationMode()
{
    const bool relay = useAzureAPIKey().value();
    if (relay && keys::openAiApiKey().value().value_or(QString()).isEmpty()) {
        notice(noKeyText());
        return;
    }
    useAzureAPIKey().setValue(!relay);
}

void ConversationPage::deleteAllMessages()
{
    if (m_viewModel)
        m_viewModel->deleteAllMessages();
}

// Gives the address of the written file, or an empty one after a failure has been shown. While
// older exchanges are pending only the exchanges are taken from the store; the rest stays as the
// engine has it.
QUrl ConversationPage::writeBotFile()
{
    if (!m_viewModel)
        return {};
    Bot bot = m_viewModel->botWithRequest();
    // The older exchanges may still be on their way to the screen: the file holds all of them.
    if (m_viewModel->olderExchangesPending()) {
        CoreDataStack *store = m_store ? m_store : &CoreDataStack::shared();
        const StoreResult<Bot> whole = store->bot(bot.id);
        if (!whole) {
            qCWarning(lcScreens).noquote() << "bot file not written:" << whole.error().message;
            notice(whole.error().message);
            return {};
        }
        bot.conversationPairs = whole->conversationPairs;
    }
    const BotExport written = exportBot(bot);
    if (!written.ok()) {
        qCWarning(lcScreens).noquote() << "bot file not written:" << written.error;
        notice(written.error);
        return {};
    }
    return QUrl::fromLocalFile(*written.filePath);
}

// --- rows

void ConversationPage::retryRow(const QString &rowId, bool again)
{
    if (!m_viewModel)
        return;
    const QUuid id = QUuid::fromString(rowId);
    const std::optional<MessageRow> row = m_viewModel->messages()->row(id);
    if (!row)
        return;
    if (!again) {
        m_viewModel->resend(rowId);
        return;
    }
    // The failed exchange is dropped only once its retry has gone out: a refused retry (another
    // message on its way) keeps it.
    [](QPointer<ViewModel> vm, QUuid id, MessageRow row) -> QCoro::Task<void> {
        // All the coroutine needs comes as by-value parameters, which live in its frame; captures
        // would go with the temporary lambda at the first suspension.
        auto task = vm->retry(id);
        const ChatReply reply = co_await std::move(task);
        // The engine may have been deleted during the wait. Only a failure with the busy text
        // counts as refused; a retry that ends in another way takes the old row with it.
        if (!vm
            || (reply.outcome == ChatReply::Outcome::Failed && reply.text == ViewModel::busyText()))
            co_return;
        vm->deleteMessages({row});
    }(m_viewModel.get(), id, *row);
}

void ConversationPage::removeRow(const QString &rowId)
{
    if (!m_viewModel)
        return;
    if (const std::optional<MessageRow> row
        = m_viewModel->messages()->row(QUuid::fromString(rowId)))
        m_viewModel->deleteMessages({*row});
}

// --- export

QString ConversationPage::exportingText()
{
    return tr("正在导出");
}

QString ConversationPage::nothingToExportText()
{
    return tr("暂无可导出的对话");
}

QString ConversationPage::exportFailedText()
{
    return tr("导出失败");
}

QString ConversationPage::exportSavedText()
{
    return tr("导出成功！");
}

QString ConversationPage::saveFailedText()
{
    return tr("保存失败");
}

void ConversationPage::setExport(bool image, bool multi)
{
    if (m_exportImage == image && m_exportingMulti == multi)
        return;
    m_exportImage = image;
    m_exportingMulti = multi;
    Q_EMIT exportChanged();
}

// Opens an image export; true means the caller may draw the picture from exportRows().
// m_exportImage then stays set until exportGrabFailed(), imageExportSaved() or setBot() clears it,
// and a second start in between returns false.
bool ConversationPage::startImageExport()
{
    if (m_exportImage)
        return false;
    // Only ticks in select mode limit the export; ticks left after it has ended are ignored and
    // the whole conversation goes.
    setExport(true, !m_selection.isEmpty() && m_editing);
    notice(exportingText(), 5);
    if (!m_viewModel || m_viewModel->messages()->count() == 0) {
        ContainerManager::dismissHUDContainers();
        // Before resetSelection(), which would otherwise pass the old image flag on.
        setExport(false, false);
        resetSelection();
        notice(nothingToExportText());
        return false;
    }
    return true;
}

QVariantList ConversationPage::exportRows() const
{
    QVariantList out;
    if (!m_viewModel)
        return out;
    if (m_exportingMulti) {
        for (const MessageRow &row : rowsOf(m_selection))
            out << rowMap(row);
        return out;
    }
    for (const MessageRow &row : m_viewModel->messages()->rows())
        out << rowMap(row);
    return out;
}

void ConversationPage::exportGrabFailed()
{
    ContainerManager::dismissHUDContainers();
    setExport(false, false);
    resetSelection();
    notice(exportFailedText());
}

// Checks the grabbed picture before it is saved. On success the export stays open for
// imageExportSaved() to close; on refusal exportGrabFailed() has closed it already.
bool ConversationPage::acceptExportImage(const QVariant &image)
{
    const QImage picture = image.value<QImage>();
    // A value that is no image gives a null QImage. The product is taken in 64 bits: 50000 × 50000
    // is 2,500,000,000, more than a 32-bit int holds.
    if (picture.isNull() || qint64(picture.width()) * picture.height() > kMaxExportPixels) {
        exportGrabFailed();
        return false;
    }
    ContainerManager::dismissHUDContainers();
    return true;
}

void ConversationPage::imageExportSaved(bool success, bool cancelled)
{
    ContainerManager::dismissHUDContainers();
    setExport(false, false);
    resetSelection();
    // A cancelled save ends without a message; if both flags are set, success wins.
    if (cancelled && !success)
        return;
    notice(success ? exportSavedText() : saveFailedText());
}

// --- attachments

QString ConversationPage::pickerFailedText(const QString &description)
{
    return QStringLiteral("❌") + accountLocalized(QStringLiteral("相册发生错误"))
        + QStringLiteral("：") + description;
}

void ConversationPage::attachImages(const QList<QUrl> &files)
{
    if (!m_viewModel)
        return;
    // Counted up for plain pictures too, so that a conversion still running from an earlier pick
    // finds its number outdated and gives up.
    const int attach = ++m_attach;
    // Qt reads no HEIC or HEIF here: such a picture is attached as the PNG made of it, off the
    // window's thread.
    if (std::any_of(files.begin(), files.end(),
            [](const QUrl &file) { return heif::isHeifFile(file.toLocalFile()); })) {
        // QCoro starts the task at once and lets it run on after this object is dropped.
        QCoro::Task<> task = convertAttached(this, files, attach);
        Q_UNUSED(task)
        return;
    }
    m_viewModel->setInputImageURLs(files);
}

// Builds the attachment list in the order picked, with HEIF files replaced by new PNGs: a.jpg,
// b.heic becomes a.jpg and the PNG of b. It is all or nothing, so one failed conversion leaves
// none of the pick attached.
QCoro::Task<> ConversationPage::convertAttached(
    QPointer<ConversationPage> self, QList<QUrl> files, int attach)
{
    QList<QUrl> urls;
    QStringList made;
    const auto drop = [&made] {
        for (const QString &path : std::as_const(made))
            QFile::remove(path);
    };
    for (const QUrl &file : std::as_const(files)) {
        if (!heif::isHeifFile(file.toLocalFile())) {
            urls << file;
            continue;
        }
        const heif::Converted converted = co_await heif::convertToPngLater(file.toLocalFile());
        // Noted before the checks below, so drop() also deletes the PNG made just now.
        if (converted.png)
            made << *converted.png;
        // A closed screen or a later pick: what was made here is not wanted.
        if (!self || attach != self->m_attach || !self->m_viewModel) {
            drop();
            co_return;
        }
        if (!converted.png) {
            drop();
            self->attachFailed(converted.error);
            co_return;
        }
        urls << QUrl::fromLocalFile(*converted.png);
    }
    // From here the page owns the PNG files, and removeMadePictures() deletes them once they are
    // no longer attached.
    self->m_madePictures << made;
    self->m_viewModel->setInputImageURLs(urls);
}

// Deletes the PNGs the bar no longer holds. With a.png and b.png made and only b.png attached,
// a.png goes; with all set both go.
void ConversationPage::removeMadePictures(bool all)
{
    const QList<QUrl> attached
        = (m_viewModel && !all) ? m_viewModel->inputImageURLs() : QList<QUrl>();
    m_madePictures.removeIf([&attached](const QString &path) {
        if (attached.contains(QUrl::fromLocalFile(path)))
            return false;
        QFile::remove(path);
        return true;
    });
}

void ConversationPage::attachFailed(const QString &description)
{
    // Makes a conversion still running give up, so it cannot attach its pictures after the failure
    // was shown.
    ++m_attach;
    notice(pickerFailedText(description));
    if (m_viewModel)
        m_viewModel->setInputImageURLs({});
}

void ConversationPage::notice(const QString &title, double seconds)
{
    Q_EMIT noticeShown(title, seconds);
    ContainerManager::showHUDMessage(title, std::nullopt, std::nullopt, false, seconds);
}

// True means the tap was used up: the first one only sets the flag and shows the hint, and callers
// must stop.
bool ConversationPage::firstUseGate()
{
    if (keys::firstUseCommands().value())
        return false;
    keys::firstUseCommands().setValue(true);
    notice(firstUseText(), 5);
    return true;
}

QString ConversationPage::phraseText(const QString &displayName, const QString &content)
{
    // A phrase without content is sent as its own name.
    return content.isEmpty() ? displayName : content;
}

void ConversationPage::sendPhrase(const QString &displayName, const QString &content)
{
    // The gate is asked first, so the hint uses up the first tap even on a page without a
    // conversation.
    if (firstUseGate() || !m_viewModel)
        return;
    auto task = m_viewModel->send(phraseText(displayName, content));
    Q_UNUSED(task);
}

void ConversationPage::appendPhrase(const QString &displayName, const QString &content)
{
    if (firstUseGate() || !m_viewModel)
        return;
    // Joined without a space: input "ab" and phrase "cd" give "abcd".
    m_viewModel->setInputMessage(m_viewModel->inputMessage() + phraseText(displayName, content));
}

void ConversationPage::hideKeyboard()
{
    NotificationBus::shared().post(QLatin1String(kHiddenTextKeyBoard));
}

QString ConversationPage::firstUseText()
{
    return tr("这是你第一次尝试命令\n单击命令可快速发送，长按可加入输入框");
}

} // namespace quillora
