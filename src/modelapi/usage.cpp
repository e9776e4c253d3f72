/*
 * Reads token counts from a stored object or from an answer's bytes, and writes them, zeros
 * included, under key names in the style the caller picks.
 */
#include "modelapi/usage.h"

#include "modelapi/answer_fields.h"

#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

Usage Usage::fromJson(const QJsonObject &o)
{
    return readStored<Usage>(o);
}

Usage Usage::fromWire(QByteArrayView bytes)
{
    return readAnswer<Usage>(bytes);
}

QJsonObject Usage::toJson(KeyStyle style) const
{
    return {{key(style, "promptTokens"), promptTokens},
        {key(style, "completionTokens"), completionTokens},
        {key(style, "totalTokens"), totalTokens}};
}

} // namespace quillora
