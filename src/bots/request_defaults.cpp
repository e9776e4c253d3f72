/*
 * Answers what the bot screens ask about an API type by turning its raw text into a type and then
 * reading the defaults for that type. Every query passes the same gate, so an unknown text and a
 * type without models both end in an empty result.
 */
#include "bots/request_defaults.h"

#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "bots/prompter.h"
#include "store/bot_api_type.h"

namespace quillora {

namespace {

// Only the types a bot can send a request with have models.
std::optional<BotAPIType> requestType(const QString &apiType)
{
    const auto type = botAPITypeFromRaw(apiType);
    // Callers can use the type without asking again whether it has models.
    if (!type || gpt3Models(*type).isEmpty())
        return std::nullopt;
    return type;
}

} // namespace

QStringList RequestDefaults::modelNames(const QString &apiType) const
{
    const auto type = requestType(apiType);
    if (!type)
        return {};
    QStringList names;
    for (const Model::GPT3 model : gpt3Models(*type))
        names.append(modelId(model));
    return mergeExtraModelNames(names);
}

QString RequestDefaults::defaultModelName(const QString &apiType) const
{
    const auto type = requestType(apiType);
    return type ? modelId(settingsModel(*type)) : QString();
}

QString RequestDefaults::storedRequest(const QString &apiType) const
{
    const auto type = requestType(apiType);
    // A type without a default request gives the same empty text as an unknown type, so callers
    // cannot tell the two apart.
    return type ? defaultStoredRequest(*type).value_or(QString()) : QString();
}

QString RequestDefaults::initialBasePrompt(const QString &apiType) const
{
    const auto type = requestType(apiType);
    return type ? getInitialBasePrompts(*type).value_or(QString()) : QString();
}

} // namespace quillora
