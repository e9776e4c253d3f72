#pragma once

#include "modelapi/client.h"
#include "store/bot_api_type.h"

#include <memory>

namespace quillora {

// The client's provider for a bot's API type, viewed as the provider of the pair the caller
// names. Null when the pair is not the one of that type (every caller passes the matching
// one; the image chat provider is never chosen here).
template<class Pair>
[[nodiscard]] std::shared_ptr<const HandlerProvider<Pair>> handlerProvider(const Client &client, BotAPIType type);

template<>
[[nodiscard]] inline std::shared_ptr<const HandlerProvider<ChatPair>> handlerProvider<ChatPair>(const Client &client,
                                                                                                 BotAPIType type)
{
    return type == BotAPIType::chatgpt ? client.chats : nullptr;
}

template<>
[[nodiscard]] inline std::shared_ptr<const HandlerProvider<CompletionsPair>>
handlerProvider<CompletionsPair>(const Client &client, BotAPIType type)
{
    return type == BotAPIType::completions ? client.completions : nullptr;
}

} // namespace quillora
