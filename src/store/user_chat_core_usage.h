#pragma once

#include "store/wrapped_id.h"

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
};

[[nodiscard]] inline size_t qHash(const UserChatCoreUsage &u, size_t seed = 0)
{
    return qHashMulti(seed, u.id, u.promptTokens, u.completionTokens, u.totalTokens,
                      u.modelName.has_value(), u.modelName.value_or(QString()));
}

} // namespace quillora
