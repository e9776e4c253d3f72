#pragma once

// The strict reader of records a peer sends (the model API's answers and stream chunks): the
// bytes are parsed once with simdjson and each record is filled straight from its field
// descriptions, looking up the peer's own (wire) keys, so no key is ever rewritten.
//
//   Chat chat = json::decodeStrict<Chat>(bytes);   // throws json::DecodingError
//
// Strict means: a value of another kind is an error (no conversions), and a field marked
// .require() must be there and not null. Any other field that is missing or null keeps its
// declared or type default (an optional stays empty); .positionWhenMissing() takes the
// element's position in its array instead. Keys are those of one form: the wire form (the
// peer's, snake_case or the field's own key; a field marked .stored() has none) or the stored
// form (the field names).
// Field types: QString, bool, integers, double, QDateTime (a number of seconds since 1970, or
// the field's date format), std::optional<T>, QList<T> / QStringList, QMap / QHash<QString, T>,
// QJsonObject / QJsonValue (kept as they are), nested records, enum classes with a
// json::EnumTable, and any type with a json::StrictCodec.
//
// This header pulls in simdjson: include it in .cpp files only. A header declares a strict read
// through json/strict_codec.h, and the .cpp that owns the type makes it once:
//   QUILLORA_JSON_STRICT(quillora::Chat)

#include "json/decoder_traits.h"
#include "json/decoding_error.h"
#include "json/field.h"
#include "json/strict_codec.h"
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <array>
#include <cmath>
#include <limits>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace quillora::json {

namespace strict {

template<class T>
concept HasStrictCodec = requires(const WireElement &e)
{
    StrictCodec<T>::decode(e, KeyForm::Wire);
};

// The kind of a value as the error texts name it.
[[nodiscard]] QJsonValue kindOf(const WireElement &value);
[[nodiscard]] QString text(std::string_view utf8);
// The same for a document parsed with parseWith().
[[nodiscard]] QString text(std::string_view utf8, bool carriesSurrogates);
[[nodiscard]] QJsonValue toJsonValue(const WireElement &value);
[[noreturn]] void mismatch(const QString &type, const WireElement &found);
[[noreturn]] void corrupted(const QString &description);
[[nodiscard]] QDateTime dateFrom(double number, DateFormat format);

// The keys of a record's fields: the wire form (snake_case or the field's own key) and the
// field name, made once per record type.
struct FieldKeys
{
    std::string wire;
    std::string name;
};

template<class R> const auto &keysOf()
{
    static const auto keys = std::apply(
        [](const auto &...field) {
            return std::array<FieldKeys, sizeof...(field)> {
                FieldKeys {field.storedOnly ? std::string()
                        : field.wireKey     ? std::string(field.wireKey)
                                        : snakeCase(QString::fromUtf8(field.name)).toStdString(),
                    std::string(field.name)}...};
        },
        R::fields);
    return keys;
}

[[nodiscard]] inline const std::string &keyIn(const FieldKeys &keys, KeyForm form)
{
    return form == KeyForm::Wire ? keys.wire : keys.name;
}

// The value under the field's key of the form; false when it is not there.
inline bool lookUp(const simdjson::dom::object &object, const std::string &key, WireElement &out)
{
    return !key.empty() && object.at_key(key).get(out) == simdjson::SUCCESS;
}

[[nodiscard]] inline CodingKey keyOf(const std::string &key)
{
    return CodingKey::field(QString::fromStdString(key));
}

// Prefixes the path of an error raised below one key or index; the key is made only then.
template<class Key, class Fn> void under(Key &&key, Fn &&fn)
{
    try {
        fn();
    } catch (DecodingError &error) {
        error.codingPath.prepend(key());
        throw;
    }
}

template<class T>
void read(const WireElement &value, T &out, KeyForm form, DateFormat date = DateFormat::Inherit);
template<class R>
void readRecord(const WireElement &value, R &record, KeyForm form, qint64 position);

// The value read as T; types of a codec need no default value of their own.
template<class T>
T take(const WireElement &value, KeyForm form, DateFormat date = DateFormat::Inherit,
    qint64 position = 0)
{
    if constexpr (HasStrictCodec<T>) {
        return StrictCodec<T>::decode(value, form);
    } else {
        T out {};
        if constexpr (detail::Record<T>)
            readRecord(value, out, form, position);
        else
            read(value, out, form, date);
        return out;
    }
}

template<class R>
void readRecord(const WireElement &value, R &record, KeyForm form, qint64 position)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        mismatch(typeName<R>(), value);
    const auto &keys = keysOf<R>();
    std::size_t index = 0;
    detail::forEachField(R::fields, [&](const auto &field) {
        using F = std::remove_cvref_t<decltype(field)>;
        using M = typename F::Member;
        const std::string &key = keyIn(keys[index++], form);
        WireElement entry;
        const bool found = lookUp(object, key, entry);
        if (!found || entry.is_null()) {
            if (field.required) {
                if (!found)
                    throw DecodingError::keyNotFound(keyOf(key), {});
                throw DecodingError::valueNotFound(typeName<M>(), {keyOf(key)});
            }
            if constexpr (F::hasDefault) {
                record.*(field.member) = declaredAsMember<M>(field.declared);
            } else if constexpr (std::is_integral_v<M>) {
                if (field.orPosition)
                    record.*(field.member) = M(position);
            }
            return;
        }
        under([&] { return keyOf(key); },
            [&] { read(entry, record.*(field.member), form, field.dateFormat); });
    });
}

