/*
 * Passes a bot on to exportBot; the short-circuit keeps an absent one from being dereferenced.
 */
#include "screens/share_bot.h"

#include "bots/bot_file.h"
#include "screens/logging.h"

namespace quillora {

void exportForSharing(const std::optional<Bot> &bot)
{
    if (!bot || !exportBot(*bot).ok())
        qCInfo(lcScreens) << "no share bot";
}

} // namespace quillora
