#pragma once

#include "foundation/settings_key.h"

#include <QString>

#include <optional>

// The model-API settings, declared once, here, where the lowest module that reads them lives;
// the store's names for them refer to these.
namespace quillora::modelapi_settings {

// Relay mode: model requests go through the product's relay server with the signed-in user's
// token ("use_azure_api", on by default).
const SettingsKey<bool> &relayModeKey();
// A host that replaces the public model-API host when present and not empty ("customHost").
const SettingsKey<std::optional<QString>> &customHostKey();

} // namespace quillora::modelapi_settings
