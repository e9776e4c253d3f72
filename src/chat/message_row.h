#pragma once

#include "chat/markdown_content.h"
#include "modelapi/usage.h"
#include "store/user_chat_gpt_pair.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quillora {

// One row of a conversation: what was sent, what came back and where the exchange stands.
// Rows are values; the conversation's list model owns the live ones and changes them by id.
struct MessageRow
{
    Q_GADGET
    QML_VALUE_TYPE(messageRow)
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QDateTime timeStamp MEMBER timeStamp)
    Q_PROPERTY(bool isInteractingWithChatGPT MEMBER isInteractingWithChatGPT)
    Q_PROPERTY(QString sendText MEMBER sendText)
    Q_PROPERTY(QStringList sendImageURLs MEMBER sendImageURLs)
    Q_PROPERTY(QString responseText MEMBER responseText)
    Q_PROPERTY(QStringList responseImageURLs MEMBER responseImageURLs)
    // Undefined while the exchange runs.
    Q_PROPERTY(QVariant returnSuccess READ returnSuccessValue)
    Q_PROPERTY(QString responseError READ responseErrorText)
    Q_PROPERTY(QString modelName READ modelNameText)

public:
    QUuid id;
    QDateTime timeStamp;
    bool isInteractingWithChatGPT = false;
    QString sendImage;
    QString sendText;
    QStringList sendImageURLs;
    std::optional<Usage> usage;
    QString responseImage;
    QString responseText;
    QStringList responseImageURLs;
    std::optional<MarkdownContent> markdownContent;
    std::optional<bool> returnSuccess;
    std::optional<QString> responseError;
    std::optional<QString> modelName;

    // Assigns the answer and parses it, so the parsed form never lags the text.
    void setResponseText(const QString &text);

    [[nodiscard]] QVariant returnSuccessValue() const
    {
        return returnSuccess ? QVariant(*returnSuccess) : QVariant();
    }
    [[nodiscard]] QString responseErrorText() const { return responseError.value_or(QString()); }
    [[nodiscard]] QString modelNameText() const { return modelName.value_or(QString()); }

    // A finished row rebuilt from a stored exchange.
    [[nodiscard]] static MessageRow fromPair(const UserChatGPTPair &pair, const QString &avatar);

    friend bool operator==(const MessageRow &, const MessageRow &) = default;
};

// The asset name of the assistant's picture on every row.
inline constexpr auto kAssistantAvatar = "openai";

} // namespace quillora
