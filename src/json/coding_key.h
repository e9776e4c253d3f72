#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quillora::json {

// A step of a coding path: a record's field key, or one the decoder makes up itself
// (array positions "Index N", the shared key "super", dictionary entries).
struct CodingKey
{
    QString stringValue;
    std::optional<qint64> intValue;
    bool own = true;

    static CodingKey field(QString name) { return {std::move(name), std::nullopt, false}; }
    static CodingKey fromString(QString text) { return {std::move(text), std::nullopt, true}; }
    static CodingKey fromInt(qint64 value) { return {QString::number(value), value, true}; }
    static CodingKey index(qint64 position)
    {
        return {QStringLiteral("Index ") + QString::number(position), position, true};
    }
    static CodingKey superKey() { return {QStringLiteral("super"), std::nullopt, true}; }

    // The rendering used inside error texts, e.g. CodingKeys(stringValue: "id", intValue: nil).
    [[nodiscard]] QString description() const;

    bool operator==(const CodingKey &other) const
    {
        return stringValue == other.stringValue && intValue == other.intValue;
    }
};

using CodingPath = QList<CodingKey>;

// "bot.pairs.Index 3.id": the readable form for logs and tests.
[[nodiscard]] QString pathText(const CodingPath &path);
// "[CodingKeys(...), SuperJSONKey(...)]": the printed list used inside one error text.
[[nodiscard]] QString printedPath(const CodingPath &path);

} // namespace quillora::json
