/*
 * Moves data between raw JSON bytes, Qt's JSON values and the model API's records, and words the
 * faults met on the way. Incoming bytes are parsed to an object whose keys camelizeKeys can
 * rewrite for the record readers; writers take their keys from key() and leave through compact().
 * The functions share no state. Decoder faults become JsonReadError, while a non-finite number is
 * reported as ModelApiError.
 */
#include "modelapi/json_io.h"

#include "modelapi/model_api_error.h"

#include "json/decoding_error.h"
#include "json/field.h"
#include "json/record.h"
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace quillora {

JsonReadError::JsonReadError(Kind kind, QString key, QString description)
    : m_kind(kind)
    , m_key(std::move(key))
    , m_description(std::move(description))
{
    // Indexed by the numeric value of Kind, so the order must follow the enum.
    static const char *const names[]
        = {"key not found", "value not found", "type mismatch", "data corrupted"};
    // Built once here because what() is noexcept and hands out a pointer into this buffer; a
    // missing "id" gives "key not found: id".
    m_what = QByteArray(names[int(kind)]) + ": " + m_key.toUtf8();
    if (!m_description.isEmpty())
        m_what += " (" + m_description.toUtf8() + ')';
}

namespace jsonio {

JsonReadError readError(const json::DecodingError &error)
{
    using K = json::DecodingError::Kind;
    json::CodingPath path = error.codingPath;
    // The path is copied so that the key at fault can be added as its last step.
    if (error.key)
        path.append(*error.key);
    switch (error.kind) {
    case K::TypeMismatch:
        return JsonReadError(JsonReadError::Kind::TypeMismatch, json::pathText(path));
    case K::ValueNotFound:
        return JsonReadError(JsonReadError::Kind::ValueNotFound, json::pathText(path));
    case K::KeyNotFound:
        return JsonReadError(JsonReadError::Kind::KeyNotFound, json::pathText(path));
    case K::DataCorrupted:
        // Leaves the switch for the return below, the one that also passes on the decoder's
        // message.
        break;
    }
    return JsonReadError(JsonReadError::Kind::DataCorrupted, json::pathText(path), error.message);
}

QString key(KeyStyle style, const char *name)
{
    const QString k = QString::fromLatin1(name);
    return style == KeyStyle::Wire ? json::snakeCase(k) : k;
}

namespace {

// Most of an answer has no snake_case key; those parts are kept as they are instead of being
// copied.
bool hasSnakeKey(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QLatin1Char('_')) || hasSnakeKey(it.value()))
                return true;
        }
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (hasSnakeKey(item))
                return true;
        }
    }
    return false;
}

} // namespace

QJsonObject camelizeKeys(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        // A branch without snake_case keys is inserted unchanged. If two keys convert to the same
        // name, the later one in iteration order replaces the earlier.
        out.insert(json::convertKeyFromSnakeCase(it.key()),
            hasSnakeKey(value) ? camelizeKeys(value) : value);
    }
    return out;
}

QJsonValue camelizeKeys(const QJsonValue &value)
{
    if (value.isObject())
        return camelizeKeys(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(hasSnakeKey(item) ? camelizeKeys(item) : item);
        return out;
    }
    return value;
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Empty input fails as a parse error, and a valid array such as [1] fails the isObject test.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonArray fromStringList(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject fromIntMap(const QMap<QString, qint64> &map)
{
    return json::toJsonValue(map).toObject();
}

qint64 epochSeconds(const QDateTime &time)
{
    return time.toSecsSinceEpoch();
}

void requireFinite(double value, const char *name)
{
    // Refuses NaN and both infinities.
    if (!std::isfinite(value))
        throw ModelApiError::notFinite(name);
}

} // namespace jsonio
} // namespace quillora
