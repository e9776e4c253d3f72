#include "server/json_fields.h"

#include <QDateTime>
#include <QUrl>

#include <cmath>

namespace quillora::jsonfields {

namespace {
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}
} // namespace

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    return std::nullopt;
}

std::optional<qint64> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::trunc(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return v.toInteger();
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QStringList> texts(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isString())
            out << item.toString();
    }
    return out;
}

std::optional<QUrl> url(const QJsonObject &object, const QString &key)
{
    const auto t = text(object, key);
    if (!t || t->isEmpty())
        return std::nullopt;
    const QUrl u(*t, QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    return u;
}

void put(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<QStringList> &value)
{
    if (value)
        object.insert(key, QJsonArray::fromStringList(*value));
}

void put(QJsonObject &object, const QString &key, const std::optional<QUrl> &value)
{
    if (value)
        object.insert(key, value->toString(QUrl::FullyEncoded));
}

QJsonValue storedDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QJsonValue::Undefined;
    return double(referenceDate().msecsTo(*date)) / 1000.0;
}

std::optional<QDateTime> storedDate(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return referenceDate().addMSecs(qint64(std::llround(value.toDouble() * 1000.0)));
}

} // namespace quillora::jsonfields
