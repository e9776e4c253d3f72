#include "app/script_command.h"

#include "app/intents/ai_intent.h"
#include "app/intents/continue_intent.h"
#include "app/logging.h"
#include "chat/exchange_bookkeeping.h"
#include "platform/secret_store.h"
#include "store/core_data_stack.h"

#include <QCoreApplication>

namespace quillora {

bool isJumpCommand(const QString &text)
{
    return text == QString::fromUtf8(script_texts::kJumpCommand);
}

QString scriptError(const QString &text)
{
    return QLatin1String(script_texts::kErrorPrefix) + text;
}

bool isScriptError(const QString &result)
{
    return result.startsWith(QLatin1String(script_texts::kErrorPrefix));
}

QString jumpedText()
{
    return QCoreApplication::translate("Script", script_texts::kJumped);
}

bool openFirstConversation(CoreDataStack &store, const ScriptWindow &window)
{
    const QList<Bot> conversations = fetchConversationBots(store);
    if (conversations.isEmpty())
        return false;
    // The list holds summaries; the conversation screen reads the exchanges itself.
    StoreResult<Bot> whole = store.bot(conversations.first().id, 0);
    if (!whole) {
        qCWarning(lcApp) << "the newest conversation could not be read:" << whole.error().message;
        return false;
    }
    if (window.showConversation)
        window.showConversation(whole.value());
    return true;
}

namespace {

QString noAnswer()
{
    return scriptError(intentText(intent_texts::kNoAnswer));
}

QCoro::Task<QString> converse(IntentServices services, QString title, QString text)
{
    CoreDataStack &store = *services.store;
    const QList<Bot> matches = filterBotsByTitle(fetchConversationBots(store), title);
    WrappedID chosen;
    if (!matches.isEmpty()) {
        chosen = matches.first().id;
    } else {
        const Bot fresh = co_await services.makeBot(BotAPIType::chatgpt, title);
        // Looked up again as it is stored, so overlapping calls for a new title make one.
        const StoreResult<Bot> stored = store.insertBotUnlessFound(fresh, BotType::conversaion(),
            [&](const Bot &bot) { return !filterBotsByTitle({bot}, title).isEmpty(); });
        if (!stored) {
            qCWarning(lcApp) << "the script's new conversation could not be stored:"
                             << stored.error().message;
            co_return noAnswer();
        }
        chosen = stored->id;
    }

    try {
        checkPromptLength(text);
    } catch (const IntentError &e) {
        co_return scriptError(e.message());
    }

    // Driven by its id as stored now, with its history.
    StoreResult<Bot> whole = store.bot(chosen);
    if (!whole) {
        qCWarning(lcApp) << "the script's conversation could not be read:" << whole.error().message;
        co_return noAnswer();
    }
    const std::unique_ptr<ConversationEngine> engine = services.makeEngine(whole.value());
    const EngineReply reply = co_await engine->send(text);
    if (!reply.saved)
        qCWarning(lcApp) << "the script was answered, but the exchange was not saved";
    switch (reply.outcome) {
    case EngineReply::Outcome::Failed:
        // The engine files an answer without any text as a failure of its own wording; to a
        // script it is no answer.
        if (reply.text.isEmpty() || reply.text == QString::fromUtf8(exchange::kEmptyReplyText))
            co_return noAnswer();
        co_return scriptError(reply.text);
    case EngineReply::Outcome::Nothing:
        co_return noAnswer();
    case EngineReply::Outcome::Answer:
        break;
    }
    co_return reply.text.isEmpty() ? noAnswer() : reply.text;
}

} // namespace

QCoro::Task<QString> runScriptConversation(IntentServices services, QString title, QString text)
{
    // A call that comes while the program reads its secrets (the command starts it first) is
    // sent with the API key, not without it.
    co_await SecretStore::shared().loadFinished();
    try {
        co_return co_await converse(std::move(services), std::move(title), std::move(text));
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "the script failed unexpectedly:" << e.what();
        co_return noAnswer();
    }
}

} // namespace quillora
