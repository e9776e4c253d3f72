#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillora {

// Which model-API endpoint family a bot talks to. The raw texts are what the store and bot
// files keep; they are case-sensitive.
enum class BotAPIType { chatgpt, models, completions, edits, images, embeddings, files, moderations };

inline constexpr std::array<const char *, 8> kBotAPITypeRawValues = {
    "chatgpt", "models", "completions", "edits", "images", "embeddings", "files", "moderations",
};

[[nodiscard]] inline QString rawValue(BotAPIType type)
{
    return QString::fromLatin1(kBotAPITypeRawValues[size_t(type)]);
}

[[nodiscard]] inline std::optional<BotAPIType> botAPITypeFromRaw(QStringView raw)
{
    for (size_t i = 0; i < kBotAPITypeRawValues.size(); ++i) {
        if (raw == QLatin1StringView(kBotAPITypeRawValues[i]))
            return BotAPIType(i);
    }
    return std::nullopt;
}

} // namespace quillora
