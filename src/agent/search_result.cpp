/*
 * Reduces a decoded search answer to the one text the agent reads, and instantiates the JSON code
 * for the root record while its parts are declared as made elsewhere.
 */
#include "agent/search_result.h"

#include "json/record_decoders.h"

namespace quillora {

QString SearchResult::observation() const
{
    // Presence decides, not content: an answer that is present but empty is returned and hides the
    // snippet.
    if (answerBox.answer)
        return *answerBox.answer;
    if (answerBox.snippet)
        return *answerBox.snippet;
    // If the first result has no snippet the observation is empty, even when the second has one.
    if (!organicResults.isEmpty())
        return organicResults.first().snippet.value_or(QString());
    return {};
}

} // namespace quillora

// Its parts are made in search_result_parts.cpp and search_result_organic.cpp, apart, so that
// no one file compiles the whole family.
QUILLORA_JSON_EXTERN_PART(quillora::SearchMetadata)
QUILLORA_JSON_EXTERN_PART(quillora::Pagination)
QUILLORA_JSON_EXTERN_PART(quillora::AnswerBox)
QUILLORA_JSON_EXTERN_PART(quillora::RelatedQuestion)
QUILLORA_JSON_EXTERN_PART(quillora::SerpapiPagination)
QUILLORA_JSON_EXTERN_PART(quillora::RelatedSearch)
QUILLORA_JSON_EXTERN_PART(quillora::InlineVideo)
QUILLORA_JSON_EXTERN_PART(quillora::SearchParameters)
QUILLORA_JSON_EXTERN_PART(quillora::InlinePeopleAlsoSearchFor)
QUILLORA_JSON_EXTERN_PART(quillora::SearchInformation)
QUILLORA_JSON_EXTERN_PART(quillora::OrganicResult)
QUILLORA_JSON_RECORD(quillora::SearchResult)
