#pragma once

// Records described once, decoded leniently, written in two forms.
//
//   #include "json/record.h"
//
//   struct UserCommonWord {
//       QString id;
//       QString name;
//       QString content;
//       QDateTime timestamp;
//       static constexpr auto fields = std::tuple{
//           json::field("id", &UserCommonWord::id),
//           json::field("name", &UserCommonWord::name),
//           json::field("content", &UserCommonWord::content),
//           json::field("timestamp", &UserCommonWord::timestamp),
//       };
//   };
//
//   auto r = json::decode<UserCommonWord>(bytes);   // or a QJsonValue; json::decodeWire for
//   snake_case if (!r) qCWarning(lc) << r.error->pathText() << r.error->message; if
//   (!r.anyPresent()) ... refuse: the document held none of the record's keys UserCommonWord word =
//   *r;                        // r.value is a std::optional QJsonObject stored =
//   json::toStored(word);       // field names as keys QJsonObject wire = json::toWire(word); //
//   snake_case keys
//
// Field options (chain them):
//   json::field("temperature", &R::temperature, 1.0)        declared default (or .withDefault(1.0))
//   json::field("topP", &R::topP).wire("top_p")             wire key when snake_case is not the
//   peer's json::field("created", &R::created).date(json::DateFormat::SecondsSince1970)
//   json::field("b", &R::b, "x").alsoFrom("t")              other keys of a field with a declared
//   default
// Field types: QString, bool, int, qint64 and the other integer widths, float, double, QDateTime,
// QUrl, QByteArray (base64), std::optional<T> (left out when empty), QList<T> / QStringList,
// QHash / QMap<QString, T>, nested records, QJsonValue / QJsonObject / QJsonArray (kept as they
// are), enum classes with a json::EnumTable, and any type with a json::Codec (see json/decoder.h).
// A record may name itself in error texts with `static constexpr const char *typeName = "Bot";`.
// A declared default that is no literal (a QStringList) needs `static inline const auto fields`.
//
// An enum class with raw texts:
//   template<> struct json::EnumTable<Role> {
//       static constexpr std::array values{std::pair{Role::User, "user"}, std::pair{Role::System,
//       "system"}}; static constexpr Role fallback = Role::User;   // optional: without it an
//       unknown text fails
//   };
// A value that is "text or a list of parts":
//   template<> struct json::Codec<Content> {
//       static Content decode(json::Decoder &d) {
//           if (d.currentValue().isArray()) return Content{{}, d.decode<QList<Part>>()};
//           return Content{d.decode<QString>(), {}};      // d.decode<T>() is lenient as well
//       }
//       static QJsonValue encode(const Content &c, json::KeyForm form);
//   };
//
// Every decode here uses the lenient default configuration: a missing key, a null or a value of
// another kind becomes the declared or type default or a conversion ("12" -> 12), and a JSON
// object or array written inside a string is read as such. json::SuperJSONDecoder
// (json/super_json_decoder.h) is the configurable front with the other strategies.
//
// This header only declares the decoders and the record writer: the .cpp that owns a record
// makes them once with QUILLORA_JSON_RECORD(Type) from json/record_decoders.h, which keeps
// simdjson and the decoders' instances out of every other file.

#include "json/decoder.h"
#include "json/super_json_decoder.h"
#include <QJsonDocument>

