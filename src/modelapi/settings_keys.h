#pragma once

#include "foundation/settings_key.h"

#include <QString>
#include <optional>

// The model-API settings, declared once, here, where the lowest module that reads them lives;
// the store's names for them refer to these.
namespace quillora {
struct Deployment;
}

namespace quillora::modelapi_settings {

// Relay mode: model requests go through the product's relay server with the signed-in user's
// token ("use_azure_api", on by default where the deployment names a relay host).
const SettingsKey<bool> &relayModeKey();
[[nodiscard]] bool relayModeByDefault(const Deployment &deployment);
// Own-key mode towards the public API without a key: a send could only be refused.
[[nodiscard]] bool ownKeyMissing();
// A host that replaces the public model-API host when present and not empty ("customHost").
const SettingsKey<std::optional<QString>> &customHostKey();

} // namespace quillora::modelapi_settings
