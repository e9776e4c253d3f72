#pragma once

// The settings the model API reads, declared here by the names a user's settings hold, so
// the tests also pin those names.

#include "foundation/settings_key.h"

#include <QString>
#include <optional>

namespace quillora::test {

inline const SettingsKey<bool> &relayKey()
{
    static const SettingsKey<bool> key(QStringLiteral("use_azure_api"), true);
    return key;
}

inline const SettingsKey<std::optional<QString>> &customHostKey()
{
    static const SettingsKey<std::optional<QString>> key(
        QStringLiteral("customHost"), std::nullopt);
    return key;
}

} // namespace quillora::test
