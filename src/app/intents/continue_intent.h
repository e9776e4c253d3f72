#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/intent_error.h"

namespace quillora {

// The stored conversations (no templates), newest first. Summaries: their exchanges are left
// absent. Never fails; a store that cannot answer gives an empty list.
[[nodiscard]] QList<Bot> fetchConversationBots(CoreDataStack &store);

// Keeps the bots whose title equals `title` exactly (case-sensitive, canonically equivalent
// forms equal, no trimming); bots without a title never match. Order is kept.
[[nodiscard]] QList<Bot> filterBotsByTitle(const QList<Bot> &bots, const QString &title);

// The text that names a stored conversation to callers outside the program.
[[nodiscard]] QString conversationIdentifier(const Bot &bot);

// The longest title a conversation may be given from outside, in UTF-16 units: far more than a
// list shows, and far less than a title sent to fill memory and the store.
inline constexpr qsizetype kMaxTitleLength = 256;

// The continue-a-conversation call: the next question of the conversation with that title,
// which is made when none has it.
struct ContinueIntent
{
    QString title;
    QString prompts;
    // Chooses among several conversations of the title; empty when none was chosen.
    QString conversation;

    // The answer, and whether it was kept; throws IntentError (a missing, or too long, title or
    // prompt, several conversations to choose from, an identifier of no such conversation, a prompt
    // that is too long, a failed request, no answer, a conversation that could not be stored).
    // A missing prompt is refused before a conversation is made for the title.
    [[nodiscard]] QCoro::Task<IntentAnswer> perform(IntentServices services) const;
};

} // namespace quillora
