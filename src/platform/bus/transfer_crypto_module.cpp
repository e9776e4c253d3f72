// The transfer's cryptography over gcrypt: a Diffie-Hellman exchange in RFC 2409's second group,
// HKDF-SHA256 for the AES key, AES-128-CBC with PKCS#7 padding for the secret.
#include "platform/bus/transfer_crypto.h"

#include <QtGlobal>
#include <algorithm>
#include <gcrypt.h>
#include <sys/random.h>
#include <type_traits>

namespace quillora {

namespace {

// RFC 2409's second Oakley group (generator 2), which the algorithm names.
constexpr char kPrimeHex[] = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                             "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                             "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                             "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr size_t kPrimeBytes = 128;
// A safe-prime group's private exponent needs twice the group's strength (80 bits here);
// 256 bits is more than that, at a quarter of a full-width exponent's cost.
constexpr size_t kExponentBytes = 32;
constexpr size_t kAesKeyBytes = 16;
constexpr size_t kAesBlock = 16;

bool gcryptReady()
{
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return ready;
}

struct MpiFree
{
    void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiFree>;

struct SecureFree
{
    void operator()(unsigned char *bytes) const { gcry_free(bytes); }
};
using SecureBytes = std::unique_ptr<unsigned char[], SecureFree>;

SecureBytes secureBytes(size_t size)
{
    return SecureBytes(static_cast<unsigned char *>(gcry_calloc_secure(size, 1)));
}

Mpi fromBytes(const unsigned char *bytes, size_t size)
{
    gcry_mpi_t mpi = nullptr;
    if (gcry_mpi_scan(&mpi, GCRYMPI_FMT_USG, bytes, size, nullptr) != 0)
        return {};
    return Mpi(mpi);
}

// AES-128-CBC with PKCS#7 padding; false when the text or its padding is not well formed.
bool decryptWith(
    const unsigned char *key, const QByteArray &iv, const QByteArray &cipherText, QByteArray *plain)
{
    if (iv.size() != qsizetype(kAesBlock) || cipherText.isEmpty()
        || cipherText.size() % qsizetype(kAesBlock) != 0)
        return false;
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE)
        != 0)
        return false;
    QByteArray out(cipherText.size(), Qt::Uninitialized);
    const bool decrypted = gcry_cipher_setkey(cipher, key, kAesKeyBytes) == 0
        && gcry_cipher_setiv(cipher, iv.constData(), kAesBlock) == 0
        && gcry_cipher_decrypt(
               cipher, out.data(), size_t(out.size()), cipherText.constData(), size_t(out.size()))
            == 0;
    gcry_cipher_close(cipher);
    const int pad = decrypted ? static_cast<unsigned char>(out.back()) : 0;
    bool padded = pad >= 1 && pad <= int(kAesBlock);
    for (int i = 1; padded && i <= pad; ++i)
        padded = static_cast<unsigned char>(out.at(out.size() - i)) == pad;
    if (!padded) {
        out.fill('\0');
        return false;
    }
    out.chop(pad);
    *plain = std::move(out);
    return true;
}

// One Diffie-Hellman exchange of the algorithm: our key pair, then the AES key it shares with
// the service's public key.
class DhSession final : public TransferSession
{
public:
    ~DhSession() override { std::fill_n(m_key, kAesKeyBytes, 0); }

    bool start()
    {
        gcry_mpi_t prime = nullptr;
        if (gcry_mpi_scan(&prime, GCRYMPI_FMT_HEX, kPrimeHex, 0, nullptr) != 0)
            return false;
        m_prime.reset(prime);
        // In secure memory, so gcrypt keeps the exponent there and works on it in constant time.
        SecureBytes random = secureBytes(kExponentBytes);
        if (!random || getrandom(random.get(), kExponentBytes, 0) != ssize_t(kExponentBytes))
            return false;
        m_private = fromBytes(random.get(), kExponentBytes);
        if (!m_private)
            return false;
        const Mpi generator(gcry_mpi_set_ui(nullptr, 2));
        Mpi pub(gcry_mpi_new(kPrimeBytes * 8));
        gcry_mpi_powm(pub.get(), generator.get(), m_private.get(), m_prime.get());
        unsigned char out[kPrimeBytes];
        size_t written = 0;
        if (gcry_mpi_print(GCRYMPI_FMT_USG, out, sizeof out, &written, pub.get()) != 0)
            return false;
        m_public = QByteArray(reinterpret_cast<const char *>(out), qsizetype(written));
        return true;
    }

