#include "agent/search_result.h"

#include "json/record_decoders.h"

// The parts of a search result beside its organic results, made once here.
QUILLORA_JSON_PART(quillora::SearchMetadata)
QUILLORA_JSON_PART(quillora::Pagination)
QUILLORA_JSON_PART(quillora::AnswerBox)
QUILLORA_JSON_PART(quillora::RelatedQuestion)
QUILLORA_JSON_PART(quillora::SerpapiPagination)
QUILLORA_JSON_PART(quillora::RelatedSearch)
QUILLORA_JSON_PART(quillora::InlineVideo)
QUILLORA_JSON_PART(quillora::SearchParameters)
QUILLORA_JSON_PART(quillora::InlinePeopleAlsoSearchFor)
QUILLORA_JSON_PART(quillora::SearchInformation)
