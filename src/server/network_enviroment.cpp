/*
 * Keeps two switches, the environment and a developer flag, as values in a SettingsStore. Nothing
 * is cached in the object: a getter asks the store again, and a setter writes to it before
 * emitting changed() and then restartRequested().
 */
#include "server/network_enviroment.h"

#include "foundation/settings_store.h"

namespace quillora {

namespace {
const QString environmentKey = QStringLiteral("EnviromentKey");
const QString developerKey = QStringLiteral("DeveloperModeKey");
} // namespace

QString rawValue(EnvironmentType type)
{
    return type == EnvironmentType::debug ? QStringLiteral("debug") : QStringLiteral("release");
}

EnvironmentType environmentFromRaw(const QString &raw)
{
    // Only the exact text "debug" selects debug; "Debug" or an unknown text falls back to release.
    return raw == QLatin1String("debug") ? EnvironmentType::debug : EnvironmentType::release;
}

NetworkEnviroment &NetworkEnviroment::shared()
{
    // Made at first use and never deleted, so it stays valid while other statics are being
    // destroyed.
    static NetworkEnviroment *holder = new NetworkEnviroment;
    return *holder;
}

NetworkEnviroment::NetworkEnviroment(SettingsStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : &SettingsStore::standard())
{
}

EnvironmentType NetworkEnviroment::environment() const
{
    const QJsonValue v = m_store->value(environmentKey);
    return v.isString() ? environmentFromRaw(v.toString()) : EnvironmentType::release;
}

void NetworkEnviroment::setEnvironment(EnvironmentType environment)
{
    m_store->setValue(environmentKey, rawValue(environment));
    Q_EMIT changed();
    Q_EMIT restartRequested();
}

bool NetworkEnviroment::isDeveloperMode() const
{
    const QJsonValue v = m_store->value(developerKey);
    // A stored value of another kind, such as the text "true", counts as off.
    return v.isBool() && v.toBool();
}

void NetworkEnviroment::setDeveloperMode(bool on)
{
    m_store->setValue(developerKey, on);
    Q_EMIT changed();
    Q_EMIT restartRequested();
}

} // namespace quillora
