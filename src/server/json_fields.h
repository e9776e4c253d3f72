#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

// Readers for the product server's JSON: a key that is missing, null or of another type leaves
// the field absent, as the server's records expect.
namespace quillora::jsonfields {

std::optional<QString> text(const QJsonObject &object, const QString &key);
std::optional<bool> boolean(const QJsonObject &object, const QString &key);
// Whole numbers only; 3.5 or "3" give nothing.
std::optional<qint64> integer(const QJsonObject &object, const QString &key);
std::optional<double> number(const QJsonObject &object, const QString &key);
// A list of texts; elements that are not text are skipped.
std::optional<QStringList> texts(const QJsonObject &object, const QString &key);
// An address taken as written (no percent-encoding first); text that is no address gives nothing.
std::optional<QUrl> url(const QJsonObject &object, const QString &key);

void put(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void put(QJsonObject &object, const QString &key, const std::optional<bool> &value);
void put(QJsonObject &object, const QString &key, const std::optional<qint64> &value);
void put(QJsonObject &object, const QString &key, const std::optional<double> &value);
void put(QJsonObject &object, const QString &key, const std::optional<QStringList> &value);
void put(QJsonObject &object, const QString &key, const std::optional<QUrl> &value);

// The stored form of dates: seconds since 1 January 2001 UTC.
QJsonValue storedDate(const std::optional<QDateTime> &date);
std::optional<QDateTime> storedDate(const QJsonValue &value);

} // namespace quillora::jsonfields
