#pragma once

#include <QByteArray>
#include <memory>

namespace quillora {

// The cryptography of the Secret Service's "dh-ietf1024-sha256-aes128-cbc-pkcs7" transfer, in a
// module of its own (libquillora_secretcrypto.so, which links gcrypt) so that a command maps
// only that library to read its key.
class TransferSession
{
public:
    enum class Agreed { Yes, Again, Refused };

    virtual ~TransferSession() = default;
    // Our public key, for OpenSession.
    [[nodiscard]] virtual QByteArray publicKey() const = 0;
    // The AES key shared with the service's public key, kept inside. Refused when the peer's key
    // is no key of the group; Again when the exchange is to be made again with new keys.
    virtual Agreed agree(const QByteArray &peer) = 0;
    // AES-128-CBC with PKCS#7 padding under the agreed key; false when the text or its padding
    // is not well formed.
    virtual bool decrypt(const QByteArray &iv, const QByteArray &cipherText, QByteArray *plain) = 0;
};

class TransferCrypto
{
public:
    virtual ~TransferCrypto() = default;
    // A new key pair; null when the library cannot make one.
    [[nodiscard]] virtual std::unique_ptr<TransferSession> start() = 0;
};

} // namespace quillora
