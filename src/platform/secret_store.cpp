#include "platform/secret_store.h"

#include "platform/regular_file.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "quillora.platform.secrets", QtInfoMsg)

namespace quillora {

namespace {

class KeyringBackend final : public SecretBackend
{
public:
    KeyringBackend(QString service, QString key, std::chrono::milliseconds timeout)
        : m_service(std::move(service))
        , m_key(std::move(key))
        , m_timeout(timeout)
    {
    }

    QCoro::Task<ReadResult> read() override
    {
        if (!sessionBusReachable() || !co_await keyringToUse())
            co_return ReadResult {Status::Unavailable, {}};
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
        job->setAutoDelete(false);
        job->setKey(m_key);
        job->start();
        if (!co_await finished(job))
            co_return ReadResult {Status::Unavailable, {}};
        switch (job->error()) {
        case QKeychain::NoError:
            co_return ReadResult {Status::Ok, job->binaryData()};
        case QKeychain::EntryNotFound:
            co_return ReadResult {Status::Missing, {}};
        default:
            qCDebug(lcSecrets) << "keyring read failed:" << job->errorString();
            co_return ReadResult {Status::Unavailable, {}};
        }
    }

    QCoro::Task<Status> write(QByteArray data) override
    {
        if (!sessionBusReachable() || !co_await keyringToUse())
            co_return Status::Unavailable;
        auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
        job->setAutoDelete(false);
        job->setKey(m_key);
        job->setBinaryData(data);
        job->start();
        if (!co_await finished(job)) {
            qCDebug(lcSecrets) << "keyring write failed: no answer in time";
            co_return Status::Unavailable;
        }
        if (job->error() != QKeychain::NoError) {
            qCDebug(lcSecrets) << "keyring write failed:" << job->errorString();
            co_return Status::Unavailable;
        }
        co_return Status::Ok;
    }

    QCoro::Task<Status> remove() override
    {
        if (!sessionBusReachable() || !co_await keyringToUse())
            co_return Status::Unavailable;
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
        job->setAutoDelete(false);
        job->setKey(m_key);
        job->start();
        if (!co_await finished(job))
            co_return Status::Unavailable;
        const auto e = job->error();
        co_return (e == QKeychain::NoError || e == QKeychain::EntryNotFound) ? Status::Ok
                                                                             : Status::Unavailable;
    }

private:
    // Every keyring QtKeychain knows is reached over the session bus. Without one none can
    // answer, and asking would only load the keyring client libraries for nothing.
    static bool sessionBusReachable()
    {
        if (QDBusConnection::sessionBus().isConnected())
            return true;
        qCDebug(lcSecrets) << "no session bus: the keyring is not asked";
        return false;
    }

    // A Secret Service without a default keyring answers a read or a write with its
    // create-a-keyring prompt, which then takes the keystrokes meant for the program. We never
    // make a keyring: without one the secrets stay in the file. A service that is not there or
    // does not know aliases is left to QtKeychain as before.
    QCoro::Task<bool> keyringToUse()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        call << QStringLiteral("default");
        QDBusPendingCallWatcher watcher(
            QDBusConnection::sessionBus().asyncCall(call, int(m_timeout.count())));
        if (!watcher.isFinished())
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        const QDBusPendingReply<QDBusObjectPath> alias = watcher;
        if (alias.isError())
            co_return true;
        if (alias.value().path() == QLatin1String("/")) {
            qCDebug(lcSecrets) << "the Secret Service has no default keyring: none is made";
            co_return false;
        }
        co_return true;
    }

    // False when the job gave no answer in time. Such a job is still running: the keyring's
    // late answer (a prompt left open past the timeout) calls back into it, so it is left to
    // delete itself then instead of with the caller's pointer.
    template<class Job> QCoro::Task<bool> finished(std::unique_ptr<Job> &job)
    {
        const auto result = co_await qCoro(
            static_cast<QKeychain::Job *>(job.get()), &QKeychain::Job::finished, m_timeout);
        if (result.has_value())
            co_return true;
        job->setAutoDelete(true);
        job.release();
        co_return false;
    }

    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_timeout;
};

class FileBackend final : public SecretBackend
{
public:
    // A few keys and tokens; a larger file is not ours.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    explicit FileBackend(QString path)
        : m_path(std::move(path))
    {
    }

    QCoro::Task<ReadResult> read() override
    {
        const RegularFileRead file = readRegularFile(m_path, kMaxFileBytes);
        if (file.status == RegularFileRead::Status::Missing)
            co_return ReadResult {Status::Missing, {}};
        if (!file.ok()) {
            qCWarning(lcSecrets).noquote()
                << "secrets file not read:" << m_path << "-" << file.error;
            co_return ReadResult {Status::Unavailable, {}};
        }
        co_return ReadResult {Status::Ok, file.data};
    }

    QCoro::Task<Status> write(QByteArray data) override
    {
        makeOwnerFolder(QFileInfo(m_path).absolutePath());
        QSaveFile file(m_path);
        // The permissions are set before a byte is written, so the secret is never readable by
        // others.
        const bool ok = file.open(QIODevice::WriteOnly)
            && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && file.write(data) == data.size() && file.commit();
        co_return ok ? Status::Ok : Status::Unavailable;
    }

    QCoro::Task<Status> remove() override
    {
        co_return (!QFile::exists(m_path) || QFile::remove(m_path)) ? Status::Ok
                                                                    : Status::Unavailable;
    }

private:
    QString m_path;
};

QHash<QString, QString> parse(const QByteArray &data)
{
    QHash<QString, QString> out;
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isString())
            out.insert(it.key(), it->toString());
    }
    return out;
}

