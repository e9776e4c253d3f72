#include "agent/auto_gpt_chunk.h"

#include "json/record_decoders.h"

namespace quillora {

QString AutoGPTChunk::id() const
{
    return action.value_or(QString()) + thought.value_or(QString())
        + action_input.value_or(QString()) + observation.value_or(QString())
        + final_answer.value_or(QString());
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::AutoGPTChunk)
