#include "modelapi/usage.h"

namespace quillora {

using namespace jsonio;

Usage Usage::fromJson(const QJsonObject &o)
{
    return {optionalInt(o, QStringLiteral("promptTokens")).value_or(0),
            optionalInt(o, QStringLiteral("completionTokens")).value_or(0),
            optionalInt(o, QStringLiteral("totalTokens")).value_or(0)};
}

QJsonObject Usage::toJson(KeyStyle style) const
{
    return {{key(style, "promptTokens"), promptTokens},
            {key(style, "completionTokens"), completionTokens},
            {key(style, "totalTokens"), totalTokens}};
}

} // namespace quillora
