/*
 * Exposes the app group's typed keys to views as properties. One macro list produces the accessors
 * and the notifications, so both cover the same set. Setters only write to the store; the change
 * signal comes back through SettingsStore::changed and settingChanged(), which is why a write made
 * elsewhere notifies views in the same way. The API key goes through the secret store instead, and
 * only its presence is shown.
 */
#include "foundation/app_settings.h"

#include "foundation/qml_singleton.h"
#include "foundation/settings_keys.h"

namespace quillora {

namespace {

// Handles keys whose stored type is also the property's type. The overload below is preferred for
// optional texts, being an exact match that is not a template.
template<class T> T read(const SettingsKey<T> &key)
{
    return key.value();
}

// Views get an empty text for no value, so they cannot tell the two apart.
QString read(const SettingsKey<std::optional<QString>> &key)
{
    return key.value().value_or(QString());
}

template<class T> void write(const SettingsKey<T> &key, const T &value)
{
    key.setValue(value);
}

// The reverse of the optional read: an empty text is stored as no value, so clearing a text field
// clears the key.
void write(const SettingsKey<std::optional<QString>> &key, const QString &value)
{
    key.setValue(value.isEmpty() ? std::nullopt : std::optional(value));
}

} // namespace

// Each property: its key, its getter and setter, and its notification by the key's name.
#define QUILLORA_SETTINGS(X)                                                                       \
    X(bool, firstUseCommands, setFirstUseCommands)                                                 \
    X(bool, enableSpeech, setEnableSpeech)                                                         \
    X(bool, apiStreamMode, setApiStreamMode)                                                       \
    X(QString, openaiAppOrg, setOpenaiAppOrg)                                                      \
    X(QString, openaiEmail, setOpenaiEmail)                                                        \
    X(QString, openaiEmailMD5, setOpenaiEmailMD5)                                                  \
    X(double, apiTemperature, setApiTemperature)                                                   \
    X(int, apiMaxTokens, setApiMaxTokens)                                                          \
    X(double, presencePenalty, setPresencePenalty)                                                 \
    X(QString, defaultGPTModelName, setDefaultGPTModelName)                                        \
    X(QString, lastChineseVoice, setLastChineseVoice)                                              \
    X(bool, autoSpeakResponse, setAutoSpeakResponse)                                               \
    X(int, defaultContextNum, setDefaultContextNum)                                                \
    X(QStringList, defaultStops, setDefaultStops)                                                  \
    X(QString, priLang, setPriLang)                                                                \
    X(QString, defaultSystemMessage, setDefaultSystemMessage)

// The property name is also the name of the function in keys, so the two must stay equal. No
// signal is emitted here; the store's own one does that.
#define QUILLORA_ACCESSORS(Type, name, setter)                                                     \
    Type AppSettings::name() const                                                                 \
    {                                                                                              \
        return read(keys::name());                                                                 \
    }                                                                                              \
    void AppSettings::setter(const Type &value)                                                    \
    {                                                                                              \
        write(keys::name(), value);                                                                \
    }
// The types in the list must match those in the class declaration, or the definitions will not
// compile.
QUILLORA_SETTINGS(QUILLORA_ACCESSORS)
#undef QUILLORA_ACCESSORS

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
{
    // Covers writes by anyone who uses this store, not just those made through this object.
    connect(
        &SettingsStore::appGroup(), &SettingsStore::changed, this, &AppSettings::settingChanged);
    connect(
        &keys::openAiApiKey().store(), &SecretStore::changed, this, [this](const QString &name) {
            // The signal carries the name of the secret that changed, so changes to other secrets
            // are filtered out.
            if (name == keys::openAiApiKey().name())
                Q_EMIT hasOpenAiApiKeyChanged();
        });
}

AppSettings &AppSettings::shared()
{
    // Never deleted, so its connections to the stores last for the whole process.
    static AppSettings *settings = new AppSettings;
    return *settings;
}

AppSettings *AppSettings::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine calls this factory for the singleton, so views and C++ callers share one
    // object.
    return sharedForQml(shared());
}

void AppSettings::settingChanged(const QString &name)
{
// Compares with the key's stored name, which may differ from the property's name. The first match
// ends the search; a name outside the list emits nothing.
#define QUILLORA_NOTIFY(Type, property, setter)                                                    \
    if (name == keys::property().name()) {                                                         \
        Q_EMIT property##Changed();                                                                \
        return;                                                                                    \
    }
    QUILLORA_SETTINGS(QUILLORA_NOTIFY)
#undef QUILLORA_NOTIFY
}

bool AppSettings::hasOpenAiApiKey() const
{
    // Only presence leaves this method; the secret's text is dropped here.
    return keys::openAiApiKey().value().has_value();
}

void AppSettings::setOpenAiApiKey(const QString &key)
{
    // No signal is emitted here; the secret store's change signal leads to
    // hasOpenAiApiKeyChanged().
    keys::openAiApiKey().setValue(key.isEmpty() ? std::nullopt : std::optional(key));
}

} // namespace quillora
