#pragma once

#include "store/bot.h"

#include <optional>

namespace quillora {

// Writes the bot's file into Documents for sharing; without a bot, or when the file cannot be
// written, it only logs "no share bot".
void exportForSharing(const std::optional<Bot> &bot);

} // namespace quillora