QString defaultFallbackFile()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quillora");
    return dir + QStringLiteral("/secrets.json");
}

} // namespace

std::unique_ptr<SecretBackend> makeKeyringBackend(
    const QString &service, const QString &key, std::chrono::milliseconds timeout)
{
    return std::make_unique<KeyringBackend>(service, key, timeout);
}

std::unique_ptr<SecretBackend> makeFileBackend(const QString &path)
{
    return std::make_unique<FileBackend>(path);
}

SecretStore &SecretStore::shared()
{
    static SecretStore *store
        = new SecretStore(makeKeyringBackend(QStringLiteral("Quillora"), QStringLiteral("secrets")),
            defaultFallbackFile());
    return *store;
}

SecretStore::SecretStore(
    std::unique_ptr<SecretBackend> keyring, QString fallbackFile, QObject *parent)
    : QObject(parent)
    , m_keyring(std::move(keyring))
    , m_file(makeFileBackend(fallbackFile))
    , m_fallbackFile(std::move(fallbackFile))
{
}

SecretStore::~SecretStore() = default;

std::optional<QString> SecretStore::value(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void SecretStore::setValue(const QString &name, const std::optional<QString> &value)
{
    {
        QWriteLocker lock(&m_lock);
        if (value) {
            const auto it = m_values.constFind(name);
            if (it != m_values.constEnd() && *it == *value)
                return;
            m_values.insert(name, *value);
        } else if (!m_values.remove(name)) {
            return;
        }
    }
    if (!m_loaded)
        m_writtenBeforeLoad.insert(name, value);
    Q_EMIT changed(name);
    schedulePersist();
}

QCoro::Task<> SecretStore::load()
{
    if (m_loaded)
        co_return;
    if (!m_loading) {
        co_await runLoad();
        co_return;
    }
    co_await qCoro(this, &SecretStore::loaded);
}

QCoro::Task<> SecretStore::loadFinished()
{
    if (m_loading)
        co_await qCoro(this, &SecretStore::loaded);
}

void SecretStore::useFile(const char *why)
{
    m_place = Place::File;
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(lcSecrets).nospace() << "no keyring answered (" << why << "); secrets are kept in "
                                   << m_fallbackFile << ", readable by this user only";
}

QCoro::Task<> SecretStore::runLoad()
{
    m_loading = true;
    QHash<QString, QString> stored;
    const auto fromKeyring = co_await m_keyring->read();
    if (fromKeyring.status == SecretBackend::Status::Unavailable) {
        useFile("read");
        const auto fromFile = co_await m_file->read();
        if (fromFile.status == SecretBackend::Status::Ok)
            stored = parse(fromFile.data);
    } else {
        m_place = Place::Keyring;
        if (fromKeyring.status == SecretBackend::Status::Ok)
            stored = parse(fromKeyring.data);
        // Secrets kept in the file while no keyring answered move into the keyring.
        const auto fromFile = co_await m_file->read();
        if (fromFile.status == SecretBackend::Status::Ok) {
            const auto old = parse(fromFile.data);
            for (auto it = old.begin(); it != old.end(); ++it) {
                if (!stored.contains(it.key()))
                    stored.insert(it.key(), it.value());
            }
            m_migrateFile = true;
        }
    }

    for (auto it = m_writtenBeforeLoad.begin(); it != m_writtenBeforeLoad.end(); ++it) {
        if (*it)
            stored.insert(it.key(), **it);
        else
            stored.remove(it.key());
    }
    const bool needsWrite = !m_writtenBeforeLoad.isEmpty() || m_migrateFile;
    m_writtenBeforeLoad.clear();

    QSet<QString> names;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        names.insert(it.key());
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        names.insert(it.key());
    QHash<QString, QString> before;
    {
        QWriteLocker lock(&m_lock);
        before = std::exchange(m_values, stored);
    }
    m_loaded = true;
    m_loading = false;
    for (const QString &name : std::as_const(names)) {
        if (before.value(name) != m_values.value(name)
            || before.contains(name) != m_values.contains(name))
            Q_EMIT changed(name);
    }
    Q_EMIT loaded();
    if (needsWrite)
        schedulePersist();
}

void SecretStore::schedulePersist()
{
    m_dirty = true;
    if (!m_writing)
        runWriter();
}

QByteArray SecretStore::serialise() const
{
    QReadLocker lock(&m_lock);
    QJsonObject object;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QCoro::Task<> SecretStore::runWriter()
{
    m_writing = true;
    if (!m_loaded)
        co_await load(); // never overwrite secrets that were not read yet
    while (m_dirty) {
        m_dirty = false;
        const QByteArray data = serialise();
        if (m_place == Place::Keyring) {
            if (co_await m_keyring->write(data) == SecretBackend::Status::Ok) {
                if (m_migrateFile && co_await m_file->remove() == SecretBackend::Status::Ok)
                    m_migrateFile = false;
                continue;
            }
            useFile("write");
        }
        if (co_await m_file->write(data) != SecretBackend::Status::Ok)
            qCWarning(lcSecrets) << "could not save secrets to" << m_fallbackFile;
    }
    m_writing = false;
    Q_EMIT persisted();
}

QCoro::Task<> SecretStore::flush()
{
    if (!m_writing && !m_dirty)
        co_return;
    co_await qCoro(this, &SecretStore::persisted);
}

} // namespace quillora
