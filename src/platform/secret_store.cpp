#include "platform/secret_store.h"

#include "platform/bus/secret_service_entry.h"
#include "platform/regular_file.h"
#include "platform/session_bus.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcSecrets, "quillora.platform.secrets", QtInfoMsg)

namespace quillora {

namespace {

// The keyring over the session bus module, which the first call that finds a bus loads.
class KeyringOnBus final : public SecretBackend
{
public:
    KeyringOnBus(QString service, QString key, std::chrono::milliseconds timeout)
        : m_bus(std::make_shared<Bus>(std::move(service), std::move(key), timeout))
    {
    }

    // The questions go out from the caller's thread at once; their answers and the key exchange,
    // the longest part of a command's start, are waited for on a thread of its own while the
    // caller's thread goes on.
    QCoro::Task<ReadResult> read() override
    {
        if (!m_bus->mayBeReachable())
            co_return ReadResult {Status::Unavailable, {}};
        auto promise = std::make_shared<QPromise<std::optional<ReadResult>>>();
        QFuture<std::optional<ReadResult>> future = promise->future();
        promise->start();
        std::shared_ptr<secret_service::EntryRead> begun = m_bus->beginRead();
        QThreadPool::globalInstance()->start([bus = m_bus, promise, begun] {
            promise->addResult(bus->readAtOnce(*begun));
            promise->finish();
        });
        std::optional<ReadResult> direct = co_await future;
        if (direct)
            co_return *std::move(direct);
        co_return co_await m_bus->keyring()->read();
    }

    QCoro::Task<Status> write(QByteArray data) override
    {
        SecretBackend *keyring = m_bus->keyring();
        if (!keyring)
            co_return Status::Unavailable;
        co_return co_await keyring->write(std::move(data));
    }

    QCoro::Task<Status> remove() override
    {
        SecretBackend *keyring = m_bus->keyring();
        if (!keyring)
            co_return Status::Unavailable;
        co_return co_await keyring->remove();
    }

private:
    // What a read on another thread shares with its caller, which may go first.
    class Bus
    {
    public:
        Bus(QString service, QString key, std::chrono::milliseconds timeout)
            : m_service(std::move(service))
            , m_key(std::move(key))
            , m_timeout(timeout)
        {
        }

        // Every keyring QtKeychain knows is reached over the session bus. Without one none
        // can answer, and asking would only load the bus and keyring client libraries for
        // nothing. Told without loading anything, once.
        bool mayBeReachable()
        {
            QMutexLocker lock(&m_mutex);
            if (!m_reachable) {
                m_reachable = sessionBusMayBeReachable();
                if (!*m_reachable)
                    qCDebug(lcSecrets) << "no session bus: the keyring is not asked";
            }
            return *m_reachable;
        }

        // QtKeychain's backend over the module; null without a bus or the module.
        SecretBackend *keyring()
        {
            if (!mayBeReachable())
                return nullptr;
            QMutexLocker lock(&m_mutex);
            if (!m_loaded) {
                m_loaded = true;
                m_module = sessionBus();
                if (m_module)
                    m_keyring = m_module->makeKeyringBackend(m_service, m_key, m_timeout);
            }
            return m_keyring.get();
        }

        // Its questions are sent before the thread that reads the answers has started.
        std::unique_ptr<secret_service::EntryRead> beginRead() const
        {
            return secret_service::EntryRead::begin(m_service, m_key, m_timeout);
        }

        // The entry read at once, blocking; std::nullopt when QtKeychain must read it, whose
        // module is then loaded here, off the caller's thread.
        std::optional<ReadResult> readAtOnce(secret_service::EntryRead &read)
        {
            std::optional<ReadResult> direct = read.finish();
            if (!direct && !keyring())
                return ReadResult {Status::Unavailable, {}};
            return direct;
        }

    private:
        const QString m_service;
        const QString m_key;
        const std::chrono::milliseconds m_timeout;
        QMutex m_mutex;
        std::optional<bool> m_reachable;
        bool m_loaded = false;
        SessionBus *m_module = nullptr;
        std::unique_ptr<SecretBackend> m_keyring;
    };

    std::shared_ptr<Bus> m_bus;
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
    return std::make_unique<KeyringOnBus>(service, key, timeout);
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
    // A note, not an error: the secrets are kept all the same.
    qCInfo(lcSecrets).nospace() << "no keyring answered (" << why << "); secrets are kept in "
                                << m_fallbackFile << ", readable by this user only";
}

QCoro::Task<> SecretStore::runLoad()
{
    m_loading = true;
    QHash<QString, QString> stored;
    // The file is read once, whichever way it is wanted.
    std::optional<SecretBackend::ReadResult> fromFile;
    bool fromFileAlone = false;
    if (m_fileFirst) {
        fromFile = co_await m_file->read();
        if (fromFile->status == SecretBackend::Status::Ok) {
            fromFileAlone = true;
            stored = parse(fromFile->data);
        }
    }
    SecretBackend::ReadResult fromKeyring;
    if (!fromFileAlone)
        fromKeyring = co_await m_keyring->read();
    if (fromFileAlone) {
        qCDebug(lcSecrets) << "the secrets file holds the secrets: the keyring is not asked";
        m_place = Place::File;
    } else if (fromKeyring.status == SecretBackend::Status::Unavailable) {
        useFile("read");
        if (!fromFile)
            fromFile = co_await m_file->read();
        if (fromFile->status == SecretBackend::Status::Ok)
            stored = parse(fromFile->data);
    } else {
        m_place = Place::Keyring;
        if (fromKeyring.status == SecretBackend::Status::Ok)
            stored = parse(fromKeyring.data);
        // Secrets kept in the file while no keyring answered move into the keyring. The file
        // was saved after the keyring (a save to the keyring removes it): its values win.
        if (!fromFile)
            fromFile = co_await m_file->read();
        if (fromFile->status == SecretBackend::Status::Ok) {
            const auto saved = parse(fromFile->data);
            for (auto it = saved.begin(); it != saved.end(); ++it)
                stored.insert(it.key(), it.value());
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
