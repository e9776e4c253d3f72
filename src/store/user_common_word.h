#pragma once

#include "store/wrapped_id.h"

#include "json/field.h"
#include <QDateTime>

namespace quillora {

// A saved phrase of a bot: the label of its button and the text the button sends.
struct UserCommonWord
{
    WrappedID id;
    QString displayName;
    QString content;
    QDateTime timestamp;

    [[nodiscard]] bool operator==(const UserCommonWord &other) const = default;

    static constexpr const char *typeName = "UserCommonWord";
    static constexpr auto fields = std::tuple {
        json::field("id", &UserCommonWord::id),
        json::field("displayName", &UserCommonWord::displayName),
        json::field("content", &UserCommonWord::content),
        json::field("timestamp", &UserCommonWord::timestamp),
    };

    // The shared sample phrase; its time stamp is fixed at first use.
    [[nodiscard]] static const UserCommonWord &sample();
};

[[nodiscard]] inline size_t qHash(const UserCommonWord &w, size_t seed = 0)
{
    return qHashMulti(seed, w.id, w.displayName, w.content, w.timestamp.toMSecsSinceEpoch());
}

} // namespace quillora