namespace quillora::json {

namespace detail {

QJsonValue floatToJson(float value);
QJsonValue dateToJson(const QDateTime &date, DateFormat format);

template<class T> QJsonValue encodeValue(const T &value, KeyForm form, DateFormat date);

// Made once per record type by QUILLORA_JSON_RECORD (json/record_decoders.h).
template<class R> QJsonObject encodeRecord(const R &record, KeyForm form);

template<class T> QJsonValue encodeValue(const T &value, KeyForm form, DateFormat date)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_same_v<T, float>) {
        return floatToJson(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return double(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
            if (value > quint64(std::numeric_limits<qint64>::max()))
                return double(value);
        }
        return qint64(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return dateToJson(value, date);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return QString::fromLatin1(value.toBase64());
    } else if constexpr (std::is_same_v<T, QUrl>) {
        return value.toString(QUrl::FullyEncoded);
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonArray>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        return value ? encodeValue(*value, form, date) : QJsonValue(QJsonValue::Null);
    } else if constexpr (IsList<T>::value) {
        QJsonArray array;
        for (const auto &element : value)
            array.append(encodeValue(element, form, date));
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        QJsonObject object;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            object.insert(it.key(), encodeValue(it.value(), form, date));
        return object;
    } else if constexpr (HasCodec<T>) {
        return Codec<T>::encode(value, form);
    } else if constexpr (TextEnum<T>) {
        for (const auto &[item, text] : EnumTable<T>::values)
            if (item == value)
                return QString::fromUtf8(text);
        return QJsonValue(QJsonValue::Null);
    } else if constexpr (Record<T>) {
        return encodeRecord(value, form);
    } else {
        static_assert(sizeof(T) == 0,
            "no JSON description for this type: add fields, a Codec or an EnumTable");
    }
}

} // namespace detail

template<class T> QJsonValue encodeForShape(const T &value)
{
    return detail::encodeValue(value, KeyForm::Stored, DateFormat::Inherit);
}

// The JSON of any described value (a record, a list, a plain value ...).
template<class T> QJsonValue toJsonValue(const T &value, KeyForm form = KeyForm::Stored)
{
    return detail::encodeValue(value, form, DateFormat::Inherit);
}

// A record with its field names as keys, as stored records and bot files keep it.
template<detail::Record R> QJsonObject toStored(const R &record)
{
    return detail::encodeRecord(record, KeyForm::Stored);
}

// A record with snake_case keys (or each field's wire key), as the model API takes it.
template<detail::Record R> QJsonObject toWire(const R &record)
{
    return detail::encodeRecord(record, KeyForm::Wire);
}

// Compact JSON text of a record in either form.
template<detail::Record R> QByteArray toJson(const R &record, KeyForm form = KeyForm::Stored)
{
    return QJsonDocument(detail::encodeRecord(record, form)).toJson(QJsonDocument::Compact);
}

// Lenient decode with the default configuration, keys as field names.
template<class T> DecodeResult<T> decode(const QByteArray &bytes)
{
    return SuperJSONDecoder().decode<T>(bytes);
}

template<class T> DecodeResult<T> decode(const QJsonValue &value)
{
    return SuperJSONDecoder().decode<T>(value);
}

// JSON text held in a QString (a stored request, a base prompt): parsed, not taken as a JSON
// string.
template<class T> DecodeResult<T> decode(const QString &text)
{
    return SuperJSONDecoder().decode<T>(text.toUtf8());
}

// Lenient decode of a JSON object with adaptations (json/options.h); nothing for a value that is
// no object or does not read.
template<detail::Record T>
std::optional<T> decodeObject(const QJsonValue &value, const Adaptations &adaptations)
{
    if (!value.isObject())
        return std::nullopt;
    SuperJSONDecoder decoder;
    decoder.adaptations = adaptations;
    return decoder.decode<T>(value).value;
}

// The same from JSON text.
template<detail::Record T>
std::optional<T> decodeObject(const QByteArray &bytes, const Adaptations &adaptations)
{
    const std::optional<QJsonValue> top = SuperJSONDecoder::parseFragment(bytes);
    return top ? decodeObject<T>(*top, adaptations) : std::nullopt;
}

// Lenient decode with the default configuration, keys in the wire form (snake_case).
template<class T> DecodeResult<T> decodeWire(const QByteArray &bytes)
{
    SuperJSONDecoder decoder;
    decoder.setKeyForm(KeyForm::Wire);
    return decoder.decode<T>(bytes);
}

template<class T> DecodeResult<T> decodeWire(const QString &text)
{
    return decodeWire<T>(text.toUtf8());
}

template<class T> DecodeResult<T> decodeWire(const QJsonValue &value)
{
    SuperJSONDecoder decoder;
    decoder.setKeyForm(KeyForm::Wire);
    return decoder.decode<T>(value);
}

} // namespace quillora::json
