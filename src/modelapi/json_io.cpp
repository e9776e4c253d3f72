#include "modelapi/json_io.h"

#include "modelapi/model_api_error.h"

#include "json/field.h"
#include "json/decoding_error.h"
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
    static const char *const names[] = {"key not found", "value not found", "type mismatch",
                                        "data corrupted"};
    m_what = QByteArray(names[int(kind)]) + ": " + m_key.toUtf8();
    if (!m_description.isEmpty())
        m_what += " (" + m_description.toUtf8() + ')';
}

namespace jsonio {

JsonReadError readError(const json::DecodingError &error)
{
    using K = json::DecodingError::Kind;
    json::CodingPath path = error.codingPath;
    if (error.key)
        path.append(*error.key);
    switch (error.kind) {
    case K::TypeMismatch: return JsonReadError(JsonReadError::Kind::TypeMismatch, json::pathText(path));
    case K::ValueNotFound: return JsonReadError(JsonReadError::Kind::ValueNotFound, json::pathText(path));
    case K::KeyNotFound: return JsonReadError(JsonReadError::Kind::KeyNotFound, json::pathText(path));
    case K::DataCorrupted: break;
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
        out.insert(json::convertKeyFromSnakeCase(it.key()), hasSnakeKey(value) ? camelizeKeys(value) : value);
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
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonValue require(const QJsonObject &o, const QString &key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        throw JsonReadError(JsonReadError::Kind::KeyNotFound, key);
    if (it->isNull())
        throw JsonReadError(JsonReadError::Kind::ValueNotFound, key);
    return *it;
}

namespace {

std::optional<QJsonValue> present(const QJsonObject &o, const QString &key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

[[noreturn]] void mismatch(const QString &key)
{
    throw JsonReadError(JsonReadError::Kind::TypeMismatch, key);
}

double toDouble(const QJsonValue &v, const QString &key)
{
    if (!v.isDouble())
        mismatch(key);
    return v.toDouble();
}

bool toBool(const QJsonValue &v, const QString &key)
{
    if (!v.isBool())
        mismatch(key);
    return v.toBool();
}

QJsonArray toArray(const QJsonValue &v, const QString &key)
{
    if (!v.isArray())
        mismatch(key);
    return v.toArray();
}

// The value under `key` read by `read`; nullopt for a missing key or a null.
template<class T>
std::optional<T> ifPresent(const QJsonObject &o, const QString &key,
                           T (*read)(const QJsonValue &, const QString &))
{
    if (auto v = present(o, key))
        return read(*v, key);
    return std::nullopt;
}

} // namespace

QString toString(const QJsonValue &v, const QString &key)
{
    if (!v.isString())
        mismatch(key);
    return v.toString();
}

qint64 toInt(const QJsonValue &v, const QString &key)
{
    if (!v.isDouble())
        mismatch(key);
    const double d = v.toDouble();
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        mismatch(key);
    return v.toInteger();
}

QJsonObject toObject(const QJsonValue &v, const QString &key)
{
    if (!v.isObject())
        mismatch(key);
    return v.toObject();
}

QString requireString(const QJsonObject &o, const QString &key)
{
    return toString(require(o, key), key);
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toString);
}

qint64 requireInt(const QJsonObject &o, const QString &key)
{
    return toInt(require(o, key), key);
}

std::optional<qint64> optionalInt(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toInt);
}

double requireDouble(const QJsonObject &o, const QString &key)
{
    return toDouble(require(o, key), key);
}

std::optional<double> optionalDouble(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toDouble);
}

bool requireBool(const QJsonObject &o, const QString &key)
{
    return toBool(require(o, key), key);
}

std::optional<bool> optionalBool(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toBool);
}

QJsonObject requireObject(const QJsonObject &o, const QString &key)
{
    return toObject(require(o, key), key);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toObject);
}

QJsonArray requireArray(const QJsonObject &o, const QString &key)
{
    return toArray(require(o, key), key);
}

std::optional<QJsonArray> optionalArray(const QJsonObject &o, const QString &key)
{
    return ifPresent(o, key, &toArray);
}

std::optional<QStringList> optionalStringList(const QJsonObject &o, const QString &key)
{
    const auto array = optionalArray(o, key);
    if (!array)
        return std::nullopt;
    QStringList out;
    out.reserve(array->size());
    for (const QJsonValue &item : *array)
        out << toString(item, key);
    return out;
}

std::optional<QMap<QString, qint64>> optionalIntMap(const QJsonObject &o, const QString &key)
{
    const auto object = optionalObject(o, key);
    if (!object)
        return std::nullopt;
    QMap<QString, qint64> out;
    for (auto it = object->begin(); it != object->end(); ++it)
        out.insert(it.key(), toInt(it.value(), key + QLatin1Char('.') + it.key()));
    return out;
}

QDateTime requireEpochSeconds(const QJsonObject &o, const QString &key)
{
    const double seconds = toDouble(require(o, key), key);
    if (!std::isfinite(seconds))
        mismatch(key);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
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
    if (!std::isfinite(value))
        throw ModelApiError::notFinite(name);
}

} // namespace jsonio
} // namespace quillora
