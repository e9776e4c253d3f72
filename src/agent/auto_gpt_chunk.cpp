#include "agent/auto_gpt_chunk.h"

namespace quillora {

QString AutoGPTChunk::id() const
{
    return action.value_or(QString()) + thought.value_or(QString())
        + action_input.value_or(QString()) + observation.value_or(QString())
        + final_answer.value_or(QString());
}

} // namespace quillora
