#pragma once

#include "app/intents/conversation_engine.h"

#include <functional>

namespace quillora {

namespace script_texts {
// The script's jump command: the whole text, exactly.
inline constexpr auto kJumpCommand = "跳转到洛禾";
inline constexpr auto kJumped = QT_TRANSLATE_NOOP("Script", "跳转成功");
// Every failure result starts with it, so a script tells an error from an answer.
inline constexpr auto kErrorPrefix = "[quillora-error]";
} // namespace script_texts

[[nodiscard]] bool isJumpCommand(const QString &text);
// "[quillora-error]" followed by the text.
[[nodiscard]] QString scriptError(const QString &text);
[[nodiscard]] bool isScriptError(const QString &result);
[[nodiscard]] QString jumpedText();

// What the jump needs of the window: raise it, show a conversation in the detail column.
// Either may be unset (no window): the jump then only answers.
struct ScriptWindow
{
    std::function<void()> raise;
    std::function<void(const Bot &conversation)> showConversation;
};

// Shows the newest stored conversation, read whole, in the window; false when there is none.
bool openFirstConversation(CoreDataStack &store, const ScriptWindow &window);

// Sends the text into the newest conversation of the title (made when none has it) and gives
// back the answer, or a text starting with "[quillora-error]": a store that refuses the new
// conversation, a text longer than "api_maxTokens" characters (the conversation made for it
// stays), a failed request, no answer or an empty one. Never throws.
[[nodiscard]] QCoro::Task<QString> runScriptConversation(
    IntentServices services, QString title, QString text);

} // namespace quillora
