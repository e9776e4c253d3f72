/*
 * Translates the model choices between the enum, the raw names callers pass, the titles shown and
 * the model names requests carry.
 */
#include "app/intents/gpt3_app_enum.h"

namespace quillora {

QList<GPT3AppEnum> allGPT3AppEnums()
{
    return {GPT3AppEnum::Turbo, GPT3AppEnum::GPT4, GPT3AppEnum::GPT4_32};
}

QString rawValue(GPT3AppEnum model)
{
    switch (model) {
    case GPT3AppEnum::Turbo:
        return QStringLiteral("Turbo");
    case GPT3AppEnum::GPT4:
        return QStringLiteral("GPT4");
    case GPT3AppEnum::GPT4_32:
        return QStringLiteral("GPT4_32");
    }
    return {};
}

std::optional<GPT3AppEnum> gpt3AppEnumFromRaw(const QString &raw)
{
    // Searches through rawValue(), so the two directions agree; a new choice must also join
    // allGPT3AppEnums() to be found here.
    for (GPT3AppEnum model : allGPT3AppEnums()) {
        if (rawValue(model) == raw)
            return model;
    }
    return std::nullopt;
}

QString displayTitle(GPT3AppEnum model)
{
    switch (model) {
    case GPT3AppEnum::Turbo:
        return QStringLiteral("chatGPT");
    case GPT3AppEnum::GPT4:
        return QStringLiteral("gtp4");
    case GPT3AppEnum::GPT4_32:
        return QStringLiteral("gtp4-32k");
    }
    return {};
}

std::optional<QString> requestModel(GPT3AppEnum model)
{
    switch (model) {
    case GPT3AppEnum::Turbo:
        // No name means the engine falls back to the chat model in the settings.
        return std::nullopt;
    case GPT3AppEnum::GPT4:
        return QStringLiteral("gpt-4");
    case GPT3AppEnum::GPT4_32:
        return QStringLiteral("gpt-4-32k");
    }
    return std::nullopt;
}

} // namespace quillora
