#pragma once

#include "store/bot.h"
#include "store/bot_card.h"
#include "store/bot_fetch_request.h"
#include "store/bot_group.h"
#include "store/bot_type.h"
#include "store/store_admission.h"
#include "store/store_result.h"
#include "store/user_chat_gpt_pair.h"
#include "store/user_common_word.h"
#include "store/wrapped_id.h"

#include <QObject>
#include <QSqlDatabase>
#include <functional>
#include <memory>

namespace quillora {

// The program's one persistent store: SQLite in the application's data folder, WAL journal,
// foreign keys on. Every operation runs on the thread that made the stack (the GUI thread),
// but the write of updateBotInBackground() and the WAL's checkpoints, which run on the store's
// writer thread. Each returns what it stored or why it could not, and writes each multi-row
// change in one transaction. After every committed change changed() is emitted; list models
// refresh from it on a later turn of the event loop.
class CoreDataStack : public QObject
{
    Q_OBJECT
    // What the user must be told about this session's store (moved aside, in memory, read
    // only), in one or two sentences; empty when the store opened as it should. It changes
    // once when the check of a file opened after a clean end finds it broken.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool readOnly READ isReadOnly CONSTANT)

public:
    enum Change {
        BotsChanged = 0x1,
        GroupsChanged = 0x2,
        ChatPairsChanged = 0x4,
        CommonWordsChanged = 0x8,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    // The store "App" in the application's data folder (App.sqlite), opened on first use.
    static CoreDataStack &shared();
    // Before shared() is first used, by a program that serves one command: its store checks
    // the file as it opens, on its own connection (the command's first change would wait for
    // a check beside it anyway), and leaves its WAL at the exit (leaveWalAtExit()). What the
    // window gives its writer it writes at once on its own connection: the command waits for
    // each write anyway, and the writer's connection would read the schema once more.
    static void shareForOneCommand();
    // Starts opening the shared store on a worker thread at once, so that what the program does
    // before its first use runs beside the opening; shared() waits for it then, and gives the
    // store to the application's thread as ever. Once, before shared() is first used, with an
    // application object.
    static void openSharedBeside();
    // On the application's thread, while shared() opens beside: false when shared() would not
    // wait for the opening (it is done, or was never started beside); otherwise true, and
    // `opened` is called on this thread once it is done, unless `context` is gone by then.
    static bool whenSharedOpened(QObject *context, std::function<void()> opened);

    // Opens (or creates) the store at filePath; an empty path or ":memory:" keeps it in memory.
    explicit CoreDataStack(const QString &filePath, QObject *parent = nullptr);
    // checkAtOpen: a file found after a clean end is checked before this returns, not beside;
    // one that lies exactly as a command's close left it is not checked again.
    CoreDataStack(const QString &filePath, bool checkAtOpen, QObject *parent = nullptr);
    ~CoreDataStack() override;

    [[nodiscard]] const StoreOpenReport &openReport() const { return m_report; }
    [[nodiscard]] bool isInMemory() const { return m_inMemory; }
    // A store of a newer version: every change is refused, the file is never written.
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    [[nodiscard]] QString notice() const { return m_notice; }
    [[nodiscard]] QString storeIdentifier() const { return m_storeId; }
    // For a command, which lives for one exchange: at the program's end the store closes
    // without writing its WAL into the file, and the next start takes the WAL over as it was
    // left (StoreAdmission::recordWalLeft) instead of checking it as a crash's.
    void leaveWalAtExit() { m_leaveWal = true; }
    // The next change is not committed on its own: the change after it commits both in one
    // transaction (one failing leaves the other stored, as two commits would). Without a change
    // after it, it is committed when control returns to the event loop, or at the close.
    // Called again while a change is held, the two changes after it commit with it.
    void joinNextWrite();

