#pragma once

// Records that the JSON tests and the JSON benchmark both decode.

#include "json/record.h"

namespace quillora::samples {

// Token counts as a stored exchange keeps them.
struct Usage
{
    int promptTokens = 0;
    int completionTokens = 0;
    int totalTokens = 0;
    QString model;
    static constexpr auto fields = std::tuple {
        json::field("promptTokens", &Usage::promptTokens),
        json::field("completionTokens", &Usage::completionTokens),
        json::field("totalTokens", &Usage::totalTokens),
        json::field("model", &Usage::model),
    };
};

} // namespace quillora::samples
