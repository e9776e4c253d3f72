#pragma once

#include "platform/secret_store.h"

#include <QString>
#include <QVariantList>
#include <chrono>
#include <memory>
#include <optional>

namespace quillora {

// The program's calls on the session bus for what runs without a window: the keyring, and a
// command's calls to the running program. They live in a module of their own
// (libquillora_bus.so, which links the D-Bus and keyring client libraries), loaded on first use,
// so that a command with no bus to talk to never maps those libraries.
class SessionBus
{
public:
    struct Reply
    {
        enum class Type { Reply, Error, None };
        Type type = Type::None;
        QVariantList arguments;
        QString errorName;
        QString errorMessage;
    };

    virtual ~SessionBus() = default;
    [[nodiscard]] virtual bool isConnected() = 0;
    // Whether a connection holds the well-known name.
    [[nodiscard]] virtual bool hasOwner(const QString &service) = 0;
    // A method call that blocks until its reply or the timeout.
    virtual Reply call(const QString &service, const QString &path, const QString &interface,
        const QString &method, const QVariantList &arguments, int timeoutMs)
        = 0;
    // The keyring backend (see makeKeyringBackend()) over this bus.
    [[nodiscard]] virtual std::unique_ptr<SecretBackend> makeKeyringBackend(
        const QString &service, const QString &key, std::chrono::milliseconds timeout)
        = 0;
};

// The session bus's module; null (the failure logged once) when it does not load.
[[nodiscard]] SessionBus *sessionBus();

// False only when no session bus can answer, told without loading D-Bus: every address the
// session bus variable gives is a unix socket path where nothing lies, so a connection could
// only fail. An unset variable leaves the choice of a bus to the D-Bus library: true.
[[nodiscard]] bool sessionBusMayBeReachable();

// The value of `key` in one D-Bus address ("transport:key=value,key=value"), unescaped; empty
// when the address has none.
[[nodiscard]] QByteArray busAddressValue(const QByteArray &address, const QByteArray &key);

} // namespace quillora