template<class I> I integer(const WireElement &value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::INT64: {
        const int64_t n = int64_t(value);
        if constexpr (std::is_unsigned_v<I>) {
            if (n < 0)
                break;
        }
        // Negatives compare as signed; only a positive value can exceed an unsigned maximum.
        if (n < int64_t(std::numeric_limits<I>::min())
            || (n > 0 && uint64_t(n) > uint64_t(std::numeric_limits<I>::max())))
            break;
        return I(n);
    }
    case element_type::UINT64: {
        const uint64_t n = uint64_t(value);
        if (n > uint64_t(std::numeric_limits<I>::max()))
            break;
        return I(n);
    }
    case element_type::DOUBLE: {
        // 3.0 and 3e2 are integers written another way.
        const double d = double(value);
        if (d != std::trunc(d) || d < double(std::numeric_limits<I>::min())
            || d >= std::ldexp(1.0, std::numeric_limits<I>::digits))
            break;
        return I(d);
    }
    default:
        break;
    }
    mismatch(typeName<I>(), value);
}

template<class T> void read(const WireElement &value, T &out, KeyForm form, DateFormat date)
{
    using namespace detail;
    if constexpr (HasStrictCodec<T>) {
        out = StrictCodec<T>::decode(value, form);
    } else if constexpr (std::is_same_v<T, QString>) {
        std::string_view s;
        if (value.get_string().get(s) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
        out = text(s);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.get_bool().get(out) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
    } else if constexpr (std::is_integral_v<T>) {
        out = integer<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (value.get_double().get(d) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
        out = T(d);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        double d = 0;
        if (value.get_double().get(d) != simdjson::SUCCESS || !std::isfinite(d))
            mismatch(typeName<T>(), value);
        out = dateFrom(d, date);
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.is_object())
            mismatch(typeName<T>(), value);
        out = toJsonValue(value).toObject();
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        out = toJsonValue(value);
    } else if constexpr (std::is_same_v<T, WireElement>) {
        out = value;
    } else if constexpr (IsOptional<T>::value) {
        if (value.is_null())
            out.reset();
        else
            out = take<typename IsOptional<T>::Inner>(value, form, date);
    } else if constexpr (IsList<T>::value) {
        simdjson::dom::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
        out.clear();
        out.reserve(qsizetype(array.size()));
        qint64 position = 0;
        for (const WireElement element : array) {
            under([&] { return CodingKey::index(position); },
                [&] {
                    out.append(take<typename IsList<T>::Element>(element, form, date, position));
                });
            ++position;
        }
    } else if constexpr (IsStringMap<T>::value) {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
        out.clear();
        for (const auto field : object) {
            const QString key = text(field.key);
            under([&] { return CodingKey::fromString(key); },
                [&] {
                    out.insert(key, take<typename IsStringMap<T>::Value>(field.value, form, date));
                });
        }
    } else if constexpr (TextEnum<T>) {
        std::string_view s;
        if (value.get_string().get(s) != simdjson::SUCCESS)
            mismatch(typeName<T>(), value);
        for (const auto &[item, raw] : EnumTable<T>::values) {
            if (s == raw) {
                out = item;
                return;
            }
        }
        if constexpr (EnumWithFallback<T>)
            out = EnumTable<T>::fallback;
        else
            corrupted(QStringLiteral("Cannot initialize %1 from invalid String value %2")
                          .arg(typeName<T>(), text(s)));
    } else if constexpr (Record<T>) {
        readRecord(value, out, form, 0);
    } else {
        static_assert(sizeof(T) == 0,
            "no strict JSON description for this type: add fields or a StrictCodec");
    }
}

// A parser per thread, reused: its buffers grow to the largest document and stay, up to
// kKeptCapacity; the stream's events are small and many.
[[nodiscard]] simdjson::dom::parser &parser();
// Parses bytes into the thread's parser; the element lives until the next parse on the thread.
[[nodiscard]] WireElement parse(QByteArrayView bytes);

// A document parsed into a parser the caller keeps; its elements live until that parser's next
// parse. Texts of a document that carries lone surrogates are read with text(utf8, true).
struct Parsed
{
    WireElement root;
    bool carriesSurrogates = false;
};
[[nodiscard]] Parsed parseWith(
    simdjson::dom::parser &parser, std::string &padded, QByteArrayView bytes);

// Buffers for a document larger than this (a catalogue read once) are not kept: they take about
// fifteen times the document's size.
inline constexpr std::size_t kKeptCapacity = 64 * 1024;
// Gives back the thread's buffers when a document above kKeptCapacity grew them. Elements of the
// last parse are invalid afterwards.
void releaseLargeBuffers();

} // namespace strict

