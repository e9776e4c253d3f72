#pragma once

#include "platform/secret_store.h"

#include <QDBusConnection>
#include <chrono>
#include <optional>

namespace quillora::secret_service {

// The entry QtKeychain keeps for `key` of `service`, read straight from the Secret Service over
// `bus` the way QtKeychain's own lookup finds it (its schema's attributes, its "plaintext" entry
// first, then its base64 one), with the secret carried in an encrypted session only. Blocks,
// each call waiting at most `timeout`; any thread.
// std::nullopt where only QtKeychain can tell: a KDE session (it asks KWallet there), an entry
// that is locked (QtKeychain asks to unlock it), or an answer of a kind it would judge itself.
[[nodiscard]] std::optional<SecretBackend::ReadResult> readEntry(const QDBusConnection &bus,
    const QString &service, const QString &key, std::chrono::milliseconds timeout);

} // namespace quillora::secret_service
