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

    // The answer, and whether it was kept; throws IntentError (a missing prompt, a temperature
    // out of range, a prompt that is too long, a failed request, no answer). A refused call
    // stores nothing.
    [[nodiscard]] QCoro::Task<IntentAnswer> perform(IntentServices services) const;
};

// Throws IntentError(NeedsValue, "temperature") for a temperature that is not finite or lies
// outside the API's range of 0 to 2.
void checkTemperature(double temperature);

// Throws IntentError(PromptTooLong) when the prompt has more user-perceived characters than
// "api_maxTokens" allows.
void checkPromptLength(const QString &prompt);

} // namespace quillora
