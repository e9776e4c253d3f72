#pragma once

#include <QLatin1StringView>

namespace quillora {

// The application's notification names, posted on the NotificationBus.
namespace notifications {
// Start a new conversation; the object is nothing or the chosen GPTRobot.
inline constexpr QLatin1StringView newChat("NewChat");
// Send the current input of the focused conversation.
inline constexpr QLatin1StringView sendChat("SendChat");
// The conversation's input gives up the keyboard focus.
inline constexpr QLatin1StringView hiddenTextKeyBoard("HiddenTextKeyBoard");
// The sign-in expired.
inline constexpr QLatin1StringView jwtExpired("JWTExpired");
} // namespace notifications

// Posts the name with no object.
void postAppNotification(QLatin1StringView name);

} // namespace quillora
