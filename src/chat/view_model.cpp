#include "chat/view_model.h"

#include "bots/bot_gpt_manager.h"
#include "bots/bot_request.h"
#include "bots/prompter.h"
#include "bots/stream_text.h"
#include "chat/exchange_bookkeeping.h"
#include "chat/gpt3_tokenizer.h"
#include "chat/logging.h"
#include "chat/markdown_stream_parser.h"
#include "chat/speech_handler.h"
#include "foundation/banners.h"
#include "foundation/chat_config.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_keys.h"
#include "modelapi/settings_keys.h"
#include "server/main_user.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace quillora {

namespace {

QPointer<ViewModel> &focusedViewModel()
{
    static QPointer<ViewModel> focused;
    return focused;
}

std::function<void()> &signInPresenter()
{
    static std::function<void()> presenter;
    return presenter;
}

void presentSignIn()
{
    if (signInPresenter()) {
        signInPresenter()();
        return;
    }
    // The main view answers this name with its banner and the sign-in sheet.
    NotificationBus::shared().post(QStringLiteral("JWTExpired"));
}

std::optional<QStringList> optionalList(const QStringList &list)
{
    return list.isEmpty() ? std::nullopt : std::optional(list);
}

// Resumes the awaiting coroutine from the event loop. Values a stream hands over as fast as
// they are taken resume the taker inside the stream's own resumption, one call deeper for each
// where the compiler makes no tail call of it (sanitizer and debug builds); a turn through the
// event loop now and then unwinds that.
struct QueuedResume
{
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

// Values taken from a stream between two turns through the event loop.
constexpr int kValuesPerTurn = 32;

// Clears what an exchange borrowed from the frame that runs it, once that frame ends.
struct SnapshotScope
{
    std::function<UserChatGPTPair(const QString &)> *slot;
    ~SnapshotScope() { *slot = nullptr; }
};

// A failed or unfinished exchange with what had arrived of its answer; an empty answer leaves
// the mark as the answer, as a failure without text is kept.
UserChatGPTPair markedPair(const QString &question, const QStringList &imageURLs,
    const QString &shown, const QString &mark, const std::optional<UserChatCoreUsage> &usage)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = question;
    pair.userImages = optionalList(imageURLs);
    const bool unfinished = mark == exchange::translated(exchange::kUnfinishedText);
    pair.gpt = shown.isEmpty() && !unfinished ? mark : shown;
    if (!shown.isEmpty() || unfinished)
        pair.gptError = mark;
    pair.coreUsage = usage;
    pair.timestamp = QDateTime::currentDateTimeUtc();
    return pair;
}

// Every engine alive in this process: an exchange one of them stores (a bus call's, from the
// command line) reaches the others over the same conversation, so an open screen shows it and
// carries it as context.
QList<ViewModel *> &liveEngines()
{
    static QList<ViewModel *> engines;
    return engines;
}

} // namespace

// One turn's request as it goes out: made on a pool thread, since a long history takes longer
// to read, count and write than a frame lasts.
struct OutgoingRequest
{
    // None: the bot's stored request cannot be read.
    std::optional<TypedRequest> request;
    bool streamFlag = false;
    // The body as it goes on the wire, or why it cannot be written.
    std::optional<QByteArray> body;
    std::exception_ptr bodyError;
    // What the prompt's estimate counts.
    std::optional<QString> promptText;
};

namespace {

// The stored request as a conversation of this kind sends it; nothing when absent or unreadable.
std::optional<TypedRequest> typedRequest(bool chat, const QByteArray &storedUtf8)
{
    if (storedUtf8.isNull())
        return std::nullopt;
    const auto stored = decodeStoredRequest(storedUtf8);
    if (!stored)
        return std::nullopt;
    if (chat) {
        if (auto request = chatRequest(*stored); request && request->bodyData)
            return TypedRequest(std::move(*request));
        return std::nullopt;
    }
    if (auto request = completionRequest(*stored); request && request->bodyData)
        return TypedRequest(std::move(*request));
    return std::nullopt;
}

// What one message needs of the conversation, taken on the window's thread; the request is
// made of it on a pool thread.
struct RequestDraft
{
    bool chat = true;
    BotAPIType apiType = BotAPIType::chatgpt;
    QByteArray stored;
    QList<ChatMessage> messages;
    QString prompt;
    qint64 contextLimit = 0;
    std::optional<bool> stream;
};

// The bot's stored request with the message: its history replaced by the conversation's own,
// the answer's allowance and the stream flag set.
std::optional<TypedRequest> draftedRequest(const RequestDraft &draft)
{
    std::optional<TypedRequest> built = typedRequest(draft.chat, draft.stored);
    if (!built)
        return std::nullopt;
    if (draft.apiType == BotAPIType::chatgpt) {
        if (auto *chat = std::get_if<CreateChatRequest>(&*built)) {
            chat->bodyData->messages = draft.messages;
            Gpt3Tokenizer tokenizer;
            chat->bodyData->maxTokens = exchange::maxAnswerTokens(
                draft.contextLimit, exchange::messageTokens(draft.messages, tokenizer));
            // A pool thread keeps no merged pieces of a history it may not see again.
            Gpt3Tokenizer::clearCache();
            if (draft.stream)
                chat->bodyData->stream = *draft.stream;
        }
    } else if (draft.apiType == BotAPIType::completions) {
        if (auto *completion = std::get_if<CreateCompletionRequest>(&*built)) {
            completion->bodyData->prompts = QStringList {draft.prompt};
            if (draft.stream)
                completion->bodyData->stream = *draft.stream;
        }
    }
    return built;
}

OutgoingRequest makeOutgoing(std::optional<TypedRequest> request, std::optional<bool> stream)
{
    OutgoingRequest out;
    if (!request)
        return out;
    std::visit(
        [&](auto &req) {
            out.streamFlag = stream.value_or(req.bodyData ? req.bodyData->stream : false);
            if (!req.bodyData)
                return;
            req.bodyData->stream = out.streamFlag;
            if constexpr (std::is_same_v<std::decay_t<decltype(req)>, CreateChatRequest>)
                out.promptText = messagesJsonText(req.bodyData->messages);
            else
                out.promptText = req.bodyData->prompts.join(u',');
        },
        *request);
    try {
        out.body = std::visit(
            [](const auto &req) { return req.hasBodyData() ? req.jsonBody() : req.encodedBody(); },
            *request);
    } catch (...) {
        out.bodyError = std::current_exception();
    }
    out.request = std::move(request);
    return out;
}

QFuture<OutgoingRequest> outgoingLater(std::function<OutgoingRequest()> make)
{
    auto promise = std::make_shared<QPromise<OutgoingRequest>>();
    QFuture<OutgoingRequest> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, make = std::move(make)] {
        promise->addResult(make());
        promise->finish();
    });
    return future;
}

} // namespace

