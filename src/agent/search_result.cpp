#include "agent/search_result.h"

#include "json/record_decoders.h"

namespace quillora {

QString SearchResult::observation() const
{
    if (answerBox.answer)
        return *answerBox.answer;
    if (answerBox.snippet)
        return *answerBox.snippet;
    if (!organicResults.isEmpty())
        return organicResults.first().snippet.value_or(QString());
    return {};
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::SearchResult)
