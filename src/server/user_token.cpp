/*
 * Keeps the token under one key of the shared secret store, and reports an empty stored text as no
 * token.
 */
#include "server/user_token.h"

#include "platform/secret_store.h"

namespace quillora {

std::optional<QString> UserToken::value()
{
    auto token = SecretStore::shared().value(QString::fromLatin1(name));
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

void UserToken::setValue(const std::optional<QString> &token)
{
    SecretStore::shared().setValue(QString::fromLatin1(name), token);
}

} // namespace quillora
