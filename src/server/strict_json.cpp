/*
 * Reads members of one JSON object with strict type checks and remembers the first problem as
 * text. The typed reads all go through member(), which handles absent and null values, and then
 * check the kind themselves. An empty error text is what counts as success, so once a problem is
 * recorded each later read returns nothing. Callers can therefore read a whole record and check
 * ok() once at the end.
 */
#include "server/strict_json.h"

#include <cmath>
#include <limits>

namespace quillora {

StrictReader::StrictReader(const QJsonValue &value, QString path)
    : m_path(std::move(path))
{
    // For a value that is no object the error is set here, so reads stop in member() before
    // touching the empty m_object.
    if (value.isObject())
        m_object = value.toObject();
    else
        m_error = (m_path.isEmpty() ? QStringLiteral("(top)") : m_path)
            + QStringLiteral(": not an object");
}

QString StrictReader::pathOf(const char *key) const
{
    // Path "a.b" with key "c" gives "a.b.c"; at the top level the key stands alone.
    const QString name = QString::fromUtf8(key);
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

void StrictReader::fail(const char *key, const QString &what)
{
    if (m_error.isEmpty())
        m_error = pathOf(key) + QStringLiteral(": ") + what;
}

void StrictReader::adopt(const StrictReader &nested)
{
    // The nested text is taken as it is, so it names the full location only if the nested reader
    // was built with its path, for example from pathOf().
    if (m_error.isEmpty())
        m_error = nested.m_error;
}

std::optional<QJsonValue> StrictReader::member(const char *key, bool required)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue value = m_object.value(QString::fromUtf8(key));
    // An optional member that is null counts as missing and records no problem; a required one
    // fails with wording that tells the two apart.
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(key, value.isNull() ? QStringLiteral("null") : QStringLiteral("missing"));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> StrictReader::optionalText(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(key, QStringLiteral("not a text"));
        return std::nullopt;
    }
    return value->toString();
}

std::optional<qint64> StrictReader::optionalInteger(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!value->isDouble() || number != std::trunc(number) || number < -9223372036854775808.0
        || number >= 9223372036854775808.0) {
        fail(key, QStringLiteral("not a whole number"));
        return std::nullopt;
    }
    // toInteger keeps digits a double would round: 9007199254740993 stays whole, though number
    // above holds 9007199254740992.
    return value->toInteger();
}

std::optional<bool> StrictReader::optionalBoolean(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(key, QStringLiteral("not a Boolean"));
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<QJsonObject> StrictReader::optionalObject(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        fail(key, QStringLiteral("not an object"));
        return std::nullopt;
    }
    return value->toObject();
}

std::optional<QJsonArray> StrictReader::optionalArray(const char *key, bool required)
{
    const auto value = member(key, required);
    if (!value)
        return std::nullopt;
    // Only the list itself is checked; its elements are left to the caller.
    if (!value->isArray()) {
        fail(key, QStringLiteral("not a list"));
        return std::nullopt;
    }
    return value->toArray();
}

} // namespace quillora
