#pragma once

#include "store/user_chat_core_usage.h"
#include "store/wrapped_id.h"

#include "json/field.h"
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

namespace quillora {

// One exchange of a conversation: the user's message with its images, the answer with its
// images, the usage, when it happened and whether the answer arrived without error. A failed
// exchange keeps the error as its answer, or, when part of the answer had arrived (a stop, a
// cut-off stream), that part as its answer and the error beside it.
struct UserChatGPTPair
{
    WrappedID id;
    QString user;
    std::optional<QStringList> userImages;
    QString gpt;
    std::optional<QStringList> gptImages;
    std::optional<UserChatCoreUsage> coreUsage;
    QDateTime timestamp;
    bool resSuccess = false;
    std::optional<QString> gptError;

    [[nodiscard]] bool operator==(const UserChatGPTPair &other) const = default;

    static constexpr const char *typeName = "UserChatGPTPair";
    static constexpr auto fields = std::tuple {
        json::field("id", &UserChatGPTPair::id),
        json::field("user", &UserChatGPTPair::user),
        json::field("userImages", &UserChatGPTPair::userImages),
        json::field("gpt", &UserChatGPTPair::gpt),
        json::field("gptImages", &UserChatGPTPair::gptImages),
        json::field("coreUsage", &UserChatGPTPair::coreUsage),
        json::field("timestamp", &UserChatGPTPair::timestamp),
        json::field("resSuccess", &UserChatGPTPair::resSuccess),
        json::field("gptError", &UserChatGPTPair::gptError),
    };

    // The exchange as a completion-prompt transcript entry.
    [[nodiscard]] QString completionText() const;
    [[nodiscard]] QString userLine() const;
    [[nodiscard]] QString gptLine() const;
};

// The history part of a completion prompt: every exchange's completionText(), in order.
[[nodiscard]] QString completionTranscript(const QList<UserChatGPTPair> &pairs);

} // namespace quillora
