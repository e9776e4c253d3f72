/*
 * Holds the token counts of an exchange as a plain value that can be compared, hashed and mapped
 * to JSON keys through its field table. The total is kept as given, not derived from the other two
 * counts.
 */
#pragma once

#include "store/wrapped_id.h"

#include "json/field.h"
#include <optional>

namespace quillora {

// Token usage of one exchange, as reported by the service or estimated by the caller.
struct UserChatCoreUsage
{
    WrappedID id;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;
    std::optional<QString> modelName;

    [[nodiscard]] bool operator==(const UserChatCoreUsage &other) const = default;

    static constexpr const char *typeName = "UserChatCoreUsage";
    static constexpr auto fields = std::tuple {
        json::field("id", &UserChatCoreUsage::id),
        json::field("promptTokens", &UserChatCoreUsage::promptTokens),
        json::field("completionTokens", &UserChatCoreUsage::completionTokens),
        json::field("totalTokens", &UserChatCoreUsage::totalTokens),
        json::field("modelName", &UserChatCoreUsage::modelName),
    };
};

// Covers the same members as operator==, so equal usages hash alike. has_value() goes in
// separately because value_or() makes a missing model name look like an empty one.
[[nodiscard]] inline size_t qHash(const UserChatCoreUsage &u, size_t seed = 0)
{
    return qHashMulti(seed, u.id, u.promptTokens, u.completionTokens, u.totalTokens,
        u.modelName.has_value(), u.modelName.value_or(QString()));
}

} // namespace quillora
