#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quillora {

// The model choice of the ask-a-model call, in the order the choices are offered.
enum class GPT3AppEnum { Turbo, GPT4, GPT4_32 };

[[nodiscard]] QList<GPT3AppEnum> allGPT3AppEnums();
// "Turbo", "GPT4", "GPT4_32".
[[nodiscard]] QString rawValue(GPT3AppEnum model);
// Exact, case-sensitive; any other text is no choice.
[[nodiscard]] std::optional<GPT3AppEnum> gpt3AppEnumFromRaw(const QString &raw);
// "chatGPT", "gtp4", "gtp4-32k".
[[nodiscard]] QString displayTitle(GPT3AppEnum model);
// The model the request asks for: Turbo leaves the engine's default chat model, the others
// name theirs.
[[nodiscard]] std::optional<QString> requestModel(GPT3AppEnum model);

} // namespace quillora
