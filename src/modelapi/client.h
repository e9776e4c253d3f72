#pragma once

#include "modelapi/chat_provider.h"
#include "modelapi/chat_with_image.h"
#include "modelapi/completion.h"
#include "modelapi/edit.h"
#include "modelapi/embedding.h"
#include "modelapi/file.h"
#include "modelapi/image.h"
#include "modelapi/model_provider.h"
#include "modelapi/moderation.h"

#include <memory>

namespace quillora {

// The one way into the model API: one provider per endpoint family, all over one request
// handler value (the same HTTP client, the same configuration). Copies share the providers.
// A changed key or organisation takes effect through a new Client.
class Client
{
public:
    // Over the program's shared network manager.
    explicit Client(Configuration configuration);
    Client(QNetworkAccessManager &httpClient, Configuration configuration);
    // Over a prepared handler (tests set its relay and time limits).
    explicit Client(const RequestHandler &handler);

    // Built from the settings: "open_ai_api_key" (a secret) and "openaiAppOrg".
    [[nodiscard]] static Client fromSettings();

    std::shared_ptr<const ModelProvider> models;
    std::shared_ptr<const ChatProvider> chats;
    std::shared_ptr<const ChatWithImageProvider> chatsWithImage;
    std::shared_ptr<const CompletionProvider> completions;
    // The extra endpoints, reached by a bot's API type; no screen sends them.
    std::shared_ptr<const HandlerProvider<EditProviderPair>> edits;
    std::shared_ptr<const HandlerProvider<ImagesPair>> images;
    std::shared_ptr<const HandlerProvider<EmbeddingsPair>> embeddings;
    std::shared_ptr<const HandlerProvider<FilesUploadPair>> uploadFiles;
    std::shared_ptr<const HandlerProvider<ModerationsPair>> moderations;

    [[nodiscard]] const RequestHandler &requestHandler() const { return chats->requestHandler; }
};

} // namespace quillora
