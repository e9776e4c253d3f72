/*
 * Parses text into Qt's JSON types and writes JSON values and variant maps back as text. Failures
 * come back as empty optionals, and the parsing functions also fill an error record when the
 * caller passes one. Dictionary parsing builds on the general parser and then narrows its result
 * to an object. Map encoding vets the values first, and both its text and byte forms take that one
 * path.
 */
#include "foundation/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

namespace {

void setError(JsonTextError *error, JsonTextError::Kind kind, const QString &message)
{
    if (error)
        *error = {kind, message};
}

// Containers are checked recursively, so a map holding a list with one date in it is rejected as a
// whole. Iterating a QVariantMap yields its values, which is why the same predicate serves maps
// and lists.
bool isJsonVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        return std::all_of(list.begin(), list.end(), isJsonVariant);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        return std::all_of(map.begin(), map.end(), isJsonVariant);
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QJsonValue> jsonObjectFromText(const QString &text, JsonTextError *error)
{
    // Qt parses only arrays and objects at the top level; a one-element array takes any value.
    const QByteArray wrapped = "[" + text.toUtf8() + "]";
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    // Empty text becomes "[]" and "1,2" becomes "[1,2]": both parse without error, so only the
    // size check turns them away.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        setError(error, JsonTextError::Parse,
            parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                         : QStringLiteral("not one JSON value"));
        return std::nullopt;
    }
    // Clears any failure left in a record the caller reuses.
    setError(error, JsonTextError::None, {});
    return doc.array().first();
}

std::optional<QJsonObject> jsonDictionaryFromText(const QString &text, JsonTextError *error)
{
    const auto value = jsonObjectFromText(text, error);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        // Replaces the None that the successful parse has just written.
        setError(error, JsonTextError::NotAnObject, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    return value->toObject();
}

QString jsonTextFromObject(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A bare value: write it inside an array and strip the brackets.
    const QByteArray inArray = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // For true the array text is "[true]", six bytes, and taking four from offset 1 leaves "true".
    return QString::fromUtf8(inArray.mid(1, inArray.size() - 2));
}

std::optional<QByteArray> jsonDataFromDictionary(const QVariantMap &map)
{
    // The check has to come first, because fromVariantMap does not fail on other types but turns
    // them into strings or null.
    if (!std::all_of(map.begin(), map.end(), isJsonVariant))
        return std::nullopt;
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

std::optional<QString> jsonTextFromDictionary(const QVariantMap &map)
{
    const auto data = jsonDataFromDictionary(map);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::optional<QString> prettyPrintedJSON(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    return QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}

std::optional<QString> prettyPrintedJSON(const QString &text)
{
    return prettyPrintedJSON(text.toUtf8());
}

} // namespace quillora
