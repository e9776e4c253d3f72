#pragma once

// The customisation point of the strict reader (json/strict_decoder.h), without simdjson, so a
// record header can declare its codec.

#include "json/options.h"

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

} // namespace quillora::json
