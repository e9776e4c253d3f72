/*
 * Keeps named JSON values in memory, backed by one file per store. Reads look at the stored values
 * first and then at the registered defaults; setValue() and remove() both go through change(),
 * which edits the map, rewrites the whole file and undoes the edit if that fails. One read-write
 * lock guards the values, the defaults and the status texts, and signals go out only after it is
 * released. reload() drops the values in memory and takes them from the file again.
 */
#include "foundation/settings_store.h"

#include "foundation/logging.h"
#include "platform/regular_file.h"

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
    // Qt answers with an empty text when it cannot determine a location. Without the fallback,
    // configFile() would build a path at the root, such as "/settings.json".
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quillora");
    return dir;
}

SettingsStore &SettingsStore::appGroup()
{
    // Never deleted, so code that runs during static teardown can still use it.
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
    // Emptied before the read, so a missing, blank or unusable file leaves a store that answers
    // from its defaults. m_defaults is not touched and survives the reload.
    m_values = {};
    m_readProblem.clear();
    m_notice.clear();
    const RegularFileRead read = readRegularFile(m_filePath, kMaxFileBytes);
    if (read.status == RegularFileRead::Status::Missing
        || (read.ok() && read.data.trimmed().isEmpty()))
        return;
    if (read.ok()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(read.data, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
        m_readProblem = error.error != QJsonParseError::NoError
            ? error.errorString()
            : QStringLiteral("not a JSON object");
    } else {
        m_readProblem = read.error;
    }
    // A file with content that does not parse, or one too large to read, is kept for the user:
    // the next save would replace it. Neither a FIFO nor a device is data to keep.
    const QString file = QDir::toNativeSeparators(m_filePath);
    m_notice = tr("设置文件 %1 无法读取，本次使用默认设置。").arg(file);
    if (read.ok() || read.status == RegularFileRead::Status::TooLarge) {
        const QString aside = asideName(m_filePath);
        if (QFile::rename(m_filePath, aside)) {
            m_readProblem += QStringLiteral("; moved to ") + aside;
            m_notice = tr("设置文件 %1 无法读取，已原样移到 %2，现在使用默认设置。")
                           .arg(file, QDir::toNativeSeparators(aside));
        } else {
            m_readProblem += QStringLiteral("; it could not be moved aside");
        }
    }
    qCWarning(lcFoundation).noquote()
        << "settings file unreadable, starting from defaults:" << m_filePath << "-"
        << m_readProblem;
}

QString SettingsStore::notice() const
{
    QReadLocker lock(&m_lock);
    return m_notice;
}

QString SettingsStore::readProblem() const
{
    QReadLocker lock(&m_lock);
    return m_readProblem;
}

QJsonValue SettingsStore::value(const QString &name) const
{
    QReadLocker lock(&m_lock);
    // A stored JSON null counts as stored and hides the default; undefined comes back only when
    // neither map has the name.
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
    change(name, value);
}

void SettingsStore::remove(const QString &name)
{
    change(name, QJsonValue(QJsonValue::Undefined));
}

void SettingsStore::change(const QString &name, const QJsonValue &value)
{
    bool written = false;
    {
        QWriteLocker lock(&m_lock);
        const auto it = m_values.constFind(name);
        const bool had = it != m_values.constEnd();
        const QJsonValue previous = had ? *it : QJsonValue(QJsonValue::Undefined);
        // Skips the write and the signals when nothing would change: removing an absent name, or
        // storing 3 over a stored 3. Storing a value equal to the registered default still writes,
        // since only m_values is compared.
        if (value.isUndefined() ? !had : (had && previous == value))
            return;
        if (value.isUndefined())
            m_values.remove(name);
        else
            m_values.insert(name, value);
        written = save();
        if (!written) {
            // Nothing was stored, so nothing changed.
            if (had)
                m_values.insert(name, previous);
            else
                m_values.remove(name);
        }
    }
    // The lock is released by now. It is not recursive, so a directly connected slot that calls
    // value() would otherwise deadlock.
    if (written)
        Q_EMIT changed(name);
    else
        Q_EMIT writeFailed(name);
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
    makeOwnerFolder(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    // Permissions are narrowed before the content goes in, and commit() then puts the finished
    // file in place of the old one. A failure at any step stops the chain and the uncommitted file
    // is discarded, which leaves the old settings on disk.
    m_lastWriteOk = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented)) >= 0
        && file.commit();
    if (!m_lastWriteOk)
        qCWarning(lcFoundation) << "could not write settings to" << m_filePath;
    return m_lastWriteOk;
}

} // namespace quillora
