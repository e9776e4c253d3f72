#include "server/image_collection_records.h"

#include "json/record_decoders.h"

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::JIN_Model)
QUILLORA_JSON_RECORD(quillora::JIN_Category_Model)
