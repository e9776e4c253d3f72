/*
 * Converts between a string list and compact JSON text, all or nothing in both directions.
 */
#include "store/string_array_transformer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

std::optional<QString> StringArrayTransformer::transformedValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    // {"a", "b"} becomes ["a","b"]; an empty list becomes [], which reads back as an empty list
    // and not as none.
    const QJsonArray array = QJsonArray::fromStringList(value.toStringList());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> StringArrayTransformer::reverseTransformedValue(const QVariant &stored)
{
    // A NULL column can still carry the text type, so the type check alone would not catch it.
    if (stored.isNull() || stored.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : doc.array()) {
        // One wrong item drops the whole list: ["a",1] gives none, not {"a"}.
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

} // namespace quillora