    // --- reading
    [[nodiscard]] StoreResult<BotFetchRequest> botFetchRequest(const BotType &type) const;
    // The bots of one list, newest first (ties: latest stored first). These are summaries:
    // commonWords and conversationPairs are left absent; bot() gives the whole record.
    [[nodiscard]] StoreResult<QList<Bot>> fetchBots(const BotFetchRequest &request) const;
    // How many bots fetchBots() would give.
    [[nodiscard]] StoreResult<qint64> countBots(const BotFetchRequest &request) const;
    // The bots of one list as fetchBots() gives them, each with what its card shows: the
    // newest exchange (question and answer cut to BotCardDetails::kTextLength) and the
    // phrases' titles, read in two statements for the list. Only the first `limit` bots
    // when it is not negative.
    [[nodiscard]] StoreResult<QList<ListedBot>> fetchBotCards(
        const BotFetchRequest &request, int limit = -1) const;
    // fetchBots() and fetchBotCards() read on a worker thread over a connection of its own, so
    // a long list never holds up this thread; `done` gets the result on this thread, unless
    // `receiver` is gone by then. A store in memory, which no other connection reaches,
    // answers at once.
    void fetchBotsInBackground(const BotFetchRequest &request, QObject *receiver,
        std::function<void(StoreResult<QList<Bot>>)> done) const;
    void fetchBotCardsInBackground(const BotFetchRequest &request, QObject *receiver,
        std::function<void(StoreResult<QList<ListedBot>>)> done) const;
    // The texts a search of these bots reads (title, request text, every exchange), in one
    // statement; bots that are not stored are left out.
    [[nodiscard]] StoreResult<QList<BotSearchTexts>> botSearchTexts(
        const QList<WrappedID> &ids) const;
    // One bot with its phrases and exchanges, each oldest first; only its newest `newestPairs`
    // exchanges when that is not negative.
    [[nodiscard]] StoreResult<Bot> bot(const WrappedID &id, int newestPairs = -1) const;
    // The bot's exchanges before the stored exchange `before`, oldest first, read on a worker
    // thread over a connection of its own (a store in memory answers at once); `done` gets
    // them on this thread, unless `receiver` is gone by then.
    void chatPairsBeforeInBackground(const WrappedID &botId, const WrappedID &before,
        QObject *receiver, std::function<void(StoreResult<QList<UserChatGPTPair>>)> done) const;
    // The bot's stored request as the store holds it (null bytes for none), read on a worker
    // thread over a connection of its own (a store in memory answers at once); `done` gets it
    // on this thread, unless `receiver` is gone by then.
    void storedRequestInBackground(const WrappedID &botId, QObject *receiver,
        std::function<void(StoreResult<QByteArray>)> done) const;
    // Whether the store holds this bot, without reading it; false when the store cannot tell.
    [[nodiscard]] bool containsBot(const WrappedID &id) const;
    [[nodiscard]] StoreResult<QList<BotGroup>> groups() const;

    // --- changing; each returns the record as stored, with its store identifier
    StoreResult<Bot> insertBot(const Bot &bot, const BotType &type);
    // Inserts the bot unless a bot of that type's list already matches, and gives back the
    // newest match (a summary) otherwise. The look-up runs again inside the insert's immediate
    // transaction, so processes racing to make the same bot make one.
    StoreResult<Bot> insertBotUnlessFound(
        const Bot &bot, const BotType &type, const std::function<bool(const Bot &)> &matches);
    StoreResult<UserChatGPTPair> insertChatPair(
        const std::optional<UserChatGPTPair> &pair, const WrappedID &botId);
    // Writes the answer side of a stored exchange (answer, its images, success, error, usage)
    // in one transaction; its question and time stay, so it keeps its place in the
    // conversation. Gives the exchange as stored.
    StoreResult<UserChatGPTPair> updateChatPair(const UserChatGPTPair &pair);
    StoreResult<UserCommonWord> insertCommonWord(
        const std::optional<UserCommonWord> &word, const WrappedID &botId);
    StoreResult<BotGroup> insertGroup(const BotGroup &group);
    // Writes title, favourite, context flag and count (true and 3 when absent), request and
    // base prompt, and stamps the bot with now; exchanges and phrases are not touched.
    StoreResult<Bot> updateBot(const std::optional<Bot> &bot);
    // updateBot() for a long stored request: the write and the checkpoint after it run on the
    // store's writer thread, and this thread goes on. `done` gets the bot as updateBot() gives
    // it on this thread, after changed(), unless `receiver` is gone by then. Changes and reads
    // of a whole bot wait for it first, and so does the close. A store in memory writes at once,
    // and so does a command's (shareForOneCommand()).
    void updateBotInBackground(const std::optional<Bot> &bot, QObject *receiver,
        std::function<void(StoreResult<Bot>)> done);
    // True where updateBotInBackground() writes at once on this thread (a command's store).
    [[nodiscard]] bool writesAtOnce() const { return m_writesAtOnce; }
    // The bot editor's save, in one transaction: the bot's fields as updateBot writes them, and
    // its phrases made to be the given list by id: stored ones updated, new ones added, the
    // others deleted. A phrase without a title is left out. Gives the bot with its phrases.
    StoreResult<Bot> saveBotEdits(
        const std::optional<Bot> &bot, const QList<UserCommonWord> &words);
    StoreResult<UserCommonWord> updateCommonWord(const std::optional<UserCommonWord> &word);
    // Updates the stored phrases and adds the others to the bot, all in one transaction.
    StoreResult<QList<UserCommonWord>> updateCommonWords(
        const std::optional<QList<UserCommonWord>> &words, const WrappedID &botId);
    StoreResult<void> deleteBot(const std::optional<Bot> &bot);
    StoreResult<void> deleteChatPair(const std::optional<UserChatGPTPair> &pair);
    StoreResult<void> deleteCommonWord(const std::optional<UserCommonWord> &word);
    // Deletes every listed phrase or none of them.
    StoreResult<void> deleteCommonWords(const QList<UserCommonWord> &words);
    StoreResult<void> deleteObject(const WrappedID &id);

