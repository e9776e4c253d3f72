#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillora {

// What a model-API client is built from.
struct ModelClientConfiguration
{
    QString apiKey; // "" when no key is saved
    std::optional<QString> organization;
    QString azureKey;

    friend bool operator==(const ModelClientConfiguration &, const ModelClientConfiguration &)
        = default;
};

// The model-API client as this module sees it; the model-API module's client derives from it.
class ModelClient
{
public:
    virtual ~ModelClient() = default;
    [[nodiscard]] virtual ModelClientConfiguration configuration() const = 0;
};

using ModelClientFactory = std::function<std::shared_ptr<ModelClient>(
    QNetworkAccessManager &http, const ModelClientConfiguration &)>;

// The chat core's shared clients and fixed configuration values.
class ChatConfig
{
public:
    // The program's HTTP client (never replaced).
    static QNetworkAccessManager &sharedHTTPClient();

    // The model-API module installs how its client is made; the program entry calls this
    // before anything sends a request.
    static void setModelClientFactory(ModelClientFactory factory);
    // The configuration read from the current settings: key (or ""), organisation, azure key.
    static ModelClientConfiguration currentModelClientConfiguration();
    // A new client from the current settings.
    static std::shared_ptr<ModelClient> makeModelClient();
    // The shared client, made on first use. A caller keeps the pointer it took for the whole
    // request, so replacing the shared one never pulls it away from a request in flight.
    static std::shared_ptr<ModelClient> sharedModelClient();
    template<class T> static std::shared_ptr<T> sharedModelClientAs()
    {
        return std::dynamic_pointer_cast<T>(sharedModelClient());
    }
    // Replaces the shared client with one made from the current settings. Also done on its own
    // whenever the API key or the organisation changes (and when the keyring has loaded).
    static void rebuildModelClient();
    static void resetForTesting();

    static QString speechSubscriptionKey();
    static void setSpeechSubscriptionKey(const QString &key);
    static QString speechRegion();
    static void setSpeechRegion(const QString &region);
    static QString keychainAccessGroup();
    static QString sharedAzureKey();
    static void setSharedAzureKey(const QString &key);
    static QString assistantAvatarName() { return QStringLiteral("openai"); }
    static QColor chatAccentColor() { return QColor(254, 93, 35); }

    // The signed-in user's avatar address, when the account module knows one.
    using AvatarSource = std::function<std::optional<QString>()>;
    static void setSignedInAvatarSource(AvatarSource source);
    // The user's avatar: the signed-in avatar, else the Gravatar address of "openaiEmail",
    // else the image name "quillora_icon".
    static QString avatarURL();
    // Host of the token-avatar image service; empty leaves bot cards on their own picture.
    static QString tokenAvatarHost();
    static void setTokenAvatarHost(const QString &host);
    static QUrl tokenAvatarURL(const QString &seed, double size);
    static std::optional<QUrl> gravatarURL(const QString &email);
};

// MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);

// The value of one variable of the process environment, read at each call ("" when unset).
struct EnvironmentVariables
{
    QString name;
    [[nodiscard]] QString rawValue() const
    {
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    }
};

} // namespace quillora
