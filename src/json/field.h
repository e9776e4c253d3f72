#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace quillora::json {

// How one date field is written. Inherit takes the decoder's date strategy (seconds since the
// reference date 2001-01-01 unless a caller changed it) and writes seconds since 2001.
enum class DateFormat : quint8 {
    Inherit,
    ReferenceSeconds, // seconds since 2001-01-01 00:00:00 UTC, as stored records keep them
    SecondsSince1970,
    MillisecondsSince1970,
    Iso8601, // 2023-05-01T12:00:00Z
};

struct NoDefault
{
};

// One field of a record: its key (the field name), the member, and optionally a declared
// default, a wire key where snake_case of the name is not the peer's key, a date format and
// other keys the value may be found under when the field has a declared default.
template<class R, class M, class D = NoDefault> struct Field
{
    using Record = R;
    using Member = M;
    using Default = D;
    static constexpr bool hasDefault = !std::is_same_v<D, NoDefault>;

    const char *name;
    M R::*member;
    D declared {};
    const char *wireKey = nullptr;
    DateFormat dateFormat = DateFormat::Inherit;
    std::array<const char *, 4> alternatives {};
    bool required = false; // strict reading: a missing key or a null is an error
    bool orPosition = false; // strict reading: a missing value is the element's array position
    bool storedOnly = false; // only stored records carry it; the peer never sends it

    // The wire key when the snake_case of the name is not the one the peer uses.
    constexpr Field wire(const char *key) const
    {
        Field copy = *this;
        copy.wireKey = key;
        return copy;
    }
    constexpr Field date(DateFormat format) const
    {
        Field copy = *this;
        copy.dateFormat = format;
        return copy;
    }
    template<class V> constexpr Field<R, M, V> withDefault(V value) const
    {
        return Field<R, M, V> {name, member, value, wireKey, dateFormat, alternatives, required,
            orPosition, storedOnly};
    }
    // Options of the strict reader (json/strict_decoder.h); the lenient decoder ignores them.
    constexpr Field require() const
    {
        Field copy = *this;
        copy.required = true;
        return copy;
    }
    constexpr Field positionWhenMissing() const
    {
        Field copy = *this;
        copy.orPosition = true;
        return copy;
    }
    constexpr Field stored() const
    {
        Field copy = *this;
        copy.storedOnly = true;
        return copy;
    }
    // Other keys the value is read from when its own key is absent (fields with a declared
    // default only).
    template<class... K> constexpr Field alsoFrom(K... keys) const
    {
        static_assert(sizeof...(K) <= 4, "at most four alternative keys");
        Field copy = *this;
        copy.alternatives = {keys...};
        return copy;
    }
};

template<class R, class M> constexpr Field<R, M> field(const char *name, M R::*member)
{
    return Field<R, M> {name, member};
}

template<class R, class M, class D>
constexpr Field<R, M, D> field(const char *name, M R::*member, D declared)
{
    return Field<R, M, D> {name, member, declared};
}

// The declared default in the member's own type.
template<class M, class D> M declaredAsMember(const D &declared)
{
    if constexpr (std::is_same_v<M, QString> && std::is_convertible_v<D, const char *>)
        return QString::fromUtf8(declared);
    else
        return M(declared);
}

enum class KeyForm : quint8;

// The key a field is looked up and written under, made once per thread and field.
[[nodiscard]] const QString &fieldKey(const char *name, const char *wireKey, KeyForm form);

// snake_case of a field name the way the model API spells keys: topP -> top_p,
// maxTokens -> max_tokens, imageURL -> image_url.
[[nodiscard]] QString snakeCase(const QString &name);
// snake_case back to lowerCamelCase: first_name -> firstName, FIRST_NAME -> firstName.
[[nodiscard]] QString convertKeyFromSnakeCase(const QString &key);

} // namespace quillora::json
