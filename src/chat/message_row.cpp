#include "chat/message_row.h"

namespace quillora {

void MessageRow::setResponseText(const QString &text)
{
    responseText = text;
    markdownContent = MarkdownContent::parse(responseText);
}

MessageRow MessageRow::fromPair(const UserChatGPTPair &pair, const QString &avatar)
{
    MessageRow row;
    row.id = QUuid::createUuid();
    row.timeStamp = pair.timestamp;
    row.sendImage = avatar;
    row.sendText = pair.user;
    row.sendImageURLs = pair.userImages.value_or(QStringList());
    if (pair.coreUsage)
        row.usage = Usage {pair.coreUsage->promptTokens, pair.coreUsage->completionTokens,
            pair.coreUsage->totalTokens};
    row.responseImage = QString::fromLatin1(kAssistantAvatar);
    if (pair.resSuccess) {
        row.responseText = pair.gpt;
        // A reopened conversation marks its answers as they were marked when they came: an
        // exchange that succeeded with text.
        if (!pair.gpt.isEmpty())
            row.returnSuccess = true;
    } else if (pair.gptError) {
        // Part of the answer had arrived when the exchange failed or was stopped.
        row.responseText = pair.gpt;
        row.responseError = pair.gptError;
    } else {
        row.responseError = pair.gpt;
    }
    row.responseImageURLs = pair.gptImages.value_or(QStringList());
    if (pair.coreUsage)
        row.modelName = pair.coreUsage->modelName;
    return row;
}

} // namespace quillora
