#pragma once

#include <QString>

namespace quillora {

// The account texts' table: every account text is a key of the translation context
// "Localizable". No entries ship, so a key shows as itself until a translation is installed.
// Lower modules (the chat engine, the conversation screen) look their image errors up here too.
inline constexpr auto kAccountTextContext = "Localizable";

[[nodiscard]] QString accountLocalized(const QString &key);

} // namespace quillora