// One running exchange (or upload): what stop needs to reach it, and what the store holds of it.
struct ViewModel::Exchange
{
    bool cancelled = false;
    StreamHandle handle;
    QUuid rowId;
    // The exchange as stored when it was sent (its answer left out); none when the store did
    // not take it.
    std::optional<UserChatGPTPair> stored;
    // The length of the answer the store holds so far.
    qsizetype writtenLength = 0;
    // Its final state is in the store already (the program quit while it ran).
    bool settled = false;
    // The whole answer is in and only its count is awaited: a close meanwhile stores it answered.
    bool arrived = false;
    // The exchange as it stands, marked with this text; set while its answer is awaited.
    std::function<UserChatGPTPair(const QString &mark)> snapshot;
};

struct ViewModel::ExchangeResult
{
    bool ok = false;
    QString text; // the answer, or the error text
    QString partial; // of a failed exchange: the text that came before the failure
    std::optional<UserChatGPTPair> pair;
    QUuid rowId;
};

ViewModel::PairKind ViewModel::pairKindFor(BotAPIType apiType)
{
    return apiType == BotAPIType::completions ? PairKind::Completions : PairKind::Chat;
}

ViewModel::ViewModel(bool enableSpeech, Bot bot, QObject *parent)
    : ViewModel(pairKindFor(bot.apiType), enableSpeech, std::move(bot), nullptr, parent)
{
}

