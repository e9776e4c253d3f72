#pragma once

#include <QJsonObject>
#include <QString>

namespace quillora {

// Where this build talks to and with which outside keys. Nothing of it is written in the source:
// the values come from the compiled-in deployment.json (empty placeholders), overridden member
// by member by deployment.json in the config folder, overridden in turn by the JSON file that
// QUILLORA_DEPLOYMENT names. An empty text means "not configured"; a caller then leaves the
// service off rather than guessing a host.
struct Deployment
{
    QString apiRelayHost; // host of the product's model-API relay
    QString serverBaseUrl; // product server base address
    QString loginHost; // host of the login site (bare once derived: the cookie host)
    QString loginUrl; // login page; derived from loginHost when empty
    QString profileUrl; // profile page; derived from loginUrl when empty
    QString staticWebHost; // maker's web host serving the policy pages and the templates
    QString galleryServiceUrl; // outside prompt-gallery service
    QString updateLookupHost; // host of the version lookup service
    QString updateFeedUrl; // the update check's feed; empty: no update check
    QString storeIdentifier; // the product's numeric store identifier
    QString analyticsAppSecret;
    QString termsOfUseUrl; // derived from staticWebHost when empty
    QString privacyPolicyUrl; // derived from staticWebHost when empty
    QString speechRegion;
    QString speechKey;
    QString serpApiKey;
    QString webSearchUrl; // base address of the agent's web-search service
    QString userGuideUrl; // the maker's user guide
    QString qaPageUrl; // the maker's questions-and-answers page
    QString qaGroupQrCodeUrl; // picture of the QR code of the users' help group
    QString storeWebHost; // web host of the store that lists the product (with storeIdentifier)

    // The deployment of this process, read once on first use.
    static const Deployment &current();
    // Replaces the current deployment (tests, or a reload after the file changed).
    static void setCurrentForTesting(const Deployment &deployment);
    // Reads the layers again from their places (resource, config folder, environment).
    static void reload();

    // The compiled-in values with the layers above applied.
    [[nodiscard]] static Deployment load();
    // Copies every string member present in `overrides` onto this deployment. Members of
    // another type are ignored with a warning, so a typo never blanks a working value.
    void apply(const QJsonObject &overrides);
    // Fills the addresses that follow from others (login page from the login host, …).
    void deriveAddresses();
};

} // namespace quillora
