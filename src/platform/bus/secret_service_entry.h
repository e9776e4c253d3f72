#pragma once

#include "platform/secret_store.h"

#include <chrono>
#include <optional>

namespace quillora::secret_service {

// The entry QtKeychain keeps for `key` of `service`, read straight from the Secret Service the
// way QtKeychain's own lookup finds it (its schema's attributes, its "plaintext" entry first,
// then its base64 one), with the secret carried in an encrypted session only. It speaks D-Bus
// over a connection of its own to the session bus, its calls sent together without waiting for
// each answer, and maps no D-Bus library: only the transfer's cryptography module, and only
// when there is a bus. Blocks, each answer waited for at most `timeout`; any thread.
// std::nullopt where only QtKeychain can tell: a KDE session (it asks KWallet there), an entry
// that is locked (QtKeychain asks to unlock it), a bus this client cannot reach or speak to,
// or an answer of a kind it would judge itself.
[[nodiscard]] std::optional<SecretBackend::ReadResult> readEntry(
    const QString &service, const QString &key, std::chrono::milliseconds timeout);

} // namespace quillora::secret_service
