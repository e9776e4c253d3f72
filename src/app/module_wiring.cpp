/*
 * Hands the lower modules callbacks into later ones. wireModules fills two slots in ChatConfig: a
 * factory that wraps the model-API client, and a source for the signed-in user's picture.
 * makeCommandLineHooks returns the setters through which start-up passes on the server and account
 * addresses.
 */
#include "app/module_wiring.h"

#include "app/logging.h"
#include "foundation/chat_config.h"
#include "modelapi/client.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"

namespace quillora {

namespace {

// The chat core's shared client as the model-API module makes it.
class ModelApiClient : public ModelClient
{
public:
    // The client takes three of the configuration's fields; the whole is kept beside it because
    // configuration() gives back everything the caller passed.
    ModelApiClient(QNetworkAccessManager &http, const ModelClientConfiguration &configuration)
        : m_configuration(configuration)
        , m_client(http,
              Configuration {
                  configuration.apiKey, configuration.organization, configuration.azureKey})
    {
    }
    [[nodiscard]] ModelClientConfiguration configuration() const override
    {
        return m_configuration;
    }
    [[nodiscard]] const Client &client() const { return m_client; }

private:
    ModelClientConfiguration m_configuration;
    Client m_client;
};

} // namespace

void wireModules()
{
    ChatConfig::setModelClientFactory(
        [](QNetworkAccessManager &http,
            const ModelClientConfiguration &configuration) -> std::shared_ptr<ModelClient> {
            return std::make_shared<ModelApiClient>(http, configuration);
        });
    ChatConfig::setSignedInAvatarSource([]() -> std::optional<QString> {
        // Asked anew at each call, so a sign-in after the wiring is seen. Nothing comes back when
        // nobody is signed in or the user has no picture.
        const std::optional<MainUser> user = MainUser::current();
        return user ? user->quilloraUser.Avatar : std::nullopt;
    });
}

AppInitHooks makeCommandLineHooks()
{
    AppInitHooks hooks;
    // The lambdas capture nothing and write process-wide settings, so the hooks may outlive this
    // function.
    hooks.setServerBaseUrl = [](const QString &baseUrl) {
        qCDebug(lcApp) << "server base address" << baseUrl;
        NetworkAPIInteractor::setBaseURL(baseUrl);
    };
    hooks.setAccountAddresses
        = [](const QString &host, const QString &login, const QString &profile) {
              qCDebug(lcApp) << "login host" << host << "login page" << login << "profile page"
                             << profile;
              AccountConfig::loginHost = host;
              AccountConfig::loginURL = login;
              AccountConfig::profileURL = profile;
          };
    // Reporting goes to the platform stand-in (the default when the hook is unset).
    return hooks;
}

} // namespace quillora
