#pragma once

#include "json/record.h"
#include <QString>
#include <optional>
#include <tuple>

namespace quillora {

// One finished step of the agent: a tool step (action, thought, input, observation) or the
// final step (thought, final answer). A run that ends without an answer (a failed model call,
// the step limit) ends with a step that carries only its error text, which is no part of the
// step's JSON.
struct AutoGPTChunk
{
    std::optional<QString> action;
    std::optional<QString> thought;
    std::optional<QString> action_input;
    std::optional<QString> observation;
    std::optional<QString> final_answer;
    std::optional<QString> error;

    static constexpr const char *typeName = "AutoGPTChunk";
    static constexpr auto fields = std::tuple {
        json::field("action", &AutoGPTChunk::action),
        json::field("thought", &AutoGPTChunk::thought),
        json::field("action_input", &AutoGPTChunk::action_input),
        json::field("observation", &AutoGPTChunk::observation),
        json::field("final_answer", &AutoGPTChunk::final_answer),
    };

    // The five texts in field order, an absent one counting as empty; equal texts, one identity.
    [[nodiscard]] QString id() const;
    // An absent text differs from the empty text.
    [[nodiscard]] bool operator==(const AutoGPTChunk &other) const = default;
};

} // namespace quillora
