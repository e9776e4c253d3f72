/*
 * Converts between optional QString text and UTF-8 bytes, and reads and writes such bytes as a
 * JSON string. Decoding first takes a text that is there, even an empty one; only without one does
 * the value-not-found strategy choose between the transformer, null bytes and an exception.
 * Encoding goes back through toString.
 */
#include "json/utf8_text.h"

namespace quillora::json {

Utf8Text Utf8Text::from(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QByteArray bytes = text->toUtf8();
    // A null QString inside a filled optional converts to null bytes, which would read as no text;
    // empty non-null bytes keep it a text.
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return {std::move(bytes)};
}

std::optional<QString> Utf8Text::toString() const
{
    if (isNull())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

Utf8Text Codec<Utf8Text>::decode(Decoder &decoder)
{
    if (std::optional<QString> text = decoder.unboxString(decoder.currentValue()))
        return Utf8Text::from(text);
    // The conversions an optional text field gets.
    switch (decoder.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::Custom:
        return Utf8Text::from(decoder.transformer()->toOptionalString(decoder));
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return {};
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::valueNotFound(QStringLiteral("String"), decoder.codingPath());
}

QJsonValue Codec<Utf8Text>::encode(const Utf8Text &value, KeyForm)
{
    // Undefined leaves the member out of its object.
    const std::optional<QString> text = value.toString();
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Undefined);
}

} // namespace quillora::json
