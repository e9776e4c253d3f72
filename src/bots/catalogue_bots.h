#pragma once

#include "bots/gpt_list.h"
#include "bots/gpt_robot.h"
#include "store/bot.h"

namespace quillora {

// A conversation started from a robot: titled with its name, one system message of its
// prompt (or of `prompt`, as the clipboard robot takes it from the clipboard), its phrases
// and its greeting. Not stored.
[[nodiscard]] Bot makeBot(const GPTRobot &robot, BotAPIType apiType = BotAPIType::chatgpt,
    const std::optional<QString> &prompt = std::nullopt);
// A chat bot started from a gallery app: its name, its prompt as the system text of a dated
// base prompt, its phrases, context on with the "defaultContextNum" count. Not stored.
[[nodiscard]] Bot makeBot(const GPTListApp &app);

// The robot whose prompt the clipboard supplies.
inline constexpr qint64 kClipboardRobotID = 10001;

} // namespace quillora
