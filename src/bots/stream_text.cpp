/*
 * Walks the choices of a chat answer once, gathering text, function calls, finish reasons and
 * image links side by side, while a completion answer needs only a plain copy.
 */
#include "bots/stream_text.h"

namespace quillora {

StreamText streamText(const Chat &chat)
{
    StreamText s;
    s.model = chat.model;
    s.usage = chat.effectiveUsage();
    s.user = chat.x_quillora_user;
    QString text;
    QString finish;
    QList<ChatMessage::FunctionCall> calls;
    for (const Chat::Choice &choice : chat.choices) {
        // The chain tests presence, not content: a text that is present but empty adds nothing and
        // still keeps the message and delta from being read.
        if (choice.text)
            text += *choice.text;
        else if (const auto t = choice.message ? choice.message->text() : std::nullopt)
            text += *t;
        else if (const auto d = choice.delta ? choice.delta->text() : std::nullopt)
            text += *d;

        if (choice.message && choice.message->functionCall)
            calls.append(*choice.message->functionCall);
        else if (choice.delta && choice.delta->functionCall)
            calls.append(*choice.delta->functionCall);

        if (const auto reason = choice.finishReasonText())
            finish += *reason;

        if (choice.message) {
            if (const auto urls = choice.message->imageUrls())
                s.imageUrls.append(*urls);
        }
    }
    // Set even when no choice gave anything, so a chat answer then has an empty text rather than
    // none.
    s.text = text;
    s.functionCalls = calls;
    s.finishReason = finish;
    return s;
}

StreamText streamText(const Completion &completion)
{
    StreamText s;
    s.model = completion.model;
    s.usage = completion.usage;
    if (!completion.choices.isEmpty())
        s.text = completion.choices.first().text;
    return s;
}

} // namespace quillora
