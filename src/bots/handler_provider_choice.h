#pragma once

#include "modelapi/client.h"
#include "store/bot_api_type.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace quillora {

// Which API type a pair serves and where the client keeps its provider. The image chat
// provider has no place here: no API type chooses it.
template<class Pair> constexpr auto providerPlace()
{
    if constexpr (std::is_same_v<Pair, ChatPair>)
        return std::pair {BotAPIType::chatgpt, &Client::chats};
    else if constexpr (std::is_same_v<Pair, ModelsPair>)
        return std::pair {BotAPIType::models, &Client::models};
    else if constexpr (std::is_same_v<Pair, CompletionsPair>)
        return std::pair {BotAPIType::completions, &Client::completions};
    else if constexpr (std::is_same_v<Pair, EditProviderPair>)
        return std::pair {BotAPIType::edits, &Client::edits};
    else if constexpr (std::is_same_v<Pair, ImagesPair>)
        return std::pair {BotAPIType::images, &Client::images};
    else if constexpr (std::is_same_v<Pair, EmbeddingsPair>)
        return std::pair {BotAPIType::embeddings, &Client::embeddings};
    else if constexpr (std::is_same_v<Pair, FilesUploadPair>)
        return std::pair {BotAPIType::files, &Client::uploadFiles};
    else if constexpr (std::is_same_v<Pair, ModerationsPair>)
        return std::pair {BotAPIType::moderations, &Client::moderations};
    else
        static_assert(!std::is_same_v<Pair, Pair>, "no API type is served by this pair");
}

// The client's provider for a bot's API type, viewed as the provider of the pair the caller
// names. Null when the pair is not the one of that type.
template<class Pair>
[[nodiscard]] std::shared_ptr<const HandlerProvider<Pair>> handlerProvider(
    const Client &client, BotAPIType type)
{
    constexpr auto place = providerPlace<Pair>();
    if (type != place.first)
        return nullptr;
    return client.*place.second;
}

} // namespace quillora
