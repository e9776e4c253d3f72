#pragma once

#include "json/coding_key.h"
#include <QByteArray>
#include <QJsonValue>
#include <exception>

namespace quillora::json {

// The four failures a decode can end in; each carries its coding path and a fixed English text.
class DecodingError : public std::exception
{
public:
    enum class Kind { TypeMismatch, ValueNotFound, KeyNotFound, DataCorrupted };

    Kind kind = Kind::DataCorrupted;
    QString typeName; // expected type (type mismatch, value not found)
    std::optional<CodingKey> key; // missing key (key not found)
    CodingPath codingPath;
    QString message;
    QString underlying; // the parser's own words, when there are any

    [[nodiscard]] QString pathText() const { return json::pathText(codingPath); }
    [[nodiscard]] const char *what() const noexcept override;

    static DecodingError typeMismatch(
        const QString &type, const CodingPath &path, const QJsonValue &found);
    static DecodingError keyNotFound(const CodingKey &key, const CodingPath &path);
    static DecodingError valueNotFound(const QString &type, const CodingPath &path);
    static DecodingError valueNotFound(
        const QString &type, const CodingPath &path, const QString &text);
    static DecodingError unkeyedValueNotFound(
        const QString &type, const CodingPath &path, qint64 index, bool atEnd);
    static DecodingError nestedKeyNotFound(
        const CodingKey &key, const CodingPath &path, bool unkeyed);
    static DecodingError dataCorrupted(
        const CodingPath &path, const QString &text, const QString &underlying = {});

private:
    mutable QByteArray m_what;
};

// "a null value", "a number", "a string/data", "an array", "a dictionary".
[[nodiscard]] QString valueKindDescription(const QJsonValue &value);

} // namespace quillora::json
