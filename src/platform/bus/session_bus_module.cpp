// The session bus module: the D-Bus and keyring client libraries, loaded on first use
// (platform/session_bus.h).
#include "platform/session_bus.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

// The secret store's category: its rules reach what is logged here as well.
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

class QtSessionBus final : public SessionBus
{
public:
    bool isConnected() override { return QDBusConnection::sessionBus().isConnected(); }

    bool hasOwner(const QString &service) override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        return bus.interface()->isServiceRegistered(service).value();
    }

    Reply call(const QString &service, const QString &path, const QString &interface,
        const QString &method, const QVariantList &arguments, int timeoutMs) override
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply
            = QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
        Reply out;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            out.type = Reply::Type::Reply;
            out.arguments = reply.arguments();
        } else if (reply.type() == QDBusMessage::ErrorMessage) {
            out.type = Reply::Type::Error;
            out.errorName = reply.errorName();
            out.errorMessage = reply.errorMessage();
        }
        return out;
    }

    std::unique_ptr<SecretBackend> makeKeyringBackend(
        const QString &service, const QString &key, std::chrono::milliseconds timeout) override
    {
        return std::make_unique<KeyringBackend>(service, key, timeout);
    }
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::SessionBus *quilloraSessionBus()
{
    static quillora::QtSessionBus bus;
    return &bus;
}
