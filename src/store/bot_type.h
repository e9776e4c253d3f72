#pragma once

#include "store/bot_group.h"

#include "json/options.h"
#include <QString>
#include <optional>

namespace quillora {

// Which list of bots a screen shows: the bots of one group, the conversations, the templates
// or the favourites. The case words ("conversaion", "templet", "star", "list") are spelled as
// the bot files and JSON forms have them.
class BotType
{
public:
    enum class Kind { list, conversaion, templet, star };

    BotType() = default;
    explicit BotType(Kind kind)
        : m_kind(kind)
    {
    }
    static BotType list(BotGroup group) { return BotType(Kind::list, std::move(group)); }
    static BotType conversaion() { return BotType(Kind::conversaion); }
    static BotType templet() { return BotType(Kind::templet); }
    static BotType star() { return BotType(Kind::star); }

    // "conversaion", "templet", "star"; any other text is a group of that name.
    [[nodiscard]] static BotType fromKey(const QString &key);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::optional<BotGroup> &group() const { return m_group; }

    // The case word, or the group's title for a group list.
    [[nodiscard]] QString key() const;
    // The list's title: "对话", "模板", "精选", or the group's title.
    [[nodiscard]] QString description() const;

    [[nodiscard]] bool operator==(const BotType &other) const = default;

private:
    BotType(Kind kind, BotGroup group)
        : m_kind(kind)
        , m_group(std::move(group))
    {
    }

    Kind m_kind = Kind::conversaion;
    std::optional<BotGroup> m_group;
};

} // namespace quillora

namespace quillora::json {

template<class T> struct Codec;

// {"conversaion": {}}, {"templet": {}}, {"star": {}} or {"list": {"_0": group}}.
template<> struct Codec<BotType>
{
    static BotType decode(Decoder &decoder);
    static QJsonValue encode(const BotType &type, KeyForm form);
    static constexpr const char *name = "BotType";
};

} // namespace quillora::json
