#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace quillora {

// Which model-API endpoint family a bot talks to. The raw texts are what the store and bot
// files keep; they are case-sensitive.
enum class BotAPIType {
    chatgpt,
    models,
    completions,
    edits,
    images,
    embeddings,
    files,
    moderations
};

inline constexpr std::array<const char *, 8> kBotAPITypeRawValues = {
    "chatgpt",
    "models",
    "completions",
    "edits",
    "images",
    "embeddings",
    "files",
    "moderations",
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

namespace quillora::json {

template<class E> struct EnumTable;

// No fallback: a text outside the eight is a decoding error.
template<> struct EnumTable<BotAPIType>
{
    static constexpr std::array values {
        std::pair {BotAPIType::chatgpt, "chatgpt"},
        std::pair {BotAPIType::models, "models"},
        std::pair {BotAPIType::completions, "completions"},
        std::pair {BotAPIType::edits, "edits"},
        std::pair {BotAPIType::images, "images"},
        std::pair {BotAPIType::embeddings, "embeddings"},
        std::pair {BotAPIType::files, "files"},
        std::pair {BotAPIType::moderations, "moderations"},
    };
    static constexpr const char *name = "BotAPIType";
};

} // namespace quillora::json
