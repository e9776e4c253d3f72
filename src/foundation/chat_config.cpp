/*
 * Holds the process-wide configuration of the chat core and builds the shared model client from
 * it. Values live in one State behind a mutex, while the API key, organisation and e-mail are read
 * from the settings when needed. The first rebuild also subscribes to the key and organisation
 * stores, and later changes there replace the shared client. The mutex is not recursive, so
 * callbacks and nested ChatConfig calls run only after it has been released.
 */
#include "foundation/chat_config.h"

#include "foundation/deployment.h"
#include "foundation/logging.h"
#include "foundation/network.h"
#include "foundation/settings_keys.h"

#include <QCryptographicHash>
#include <QMutex>

namespace quillora {

namespace {

// Carries the configuration only; used until the model-API module installs its factory.
class UnwiredModelClient final : public ModelClient
{
public:
    explicit UnwiredModelClient(ModelClientConfiguration c)
        : m_configuration(std::move(c))
    {
    }
    ModelClientConfiguration configuration() const override { return m_configuration; }

private:
    ModelClientConfiguration m_configuration;
};

struct State
{
    QMutex mutex;
    ModelClientFactory factory;
    std::shared_ptr<ModelClient> client;
    bool watching = false;
    // Unset means that the deployment's value applies; an empty string that was set explicitly
    // still counts as a value.
    std::optional<QString> speechKey;
    std::optional<QString> speechRegion;
    QString azureKey;
    QString tokenAvatarHost;
    ChatConfig::AvatarSource avatarSource;
};

State &state()
{
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it.
    static State *s = new State;
    return *s;
}

// Rebuild whenever what the client is made from changes, so a key saved (or loaded from the
// keyring) after the first request is never shadowed by a client made without it.
void watchSettings()
{
    State &s = state();
    if (s.watching)
        return;
    // Set once for the life of the process: a second round of connections would rebuild the client
    // twice for each change.
    s.watching = true;
    // The names are copied into the handlers, which outlive this call.
    const QString keyName = keys::openAiApiKey().name();
    const QString orgName = keys::openaiAppOrg().name();
    QObject::connect(
        &keys::openAiApiKey().store(), &SecretStore::changed, [keyName](const QString &name) {
            if (name == keyName)
                ChatConfig::rebuildModelClient();
        });
    QObject::connect(
        &keys::openaiAppOrg().store(), &SettingsStore::changed, [orgName](const QString &name) {
            if (name == orgName)
                ChatConfig::rebuildModelClient();
        });
}

} // namespace

QNetworkAccessManager &ChatConfig::sharedHTTPClient()
{
    return sharedNetwork();
}

void ChatConfig::setModelClientFactory(ModelClientFactory factory)
{
    {
        // The lock must end with this block, because rebuildModelClient() takes the same mutex and
        // would otherwise deadlock.
        QMutexLocker lock(&state().mutex);
        state().factory = std::move(factory);
    }
    rebuildModelClient();
}

ModelClientConfiguration ChatConfig::currentModelClientConfiguration()
{
    // sharedAzureKey() locks the state mutex, so this must not be called with that mutex held.
    return {keys::openAiApiKey().value().value_or(QString()), keys::openaiAppOrg().value(),
        sharedAzureKey()};
}

std::shared_ptr<ModelClient> ChatConfig::makeModelClient()
{
    const ModelClientConfiguration configuration = currentModelClientConfiguration();
    ModelClientFactory factory;
    {
        QMutexLocker lock(&state().mutex);
        // The factory is copied out and called without the lock, so it may itself read values from
        // ChatConfig.
        factory = state().factory;
    }
    if (factory) {
        if (auto client = factory(sharedHTTPClient(), configuration))
            return client;
    }
    // Reached when no factory is installed or when the factory returned null, so callers get a
    // client object in either case.
    return std::make_shared<UnwiredModelClient>(configuration);
}

std::shared_ptr<ModelClient> ChatConfig::sharedModelClient()
{
    {
        QMutexLocker lock(&state().mutex);
        if (state().client)
            return state().client;
    }
    // Built with the lock released. The second read below returns whatever is stored by then,
    // which may be a client that another thread put there in the meantime.
    rebuildModelClient();
    QMutexLocker lock(&state().mutex);
    return state().client;
}

void ChatConfig::rebuildModelClient()
{
    watchSettings();
    // Made before locking, since makeModelClient() takes the mutex itself.
    std::shared_ptr<ModelClient> fresh = makeModelClient();
    QMutexLocker lock(&state().mutex);
    state().client = std::move(fresh); // holders of the old one keep it until they let go
}

void ChatConfig::resetForTesting()
{
    // The watching flag is left as it is: the store connections survive a reset, and clearing the
    // flag would make them a second time.
    QMutexLocker lock(&state().mutex);
    state().factory = {};
    state().client.reset();
    state().speechKey.reset();
    state().speechRegion.reset();
    state().azureKey.clear();
    state().tokenAvatarHost.clear();
    state().avatarSource = {};
}

QString ChatConfig::speechSubscriptionKey()
{
    QMutexLocker lock(&state().mutex);
    return state().speechKey.value_or(Deployment::current().speechKey);
}

void ChatConfig::setSpeechSubscriptionKey(const QString &key)
{
    QMutexLocker lock(&state().mutex);
    state().speechKey = key;
}

QString ChatConfig::speechRegion()
{
    QMutexLocker lock(&state().mutex);
    // A region set by the program wins even when empty; the "eastus" default applies only when
    // neither an override nor a deployment value exists.
    if (state().speechRegion)
        return *state().speechRegion;
    const QString fromDeployment = Deployment::current().speechRegion;
    return fromDeployment.isEmpty() ? QStringLiteral("eastus") : fromDeployment;
}

void ChatConfig::setSpeechRegion(const QString &region)
{
    QMutexLocker lock(&state().mutex);
    state().speechRegion = region;
}

QString ChatConfig::keychainAccessGroup()
{
    return QStringLiteral("TEAMID0000.com.morvendale.Quillora");
}

QString ChatConfig::sharedAzureKey()
{
    QMutexLocker lock(&state().mutex);
    return state().azureKey;
}

void ChatConfig::setSharedAzureKey(const QString &key)
{
    QMutexLocker lock(&state().mutex);
    state().azureKey = key;
}

void ChatConfig::setSignedInAvatarSource(AvatarSource source)
{
    QMutexLocker lock(&state().mutex);
    state().avatarSource = std::move(source);
}

std::optional<QUrl> ChatConfig::gravatarURL(const QString &email)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.gravatar.com"));
    url.setPath(QStringLiteral("/avatar/") + md5Hex(email));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString ChatConfig::avatarURL()
{
    AvatarSource source;
    {
        QMutexLocker lock(&state().mutex);
        // Copied so that the callback runs outside the lock and may call back into ChatConfig.
        source = state().avatarSource;
    }
    if (source) {
        // A source that gives nothing, for example while nobody is signed in, falls through to the
        // e-mail.
        if (auto avatar = source())
            return *avatar;
    }
    const auto email = keys::openaiEmail().value();
    if (!email)
        return QStringLiteral("quillora_icon");
    // The digest always follows the current e-mail; the cache is refreshed when it is stale.
    const QString digest = md5Hex(*email);
    // Written only when different, so repeated calls for an unchanged e-mail do not touch the
    // settings.
    if (keys::openaiEmailMD5().value() != digest)
        keys::openaiEmailMD5().setValue(digest);
    if (auto url = gravatarURL(*email))
        return url->toString(QUrl::FullyEncoded);
    return QStringLiteral("quillora_icon");
}

QString ChatConfig::tokenAvatarHost()
{
    QMutexLocker lock(&state().mutex);
    return state().tokenAvatarHost;
}

void ChatConfig::setTokenAvatarHost(const QString &host)
{
    QMutexLocker lock(&state().mutex);
    state().tokenAvatarHost = host;
}

QUrl ChatConfig::tokenAvatarURL(const QString &seed, double size)
{
    const QString host = tokenAvatarHost();
    if (host.isEmpty())
        return {};
    // A whole size keeps one fraction digit (60 gives "60.0").
    QString sizeText = QString::number(size, 'g', 16);
    // 60.5 already has its point, and exponent text such as "1e+20" is left alone, since appending
    // ".0" would spoil the number.
    if (!sizeText.contains(QLatin1Char('.')) && !sizeText.contains(QLatin1Char('e')))
        sizeText += QStringLiteral(".0");
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/token/") + md5Hex(seed)
        + QStringLiteral("?s=") + sizeText);
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace quillora
