#pragma once

#include "bots/default_requests.h"
#include "chat/chinese_voice.h"
#include "chat/exchange_bookkeeping.h"
#include "chat/input_bar.h"
#include "chat/message_list_model.h"
#include "modelapi/client.h"
#include "store/bot.h"
#include "store/store_result.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace quillora {

class CoreDataStack;
class NetworkAPIInteractor;
struct OutgoingRequest;
class Prompter;
class SpeechHandler;
class SpeechRecognizer;

// What one message or question gave back: the answer, the text of a failure, or nothing at
// all (no request could be made: no stored request, an API type this conversation cannot
// serve). An answer and an error are never confused.
struct ChatReply
{
    enum class Outcome { Answer, Failed, Nothing };

    Outcome outcome = Outcome::Nothing;
    QString text;
    // The exchange ran but the store did not take it: it is gone once the conversation closes.
    bool notSaved = false;
    // Of a failure: the answer's text that had come before it (kept with the failure).
    QString partial;

    [[nodiscard]] static ChatReply answer(QString text)
    {
        return {Outcome::Answer, std::move(text), false, {}};
    }
    [[nodiscard]] static ChatReply failed(QString text)
    {
        return {Outcome::Failed, std::move(text), false, {}};
    }
    [[nodiscard]] static ChatReply nothing() { return {}; }
    [[nodiscard]] bool isAnswer() const { return outcome == Outcome::Answer; }
    friend bool operator==(const ChatReply &, const ChatReply &) = default;
};

