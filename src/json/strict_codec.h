#pragma once

// The customisation point of the strict reader (json/strict_decoder.h), without simdjson, so a
// record header can declare its codec.

#include "json/options.h"
#include <QByteArrayView>

namespace simdjson::dom {
class element;
}

namespace quillora::json {

using WireElement = simdjson::dom::element;

// For a type the strict reader's rules do not cover (a message whose content is text or a list
// of parts). Specialise with
//   static T decode(const json::WireElement &value, json::KeyForm form);   // throws DecodingError
template<class T> struct StrictCodec
{
};

// One value read strictly from JSON text with the keys of one form (json/strict_decoder.h).
// Made once per type, in the .cpp that owns it, with QUILLORA_JSON_STRICT(Type).
template<class T> T decodeStrict(QByteArrayView bytes, KeyForm form = KeyForm::Wire);
// The same from a value already parsed (inside a StrictCodec).
template<class T> T decodeStrict(const WireElement &element, KeyForm form);

} // namespace quillora::json
