#pragma once

#include "bots/token_list_box.h"
#include "modelapi/chat_message.h"
#include "store/bot.h"

#include <functional>

namespace quillora {

class CoreDataStack;

// How a context builder reaches its owner's bot. `get` reads the owner's current bot; `modify`
// applies an edit to the owner's current bot at once. Edits rather than whole copies: a write
// from here can never put back an older request text or title that the owner has replaced.
struct BotBinding
{
    std::function<std::optional<Bot>()> get;
    std::function<void(const std::function<void(Bot &)> &)> modify;

    // A binding over a bot the caller keeps (it must outlive the binding).
    [[nodiscard]] static BotBinding of(std::optional<Bot> *storage);
};

// The context builder of one conversation: it keeps the conversation's exchanges and turns
// them, the bot's base prompt and the new input into what the model is sent. GUI thread only.
class Prompter
{
public:
    // The limit a completion prompt is held under: characters × kCompletionCharWeight must not
    // exceed kCompletionBudget minus the "api_maxTokens" setting.
    static constexpr double kCompletionCharWeight = 1.36;
    static constexpr double kCompletionBudget = 4096.0;

    Prompter(BotBinding bot, std::function<qint64()> contextNum,
        std::optional<QList<UserChatGPTPair>> list = std::nullopt, CoreDataStack *store = nullptr);
    ~Prompter();
    Prompter(const Prompter &) = delete;
    Prompter &operator=(const Prompter &) = delete;

    [[nodiscard]] TokenListBox<UserChatGPTPair> &historyList() { return m_historyList; }
    [[nodiscard]] QList<UserChatGPTPair> historyPairs() const { return m_historyList.list(); }

    // Removes the exchanges with these time stamps from the store, the history, the bot's
    // exchange list and the messages kept in its stored request.
    void deletePairs(const QList<QDateTime> &timestamps);
    // Records one finished or failed exchange (a new identifier, stamped now) in the history
    // and the bot's exchange list, and returns it. Nothing is stored here.
    UserChatGPTPair appendPair(const QString &user, const std::optional<QStringList> &userImages,
        const QString &gpt, const std::optional<QStringList> &gptImages, bool resSuccess,
        const std::optional<UserChatCoreUsage> &coreUsage,
        const std::optional<QString> &gptError = std::nullopt);
    // Once the store has saved an exchange recorded here, the history takes the stored record
    // (with its store identifier) in place of the local one, so a later delete reaches it.
    bool adoptStoredPair(const WrappedID &localId, const UserChatGPTPair &stored);

    // Base messages, the history messages the context rule selects, then the user message.
    [[nodiscard]] QList<ChatMessage> chatMessages(const std::optional<QString> &text,
        const std::optional<QStringList> &images, bool withContext, bool withBasePrompt) const;
    [[nodiscard]] QList<ChatMessage> assembleChatMessages(const std::optional<QString> &text,
        const std::optional<QStringList> &images, bool withContext, bool withBasePrompt,
        const QList<ChatMessage> &history) const;
    // The history messages a chat request carries: only successful exchanges, oldest first,
    // the last contextNum messages when 0 < contextNum < their number, else all of them.
    [[nodiscard]] QList<ChatMessage> contextMessages() const;
    // The prompt of a completion request, shortened from the oldest exchange while too long.
    [[nodiscard]] QString completionPrompt(
        const std::optional<QString> &text, bool withContext, bool withBasePrompt) const;
    [[nodiscard]] static bool completionPromptTooLong(const QString &prompt, qint64 maxTokens);

private:
    [[nodiscard]] QList<UserChatGPTPair> contextPairs() const;

    BotBinding m_bot;
    std::function<qint64()> m_contextNum;
    TokenListBox<UserChatGPTPair> m_historyList;
    CoreDataStack *m_store;
};

// The model names a picker shows: the given ones, then the server's extra models not yet
// listed (from the stored extra settings).
[[nodiscard]] QStringList mergeExtraModelNames(const QStringList &names);
[[nodiscard]] QStringList mergeExtraModelNames(
    const QStringList &names, const QStringList &supportModels);

} // namespace quillora
