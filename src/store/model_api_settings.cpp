#include "store/model_api_settings.h"

namespace quillora {

const SettingsKey<bool> &useAzureAPIKey()
{
    static const SettingsKey<bool> key(QStringLiteral("use_azure_api"), true);
    return key;
}

const SettingsKey<std::optional<QString>> &customHostKey()
{
    static const SettingsKey<std::optional<QString>> key(QStringLiteral("customHost"), std::nullopt);
    return key;
}

bool useAzureAPI()
{
    return useAzureAPIKey().value();
}

} // namespace quillora
