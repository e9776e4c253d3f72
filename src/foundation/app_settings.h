#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// The program's typed settings for views: one property per key of the app-group suite, each
// notifying when anyone writes the key. An optional key reads as an empty text when it has no
// value, and writing an empty text removes it. GUI thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define QUILLORA_SETTING(Type, name, setter)                                                       \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                              \
public:                                                                                            \
    [[nodiscard]] Type name() const;                                                               \
    void setter(const Type &value);                                                                \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:

    QUILLORA_SETTING(bool, firstUseCommands, setFirstUseCommands)
    QUILLORA_SETTING(bool, enableSpeech, setEnableSpeech)
    QUILLORA_SETTING(bool, apiStreamMode, setApiStreamMode)
    QUILLORA_SETTING(QString, openaiAppOrg, setOpenaiAppOrg)
    QUILLORA_SETTING(QString, openaiEmail, setOpenaiEmail)
    QUILLORA_SETTING(QString, openaiEmailMD5, setOpenaiEmailMD5)
    QUILLORA_SETTING(double, apiTemperature, setApiTemperature)
    QUILLORA_SETTING(int, apiMaxTokens, setApiMaxTokens)
    QUILLORA_SETTING(double, presencePenalty, setPresencePenalty)
    QUILLORA_SETTING(QString, defaultGPTModelName, setDefaultGPTModelName)
    QUILLORA_SETTING(QString, lastChineseVoice, setLastChineseVoice)
    QUILLORA_SETTING(bool, autoSpeakResponse, setAutoSpeakResponse)
    QUILLORA_SETTING(int, defaultContextNum, setDefaultContextNum)
    QUILLORA_SETTING(QStringList, defaultStops, setDefaultStops)
    QUILLORA_SETTING(QString, priLang, setPriLang)
    QUILLORA_SETTING(QString, defaultSystemMessage, setDefaultSystemMessage)
#undef QUILLORA_SETTING

    // The API key is a secret: a view learns whether one is set and may replace or remove it,
    // but never reads it back.
    Q_PROPERTY(bool hasOpenAiApiKey READ hasOpenAiApiKey NOTIFY hasOpenAiApiKeyChanged)

public:
    static AppSettings &shared();
    static AppSettings *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool hasOpenAiApiKey() const;
    // An empty text removes the key.
    Q_INVOKABLE void setOpenAiApiKey(const QString &key);

Q_SIGNALS:
    void hasOpenAiApiKeyChanged();

private:
    explicit AppSettings(QObject *parent = nullptr);
    void settingChanged(const QString &name);
};

} // namespace quillora
