/*
 * Builds the set of server addresses and keys the process runs with and holds one copy of it.
 * load() reads up to three JSON layers through readObject(), lays each over the last with apply(),
 * then calls deriveAddresses() once to fill the gaps. current() does this on first use and keeps
 * the result in a slot guarded by a mutex; reload() and setCurrentForTesting() replace what the
 * slot holds.
 */
#include "foundation/deployment.h"

#include "foundation/host_address.h"
#include "foundation/logging.h"
#include "foundation/settings_store.h"
#include "platform/regular_file.h"

#include <QJsonDocument>
#include <QMutex>
#include <QUrl>
#include <optional>

namespace quillora {

namespace {

struct Member
{
    const char *name;
    QString Deployment::*field;
};

// Ties each JSON key to the field it fills. apply() walks this table and not the JSON object, so a
// key without a row is passed over silently, and a new field needs a row before a file can set it.
constexpr Member kMembers[] = {
    {"apiRelayHost", &Deployment::apiRelayHost},
    {"serverBaseUrl", &Deployment::serverBaseUrl},
    {"loginHost", &Deployment::loginHost},
    {"loginUrl", &Deployment::loginUrl},
    {"profileUrl", &Deployment::profileUrl},
    {"staticWebHost", &Deployment::staticWebHost},
    {"galleryServiceUrl", &Deployment::galleryServiceUrl},
    {"updateLookupHost", &Deployment::updateLookupHost},
    {"updateFeedUrl", &Deployment::updateFeedUrl},
    {"storeIdentifier", &Deployment::storeIdentifier},
    {"analyticsAppSecret", &Deployment::analyticsAppSecret},
    {"termsOfUseUrl", &Deployment::termsOfUseUrl},
    {"privacyPolicyUrl", &Deployment::privacyPolicyUrl},
    {"speechRegion", &Deployment::speechRegion},
    {"speechKey", &Deployment::speechKey},
    {"serpApiKey", &Deployment::serpApiKey},
    {"webSearchUrl", &Deployment::webSearchUrl},
    {"userGuideUrl", &Deployment::userGuideUrl},
    {"qaPageUrl", &Deployment::qaPageUrl},
    {"qaGroupQrCodeUrl", &Deployment::qaGroupQrCodeUrl},
    {"storeWebHost", &Deployment::storeWebHost},
};

// Far above any real deployment file; a larger one is not one.
constexpr qint64 kMaxDeploymentBytes = 1024 * 1024;

// Yields the top-level object or nothing, so a bad layer is dropped whole and load() carries on
// with the others. quietWhenMissing silences only the missing case; an unreadable or malformed
// file is logged either way.
std::optional<QJsonObject> readObject(const QString &path, bool quietWhenMissing)
{
    const RegularFileRead read = readRegularFile(path, kMaxDeploymentBytes);
    if (read.status == RegularFileRead::Status::Missing) {
        if (!quietWhenMissing)
            qCWarning(lcFoundation) << "deployment file not found:" << path;
        return std::nullopt;
    }
    if (!read.ok()) {
        qCWarning(lcFoundation).noquote()
            << "deployment file not read, ignored:" << path << "-" << read.error;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcFoundation) << "deployment file is not a JSON object, ignored:" << path;
        return std::nullopt;
    }
    return doc.object();
}

QMutex &currentMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<Deployment> &currentSlot()
{
    static std::optional<Deployment> slot;
    return slot;
}

} // namespace

void Deployment::apply(const QJsonObject &overrides)
{
    for (const Member &m : kMembers) {
        // An absent key reads as undefined and leaves the earlier layer's value. JSON null counts
        // as present but not as text, so it is warned about and skipped; an empty string is text
        // and does clear the value.
        const QJsonValue v = overrides.value(QLatin1String(m.name));
        if (v.isUndefined())
            continue;
        if (!v.isString()) {
            qCWarning(lcFoundation) << "deployment member is not text, ignored:" << m.name;
            continue;
        }
        this->*m.field = v.toString().trimmed();
    }
}

void Deployment::deriveAddresses()
{
    const auto https = QStringLiteral("https://");
    // A host may be written with its scheme; one that is refused derives nothing.
    const auto baseOf = [](const QString &host, const char *member) {
        const HostAddress address = parseHostAddress(host);
        if (!address.accepted())
            qCWarning(lcFoundation)
                << "deployment host refused, nothing derived from it:" << member;
        return address.base.toString();
    };
    if (serverBaseUrl.isEmpty() && !apiRelayHost.isEmpty())
        serverBaseUrl = baseOf(apiRelayHost, "apiRelayHost");
    if (loginUrl.isEmpty() && !loginHost.isEmpty())
        loginUrl = baseOf(loginHost, "loginHost");
    // The sign-in cookie is set for the login site's bare host, however the deployment names
    // the site: a host with its scheme or port, or only the login page.
    if (!loginHost.isEmpty()) {
        const HostAddress address = parseHostAddress(loginHost);
        loginHost = address.accepted() ? address.base.host() : QString();
    } else if (!loginUrl.isEmpty()) {
        loginHost = QUrl(loginUrl).host();
    }
    if (profileUrl.isEmpty() && !loginUrl.isEmpty()) {
        // A login page written with a closing slash must not give "//profile".
        QString page = loginUrl;
        while (page.endsWith(QLatin1Char('/')))
            page.chop(1);
        profileUrl = page + QStringLiteral("/profile");
    }
    if (!staticWebHost.isEmpty()) {
        if (privacyPolicyUrl.isEmpty())
            privacyPolicyUrl
                = https + staticWebHost + QStringLiteral("/quillora/Privacy%20Policy.html");
        if (termsOfUseUrl.isEmpty())
            termsOfUseUrl = https + staticWebHost
                + QStringLiteral("/quillora/Quillora%20%E4%BD%BF%E7%94%A8%E6%9D%A1%E6%AC%BE.html");
    }
}

Deployment Deployment::load()
{
    Deployment d;
    if (auto builtIn = readObject(QStringLiteral(":/quillora/deployment.json"), false))
        d.apply(*builtIn);
    const QString local = SettingsStore::configFolder() + QStringLiteral("/deployment.json");
    // This layer may be absent without a warning; a file named by the environment variable is
    // reported when missing.
    if (auto overrides = readObject(local, true)) {
        qCInfo(lcFoundation) << "deployment settings from" << local;
        d.apply(*overrides);
    }
    const QString fromEnv = qEnvironmentVariable("QUILLORA_DEPLOYMENT");
    if (!fromEnv.isEmpty()) {
        if (auto overrides = readObject(fromEnv, false)) {
            qCInfo(lcFoundation) << "deployment settings from" << fromEnv;
            d.apply(*overrides);
        }
    }
    // Derivation waits for the last layer because it fills only empty fields: done after the
    // first, a serverBaseUrl built from that layer's apiRelayHost would survive a later layer's
    // new host.
    d.deriveAddresses();
    return d;
}

const Deployment &Deployment::current()
{
    // The lock is held through load(), so concurrent first callers share one load. The mutex is
    // not recursive: nothing that load() calls may call current().
    QMutexLocker lock(&currentMutex());
    auto &slot = currentSlot();
    if (!slot)
        slot = load();
    return *slot;
}

void Deployment::setCurrentForTesting(const Deployment &deployment)
{
    QMutexLocker lock(&currentMutex());
    currentSlot() = deployment;
}

void Deployment::reload()
{
    // Loaded before locking, so callers of current() do not wait for the file reads.
    Deployment fresh = load();
    QMutexLocker lock(&currentMutex());
    currentSlot() = std::move(fresh);
}

} // namespace quillora
