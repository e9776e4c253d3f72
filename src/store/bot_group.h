#pragma once

#include "store/wrapped_id.h"

#include "json/field.h"
#include <QString>

namespace quillora {

// A named group of bots: the payload of a group list.
struct BotGroup
{
    WrappedID id;
    QString title;

    [[nodiscard]] bool operator==(const BotGroup &other) const = default;

    static constexpr const char *typeName = "BotGroup";
    static constexpr auto fields = std::tuple {
        json::field("id", &BotGroup::id),
        json::field("title", &BotGroup::title),
    };
};

[[nodiscard]] inline size_t qHash(const BotGroup &group, size_t seed = 0)
{
    return qHashMulti(seed, group.id, group.title);
}

} // namespace quillora
