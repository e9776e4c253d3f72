#pragma once

#include "modelapi/json_io.h"

namespace quillora {

// Token counts of one exchange.
struct Usage
{
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;

    // A missing or null count reads as 0; a count that is no integer throws JsonReadError.
    [[nodiscard]] static Usage fromJson(const QJsonObject &object);
    // All three counts, always.
    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;

    friend bool operator==(const Usage &, const Usage &) = default;
};

} // namespace quillora