// The conversation engine: the engine of one open conversation, its rows, its input, its
// context settings and voice, and the exchange that sends a message, streams the answer into a
// row, records the usage and stores the exchange (the per-chunk account is exchange::Tally).
// One exchange with rows runs at a time; stop cancels whatever runs. GUI thread only.
class ViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for an open conversation")
    Q_PROPERTY(quillora::MessageListModel *messages READ messages CONSTANT)
    // What the input bar binds to; the input properties below are the same state.
    Q_PROPERTY(quillora::InputBar *input READ input CONSTANT)
    Q_PROPERTY(
        QString inputMessage READ inputMessage WRITE setInputMessage NOTIFY inputMessageChanged)
    Q_PROPERTY(QList<QUrl> inputImageURLs READ inputImageURLs WRITE setInputImageURLs NOTIFY
            inputImageURLsChanged)
    // The fraction of the running image upload; undefined when none runs.
    Q_PROPERTY(QVariant uploadImageProgress READ uploadImageProgressValue NOTIFY
            uploadImageProgressChanged)
    Q_PROPERTY(bool accompanyWithContext READ accompanyWithContext WRITE setAccompanyWithContext
            NOTIFY accompanyWithContextChanged)
    Q_PROPERTY(qint64 contextNum READ contextNum WRITE setContextNum NOTIFY contextNumChanged)
    Q_PROPERTY(QString selectedVoice READ selectedVoiceName WRITE setSelectedVoiceName NOTIFY
            selectedVoiceChanged)
    Q_PROPERTY(bool liveChatMode READ liveChatMode WRITE setLiveChatMode NOTIFY liveChatModeChanged)
    Q_PROPERTY(bool isLastMessageStreaming READ isLastMessageStreaming NOTIFY busyChanged)
    // A message is on its way (image upload or exchange): a new one waits until it is done.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // Only the conversation that has focus answers the send hot key.
    Q_PROPERTY(bool focused READ hasFocus WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(QString title READ title NOTIFY initialBotChanged)
    Q_PROPERTY(bool favorited READ favorited NOTIFY initialBotChanged)
    // The identifier of the bot's model.
    Q_PROPERTY(QString modelName READ modelName NOTIFY initialBotChanged)

public:
    // The two request kinds a conversation can send.
    enum class PairKind { Chat, Completions };

    // A "completions" bot gets the completion kind, every other bot the chat kind.
    [[nodiscard]] static PairKind pairKindFor(BotAPIType apiType);

    ViewModel(bool enableSpeech, Bot bot, QObject *parent = nullptr);
    // store defaults to CoreDataStack::shared().
    ViewModel(PairKind kind, bool enableSpeech, Bot bot, CoreDataStack *store = nullptr,
        QObject *parent = nullptr);
    // Where a conversation opened late keeps its exchanges: the store and the bot as stored
    // there (the bot as given when the store refused it).
    struct LateStore
    {
        CoreDataStack *store = nullptr;
        Bot bot;
    };
    // A conversation of a new bot whose store is not open yet, so that a command's request need
    // not wait for it: `open` runs once, when the first request is out and before its question
    // is stored, and must give a store. Speech is off.
    ViewModel(PairKind kind, Bot bot, std::function<LateStore()> open, QObject *parent = nullptr);
    ~ViewModel() override;
    // For a conversation opened late, whether `open` would wait for its store: false when it
    // would not; otherwise true, and `ready` is called on this thread once it would not, unless
    // `context` is gone by then. The answer is read while the store opens, and the question is
    // stored once the store is open, or with the answer when that comes first.
    using LateStoreOpening = std::function<bool(QObject *context, std::function<void()> ready)>;
    void setLateStoreOpening(LateStoreOpening opening) { m_lateStoreOpening = std::move(opening); }
    // What a request waits for before its client is made (a command's secrets, read while its
    // request is made); requests wait for nothing without it.
    void setWaitBeforeClient(std::function<QCoro::Task<>()> wait)
    {
        m_waitBeforeClient = std::move(wait);
    }
    // Each request opens its connection to the server as it begins to be made, not once made.
    void setConnectsAhead(bool on) { m_connectsAhead = on; }

    [[nodiscard]] PairKind pairKind() const { return m_kind; }
    // The bot as the engine holds it. Once an exchange's request is stored, the store alone
    // holds that request (it is the whole history): this bot then has none, and
    // botWithRequest() reads it back.
    [[nodiscard]] const Bot &initialBot() const { return m_bot; }
    [[nodiscard]] const Bot &botWithRequest();
    [[nodiscard]] QString title() const { return m_bot.title.value_or(QString()); }
    [[nodiscard]] bool favorited() const { return m_bot.favorited; }
    [[nodiscard]] QString modelName() const;
    [[nodiscard]] MessageListModel *messages() const { return m_messages; }
    [[nodiscard]] InputBar *input() const { return m_input; }
    [[nodiscard]] Prompter &prompter();
    // The bot's model.
    [[nodiscard]] Model::GPT3 model() const;
    // The bot's stored request as this conversation's kind; nothing when absent or unreadable.
    [[nodiscard]] std::optional<TypedRequest> request() const;

    [[nodiscard]] QString inputMessage() const { return m_input->text(); }
    void setInputMessage(const QString &text) { m_input->setText(text); }
    [[nodiscard]] QList<QUrl> inputImageURLs() const { return m_input->imageURLs(); }
    void setInputImageURLs(const QList<QUrl> &urls) { m_input->setImageURLs(urls); }
    [[nodiscard]] std::optional<double> uploadImageProgress() const
    {
        return m_input->uploadProgress();
    }
    [[nodiscard]] QVariant uploadImageProgressValue() const
    {
        return m_input->uploadProgressValue();
    }
    [[nodiscard]] bool accompanyWithContext() const { return m_accompanyWithContext; }
    // Both save the bot, also when the value is unchanged.
    void setAccompanyWithContext(bool on);
    [[nodiscard]] qint64 contextNum() const { return m_contextNum; }
    void setContextNum(qint64 count);
    [[nodiscard]] ChineseVoice selectedVoice() const { return m_selectedVoice; }
    // Saves the voice as "lastChineseVoice" and reconfigures the speech handler.
    void setSelectedVoice(ChineseVoice voice);
    [[nodiscard]] QString selectedVoiceName() const;
    void setSelectedVoiceName(const QString &name);
    [[nodiscard]] bool liveChatMode() const { return m_liveChatMode; }
    void setLiveChatMode(bool on);
    [[nodiscard]] bool isLastMessageStreaming() const;
    [[nodiscard]] bool isBusy() const { return m_input->isBusy(); }
    [[nodiscard]] bool hasFocus() const;
    void setFocused(bool focused);

    // --- sending

    // The input bar's send action: the one-time warnings, then the attached image, then the
    // message. Returns when the message has been answered, failed or was refused.
    QCoro::Task<void> submitInputTask();
    Q_INVOKABLE void submitInput();

    // One message with the conversation's history. stream overrides the stored request's
    // stream flag. Refused while another message of this conversation is on its way.
    QCoro::Task<ChatReply> send(
        QString text, QStringList imageURLs = {}, std::optional<bool> stream = std::nullopt);
    // One exchange of this conversation with a request made by the caller (the one-shot ask
    // of the intents makes its own); stream overrides the request's stream flag.
    QCoro::Task<ChatReply> sendRequest(
        QString text, QStringList imageURLs, std::optional<bool> stream, TypedRequest request);
    // Removes the row and sends its message again as a new exchange.
    QCoro::Task<ChatReply> retry(QUuid rowId);
    // Sends the row's message again; the row stays.
    QCoro::Task<ChatReply> resend(QUuid rowId);
    Q_INVOKABLE void retry(const QString &rowId);
    Q_INVOKABLE void resend(const QString &rowId);

    // Cancels the image upload and every running exchange, aborting its request, and the
    // speech of answers.
    Q_INVOKABLE void stop();
    // Empties the rows; the history and the store keep the exchanges.
    Q_INVOKABLE void clearMessages();
    // Removes rows with their exchanges from the history and the store.
    void deleteAllMessages();
    void deleteMessages(const QList<MessageRow> &rows);

    // Gives the conversation a new title and saves it; false (and the failure shown) when the
    // store did not take it.
    Q_INVOKABLE bool renameBot(const QString &title);
    // These change the bot and save it the same way; false (and the failure shown) when the
    // store did not take it.
    Q_INVOKABLE bool toggleFavorite();
    Q_INVOKABLE bool setBasePrompt(const QString &basePrompt);
    // Names the model in the stored request; a request without a model keeps its own.
    Q_INVOKABLE bool selectModel(const QString &modelName);

    // The bot editor's save onto this conversation's bot as it is now: the editor's base prompt,
    // stored request and phrases (everything else stays the conversation's), in one store
    // transaction, so the next message is sent with them. The store's error when it did not
    // take them; nothing changes then.
    StoreResult<Bot> saveBotEdits(const Bot &edited, const QList<UserCommonWord> &words);

    // Copies of the conversation in the store: as a template, or as a new conversation. The
    // template is answered only when the store took it; otherwise the store's text is shown.
    std::optional<Bot> saveAsTemplate();
    std::optional<Bot> saveAsNewConversation();

    // --- speech

    [[nodiscard]] SpeechHandler *speechHandler() const { return m_speechHandler.get(); }
    SpeechHandler *setupSpeechHandler();
    // Reads a text aloud, cutting short what is being spoken.
    Q_INVOKABLE void speak(const QString &text);
    // Toggles live voice conversation; nothing while an answer streams or without a true flag.
    void startLiveChat(std::optional<bool> flag);
    Q_INVOKABLE void startLiveChat(bool flag) { startLiveChat(std::optional<bool>(flag)); }
    // The conversation screen went away: listening ends without sending, speech stops and the
    // handler is dropped.
    Q_INVOKABLE void screenDisappeared();
    // No screen shows this conversation any more, though its exchange still runs: the exchange
    // is stored when it ends, and the bot's other fields stay as the store has them (another
    // screen may have changed them meanwhile).
    void detach() { m_detached = true; }
    // The bot handed over holds only its newest exchanges; older ones come with prependHistory().
    void setOlderExchangesPending(bool pending) { m_olderPending = pending; }
    [[nodiscard]] bool olderExchangesPending() const { return m_olderPending; }
    // The exchanges before the first one held, oldest first: rows and history gain them in front.
    void prependHistory(const QList<UserChatGPTPair> &older);
    // A screen shows the detached conversation again: the bot's fields as the store has them
    // now, the rows and history (with the running exchange) as the engine has them.
    void attach(const Bot &stored);

    // --- wiring (the program's defaults serve unless a caller sets its own)

    using ClientFactory = std::function<Client()>;
    void setClientFactory(ClientFactory factory) { m_clientFactory = std::move(factory); }
    // The model-API client this conversation's requests go through.
    [[nodiscard]] Client makeClient() const;
    // Done once what makeClient() needs is in (setWaitBeforeClient()).
    [[nodiscard]] QCoro::Task<> readyForClient() const;
    void setImageUploader(NetworkAPIInteractor *uploader) { m_input->setUploader(uploader); }
    void setSpeechRecognizer(SpeechRecognizer *recognizer) { m_recognizer = recognizer; }
    // Banners (title, seconds); the HUD by default.
    using NoticeSink = std::function<void(const QString &title, double seconds)>;
    void setNoticeSink(NoticeSink sink) { m_noticeSink = std::move(sink); }
    // Answers longer than this many characters are cut off with answerTooLongText().
    void setMaxAnswerLength(qsizetype length) { m_maxAnswerLength = length; }
    // An engine no view shows (the command line, the bus) leaves answers unparsed: rows then
    // carry their text alone, as rows rebuilt from the store do.
    void setParsesMarkdown(bool on) { m_parsesMarkdown = on; }
    // Off where no view shows the prompt's estimated tokens while the answer arrives: the
    // prompt is counted only when the answer reports no usage, once it has ended (or when its
    // progress is stored), so an answer that reports its usage never waits for the counter.
    void setEstimatesAtOnce(bool on) { m_estimatesAtOnce = on; }
    // Off where no view must stay responsive while a request is made (the command line): the
    // request, and the bot's request with the answer at its end, are written on this thread,
    // with no hand-off to the pool and back.
    void setMakesRequestsOnThePool(bool on) { m_makesRequestsOnThePool = on; }
    // What opens the sign-in sheet when the product server says the user is not signed in.
    static void setSignInPresenter(std::function<void()> presenter);
    // Opens the sign-in sheet (through the presenter, else the "JWTExpired" notification).
    static void requestSignIn();

    // Banner texts.
    static QString courtesyWarningText() { return InputBar::courtesyWarningText(); }
    static QString gpt4WarningText() { return InputBar::gpt4WarningText(); }
    static QString busyText() { return InputBar::busyText(); }
    static QString emptyInputText();
    static QString uploadFailedText() { return InputBar::uploadFailedText(); }
    static QString answerTooLongText();
    static QString saveFailedText();

Q_SIGNALS:
    void inputMessageChanged();
    void inputImageURLsChanged();
    void uploadImageProgressChanged();
    void accompanyWithContextChanged();
    void contextNumChanged();
    void selectedVoiceChanged();
    void liveChatModeChanged();
    void busyChanged();
    void focusedChanged();
    void initialBotChanged();
    void speechHandlerChanged();
    // A store write failed; the text says what was not saved.
    void saveFailed(const QString &text);

private:
    struct Exchange;
    struct ExchangeResult;

    void init(bool enableSpeech);
    void handleSendChat();
    bool saveBot();
    void reportSaveFailure(const QString &what, const QString &why);
    void notice(const QString &title, double seconds);
    void setExchangeRunning(bool on);

    // One exchange of a request that `make` gives on a pool thread.
    QCoro::Task<ChatReply> runTurn(
        QString text, QStringList imageURLs, std::function<OutgoingRequest()> make);
    template<class Result, class Req>
    QCoro::Task<ExchangeResult> runExchange(std::shared_ptr<Exchange> exchange, QString text,
        QStringList imageURLs, bool streamFlag, RequestHandler handler, Req request,
        OutgoingRequest outgoing, std::optional<QString> fallbackModel);
    // False when the store did not take the exchange.
    QCoro::Task<bool> saveExchange(std::shared_ptr<Exchange> exchange,
        std::optional<TypedRequest> request, std::optional<UserChatGPTPair> pair, QUuid rowId);
    // The bot as it is now, written by the store off this thread.
    QFuture<StoreResult<Bot>> botStoredLater();
    // The stored request the engine let go of, read off this thread.
    QFuture<StoreResult<QByteArray>> storedRequestLater();
    // Takes back the stored request the engine let go of, read on this thread; false when the
    // store could not give it.
    bool holdRequest();
    // The question of a new exchange, marked unfinished, then what has arrived of its answer.
    void storeQuestion(Exchange &exchange);
    void openLateStore();
    void storeProgress(Exchange &exchange);
    // Stops every running exchange and stores it with what had arrived and the cancel mark.
    void settleRunning();
    // An exchange another engine stored in this conversation joins its rows and history.
    void takeStoredExchange(const UserChatGPTPair &pair);
    static void mergeUser(const QJsonObject &user);
    void speakAnswer(const QString &text, bool streamed);
    void autoSendFromSpeech();

    PairKind m_kind;
    CoreDataStack *m_store;
    // The store may close before a detached engine goes.
    QPointer<CoreDataStack> m_storeAlive;
    Bot m_bot;
    MessageListModel *m_messages;
    std::unique_ptr<Prompter> m_prompter;
    std::unique_ptr<SpeechHandler> m_speechHandler;
    bool m_enableSpeech = false;
    InputBar *m_input;
    bool m_accompanyWithContext = true;
    qint64 m_contextNum = 3;
    ChineseVoice m_selectedVoice = defaultChineseVoice();
    bool m_liveChatMode = false;
    bool m_exchangeRunning = false;
    bool m_detached = false;
    bool m_olderPending = false;
    // What happened to the rows while older exchanges were on their way.
    bool m_clearedWhilePending = false;
    bool m_deletedWhilePending = false;
    QList<std::shared_ptr<Exchange>> m_running;
    // Exchanges other engines stored in this conversation while one of its own ran.
    QList<UserChatGPTPair> m_storedElsewhere;
    ClientFactory m_clientFactory;
    SpeechRecognizer *m_recognizer = nullptr;
    NoticeSink m_noticeSink;
    qsizetype m_maxAnswerLength = exchange::kMaxAnswerLength;
    bool m_parsesMarkdown = true;
    bool m_estimatesAtOnce = true;
    bool m_makesRequestsOnThePool = true;
    // The bot's stored request is in the store only (see initialBot()).
    bool m_requestInStore = false;
    QMetaObject::Connection m_sendChatConnection;
    std::function<LateStore()> m_openLateStore;
    LateStoreOpening m_lateStoreOpening;
    std::function<QCoro::Task<>()> m_waitBeforeClient;
    bool m_connectsAhead = false;
};

} // namespace quillora
