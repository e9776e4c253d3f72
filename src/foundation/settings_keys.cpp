/*
 * Each setting name and its default are bound together here, with one accessor function per key.
 * The macro turns a table row into a function whose first call builds the key and whose later
 * calls return that same object, so a reference may be kept for the life of the process. The API
 * key alone is built as a SecretKey and has no default.
 */
#include "foundation/settings_keys.h"

namespace quillora::keys {

namespace {

template<class T> const SettingsKey<T> &make(const char *name, T defaultValue)
{
    // Leaked on purpose: keys live until the process ends and may be read during static teardown.
    return *new SettingsKey<T>(QString::fromLatin1(name), std::move(defaultValue));
}

} // namespace

// The trailing arguments are variadic because braces do not shield commas from the preprocessor:
// the two-element list of defaultStops arrives as two arguments, and __VA_ARGS__ joins them again.
// The function-local static makes the first call build the key exactly once, even when several
// threads race for it.
#define QUILLORA_KEY(type, function, name, ...)                                                    \
    const SettingsKey<type> &function()                                                            \
    {                                                                                              \
        static const SettingsKey<type> &key = make<type>(name, __VA_ARGS__);                       \
        return key;                                                                                \
    }

QUILLORA_KEY(bool, firstUseCommands, "firstUseCommands", false)
QUILLORA_KEY(bool, enableSpeech, "enableSpeech", false)
QUILLORA_KEY(bool, apiStreamMode, "api_stream_mode", true)
QUILLORA_KEY(std::optional<QString>, openaiAppOrg, "openaiAppOrg", std::nullopt)
QUILLORA_KEY(std::optional<QString>, openaiEmail, "openaiEmail", std::nullopt)
QUILLORA_KEY(std::optional<QString>, openaiEmailMD5, "openaiEmailMD5", std::nullopt)
QUILLORA_KEY(double, apiTemperature, "api_temperature", 0.6)
QUILLORA_KEY(int, apiMaxTokens, "api_maxTokens", 1024)
QUILLORA_KEY(double, presencePenalty, "presencePenalty", 0.0)
QUILLORA_KEY(QString, defaultGPTModelName, "defaultGPTModelName", QStringLiteral("gpt-3.5-turbo"))
QUILLORA_KEY(QString, lastChineseVoice, "lastChineseVoice", QStringLiteral("zh-CN-XiaoxiaoNeural"))
QUILLORA_KEY(bool, autoSpeakResponse, "autoSpeakResponse", false)
QUILLORA_KEY(int, defaultContextNum, "defaultContextNum", 3)
QUILLORA_KEY(QStringList, defaultStops, "default_stops_key",
    QStringList {QStringLiteral("<|im_end|>"), QStringLiteral("\n\n\n")})
QUILLORA_KEY(QString, priLang, "pri_lang", QStringLiteral("Chinese"))
QUILLORA_KEY(QString, defaultSystemMessage, "defautl_ssys_mess",
    QStringLiteral("You are chat gpt, a helpful assistant, and a large language model "
                   "trained by open ai. Respond conversationally. Do not answer as the user."))

#undef QUILLORA_KEY

const SecretKey &openAiApiKey()
{
    // Written out by hand because the macro makes SettingsKey objects and needs a default.
    static const SecretKey &key = *new SecretKey(QStringLiteral("open_ai_api_key"));
    return key;
}

} // namespace quillora::keys
