/*
 * Configures the decoder for server records and reads two loosely typed values, text lists and
 * counts, where nullopt means the value is absent.
 */
#include "server/server_json.h"

#include <cmath>

namespace quillora {

json::SuperJSONDecoder serverDecoder(json::KeyForm form)
{
    json::SuperJSONDecoder decoder;
    decoder.setKeyForm(form);
    decoder.setValueNotFoundDecodingStrategy(
        json::ValueNotFoundDecodingStrategy::useDefaultValue());
    decoder.setJsonStringDecodingStrategy(json::JSONStringDecodingStrategy::containsKeys({}));
    return decoder;
}

std::optional<QStringList> TextListForm::read(json::Decoder &decoder)
{
    const QJsonValue &value = decoder.currentValue();
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    // ["a", 1, "b"] gives "a" and "b"; [1] gives an empty list, not an absent one.
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            texts << item.toString();
    }
    return texts;
}

std::optional<qint64> CountForm::read(json::Decoder &decoder)
{
    const QJsonValue &value = decoder.currentValue();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // From 2^53 on a double cannot hold every whole number, so such values are refused, as is
        // 12.5.
        if (number != std::trunc(number) || std::abs(number) >= 9007199254740992.0)
            return std::nullopt;
        return qint64(number);
    }
    if (value.isString()) {
        bool ok = false;
        // " 12 " gives 12; "12.0", an empty text or one beyond qint64 gives none.
        const qint64 count = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional(count) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillora
