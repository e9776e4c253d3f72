#pragma once

// What the lenient decoder knows about the types it reads: the customisation points
// (json::Codec, json::EnumTable), the type traits behind its rules and the display names of
// types in error texts.

#include "json/field.h"
#include "json/transformer.h"
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <any>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quillora::json {

// Customisation point for a type that is neither a plain value nor a record, such as a
// message content that is "text or a list of parts". Specialise with
//   static T decode(Decoder &decoder);                 // read decoder.currentValue() & co.
//   static QJsonValue encode(const T &value, KeyForm form);
//   static constexpr const char *name = "Content";     // optional, for error texts
template<class T> struct Codec
{
};

// Raw texts of an enum class. Specialise with
//   static constexpr std::array values{std::pair{Role::User, "user"}, ...};
//   static constexpr Role fallback = Role::User;   // optional: unknown texts become this case
//   static constexpr const char *name = "Role";    // optional, for error texts
template<class E> struct EnumTable
{
};

namespace detail {

template<class T> struct IsOptional : std::false_type
{
};
template<class T> struct IsOptional<std::optional<T>> : std::true_type
{
    using Inner = T;
};
template<class T> struct IsList : std::false_type
{
};
template<class T> struct IsList<QList<T>> : std::true_type
{
    using Element = T;
};
template<class T> struct IsStringMap : std::false_type
{
};
template<class V> struct IsStringMap<QHash<QString, V>> : std::true_type
{
    using Value = V;
};
template<class V> struct IsStringMap<QMap<QString, V>> : std::true_type
{
    using Value = V;
};

template<class T> struct PlainInfo
{
    static constexpr bool plain = false;
};

#define QUILLORA_JSON_PLAIN(Type, Name, Driven, Convert)                                           \
    template<> struct PlainInfo<Type>                                                              \
    {                                                                                              \
        static constexpr bool plain = true;                                                        \
        static constexpr bool strategyDriven = Driven;                                             \
        static constexpr const char *name = Name;                                                  \
        static Type convert(JSONTransformer &t, Decoder &d)                                        \
        {                                                                                          \
            return static_cast<Type>(t.to##Convert(d));                                            \
        }                                                                                          \
        static std::optional<Type> convertOptional(JSONTransformer &t, Decoder &d)                 \
        {                                                                                          \
            auto value = t.toOptional##Convert(d);                                                 \
            return value ? std::optional<Type>(static_cast<Type>(*value)) : std::nullopt;          \
        }                                                                                          \
    };

QUILLORA_JSON_PLAIN(bool, "Bool", true, Bool)
QUILLORA_JSON_PLAIN(int, "Int", true, Int)
QUILLORA_JSON_PLAIN(signed char, "Int8", false, Int8)
QUILLORA_JSON_PLAIN(short, "Int16", false, Int16)
QUILLORA_JSON_PLAIN(long, "Int64", false, Int64)
QUILLORA_JSON_PLAIN(long long, "Int64", false, Int64)
QUILLORA_JSON_PLAIN(unsigned int, "UInt", true, UInt)
QUILLORA_JSON_PLAIN(unsigned char, "UInt8", false, UInt8)
QUILLORA_JSON_PLAIN(unsigned short, "UInt16", false, UInt16)
QUILLORA_JSON_PLAIN(unsigned long, "UInt64", false, UInt64)
QUILLORA_JSON_PLAIN(unsigned long long, "UInt64", false, UInt64)
QUILLORA_JSON_PLAIN(float, "Float", true, Float)
QUILLORA_JSON_PLAIN(double, "Double", true, Double)
QUILLORA_JSON_PLAIN(QString, "String", true, String)
#undef QUILLORA_JSON_PLAIN

template<class T>
concept Plain = PlainInfo<T>::plain;
template<class T> constexpr bool strategyDriven = false;
template<Plain T> constexpr bool strategyDriven<T> = PlainInfo<T>::strategyDriven;
template<class T>
concept Integer = Plain<T> && std::is_integral_v<T> && !std::is_same_v<T, bool>;
template<class T>
concept Record = requires
{
    T::fields;
};
template<class T>
concept HasCodec = requires
{
    &Codec<T>::decode;
};
template<class T>
concept TextEnum = std::is_enum_v<T> && requires
{
    EnumTable<T>::values;
};
template<class T>
concept EnumWithFallback = TextEnum<T> && requires
{
    EnumTable<T>::fallback;
};
template<class T>
concept HasTypeName = requires
{
    {
        T::typeName
        } -> std::convertible_to<const char *>;
};
template<class T>
concept CodecName = requires
{
    {
        Codec<T>::name
        } -> std::convertible_to<const char *>;
};
template<class T>
concept EnumName = requires
{
    {
        EnumTable<T>::name
        } -> std::convertible_to<const char *>;
};

// The types the keyed container's embedded-JSON rule never parses for: texts, and codecs of
// texts (`static constexpr bool text = true;`).
template<class T> constexpr bool isText = std::is_same_v<T, QString> || requires
{
    requires Codec<T>::text;
};

QString demangledName(const std::type_info &info);

template<class Tuple, class Fn> void forEachField(const Tuple &fields, Fn &&fn)
{
    std::apply([&](const auto &...field) { (fn(field), ...); }, fields);
}

template<class R>
constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
template<class R, std::size_t I>
using FieldMember =
    typename std::tuple_element_t<I, std::remove_cvref_t<decltype(R::fields)>>::Member;

// A record's fields are read and written from a table made once per record: a field costs
// one small accessor here, and the code that reads or writes a member is made once per member
// type instead of once per field.
template<class R, std::size_t I> void *fieldAt(R &record)
{
    return &(record.*(std::get<I>(R::fields).member));
}
template<class R, std::size_t I> const void *fieldAtConst(const R &record)
{
    return &(record.*(std::get<I>(R::fields).member));
}

template<class R> constexpr bool hasDeclaredDefaults()
{
    return std::apply(
        [](const auto &...field) {
            return (std::remove_cvref_t<decltype(field)>::hasDefault || ... || false);
        },
        R::fields);
}

template<class T> constexpr bool declaredDefaultsRecord = false;
template<Record T> constexpr bool declaredDefaultsRecord<T> = hasDeclaredDefaults<T>();

} // namespace detail

// The display name of a type inside error texts: Bool, Int, String, Date, Array<Int>, ...
template<class T> QString typeName()
{
    using namespace detail;
    if constexpr (Plain<T>)
        return QString::fromLatin1(PlainInfo<T>::name);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return QStringLiteral("Date");
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QStringLiteral("Data");
    else if constexpr (std::is_same_v<T, QUrl>)
        return QStringLiteral("URL");
    else if constexpr (std::is_same_v<T, QJsonObject>)
        return QStringLiteral("Dictionary<String, Any>");
    else if constexpr (std::is_same_v<T, QJsonArray>)
        return QStringLiteral("Array<Any>");
    else if constexpr (std::is_same_v<T, QJsonValue>)
        return QStringLiteral("Any");
    else if constexpr (IsOptional<T>::value)
        return QStringLiteral("Optional<") + typeName<typename IsOptional<T>::Inner>()
            + QLatin1Char('>');
    else if constexpr (IsList<T>::value)
        return QStringLiteral("Array<") + typeName<typename IsList<T>::Element>()
            + QLatin1Char('>');
    else if constexpr (IsStringMap<T>::value)
        return QStringLiteral("Dictionary<String, ") + typeName<typename IsStringMap<T>::Value>()
            + QLatin1Char('>');
    else if constexpr (CodecName<T>)
        return QString::fromLatin1(Codec<T>::name);
    else if constexpr (EnumName<T>)
        return QString::fromLatin1(EnumTable<T>::name);
    else if constexpr (HasTypeName<T>)
        return QString::fromLatin1(T::typeName);
    else
        return detail::demangledName(typeid(T));
}

} // namespace quillora::json
