#pragma once

#include "modelapi/json_io.h"

#include "json/field.h"
#include <QByteArrayView>
#include <tuple>

namespace quillora {

// Token counts of one exchange.
struct Usage
{
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 totalTokens = 0;

    // A missing or null count reads as 0; a count that is no integer throws JsonReadError.
    [[nodiscard]] static Usage fromJson(const QJsonObject &object);
    [[nodiscard]] static Usage fromWire(QByteArrayView bytes);
    // All three counts, always.
    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;

    static constexpr auto fields = std::tuple {
        json::field("promptTokens", &Usage::promptTokens),
        json::field("completionTokens", &Usage::completionTokens),
        json::field("totalTokens", &Usage::totalTokens),
    };

    friend bool operator==(const Usage &, const Usage &) = default;
};

} // namespace quillora
