/*
 * Serves the settings sheet by reading and writing each value straight through its settings key,
 * with no copy held here, and by building the fixed lists the sheet shows. A setter only writes;
 * the change signal comes from the app-group store's own signal, which the constructor maps from
 * key name to property signal. Addresses from the deployment settings pass through two helpers
 * that answer an empty URL for anything unusable. The link list then leaves the empty ones out.
 */
#include "window/settings_screen.h"

#include "bots/prompter.h"
#include "foundation/app_base.h"
#include "foundation/deployment.h"
#include "foundation/settings_keys.h"
#include "modelapi/model.h"
#include "modelapi/settings_keys.h"

#include <algorithm>

namespace quillora {

namespace {

// Only web pages are offered; anything else in the deployment settings is left out.
QUrl webAddress(const QString &text)
{
    // Strict parsing makes malformed text invalid instead of letting Qt repair it. The host check
    // is needed as well: a text like "guide.html" parses as a valid relative URL.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return {};
    return url;
}

// The store's page of the product; empty without its host or the product's number.
QUrl storePage(const Deployment &deployment, const QString &query = {})
{
    const QString id = deployment.storeIdentifier;
    QString host = deployment.storeWebHost;
    if (host.startsWith(QLatin1String("https://")))
        host = host.mid(8);
    // all_of() is true for an empty text, so the number needs its own empty check. With number 123
    // the path below becomes "/app/id123".
    if (id.isEmpty() || host.isEmpty()
        || !std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); }))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/app/id") + id);
    if (!query.isEmpty())
        url.setQuery(query);
    // A text that is no host, such as one with a path behind it, leaves the host empty in strict
    // mode; this check turns that into an empty URL.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

SettingsScreen::SettingsScreen(QObject *parent)
    : QObject(parent)
{
    connect(&SettingsStore::appGroup(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == modelapi_settings::relayModeKey().name())
            Q_EMIT relayModeChanged();
        else if (name == modelapi_settings::customHostKey().name())
            Q_EMIT customHostChanged();
        else if (name == keys::openaiAppOrg().name())
            Q_EMIT organizationChanged();
    });
}

bool SettingsScreen::relayMode() const
{
    return modelapi_settings::relayModeKey().value();
}
void SettingsScreen::setRelayMode(bool on)
{
    modelapi_settings::relayModeKey().setValue(on);
}

QString SettingsScreen::customHost() const
{
    // An unset key and a stored empty text look the same to the sheet.
    return modelapi_settings::customHostKey().value().value_or(QString());
}

void SettingsScreen::setCustomHost(const QString &host)
{
    modelapi_settings::customHostKey().setValue(host);
}

QString SettingsScreen::organization() const
{
    return keys::openaiAppOrg().value().value_or(QString());
}
void SettingsScreen::setOrganization(const QString &organization)
{
    keys::openaiAppOrg().setValue(organization);
}

void SettingsScreen::setApiKey(const QString &key)
{
    keys::openAiApiKey().setValue(key.isEmpty() ? std::nullopt : std::optional(key));
}

QStringList SettingsScreen::modelNames()
{
    using GPT3 = Model::GPT3;
    QStringList names;
    for (const GPT3 model :
        {GPT3::gpt3_5Turbo, GPT3::gpt3_5Turbo_16, GPT3::gpt4, GPT3::gpt4_32, GPT3::gpt4_vision})
        names << modelId(model);
    return mergeExtraModelNames(names);
}

int SettingsScreen::maxTokensLimit()
{
    // A context limit of 100 would give 256 and one of 4096 stays 4096. The upper bound keeps the
    // 64-bit limit within int before the cast.
    return int(std::clamp<qint64>(contextTokenLimit(Model::GPT3::gpt3_5Turbo), kMinMaxTokens,
        std::numeric_limits<int>::max()));
}

QList<EditParam> SettingsScreen::editParams()
{
    // Three of a bot's parameter rows, bounded as the default chat model.
    QList<EditParam> rows;
    // The wanted keys form the outer loop, so the rows come in this order whatever the order of
    // EditParam::params(). A key without a parameter adds no row.
    for (const QString &key : {QStringLiteral("temperature"), QStringLiteral("maxTokens"),
             QStringLiteral("presencePenalty")}) {
        for (const EditParam &param : EditParam::params(Model::GPT3::gpt3_5Turbo))
            if (param.key == key)
                rows << param;
    }
    return rows;
}

QVariantList SettingsScreen::params() const
{
    QVariantList list;
    for (const EditParam &param : editParams())
        list << param.toVariant();
    return list;
}

QVariantList SettingsScreen::links()
{
    const Deployment &deployment = Deployment::current();
    const std::pair<QString, QUrl> all[] = {
        {tr("加入答疑群"), webAddress(deployment.qaGroupQrCodeUrl)},
        {tr("使用指南"), webAddress(deployment.userGuideUrl)},
        {tr("软件答疑"), webAddress(deployment.qaPageUrl)},
        // The review page on the store's web site: the store application's own scheme has no
        // handler on this desktop.
        {tr("评价"), storePage(deployment, QStringLiteral("action=write-review"))},
        {tr("分享给朋友"), storePage(deployment)},
    };
    QVariantList list;
    for (const auto &[label, url] : all) {
        if (!url.isEmpty())
            list << QVariantMap {{QStringLiteral("label"), label}, {QStringLiteral("url"), url}};
    }
    return list;
}

QString SettingsScreen::creditText()
{
    return AppBase::creditText();
}
QUrl SettingsScreen::termsUrl()
{
    // Empty when the setting holds no usable web address.
    return webAddress(Deployment::current().termsOfUseUrl);
}
QUrl SettingsScreen::privacyUrl()
{
    return webAddress(Deployment::current().privacyPolicyUrl);
}

} // namespace quillora
