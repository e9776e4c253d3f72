#include "agent/search_result.h"

#include "json/record_decoders.h"

// The organic results and their parts, made once here; search_result.cpp makes the rest.
QUILLORA_JSON_PART(quillora::Source)
QUILLORA_JSON_PART(quillora::AboutThisResult)
QUILLORA_JSON_PART(quillora::Inline)
QUILLORA_JSON_PART(quillora::Expanded)
QUILLORA_JSON_PART(quillora::Sitelinks)
QUILLORA_JSON_PART(quillora::OrganicResult)
