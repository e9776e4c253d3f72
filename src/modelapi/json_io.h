#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace quillora {

// A JSON record that does not have the shape its reader needs. The key path says where.
class JsonReadError : public std::exception
{
public:
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };

    JsonReadError(Kind kind, QString key, QString description = {});

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &key() const { return m_key; }
    [[nodiscard]] const QString &description() const { return m_description; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_key;
    QString m_description;
    QByteArray m_what;
};

namespace json {
class DecodingError;
}

namespace jsonio {

// The strict reader's fault as the model API's records report it.
[[nodiscard]] JsonReadError readError(const json::DecodingError &error);

// Request bodies go on the wire with snake_case keys; a bot keeps its copy with the field
// names as they are.
enum class KeyStyle { Stored, Wire };

// The key of a field in either style; the wire key is json::snakeCase of the name, the one rule
// every record writer uses ("maxTokens" -> "max_tokens").
[[nodiscard]] QString key(KeyStyle style, const char *name);

// For records read from a parsed object (the model list, error bodies): every object key is
// rewritten to camelCase (at every level) with json::convertKeyFromSnakeCase. The answer records
// read the wire keys themselves (see answer_fields.h).
[[nodiscard]] QJsonValue camelizeKeys(const QJsonValue &value);
[[nodiscard]] QJsonObject camelizeKeys(const QJsonObject &object);

// Parses one JSON object; nullopt when the bytes are no JSON object.
[[nodiscard]] std::optional<QJsonObject> parseObject(const QByteArray &bytes);
[[nodiscard]] QByteArray compact(const QJsonObject &object);

// Writers.
[[nodiscard]] QJsonArray fromStringList(const QStringList &list);
[[nodiscard]] QJsonObject fromIntMap(const QMap<QString, qint64> &map);
[[nodiscard]] qint64 epochSeconds(const QDateTime &time);

// A body with a number that is not finite is refused before anything is sent; the platform
// writer would otherwise put a null in its place.
void requireFinite(double value, const char *name);

} // namespace jsonio
} // namespace quillora