// One value read strictly from JSON text with the keys of one form. Throws DecodingError
// (DataCorrupted for text that is no JSON).
template<class T> T decodeStrict(QByteArrayView bytes, KeyForm form)
{
    struct Release
    {
        ~Release() { strict::releaseLargeBuffers(); }
    } release;
    return strict::take<T>(strict::parse(bytes), form);
}

// One value read strictly from a value already parsed (inside a StrictCodec).
template<class T> T decodeStrict(const WireElement &element, KeyForm form)
{
    return strict::take<T>(element, form);
}

} // namespace quillora::json

namespace quillora::json::strict {

// Members of an object for hand-written codecs. A null counts as missing.
[[nodiscard]] inline bool member(const WireElement &object, std::string_view key, WireElement &out)
{
    return object.at_key(key).get(out) == simdjson::SUCCESS && !out.is_null();
}

[[nodiscard]] inline simdjson::dom::object objectOf(const WireElement &value, const QString &type)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        mismatch(type, value);
    return object;
}

template<class T>
std::optional<T> optional(const WireElement &object, std::string_view key, KeyForm form)
{
    WireElement entry;
    if (!member(object, key, entry))
        return std::nullopt;
    std::optional<T> value;
    under([&] { return CodingKey::field(text(key)); }, [&] { value = take<T>(entry, form); });
    return value;
}

template<class T> T required(const WireElement &object, std::string_view key, KeyForm form)
{
    WireElement entry;
    if (object.at_key(key).get(entry) != simdjson::SUCCESS)
        throw DecodingError::keyNotFound(CodingKey::field(text(key)), {});
    if (entry.is_null())
        throw DecodingError::valueNotFound(typeName<T>(), {CodingKey::field(text(key))});
    std::optional<T> value;
    under([&] { return CodingKey::field(text(key)); }, [&] { value = take<T>(entry, form); });
    return std::move(*value);
}

} // namespace quillora::json::strict

// The strict reads of one type from text and from a parsed value, at global scope.
#define QUILLORA_JSON_STRICT(...)                                                                  \
    template __VA_ARGS__ quillora::json::decodeStrict<__VA_ARGS__>(                                \
        QByteArrayView, ::quillora::json::KeyForm);                                                \
    template __VA_ARGS__ quillora::json::decodeStrict<__VA_ARGS__>(                                \
        const ::quillora::json::WireElement &, ::quillora::json::KeyForm);
