#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace quillora {

// Why a JSON text helper failed. `None` with an empty result means "nothing", not an error.
struct JsonTextError
{
    enum Kind { None, Parse, NotAnObject, NotSerialisable };
    Kind kind = None;
    QString message;
};

// Parses the text (a bare value at the top level is accepted). The value, or nothing with
// `error` set.
std::optional<QJsonValue> jsonObjectFromText(const QString &text, JsonTextError *error = nullptr);
// As above, but the top level must be an object (else NotAnObject).
std::optional<QJsonObject> jsonDictionaryFromText(
    const QString &text, JsonTextError *error = nullptr);
// Compact text of a value; a bare value is written as itself.
QString jsonTextFromObject(const QJsonValue &value);
// Compact data of a map, or nothing when a value has no JSON form (a date, an image, …).
std::optional<QByteArray> jsonDataFromDictionary(const QVariantMap &map);
std::optional<QString> jsonTextFromDictionary(const QVariantMap &map);
// The same members, indented one per line. Only an array or an object at the top level.
std::optional<QString> prettyPrintedJSON(const QByteArray &data);
std::optional<QString> prettyPrintedJSON(const QString &text);

// Records that encode as a JSON object (a free toJson(const T&) -> QJsonValue found by ADL).
template<class T>
std::optional<QJsonObject> jsonDictionaryFromEncodable(
    const T &record, JsonTextError *error = nullptr)
{
    const QJsonValue v = toJson(record);
    if (!v.isObject()) {
        if (error)
            *error = {JsonTextError::NotAnObject, QStringLiteral("not a JSON object")};
        return std::nullopt;
    }
    return v.toObject();
}

template<class T>
std::optional<QString> jsonTextFromEncodable(const T &record, JsonTextError *error = nullptr)
{
    const auto object = jsonDictionaryFromEncodable(record, error);
    if (!object)
        return std::nullopt;
    return jsonTextFromObject(*object);
}

// Any encoding, object or not.
template<class T> QString encodedJSONText(const T &record)
{
    return jsonTextFromObject(toJson(record));
}

// Keeps a record as JSON text in a settings suite (use as its SettingsCodec). A record that
// does not encode as an object cannot be stored; text that does not decode reads as nothing.
// `Decode` is a callable QJsonObject -> std::optional<T>.
template<class T, auto Encode, auto Decode> struct ActionModelBridge
{
    static QJsonValue toJson(const T &record)
    {
        const QJsonValue v = Encode(record);
        if (!v.isObject())
            return QJsonValue(QJsonValue::Undefined);
        return jsonTextFromObject(v);
    }
    static std::optional<T> fromJson(const QJsonValue &stored)
    {
        if (!stored.isString())
            return std::nullopt;
        JsonTextError error;
        const auto object = jsonDictionaryFromText(stored.toString(), &error);
        if (!object)
            return std::nullopt;
        return Decode(*object);
    }
};

} // namespace quillora
