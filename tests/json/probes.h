/*
 * Gives the decoder tests small targets: a record template around one value of a chosen type, the
 * same with a date format, a two-field record and two enums with their text tables. The templates
 * keep the value under the key "v", so one JSON text can be decoded as many types.
 */
#pragma once

// Enums and one-field records that the lenient decoder's tests decode.

#include "json/record.h"

namespace quillora::probes {

enum class Mode { Fast, Slow };
enum class Role { System, User, Assistant };

struct Inner
{
    QString a;
    int b = 0;
    static constexpr const char *typeName = "Inner";
    static constexpr auto fields = std::tuple {
        json::field("a", &Inner::a),
        json::field("b", &Inner::b),
    };
};

template<class T> struct Probe
{
    T v {};
    static constexpr auto fields = std::tuple {json::field("v", &Probe::v)};
};

template<class T> struct DateProbe
{
    T v {};
    static constexpr auto fields = std::tuple {
        json::field("v", &DateProbe::v).date(json::DateFormat::MillisecondsSince1970)};
};

} // namespace quillora::probes

template<> struct quillora::json::EnumTable<quillora::probes::Mode>
{
    using Mode = quillora::probes::Mode;
    static constexpr const char *name = "Mode";
    static constexpr std::array values {
        std::pair {Mode::Fast, "fast"}, std::pair {Mode::Slow, "slow"}};
};

// This table has a fallback and no name, while Mode's has a name and no fallback, so the two enums
// differ in more than their values.
template<> struct quillora::json::EnumTable<quillora::probes::Role>
{
    using Role = quillora::probes::Role;
    static constexpr std::array values {std::pair {Role::System, "system"},
        std::pair {Role::User, "user"}, std::pair {Role::Assistant, "assistant"}};
    static constexpr Role fallback = Role::User;
};
