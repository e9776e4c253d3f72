#include "foundation/settings_store.h"

#include "foundation/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillora {

namespace {

QString configFile(const QString &name)
{
    return SettingsStore::configFolder() + QLatin1Char('/') + name;
}

} // namespace

QString SettingsStore::configFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quillora");
    return dir;
}

SettingsStore &SettingsStore::appGroup()
{
    static SettingsStore *store = new SettingsStore(configFile(QStringLiteral("settings.json")));
    return *store;
}

SettingsStore &SettingsStore::standard()
{
    static SettingsStore *store = new SettingsStore(configFile(QStringLiteral("standard.json")));
    return *store;
}

SettingsStore::SettingsStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    reload();
}

void SettingsStore::reload()
{
    QWriteLocker lock(&m_lock);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_values = {};
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcFoundation) << "settings file unreadable, starting from defaults:" << m_filePath;
        m_values = {};
        return;
    }
    m_values = doc.object();
}

QJsonValue SettingsStore::value(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const auto it = m_values.constFind(name);
    if (it != m_values.constEnd())
        return *it;
    return m_defaults.value(name, QJsonValue(QJsonValue::Undefined));
}

bool SettingsStore::contains(const QString &name) const
{
    QReadLocker lock(&m_lock);
    return m_values.contains(name);
}

void SettingsStore::setValue(const QString &name, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(name);
        return;
    }
    {
        QWriteLocker lock(&m_lock);
        if (m_values.contains(name) && m_values.value(name) == value)
            return;
        m_values.insert(name, value);
        save();
    }
    Q_EMIT changed(name);
}

void SettingsStore::remove(const QString &name)
{
    {
        QWriteLocker lock(&m_lock);
        if (!m_values.contains(name))
            return;
        m_values.remove(name);
        save();
    }
    Q_EMIT changed(name);
}

void SettingsStore::registerDefault(const QString &name, const QJsonValue &value)
{
    QWriteLocker lock(&m_lock);
    m_defaults.insert(name, value);
}

bool SettingsStore::lastWriteSucceeded() const
{
    QReadLocker lock(&m_lock);
    return m_lastWriteOk;
}

bool SettingsStore::save()
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    m_lastWriteOk = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented)) >= 0
        && file.commit();
    if (!m_lastWriteOk)
        qCWarning(lcFoundation) << "could not write settings to" << m_filePath;
    return m_lastWriteOk;
}

} // namespace quillora
