#include "chat/message_row.h"

#include <QRandomGenerator>

namespace quillora {

namespace {

// A random (version 4) id from the seeded generator. A row's id tells rows apart within the
// program alone, and the system's generator, which QUuid::createUuid draws on, costs a system
// call for each: some 13 ms on the window's thread for the 10,000 rows of a long conversation.
QUuid makeRowId()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const auto byte = [&](int i) { return uchar(words[2 + i / 4] >> (8 * (3 - i % 4))); };
    return QUuid(words[0], ushort(words[1] >> 16), ushort((words[1] & 0x0fff) | 0x4000),
        uchar((byte(0) & 0x3f) | 0x80), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6),
        byte(7));
}

} // namespace

void MessageRow::setResponseText(const QString &text)
{
    responseText = text;
    markdownContent = MarkdownContent::parse(responseText);
}

MessageRow MessageRow::fromPair(const UserChatGPTPair &pair, const QString &avatar)
{
    MessageRow row;
    row.id = makeRowId();
    row.timeStamp = pair.timestamp;
    row.sendImage = avatar;
    row.sendText = pair.user;
    row.sendImageURLs = pair.userImages.value_or(QStringList());
    if (pair.coreUsage)
        row.usage = Usage {pair.coreUsage->promptTokens, pair.coreUsage->completionTokens,
            pair.coreUsage->totalTokens};
    // One text shared by every row, not one made for each of them.
    static const QString assistant = QString::fromLatin1(kAssistantAvatar);
    row.responseImage = assistant;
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
