#pragma once

#include "platform/secret_store.h"

#include <chrono>
#include <memory>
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

// readEntry() in two halves: begin() connects and sends the questions that come first, on the
// caller's thread and without waiting for any answer, so the service answers them while the
// thread that is to finish() the read starts.
class EntryRead
{
public:
    [[nodiscard]] static std::unique_ptr<EntryRead> begin(
        const QString &service, const QString &key, std::chrono::milliseconds timeout);
    ~EntryRead();
    EntryRead(const EntryRead &) = delete;
    EntryRead &operator=(const EntryRead &) = delete;

    // What readEntry() answers. Blocks; once, on any one thread.
    [[nodiscard]] std::optional<SecretBackend::ReadResult> finish();

private:
    EntryRead();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quillora::secret_service
