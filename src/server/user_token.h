#pragma once

#include <QString>
#include <optional>

namespace quillora {

// The signed-in user's bearer token. It lives in the secret store only: never in the settings
// file, never in a log. Read afresh for every request, so a new token counts at once.
namespace UserToken {

inline constexpr auto name = "currentQuilloraUserToken";

std::optional<QString> value();
// std::nullopt deletes it.
void setValue(const std::optional<QString> &token);

} // namespace UserToken

} // namespace quillora