    // "ok" when SQLite finds the file sound, otherwise its complaints.
    [[nodiscard]] StoreResult<QString> integrityCheck() const;
    // Waits for the check of a file opened after a clean end, which otherwise runs beside the
    // start; a broken file is moved aside before this returns. For callers without a window
    // that say the notice before anything else. Every change waits for it too.
    void awaitIntegrityCheck();
    // Gives back the connection's cached pages, none of them in use between reads: after
    // start-up's reads they would stay for the whole session. Later reads fill it again.
    void releaseCachedPages();

Q_SIGNALS:
    void changed(quillora::CoreDataStack::Changes changes);
    void noticeChanged();

private:
    void openFile(const QString &filePath, bool cleanEnd, bool walLeft, bool checkAtOpen);
    // Closes the connection (the shared store's at the program's end); a command's store
    // leaves its WAL then.
    void closeFile();
    // Gives the store, its connection and its writer to `thread`, from the thread that opened it.
    void handTo(QThread *thread);
    // Puts back the copy kept before a WAL that failed the full check (or changed the store's
    // identity) was replayed, leaving that WAL aside; false when the copy could not be put back
    // or does not open.
    bool restoreBeforeReplay(const QString &filePath, const QString &copy, const QString &problem);
    // Moves the file that would not open aside and makes a fresh store in its place.
    bool replaceBrokenFile(const QString &filePath);
    [[nodiscard]] QString noticeText() const;
    // The refusal of a change: off the store's thread, or a read-only store. A change waits
    // for the check of the file first.
    // A change waits for what was given to the writer, unless it goes to the writer itself.
    [[nodiscard]] std::optional<StoreError> refuseChange(bool afterWrites = true);
    // A file opened after a clean end is checked beside the program's start; one found broken
    // is moved aside then, as at opening.
    void startIntegrityCheck();
    void settleIntegrityCheck(const std::optional<QString> &problem);

    // Deletes one record given by its id (none when the caller had no record), then signals
    // changes.
    StoreResult<void> deleteOne(
        StoreEntity entity, const WrappedID *id, const QString &noInputText, Changes changes);

    class Private;
    std::unique_ptr<Private> d;
    StoreOpenReport m_report;
    QString m_storeId;
    QString m_notice;
    bool m_inMemory = false;
    bool m_readOnly = false;
    // Read-only because nothing can be written where the store lies (not a newer store).
    bool m_readOnlyMedium = false;
    bool m_leaveWal = false;
    bool m_writesAtOnce = false;
    // What reading connections open: the path, or an immutable URI of it on a read-only medium.
    QString m_readerPath;
    [[nodiscard]] QString readerPath() const
    {
        return m_readerPath.isEmpty() ? m_report.filePath : m_readerPath;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CoreDataStack::Changes)

} // namespace quillora
