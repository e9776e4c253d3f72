/*
 * Builds the texts of an exchange by putting fixed or translated labels before its question and
 * answer.
 */
#include "store/user_chat_gpt_pair.h"

#include "json/record_decoders.h"
#include <QCoreApplication>

namespace quillora {

// "Hi" answered by "Yo" gives "User: Hi", three line breaks, then "ChatGPT: Yo<|im_end|>" and a
// closing line break.
QString UserChatGPTPair::completionText() const
{
    return QStringLiteral("User: ") + user + QStringLiteral("\n\n\nChatGPT: ") + gpt
        + QStringLiteral("<|im_end|>\n");
}

QString UserChatGPTPair::userLine() const
{
    return QCoreApplication::translate("UserChatGPTPair", "我：") + user;
}

QString UserChatGPTPair::gptLine() const
{
    return QCoreApplication::translate("UserChatGPTPair", "AI：") + gpt;
}

// Needs no separator, as each entry ends its own line; an empty list gives an empty text.
QString completionTranscript(const QList<UserChatGPTPair> &pairs)
{
    QString text;
    for (const UserChatGPTPair &pair : pairs)
        text += pair.completionText();
    return text;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::UserChatGPTPair)
