#pragma once

#include "modelapi/json_io.h"
#include "modelapi/model_api_error.h"

#include "json/record.h"
#include <cmath>
#include <type_traits>

namespace quillora::jsonio {

// A request body written from its field table in either key style: the field names, or their
// snake_case forms for the wire. A number that is not finite is refused first; the writer would
// put a null in its place.
template<class Body> [[nodiscard]] QJsonObject recordToJson(const Body &body, KeyStyle style)
{
    json::detail::forEachField(Body::fields, [&](const auto &field) {
        using M = typename std::remove_cvref_t<decltype(field)>::Member;
        if constexpr (std::is_floating_point_v<M>) {
            if (!std::isfinite(body.*(field.member)))
                throw ModelApiError::notFinite(field.name);
        }
    });
    return style == KeyStyle::Wire ? json::toWire(body) : json::toStored(body);
}

} // namespace quillora::jsonio
