#pragma once

#include "store/core_data_stack.h"

#include <QDateTime>

namespace quillora::test {

// Stores `count` answered exchanges "问<n>"/"答<n>" (n from 1, a second apart, the newest now)
// for the bot; false when one was refused.
[[nodiscard]] inline bool storeExchanges(CoreDataStack &store, const WrappedID &botId, int count)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-count);
    for (int i = 1; i <= count; ++i) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = QStringLiteral("问%1").arg(i);
        pair.gpt = QStringLiteral("答%1").arg(i);
        pair.timestamp = start.addSecs(i);
        pair.resSuccess = true;
        if (!store.insertChatPair(pair, botId))
            return false;
    }
    return true;
}

} // namespace quillora::test
