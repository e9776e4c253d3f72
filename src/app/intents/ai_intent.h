#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/gpt3_app_enum.h"
#include "app/intents/intent_error.h"

namespace quillora {

// The ask-a-model call: one new question, filed as a new conversation "来自Siri".
struct AIIntent
{
    GPT3AppEnum model = GPT3AppEnum::Turbo;
    QString prompts;
    double temperature = 0.5;

    // The answer; throws IntentError (a missing prompt, a prompt that is too long, a failed
    // request, no answer).
    [[nodiscard]] QCoro::Task<QString> perform(IntentServices services) const;
};

// Throws IntentError(PromptTooLong) when the prompt has more user-perceived characters than
// "api_maxTokens" allows.
void checkPromptLength(const QString &prompt);

} // namespace quillora