ViewModel::ViewModel(
    PairKind kind, bool enableSpeech, Bot bot, CoreDataStack *store, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_store(store ? store : &CoreDataStack::shared())
    , m_storeAlive(m_store)
    , m_bot(std::move(bot))
    , m_messages(new MessageListModel(this))
    , m_input(nullptr)
{
    init(enableSpeech);
}

ViewModel::ViewModel(PairKind kind, Bot bot, std::function<LateStore()> open, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_store(nullptr)
    , m_bot(std::move(bot))
    , m_messages(new MessageListModel(this))
    , m_input(nullptr)
    , m_openLateStore(std::move(open))
{
    init(false);
}

void ViewModel::init(bool enableSpeech)
{
    InputBar::Conversation conversation;
    conversation.exchangeRunning = [this] { return m_exchangeRunning; };
    conversation.expensiveModel = [this] { return isGPT4(model()); };
    conversation.notice = [this](const QString &title, double seconds) { notice(title, seconds); };
    conversation.dismissNotices = [this] {
        if (!m_noticeSink)
            Banners::dismiss();
    };
    conversation.send = [this](QString text, QStringList images) {
        return send(std::move(text), std::move(images), std::nullopt);
    };
    conversation.keyMissing = [] { return modelapi_settings::ownKeyMissing(); };
    m_input = new InputBar(std::move(conversation), this);
    connect(m_input, &InputBar::textChanged, this, &ViewModel::inputMessageChanged);
    connect(m_input, &InputBar::imageURLsChanged, this, &ViewModel::inputImageURLsChanged);
    connect(
        m_input, &InputBar::uploadProgressChanged, this, &ViewModel::uploadImageProgressChanged);
    connect(m_input, &InputBar::busyChanged, this, &ViewModel::busyChanged);
    m_enableSpeech = enableSpeech;
    m_selectedVoice = chineseVoiceOrDefault(keys::lastChineseVoice().value());
    QList<MessageRow> rows;
    const QString avatar = ChatConfig::avatarURL();
    for (const UserChatGPTPair &pair : m_bot.conversationPairs.value_or(QList<UserChatGPTPair>()))
        rows.append(MessageRow::fromPair(pair, avatar));
    m_messages->setRows(std::move(rows));
    m_accompanyWithContext = m_bot.accompanyWithContext.value_or(true);
    m_contextNum = m_bot.contextNum.value_or(keys::defaultContextNum().value());
    // Quitting mid-answer keeps the exchange as a stop would, while the store is still open.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ViewModel::settleRunning);
    liveEngines().append(this);
    m_sendChatConnection = connect(&NotificationBus::shared(), &NotificationBus::posted, this,
        [this](const QString &name, const QVariant &) {
            if (name == QLatin1String("SendChat"))
                handleSendChat();
        });
}

ViewModel::~ViewModel()
{
    qCDebug(lcChat) << "ViewModel deinit";
    liveEngines().removeOne(this);
    disconnect(m_sendChatConnection);
    // An exchange that cannot go on without its engine is kept as a stop keeps it.
    settleRunning();
    if (m_speechHandler) {
        m_speechHandler->cancelLiveListening();
        m_speechHandler->stopSpeaking();
        m_speechHandler->clearSynthesizer();
    }
}

void ViewModel::prependHistory(const QList<UserChatGPTPair> &older)
{
    m_olderPending = false;
    if (std::exchange(m_deletedWhilePending, false)) {
        // "Delete all" meant these too.
        for (const UserChatGPTPair &pair : older) {
            if (const StoreResult<void> deleted = m_store->deleteChatPair(pair); !deleted)
                qCDebug(lcChat).noquote()
                    << "exchange not deleted from the store:" << deleted.error().message;
        }
        m_clearedWhilePending = false;
        return;
    }
    if (older.isEmpty())
        return;
    const QList<UserChatGPTPair> newer = m_bot.conversationPairs.value_or(QList<UserChatGPTPair>());
    QList<UserChatGPTPair> pairs;
    pairs.reserve(older.size() + newer.size());
    pairs.append(older);
    pairs.append(newer);
    m_bot.conversationPairs = pairs;
    if (m_prompter) {
        // Kept as they are: the pairs are distinct, and sorting them out again costs the
        // square of a long conversation.
        QList<UserChatGPTPair> all = older;
        all.append(m_prompter->historyList().list());
        m_prompter->historyList() = TokenListBox<UserChatGPTPair>(std::move(all));
    }
    if (std::exchange(m_clearedWhilePending, false))
        return;
    // Room for the rows held too, which the model moves in after these: 10,000 rows moved
    // again into a larger block cost the window's thread some 5 ms.
    QList<MessageRow> rows;
    rows.reserve(older.size() + m_messages->rowCount());
    const QString avatar = ChatConfig::avatarURL();
    for (const UserChatGPTPair &pair : older)
        rows.append(MessageRow::fromPair(pair, avatar));
    m_messages->prepend(std::move(rows));
}

void ViewModel::takeStoredExchange(const UserChatGPTPair &pair)
{
    // After the running exchange, which was stored first: the rows keep the store's order.
    if (m_exchangeRunning) {
        m_storedElsewhere.append(pair);
        return;
    }
    QList<UserChatGPTPair> pairs = m_bot.conversationPairs.value_or(QList<UserChatGPTPair>());
    pairs.append(pair);
    m_bot.conversationPairs = std::move(pairs);
    if (m_prompter)
        m_prompter->historyList().append(pair);
    m_messages->append(MessageRow::fromPair(pair, ChatConfig::avatarURL()));
}

void ViewModel::attach(const Bot &stored)
{
    m_detached = false;
    m_requestInStore = false;
    Bot bot = stored;
    bot.conversationPairs = m_bot.conversationPairs;
    if (!bot.extra)
        bot.extra = m_bot.extra;
    m_bot = std::move(bot);
    const bool context = m_bot.accompanyWithContext.value_or(true);
    const qint64 count = m_bot.contextNum.value_or(keys::defaultContextNum().value());
    if (context != m_accompanyWithContext) {
        m_accompanyWithContext = context;
        Q_EMIT accompanyWithContextChanged();
    }
    if (count != m_contextNum) {
        m_contextNum = count;
        Q_EMIT contextNumChanged();
    }
    Q_EMIT initialBotChanged();
}

Prompter &ViewModel::prompter()
{
    if (!m_prompter) {
        BotBinding binding;
        binding.get = [this]() -> std::optional<Bot> { return m_bot; };
        binding.modify = [this](const std::function<void(Bot &)> &change) {
            // A change may reach into the request (deleted exchanges leave its history).
            holdRequest();
            change(m_bot);
            Q_EMIT initialBotChanged();
        };
        m_prompter = std::make_unique<Prompter>(
            std::move(binding), [this] { return m_contextNum; },
            m_bot.conversationPairs.value_or(QList<UserChatGPTPair>()), m_store);
    }
    return *m_prompter;
}

Model::GPT3 ViewModel::model() const
{
    return gpt3Model(m_bot);
}

std::optional<TypedRequest> ViewModel::request() const
{
    if (m_requestInStore) {
        if (!m_storeAlive)
            return std::nullopt;
        const StoreResult<Bot> stored = m_store->bot(m_bot.id, 0);
        return stored ? typedRequest(m_kind == PairKind::Chat, stored.value().storedRequestUtf8())
                      : std::nullopt;
    }
    return typedRequest(m_kind == PairKind::Chat, m_bot.storedRequestUtf8());
}

const Bot &ViewModel::botWithRequest()
{
    holdRequest();
    return m_bot;
}

bool ViewModel::holdRequest()
{
    if (!m_requestInStore)
        return true;
    if (!m_storeAlive)
        return false;
    const StoreResult<Bot> stored = m_store->bot(m_bot.id, 0);
    if (!stored) {
        qCWarning(lcChat).noquote() << "stored request not read:" << stored.error().message;
        return false;
    }
    m_bot.restoreStoredRequestUtf8(stored.value().storedRequestUtf8());
    m_requestInStore = false;
    return true;
}

// --- properties

void ViewModel::setAccompanyWithContext(bool on)
{
    const bool changed = m_accompanyWithContext != on;
    m_accompanyWithContext = on;
    m_bot.accompanyWithContext = on;
    if (changed)
        Q_EMIT accompanyWithContextChanged();
    Q_EMIT initialBotChanged();
    saveBot();
}

void ViewModel::setContextNum(qint64 count)
{
    const bool changed = m_contextNum != count;
    m_contextNum = count;
    m_bot.contextNum = count;
    if (changed)
        Q_EMIT contextNumChanged();
    Q_EMIT initialBotChanged();
    saveBot();
}

bool ViewModel::saveBot()
{
    // Written whole: the request the engine let go of goes back with the rest.
    if (!holdRequest()) {
        reportSaveFailure(QStringLiteral("bot"), QStringLiteral("the stored request was not read"));
        return false;
    }
    const StoreResult<Bot> saved = m_store->updateBot(m_bot);
    if (saved)
        return true;
    reportSaveFailure(QStringLiteral("bot"), saved.error().message);
    return false;
}

void ViewModel::reportSaveFailure(const QString &what, const QString &why)
{
    // A conversation that was never stored has nowhere to keep anything; that is no fault.
    if (m_bot.id.kind() != WrappedID::Kind::ObjectID) {
        qCDebug(lcChat).noquote() << what << "not stored:" << why;
        return;
    }
    qCWarning(lcChat).noquote() << what << "not stored:" << why;
    const QString text = saveFailedText();
    notice(text, 2.5);
    Q_EMIT saveFailed(text);
}

bool ViewModel::renameBot(const QString &title)
{
    m_bot.title = title;
    Q_EMIT initialBotChanged();
    return saveBot();
}

StoreResult<Bot> ViewModel::saveBotEdits(const Bot &edited, const QList<UserCommonWord> &words)
{
    // The editor's copy was taken when it opened; exchanges and menu actions since then changed
    // the conversation's own fields, which must not go back.
    Bot next = edited;
    next.title = m_bot.title;
    next.favorited = m_bot.favorited;
    next.accompanyWithContext = m_bot.accompanyWithContext;
    next.contextNum = m_bot.contextNum;
    next.extra = m_bot.extra;
    next.conversationPairs = m_bot.conversationPairs;
    if (m_bot.id.kind() == WrappedID::Kind::ObjectID) {
        StoreResult<Bot> saved = m_store->saveBotEdits(next, words);
        if (!saved)
            return saved;
        next = *saved;
        next.conversationPairs = m_bot.conversationPairs;
    } else {
        // A conversation that was never stored keeps the edits for as long as it is open.
        QList<UserCommonWord> kept;
        for (const UserCommonWord &word : words)
            if (!word.displayName.isEmpty())
                kept.append(word);
        next.commonWords = kept;
    }
    m_bot = next;
    Q_EMIT initialBotChanged();
    return m_bot;
}

bool ViewModel::toggleFavorite()
{
    m_bot.favorited = !m_bot.favorited;
    Q_EMIT initialBotChanged();
    return saveBot();
}

bool ViewModel::setBasePrompt(const QString &basePrompt)
{
    m_bot.basePrompt = basePrompt;
    Q_EMIT initialBotChanged();
    return saveBot();
}

bool ViewModel::selectModel(const QString &modelName)
{
    if (!holdRequest()) {
        reportSaveFailure(QStringLiteral("bot"), QStringLiteral("the stored request was not read"));
        return false;
    }
    // The stored request announces the change, so the per-bot model cache follows.
    updateStoredRequest(m_bot, QStringLiteral("model"), modelName);
    Q_EMIT initialBotChanged();
    return saveBot();
}

QString ViewModel::modelName() const
{
    return modelId(model());
}

void ViewModel::setSelectedVoice(ChineseVoice voice)
{
    const bool changed = m_selectedVoice != voice;
    m_selectedVoice = voice;
    keys::lastChineseVoice().setValue(rawValue(voice));
    if (m_speechHandler)
        m_speechHandler->configureVoice();
    if (changed)
        Q_EMIT selectedVoiceChanged();
}

QString ViewModel::selectedVoiceName() const
{
    return rawValue(m_selectedVoice);
}

void ViewModel::setSelectedVoiceName(const QString &name)
{
    if (const auto voice = chineseVoiceFromRawValue(name))
        setSelectedVoice(*voice);
}

void ViewModel::setLiveChatMode(bool on)
{
    if (m_liveChatMode == on)
        return;
    m_liveChatMode = on;
    Q_EMIT liveChatModeChanged();
}

bool ViewModel::isLastMessageStreaming() const
{
    const MessageRow *last = m_messages->last();
    return last && last->isInteractingWithChatGPT;
}

bool ViewModel::hasFocus() const
{
    return focusedViewModel() == this;
}

void ViewModel::setFocused(bool focused)
{
    QPointer<ViewModel> &current = focusedViewModel();
    QPointer<ViewModel> previous = current;
    if (focused)
        current = this;
    else if (current == this)
        current = nullptr;
    if (previous != current) {
        if (previous)
            Q_EMIT previous->focusedChanged();
        if (current)
            Q_EMIT current->focusedChanged();
    }
}

void ViewModel::setExchangeRunning(bool on)
{
    if (m_exchangeRunning == on)
        return;
    m_exchangeRunning = on;
    // The bar's busy state is the engine's too (it forwards the signal).
    m_input->exchangeStateChanged();
    if (!on) {
        for (const UserChatGPTPair &pair : std::exchange(m_storedElsewhere, {}))
            takeStoredExchange(pair);
    }
}

void ViewModel::notice(const QString &title, double seconds)
{
    if (m_noticeSink)
        m_noticeSink(title, seconds);
    else
        Banners::show(title, seconds);
}

void ViewModel::setSignInPresenter(std::function<void()> presenter)
{
    signInPresenter() = std::move(presenter);
}

void ViewModel::requestSignIn()
{
    presentSignIn();
}

QString ViewModel::emptyInputText()
{
    return tr("出错了，输入内容为空");
}

QString ViewModel::answerTooLongText()
{
    return tr("回复过长，已停止接收");
}

QString ViewModel::saveFailedText()
{
    return tr("❌ 对话保存失败");
}

Client ViewModel::makeClient() const
{
    return m_clientFactory ? m_clientFactory() : Client::fromSettings();
}

QCoro::Task<> ViewModel::readyForClient() const
{
    if (m_waitBeforeClient) {
        auto waiting = m_waitBeforeClient();
        co_await std::move(waiting);
    }
}

// --- submitting

void ViewModel::handleSendChat()
{
    // The hot key means the conversation in front of the user, not every open one.
    if (hasFocus())
        submitInput();
}

void ViewModel::submitInput()
{
    auto task = submitInputTask();
    Q_UNUSED(task);
}

QCoro::Task<void> ViewModel::submitInputTask()
{
    return m_input->submitTask();
}

// --- sending

QCoro::Task<ChatReply> ViewModel::send(
    QString text, QStringList imageURLs, std::optional<bool> stream)
{
    if (text.isEmpty())
        co_return ChatReply::failed(emptyInputText());
    // A bot the engine cannot send for says why rather than failing without a word.
    if (!m_requestInStore && m_bot.storedRequestUtf8().isEmpty())
        co_return ChatReply::failed(sendRefusal(m_bot));
    if (m_exchangeRunning)
        co_return ChatReply::failed(busyText());
    if (m_requestInStore) {
        if (m_storeAlive) {
            // Read off this thread, busy meanwhile so that no other message starts.
            QPointer<ViewModel> self(this);
            setExchangeRunning(true);
            auto reading = storedRequestLater();
            const StoreResult<QByteArray> read = co_await std::move(reading);
            if (!self)
                co_return ChatReply::nothing();
            setExchangeRunning(false);
            if (read && m_requestInStore) {
                m_bot.restoreStoredRequestUtf8(read.value());
                m_requestInStore = false;
            }
        }
        if (!holdRequest() || m_bot.storedRequestUtf8().isEmpty())
            co_return ChatReply::failed(sendRefusal(m_bot));
    }
    RequestDraft draft;
    draft.chat = m_kind == PairKind::Chat;
    draft.apiType = m_bot.apiType;
    draft.stored = m_bot.storedRequestUtf8();
    draft.stream = stream;
    const std::optional<QStringList> images = optionalList(imageURLs);
    if (m_bot.apiType == BotAPIType::chatgpt) {
        draft.messages = prompter().chatMessages(text, images, m_accompanyWithContext, true);
        draft.contextLimit = contextTokenLimit(model());
    } else if (m_bot.apiType == BotAPIType::completions) {
        draft.prompt = prompter().completionPrompt(text, m_accompanyWithContext, true);
    }
    auto task = runTurn(std::move(text), std::move(imageURLs),
        [draft = std::move(draft)] { return makeOutgoing(draftedRequest(draft), draft.stream); });
    co_return co_await std::move(task);
}

QCoro::Task<ChatReply> ViewModel::sendRequest(
    QString text, QStringList imageURLs, std::optional<bool> stream, TypedRequest request)
{
    auto task = runTurn(std::move(text), std::move(imageURLs),
        [request = std::move(request), stream] { return makeOutgoing(request, stream); });
    co_return co_await std::move(task);
}

QCoro::Task<ChatReply> ViewModel::runTurn(
    QString text, QStringList imageURLs, std::function<OutgoingRequest()> make)
{
    QPointer<ViewModel> self(this);
    if (m_exchangeRunning)
        co_return ChatReply::failed(busyText());
    auto exchange = std::make_shared<Exchange>();
    m_running.append(exchange);
    setExchangeRunning(true);
    // While the request is made, a stop cancels it before it leaves and a close keeps the
    // question as a stop does.
    exchange->snapshot = [&text, &imageURLs](const QString &mark) {
        return markedPair(text, imageURLs, QString(), mark, std::nullopt);
    };
    const SnapshotScope snapshotScope {&exchange->snapshot};
    // The question shows at once; its answer's row follows the request.
    MessageRow row;
    row.id = QUuid::createUuid();
    row.timeStamp = QDateTime::currentDateTime();
    row.isInteractingWithChatGPT = true;
    row.sendImage = ChatConfig::avatarURL();
    row.sendText = text;
    row.sendImageURLs = imageURLs;
    row.responseImage = QString::fromLatin1(kAssistantAvatar);
    exchange->rowId = row.id;
    m_messages->append(std::move(row));
    Q_EMIT busyChanged();
    // Its client is made again once the request is: the secrets it carries may come meanwhile.
    if (m_connectsAhead)
        makeClient().requestHandler().connectAhead(CreateChatRequest());
    OutgoingRequest out;
    if (m_makesRequestsOnThePool) {
        auto making = outgoingLater(std::move(make));
        out = co_await std::move(making);
    } else {
        out = make();
    }
    if (!self)
        co_return ChatReply::failed(exchange::translated(exchange::kCancelledText));
    exchange->snapshot = nullptr;
    // A conversation serves the API type of its bot with its own kind of request only.
    const bool chat = out.request && std::holds_alternative<CreateChatRequest>(*out.request);
    const bool served = out.request
        && (chat ? m_kind == PairKind::Chat && m_bot.apiType == BotAPIType::chatgpt
                 : m_kind == PairKind::Completions && m_bot.apiType == BotAPIType::completions);
    if (!served) {
        m_running.removeAll(exchange);
        m_messages->remove(exchange->rowId);
        setExchangeRunning(false);
        if (!out.request) {
            qCDebug(lcChat) << "NO Request";
            co_return ChatReply::failed(sendRefusal(m_bot));
        }
        co_return ChatReply::nothing();
    }

    auto ready = readyForClient();
    co_await std::move(ready);
    if (!self)
        co_return ChatReply::failed(exchange::translated(exchange::kCancelledText));
    const Client client = makeClient();
    const bool flag = out.streamFlag;
    std::optional<TypedRequest> request = std::move(out.request);
    ExchangeResult result;
    if (chat) {
        CreateChatRequest req = std::get<CreateChatRequest>(std::move(*request));
        std::optional<QString> fallback;
        if (req.bodyData && modelFromName(req.bodyData->model))
            fallback = req.bodyData->model;
        qCDebug(lcChat).noquote() << "requesString: "
                                  << out.promptText.value_or(QStringLiteral("nil")).size()
                                  << "characters";
        auto task = runExchange<Chat>(exchange, text, imageURLs, flag, client.chats->requestHandler,
            req, std::move(out), fallback);
        result = co_await std::move(task);
        if (!self)
            co_return result.ok ? ChatReply::answer(result.text) : ChatReply::failed(result.text);
        if (result.ok && req.bodyData)
            req.bodyData->messages.append(ChatMessage(ChatMessage::Role::assistant, result.text));
        request = std::move(req);
    } else {
        CreateCompletionRequest req = std::get<CreateCompletionRequest>(std::move(*request));
        auto task = runExchange<Completion>(exchange, text, imageURLs, flag,
            client.completions->requestHandler, req, std::move(out), std::nullopt);
        result = co_await std::move(task);
        if (!self)
            co_return result.ok ? ChatReply::answer(result.text) : ChatReply::failed(result.text);
        if (result.ok && req.bodyData)
            req.bodyData->prompts = QStringList {req.bodyData->prompts.value(0) + result.text};
        request = std::move(req);
    }
    // A failed turn leaves the stored request as it was: no empty answer is folded into it.
    // The conversation stays busy until its bot is saved, so that no later turn is overtaken.
    auto saving = saveExchange(
        exchange, result.ok ? std::move(request) : std::nullopt, result.pair, result.rowId);
    const bool saved = co_await std::move(saving);
    if (self)
        setExchangeRunning(false);
    ChatReply reply = result.ok ? ChatReply::answer(result.text) : ChatReply::failed(result.text);
    reply.partial = result.partial;
    reply.notSaved = !saved;
    co_return reply;
}

template<class Result, class Req>
QCoro::Task<ViewModel::ExchangeResult> ViewModel::runExchange(std::shared_ptr<Exchange> exchange,
    QString text, QStringList imageURLs, bool streamFlag, RequestHandler handler, Req request,
    OutgoingRequest outgoing, std::optional<QString> fallbackModel)
{
    const std::optional<QString> promptText = std::move(outgoing.promptText);
    QPointer<ViewModel> self(this);
    auto headers = std::make_shared<std::optional<HeaderList>>();
    // The request leaves first: the prompt's estimate loads the tokenizer's vocabulary, which
    // takes longer than a local server takes to answer, so it is made while the server works.
    // A request that cannot be made fails below, as the exchange's failure.
    // Callables passed from a coroutine are named locals: GCC 12 misplaces such temporaries.
    const HeadersHandler onHeaders = [headers](const HeaderList &list) { *headers = list; };
    std::optional<ResponseStream<Result>> answer;
    std::exception_ptr notSent = outgoing.bodyError;
    if (exchange->cancelled && !notSent)
        notSent = std::make_exception_ptr(ModelApiError(
            ModelApiError::Kind::Cancelled, exchange::translated(exchange::kCancelledText)));
    try {
        // An answer not streamed is read as it arrives all the same: what came before a fault
        // stays, and no second copy of it is held.
        if (!notSent) {
            answer.emplace(streamFlag
                    ? handler.template streamEncoded<Result>(
                        request, std::move(outgoing.body), onHeaders)
                    : handler.template oneShotEncoded<Result>(request, std::move(outgoing.body)));
            exchange->handle = answer->handle();
        }
    } catch (...) {
        notSent = std::current_exception();
    }
    exchange::Tally tally(
        std::nullopt, fallbackModel, exchange::kMarkdownIntervalMs, m_maxAnswerLength);
    tally.setUserSink([](const QJsonObject &user) { mergeUser(user); });
    tally.setParsesMarkdown(m_parsesMarkdown);

    if (fallbackModel) {
        m_messages->update(exchange->rowId, std::function<void(RowEdit &)>([&](RowEdit &r) {
            r.set(&MessageRow::modelName, fallbackModel, MessageListModel::ModelNameRole);
        }));
    }

    std::optional<exchange::FailureText> failure;

    const auto cancelled = [&exchange] { return exchange->cancelled; };
    const auto cancelledError = [] {
        return ModelApiError(
            ModelApiError::Kind::Cancelled, exchange::translated(exchange::kCancelledText));
    };
    // The row's text is the only copy of the answer: a row removed from the view meanwhile is
    // kept here, and the exchange goes on with it and ends as it would.
    std::optional<MessageRow> orphan;
    QObject watcher;
    const auto keepRow = [this, &orphan, id = exchange->rowId] {
        if (!orphan) {
            if (const MessageRow *r = m_messages->find(id))
                orphan = *r;
        }
    };
    connect(m_messages, &QAbstractItemModel::modelAboutToBeReset, &watcher, keepRow);
    connect(m_messages, &QAbstractItemModel::rowsAboutToBeRemoved, &watcher, keepRow);
    const auto apply = [&](const std::function<bool(exchange::Tally &, RowEdit &)> &step) {
        bool ok = true;
        const std::function<void(RowEdit &)> edit = [&](RowEdit &r) { ok = step(tally, r); };
        if (!m_messages->update(exchange->rowId, edit)) {
            if (!orphan)
                orphan.emplace();
            RowEdit r(*orphan);
            ok = step(tally, r);
        }
        return ok;
    };
    // Blocks of a long tail, parsed off the window's thread, show once ready, not only with
    // the next chunk.
    tally.setMarkdownReady([&apply] {
        apply([](exchange::Tally &t, RowEdit &r) {
            t.takeMarkdown(r);
            return true;
        });
    });

    // The prompt holds the whole history, long answers included: it is counted on the pool and
    // its count shown once made, unless the exchange has taken it already at its end.
    std::optional<QFuture<Usage>> promptCount;
    bool estimated = false;
    exchange->snapshot = [this, &orphan, &tally, &text, &imageURLs, &promptCount, &estimated,
                             &promptText, ex = exchange.get()](const QString &mark) {
        const MessageRow *r = m_messages->find(ex->rowId);
        const QString shown = r ? r->responseText : orphan ? orphan->responseText : QString();
        std::optional<Usage> usage = tally.usage();
        if (ex->arrived && !estimated && !tally.usageFromAnswer()) {
            // Closed while the prompt is counted: the whole answer is kept with its estimate.
            Gpt3Tokenizer tokenizer;
            usage = promptCount && promptCount->isFinished()
                ? promptCount->result()
                : exchange::estimatePromptUsage(promptText, tokenizer);
        }
        return markedPair(
            text, imageURLs, shown, mark, exchange::makeCoreUsage(usage, tally.fallbackModel()));
    };
    const SnapshotScope snapshotScope {&exchange->snapshot};
    const auto takeEstimate = [&](const Usage &usage) {
        if (estimated)
            return;
        estimated = true;
        apply([&](exchange::Tally &t, RowEdit &r) {
            t.setEstimate(usage, r);
            return true;
        });
    };
    const auto estimate = [&] {
        if (promptCount || tally.usageFromAnswer())
            return;
        promptCount = exchange::estimatePromptUsageLater(promptText);
        promptCount->then(&watcher, [&takeEstimate](const Usage &usage) { takeEstimate(usage); });
    };
    QTimer progress;
    progress.setInterval(int(exchange::kProgressWriteMs));
    connect(&progress, &QTimer::timeout, &watcher, [this, exchange, &estimate] {
        if (!m_estimatesAtOnce)
            estimate();
        storeProgress(*exchange);
    });

    if (answer) {
        auto sent = answer->sent();
        co_await std::move(sent);
        if (!self)
            co_return ExchangeResult {};
    }
    // The question is kept from the start, and what has arrived follows it a few seconds behind,
    // so that a program killed mid-answer loses neither. It is written once the request is out:
    // the store's write to disk then overlaps the server's work instead of delaying the request.
    const std::function<void()> keepQuestion = [this, exchange, &progress] {
        openLateStore();
        storeQuestion(*exchange);
        if (exchange->stored)
            progress.start();
    };
    // A store still opening is not waited for: a local server's answer is often in before it.
    std::optional<QObject> storeOpening;
    storeOpening.emplace();
    if (!m_openLateStore || !m_lateStoreOpening
        || !m_lateStoreOpening(&*storeOpening, keepQuestion))
        keepQuestion();
    if (m_estimatesAtOnce)
        estimate();

    try {
        if (notSent)
            std::rethrow_exception(notSent);
        if (cancelled())
            throw cancelledError();
        int taken = 0;
        auto generator = answer->values();
        auto beginOp = generator.begin();
        auto it = co_await std::move(beginOp);
        while (it != generator.end()) {
            if (!self) {
                answer->stop();
                co_return ExchangeResult {};
            }
            if (cancelled())
                throw cancelledError();
            const StreamText chunk = streamText(*it);
            const bool kept = apply([&](exchange::Tally &t, RowEdit &r) {
                return streamFlag ? t.addStreamed(chunk, r) : t.addWhole({chunk}, r);
            });
            if (!kept) {
                answer->stop();
                break;
            }
            if (++taken % kValuesPerTurn == 0) {
                co_await QueuedResume {};
                if (!self) {
                    answer->stop();
                    co_return ExchangeResult {};
                }
            }
            auto nextOp = ++it;
            co_await std::move(nextOp);
        }
    } catch (const ModelApiError &error) {
        failure
            = cancelled() ? exchange::failureText(cancelledError()) : exchange::failureText(error);
    } catch (const std::exception &error) {
        failure
            = exchange::FailureText {exchange::stripProviderNames(QString::fromUtf8(error.what()))};
    }
    if (!self)
        co_return ExchangeResult {};
    // Not stored yet: the question goes in with its answer (saveExchange()).
    storeOpening.reset();
    estimate();

    apply([](exchange::Tally &t, RowEdit &r) {
        t.settle(r);
        return true;
    });
    const MessageRow *current = m_messages->find(exchange->rowId);
    const QString shown = current ? current->responseText
        : orphan                  ? orphan->responseText
                                  : QString();
    if (!failure && tally.tooLong())
        failure = exchange::FailureText {answerTooLongText()};
    // The row and the exchange's snapshot stay with this frame while the workers count.
    exchange->arrived = !failure && !shown.isEmpty();
    if (promptCount && !estimated) {
        QFuture<Usage> counting = *promptCount;
        const Usage usage = co_await std::move(counting);
        if (!self)
            co_return ExchangeResult {};
        takeEstimate(usage);
    }
    if (!failure) {
        auto counted = tally.completedUsageLater(shown, *headers);
        std::optional<Usage> usage = co_await std::move(counted);
        if (!self)
            co_return ExchangeResult {};
        failure = tally.complete(shown, *headers, streamFlag, std::move(usage));
    }

    ExchangeResult result;
    result.rowId = exchange->rowId;
    if (!failure) {
        result.pair = prompter().appendPair(text, optionalList(imageURLs), shown,
            optionalList(tally.images()), true,
            exchange::makeCoreUsage(tally.usage(), tally.modelName()));
        result.ok = true;
        result.text = shown;
        const QDateTime stamp = result.pair->timestamp;
        m_messages->update(exchange->rowId,
            std::function<void(RowEdit &)>([&](RowEdit &r) { tally.finishAnswered(r, stamp); }));
        speakAnswer(shown, streamFlag);
    } else {
        if (failure->wantsSignIn)
            presentSignIn();
        result.text = failure->text;
        result.partial = shown;
        // What had arrived is kept with the failure, on screen and in the store.
        result.pair = shown.isEmpty()
            ? prompter().appendPair(text, std::nullopt, failure->text, std::nullopt, false,
                exchange::makeCoreUsage(tally.usage(), tally.fallbackModel()))
            : prompter().appendPair(text, std::nullopt, shown, std::nullopt, false,
                exchange::makeCoreUsage(tally.usage(), tally.fallbackModel()), failure->text);
        const QDateTime stamp = result.pair->timestamp;
        m_messages->update(exchange->rowId, std::function<void(RowEdit &)>([&](RowEdit &r) {
            tally.finishFailed(r, failure->text, stamp);
        }));
    }
    Q_EMIT busyChanged();
    co_return result;
}

void ViewModel::storeQuestion(Exchange &exchange)
{
    // A stop while the request went out has stored the exchange already.
    if (m_bot.id.kind() != WrappedID::Kind::ObjectID || !exchange.snapshot || exchange.settled
        || !m_storeAlive)
        return;
    const StoreResult<UserChatGPTPair> stored = m_store->insertChatPair(
        exchange.snapshot(exchange::translated(exchange::kUnfinishedText)), m_bot.id);
    if (!stored) {
        // The whole exchange is stored again when it ends, and a failure is told then.
        qCWarning(lcChat).noquote() << "question not stored:" << stored.error().message;
        return;
    }
    exchange.stored = stored.value();
    exchange.stored->gpt.clear();
}

void ViewModel::openLateStore()
{
    if (!m_openLateStore)
        return;
    const LateStore late = std::exchange(m_openLateStore, {})();
    m_store = late.store;
    m_storeAlive = late.store;
    // The request is made already: only where the bot is stored changes.
    m_bot.id = late.bot.id;
}

void ViewModel::storeProgress(Exchange &exchange)
{
    if (!exchange.stored || !exchange.snapshot || exchange.settled || !m_storeAlive)
        return;
    UserChatGPTPair pair = exchange.snapshot(exchange::translated(exchange::kUnfinishedText));
    if (pair.gpt.size() == exchange.writtenLength)
        return;
    pair.id = exchange.stored->id;
    const StoreResult<UserChatGPTPair> updated = m_store->updateChatPair(pair);
    if (!updated) {
        // Tried again two seconds on, and the end's save tells the user when it fails too.
        qCDebug(lcChat).noquote() << "answer so far not stored:" << updated.error().message;
        return;
    }
    // Only its length is kept: the row holds the text.
    exchange.writtenLength = pair.gpt.size();
}

void ViewModel::settleRunning()
{
    const QList<std::shared_ptr<Exchange>> running = m_running;
    for (const auto &exchange : running) {
        if (exchange->settled)
            continue;
        exchange->cancelled = true;
        if (exchange->snapshot && m_storeAlive && m_bot.id.kind() == WrappedID::Kind::ObjectID) {
            // Stored as a stop stores it: what had arrived, with the cancel mark.
            UserChatGPTPair pair
                = exchange->snapshot(exchange::translated(exchange::kCancelledText));
            if (exchange->arrived) {
                pair.gptError.reset();
                pair.resSuccess = true;
            }
            StoreResult<UserChatGPTPair> written = exchange->stored
                ? (pair.id = exchange->stored->id, m_store->updateChatPair(pair))
                : m_store->insertChatPair(pair, m_bot.id);
            if (written)
                exchange->settled = true;
            else
                qCWarning(lcChat).noquote()
                    << "exchange not stored at the end:" << written.error().message;
        }
        exchange->handle.stop();
    }
}

QCoro::Task<bool> ViewModel::saveExchange(std::shared_ptr<Exchange> exchangeRef,
    std::optional<TypedRequest> request, std::optional<UserChatGPTPair> pair, QUuid rowId)
{
    QPointer<ViewModel> self(this);
    Exchange &exchange = *exchangeRef;
    // Stored already when the program quit while it ran.
    if (exchange.settled) {
        m_running.removeAll(exchangeRef);
        co_return true;
    }
    if (pair) {
        // Written on the next turn, once a frame has shown the row's end; a close or a quit
        // meanwhile stores the exchange as it is.
        exchange.arrived = false;
        exchange.snapshot = [finished = *pair](const QString &) { return finished; };
        co_await QueuedResume {};
        if (!self)
            co_return true;
        exchange.snapshot = nullptr;
    }
    m_running.removeAll(exchangeRef);
    if (exchange.settled)
        co_return true;
    // A store opened only now takes the new bot, its exchange and its request in one commit.
    openLateStore();
    QString why;
    // Where the request is written at once after it, the answer commits with it: one commit,
    // and a process killed between the two keeps neither half (its answer was not shown yet).
    if (pair && request && m_store->writesAtOnce())
        m_store->joinNextWrite();
    // The exchange goes first and the stored request after it: each holds the whole answer
    // once more while the store writes it, and the request stays with the bot, so the two
    // copies are never in memory at the same time.
    if (pair) {
        UserChatGPTPair finished = *pair;
        if (exchange.stored) {
            finished.id = exchange.stored->id;
            finished.timestamp = exchange.stored->timestamp;
        }
        // The exchange stored when it was sent keeps its place: exchanges stay in the order asked.
        if (const StoreResult<UserChatGPTPair> stored = exchange.stored
                ? m_store->updateChatPair(finished)
                : m_store->insertChatPair(*pair, m_bot.id)) {
            // Later deletes reach the stored exchange by its store identifier.
            prompter().adoptStoredPair(pair->id, stored.value());
            if (m_bot.id.kind() == WrappedID::Kind::ObjectID) {
                const QList<ViewModel *> others = liveEngines();
                for (ViewModel *other : others) {
                    if (other != this && other->m_bot.id == m_bot.id)
                        other->takeStoredExchange(stored.value());
                }
            }
            const QDateTime storedAt = stored.value().timestamp;
            m_messages->update(rowId, std::function<void(RowEdit &)>([&](RowEdit &r) {
                r.set(&MessageRow::timeStamp, storedAt, MessageListModel::TimeStampRole);
            }));
        } else {
            why = stored.error().message;
        }
    }
    if (request && m_detached) {
        // Only the stamp: what the store holds now may be newer than this engine's copy.
        if (StoreResult<Bot> current = m_store->bot(m_bot.id)) {
            if (const StoreResult<Bot> updated = m_store->updateBot(current.value()); !updated)
                why = updated.error().message;
        }
    } else if (request) {
        // The model cache is told the chat request's model rather than decoding the text again.
        const auto *chat = std::get_if<CreateChatRequest>(&*request);
        std::optional<QString> model
            = chat && chat->bodyData ? std::optional(chat->bodyData->model) : std::nullopt;
        QByteArray encoded;
        if (m_makesRequestsOnThePool) {
            auto encoding = storedRequestUtf8Later(std::move(*request));
            encoded = co_await std::move(encoding);
            // A conversation closed meanwhile has its exchange stored; its next turn makes
            // the request again from the history.
            if (!self || !m_storeAlive)
                co_return why.isEmpty();
        } else {
            encoded = storedRequestUtf8(*request);
        }
        m_bot.setStoredRequestUtf8(std::move(encoded), std::move(model));
        m_requestInStore = false;
        const QByteArray written = m_bot.storedRequestUtf8();
        Q_EMIT initialBotChanged();
        // The store writes the request (the whole history) on its writer thread.
        const StoreResult<Bot> updated = co_await botStoredLater();
        if (!self)
            co_return why.isEmpty() && updated.ok();
        if (!updated) {
            why = updated.error().message;
        } else if (m_makesRequestsOnThePool && m_bot.id.objectID()
            && m_bot.storedRequestUtf8().constData() == written.constData()) {
            // Stored, and not changed since: the store's copy serves the next message, the
            // editor and the bot file, so the engine lets go of its own (the whole history).
            m_bot.restoreStoredRequestUtf8({});
            m_requestInStore = true;
        }
    }
    if (why.isEmpty())
        co_return true;
    // One banner for the exchange, whichever of its writes failed.
    reportSaveFailure(QStringLiteral("exchange"), why);
    co_return m_bot.id.kind() != WrappedID::Kind::ObjectID;
}

namespace {

// A store's answer as a future that is finished whatever comes: a store that goes first
// gives the closed store's answer.
template<class T> struct StoreAnswer
{
    QPromise<StoreResult<T>> promise;
    ~StoreAnswer()
    {
        if (promise.future().isFinished())
            return;
        promise.addResult(
            StoreError {StoreError::Kind::Unavailable, QStringLiteral("the store was closed")});
        promise.finish();
    }
    // What the store's callback is given.
    static std::pair<QFuture<StoreResult<T>>, std::function<void(StoreResult<T>)>> make()
    {
        auto settled = std::make_shared<StoreAnswer>();
        settled->promise.start();
        return {settled->promise.future(), [settled](StoreResult<T> answer) {
                    settled->promise.addResult(std::move(answer));
                    settled->promise.finish();
                }};
    }
};

} // namespace

QFuture<StoreResult<Bot>> ViewModel::botStoredLater()
{
    auto [future, done] = StoreAnswer<Bot>::make();
    m_store->updateBotInBackground(m_bot, this, std::move(done));
    return future;
}

QFuture<StoreResult<QByteArray>> ViewModel::storedRequestLater()
{
    auto [future, done] = StoreAnswer<QByteArray>::make();
    m_store->storedRequestInBackground(m_bot.id, this, std::move(done));
    return future;
}

void ViewModel::mergeUser(const QJsonObject &user)
{
    if (const auto record = QuilloraUser::fromServer(user))
        MainUser::merge(record);
}

void ViewModel::speakAnswer(const QString &text, bool streamed)
{
    if (text.isEmpty())
        return;
    const bool live = m_speechHandler && m_speechHandler->shouldSpeakUseAzure();
    const bool automatic = streamed && keys::autoSpeakResponse().value();
    if (!live && !automatic)
        return;
    SpeechHandler *handler = m_speechHandler ? m_speechHandler.get() : setupSpeechHandler();
    handler->speak(text);
}

// --- rows

QCoro::Task<ChatReply> ViewModel::retry(QUuid rowId)
{
    if (isBusy())
        co_return ChatReply::failed(busyText());
    const std::optional<MessageRow> row = m_messages->row(rowId);
    if (!row)
        co_return ChatReply::nothing();
    m_messages->remove(rowId);
    auto task = send(row->sendText, row->sendImageURLs, std::nullopt);
    co_return co_await std::move(task);
}

QCoro::Task<ChatReply> ViewModel::resend(QUuid rowId)
{
    if (isBusy())
        co_return ChatReply::failed(busyText());
    const std::optional<MessageRow> row = m_messages->row(rowId);
    if (!row)
        co_return ChatReply::nothing();
    auto task = send(row->sendText, row->sendImageURLs, std::nullopt);
    co_return co_await std::move(task);
}

void ViewModel::retry(const QString &rowId)
{
    auto task = retry(QUuid::fromString(rowId));
    Q_UNUSED(task);
}

void ViewModel::resend(const QString &rowId)
{
    auto task = resend(QUuid::fromString(rowId));
    Q_UNUSED(task);
}

void ViewModel::stop()
{
    m_input->cancelSubmit();
    for (const auto &exchange : std::as_const(m_running)) {
        exchange->cancelled = true;
        exchange->handle.stop();
    }
    if (m_speechHandler)
        m_speechHandler->stopSpeaking();
}

void ViewModel::clearMessages()
{
    m_clearedWhilePending = m_olderPending;
    m_messages->clear();
}

void ViewModel::deleteAllMessages()
{
    QList<QDateTime> stamps;
    for (const MessageRow &row : m_messages->rows())
        stamps << row.timeStamp;
    prompter().deletePairs(stamps);
    m_deletedWhilePending = m_olderPending;
    m_messages->clear();
}

void ViewModel::deleteMessages(const QList<MessageRow> &rows)
{
    QList<QDateTime> stamps;
    for (const MessageRow &row : rows)
        stamps << row.timeStamp;
    prompter().deletePairs(stamps);
    for (const MessageRow &row : rows)
        m_messages->removeEqual(row);
}

std::optional<Bot> ViewModel::saveAsTemplate()
{
    holdRequest();
    const std::optional<TypedRequest> current = request();
    if (!current)
        return std::nullopt;
    const std::optional<QString> text = storedRequestEncodeString(*current);
    if (!text)
        return std::nullopt;
    Bot copy(m_bot.id, m_bot.title, false, m_bot.apiType, *text, m_bot.basePrompt,
        prompter().historyPairs(), m_bot.commonWords.value_or(QList<UserCommonWord>()),
        QDateTime::currentDateTime(), m_bot.accompanyWithContext, m_bot.contextNum);
    const StoreResult<Bot> stored = m_store->insertBot(copy, BotType::templet());
    if (!stored) {
        qCWarning(lcChat).noquote() << "template not stored:" << stored.error().message;
        notice(stored.error().message, 2.5);
        return std::nullopt;
    }
    return copy;
}

std::optional<Bot> ViewModel::saveAsNewConversation()
{
    holdRequest();
    const std::optional<TypedRequest> current = request();
    const std::optional<QString> text
        = current ? storedRequestEncodeString(*current) : std::nullopt;
    Bot copy(m_bot.id, m_bot.title, m_bot.favorited, m_bot.apiType,
        text ? text : m_bot.storedRequestEncodeString(), m_bot.basePrompt, std::nullopt,
        m_bot.commonWords, QDateTime::currentDateTime(), m_accompanyWithContext, m_contextNum);
    const StoreResult<Bot> stored = m_store->insertBot(copy, BotType::conversaion());
    if (!stored) {
        qCDebug(lcChat).noquote() << "conversation not stored:" << stored.error().message;
        return std::nullopt;
    }
    return stored.value();
}

// --- speech

SpeechHandler *ViewModel::setupSpeechHandler()
{
    if (m_speechHandler)
        return m_speechHandler.get();
    QPointer<ViewModel> self(this);
    SpeechHandlerBindings bindings;
    bindings.liveUserText = [self] { return self ? self->inputMessage() : QString(); };
    bindings.setLiveUserText = [self](const QString &text) {
        if (self)
            self->setInputMessage(text);
    };
    bindings.liveChatMode = [self] { return self && self->liveChatMode(); };
    bindings.setLiveChatMode = [self](bool on) {
        if (self)
            self->setLiveChatMode(on);
    };
    bindings.voice = [self] { return self ? self->selectedVoice() : defaultChineseVoice(); };
    bindings.autoSendText = [self] {
        if (self)
            self->autoSendFromSpeech();
    };
    m_speechHandler = std::make_unique<SpeechHandler>(std::move(bindings), m_recognizer);
    if (m_noticeSink)
        m_speechHandler->setBannerSink([self](const QString &title) {
            if (self)
                self->notice(title, 2.5);
        });
    Q_EMIT speechHandlerChanged();
    return m_speechHandler.get();
}

void ViewModel::autoSendFromSpeech()
{
    QPointer<ViewModel> self(this);
    [](QPointer<ViewModel> self) -> QCoro::Task<void> {
        auto task = self->submitInputTask();
        co_await std::move(task);
        // The answer of that send has been handed to speech by now.
        if (self && self->m_speechHandler)
            self->m_speechHandler->setShouldSpeakUseAzure(false);
    }(self);
}

void ViewModel::speak(const QString &text)
{
    SpeechHandler *handler = setupSpeechHandler();
    handler->stopSpeaking();
    handler->speak(text);
}

void ViewModel::startLiveChat(std::optional<bool> flag)
{
    if (isLastMessageStreaming() || !flag || !*flag)
        return;
    setupSpeechHandler()->toggleLiveChat();
}

void ViewModel::screenDisappeared()
{
    if (!m_speechHandler)
        return;
    m_speechHandler->cancelLiveListening();
    m_speechHandler->stopSpeaking();
    m_speechHandler.reset();
    Q_EMIT speechHandlerChanged();
}

} // namespace quillora