    [[nodiscard]] QByteArray publicKey() const override { return m_public; }

    Agreed agree(const QByteArray &peer) override
    {
        m_agreed = false;
        const Mpi theirs = fromBytes(
            reinterpret_cast<const unsigned char *>(peer.constData()), size_t(peer.size()));
        if (!theirs)
            return Agreed::Refused;
        const Mpi one(gcry_mpi_set_ui(nullptr, 1));
        Mpi limit(gcry_mpi_new(0));
        gcry_mpi_sub_ui(limit.get(), m_prime.get(), 1);
        if (gcry_mpi_cmp(theirs.get(), one.get()) <= 0
            || gcry_mpi_cmp(theirs.get(), limit.get()) >= 0)
            return Agreed::Refused;
        Mpi shared(gcry_mpi_snew(kPrimeBytes * 8));
        gcry_mpi_powm(shared.get(), theirs.get(), m_private.get(), m_prime.get());
        SecureBytes secret = secureBytes(kPrimeBytes);
        size_t written = 0;
        if (!secret
            || gcry_mpi_print(GCRYMPI_FMT_USG, secret.get(), kPrimeBytes, &written, shared.get())
                != 0)
            return Agreed::Refused;
        // A shared secret with a leading zero byte is exchanged again: peers that write it at
        // its own length and peers that pad it to the prime's would not agree on the AES key.
        if (written != kPrimeBytes)
            return Agreed::Again;
        m_agreed = hkdfSha256(secret.get(), kPrimeBytes, m_key);
        return m_agreed ? Agreed::Yes : Agreed::Refused;
    }

    bool decrypt(const QByteArray &iv, const QByteArray &cipherText, QByteArray *plain) override
    {
        return m_agreed && decryptWith(m_key, iv, cipherText, plain);
    }

private:
    // RFC 5869 without salt or info, for the first 16 bytes.
    static bool hkdfSha256(const unsigned char *input, size_t size, unsigned char *key)
    {
        gcry_md_hd_t hmac = nullptr;
        if (gcry_md_open(&hmac, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC | GCRY_MD_FLAG_SECURE) != 0)
            return false;
        const unsigned char zeros[32] = {};
        bool ok = gcry_md_setkey(hmac, zeros, sizeof zeros) == 0;
        SecureBytes pseudoRandom = secureBytes(32);
        if (ok && pseudoRandom) {
            gcry_md_write(hmac, input, size);
            std::copy_n(gcry_md_read(hmac, GCRY_MD_SHA256), 32, pseudoRandom.get());
            gcry_md_reset(hmac);
            ok = gcry_md_setkey(hmac, pseudoRandom.get(), 32) == 0;
            if (ok) {
                gcry_md_putc(hmac, 0x01);
                std::copy_n(gcry_md_read(hmac, GCRY_MD_SHA256), kAesKeyBytes, key);
            }
        }
        gcry_md_close(hmac);
        return ok && pseudoRandom;
    }

    Mpi m_prime;
    Mpi m_private;
    QByteArray m_public;
    unsigned char m_key[kAesKeyBytes] = {};
    bool m_agreed = false;
};

class GcryptTransferCrypto final : public TransferCrypto
{
public:
    std::unique_ptr<TransferSession> start() override
    {
        if (!gcryptReady())
            return nullptr;
        auto session = std::make_unique<DhSession>();
        if (!session->start())
            return nullptr;
        return session;
    }
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::TransferCrypto *quilloraTransferCrypto()
{
    static quillora::GcryptTransferCrypto crypto;
    return &crypto;
}
