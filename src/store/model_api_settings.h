#pragma once

#include "foundation/settings_key.h"

#include <optional>

namespace quillora {

// Relay mode: model requests go through the product's relay server with the signed-in
// user's token ("use_azure_api", on by default).
const SettingsKey<bool> &useAzureAPIKey();
// A host that replaces the public model-API host when present and not empty ("customHost").
const SettingsKey<std::optional<QString>> &customHostKey();

// The current value of "use_azure_api".
[[nodiscard]] bool useAzureAPI();

} // namespace quillora
