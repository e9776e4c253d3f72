#pragma once

#include "foundation/secret_key.h"
#include "foundation/settings_key.h"

#include <QStringList>
#include <optional>

// The chat core's keys of the app-group settings suite. Each is one process-wide object made on
// first use, so its default is registered in the suite before anyone reads it. Names are the
// literal texts the suite stores under (the odd spellings are the stored names and must stay).
namespace quillora::keys {

const SettingsKey<bool> &firstUseCommands(); // "firstUseCommands", false
const SettingsKey<bool> &enableSpeech(); // "enableSpeech", false
const SettingsKey<bool> &apiStreamMode(); // "api_stream_mode", true
const SecretKey &openAiApiKey(); // "open_ai_api_key", a secret
const SettingsKey<std::optional<QString>> &openaiAppOrg(); // "openaiAppOrg", nothing
const SettingsKey<std::optional<QString>> &openaiEmail(); // "openaiEmail", nothing
const SettingsKey<std::optional<QString>> &openaiEmailMD5(); // "openaiEmailMD5", nothing
const SettingsKey<double> &apiTemperature(); // "api_temperature", 0.6
const SettingsKey<int> &apiMaxTokens(); // "api_maxTokens", 1024
const SettingsKey<double> &presencePenalty(); // "presencePenalty", 0.0
const SettingsKey<QString> &defaultGPTModelName(); // "defaultGPTModelName", "gpt-3.5-turbo"
const SettingsKey<QString> &lastChineseVoice(); // "lastChineseVoice", "zh-CN-XiaoxiaoNeural"
const SettingsKey<bool> &autoSpeakResponse(); // "autoSpeakResponse", false
const SettingsKey<int> &defaultContextNum(); // "defaultContextNum", 3
const SettingsKey<QStringList> &defaultStops(); // "default_stops_key", {"<|im_end|>", "\n\n\n"}
const SettingsKey<QString> &priLang(); // "pri_lang", "Chinese"
const SettingsKey<QString> &defaultSystemMessage(); // "defautl_ssys_mess"

// Secrets other modules keep under these names (they declare their own keys over them).
inline constexpr auto kUserTokenName = "currentQuilloraUserToken";
inline constexpr auto kCookieStoreName = "customCookiesStringKey";

} // namespace quillora::keys
