/*
 * Builds the client. Each constructor ends in the one that takes a RequestHandler, which gives
 * that same handler to every provider; fromSettings() joins the chain with a configuration read
 * from the settings.
 */
#include "modelapi/client.h"

#include "foundation/network.h"
#include "foundation/settings_keys.h"

namespace quillora {

Client::Client(Configuration configuration)
    : Client(sharedNetwork(), std::move(configuration))
{
}

Client::Client(QNetworkAccessManager &httpClient, Configuration configuration)
    : Client(RequestHandler(httpClient, std::move(configuration)))
{
}

Client::Client(const RequestHandler &handler)
    : models(std::make_shared<const ModelProvider>(handler))
    , chats(std::make_shared<const ChatProvider>(handler))
    , chatsWithImage(std::make_shared<const ChatWithImageProvider>(handler))
    , completions(std::make_shared<const CompletionProvider>(handler))
    , edits(std::make_shared<const HandlerProvider<EditProviderPair>>(handler))
    , images(std::make_shared<const HandlerProvider<ImagesPair>>(handler))
    , embeddings(std::make_shared<const HandlerProvider<EmbeddingsPair>>(handler))
    , uploadFiles(std::make_shared<const HandlerProvider<FilesUploadPair>>(handler))
    , moderations(std::make_shared<const HandlerProvider<ModerationsPair>>(handler))
{
}

Client Client::fromSettings()
{
    Configuration configuration;
    // A key that is not set becomes an empty string, so its absence does not stop the client from
    // being built. The organisation is passed on just as it is read.
    configuration.apiKey = keys::openAiApiKey().value().value_or(QString());
    configuration.organization = keys::openaiAppOrg().value();
    return Client(std::move(configuration));
}

} // namespace quillora
