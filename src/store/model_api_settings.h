#pragma once

#include "modelapi/settings_keys.h"

namespace quillora {

// The store's names for the model-API settings, which the model API declares.
inline const SettingsKey<bool> &useAzureAPIKey()
{
    return modelapi_settings::relayModeKey();
}
inline const SettingsKey<std::optional<QString>> &customHostKey()
{
    return modelapi_settings::customHostKey();
}

// The current value of "use_azure_api".
[[nodiscard]] bool useAzureAPI();

} // namespace quillora
