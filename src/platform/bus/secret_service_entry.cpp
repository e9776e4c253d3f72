// Reading a QtKeychain entry over the Secret Service's own interface: one bus connection (the
// program's), no keyring client library, and a key exchange of a quarter of libsecret's cost.
#include "platform/bus/secret_service_entry.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <gcrypt.h>
#include <memory>
#include <sys/random.h>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcSecrets)

namespace quillora::secret_service {

namespace {

using Status = SecretBackend::Status;
using ReadResult = SecretBackend::ReadResult;
using Attributes = QMap<QString, QString>;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
constexpr auto kServiceInterface = "org.freedesktop.Secret.Service";
constexpr auto kItemInterface = "org.freedesktop.Secret.Item";
constexpr auto kSessionInterface = "org.freedesktop.Secret.Session";
// The only transfer asked for: a secret never crosses the bus in the clear ("plain").
constexpr auto kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// QtKeychain's schema (its libsecret back end) and the values of its "type" attribute.
constexpr auto kTypePlain = "plaintext";
constexpr auto kTypeBase64 = "base64";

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
// A shared secret with a leading zero byte is sent again with new keys: peers that write it
// at its own length and peers that pad it to the prime's would not agree on the AES key.
constexpr int kExchanges = 4;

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

// One Diffie-Hellman exchange of the algorithm: our key pair, then the AES key it shares with
// the service's public key.
class KeyExchange
{
public:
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

    [[nodiscard]] QByteArray publicKey() const { return m_public; }

    // False when the peer's key is no key of the group, or (`*again`) when the shared secret
    // is one to exchange again.
    bool aesKey(const QByteArray &peer, unsigned char *key, bool *again) const
    {
        *again = false;
        const Mpi theirs = fromBytes(
            reinterpret_cast<const unsigned char *>(peer.constData()), size_t(peer.size()));
        if (!theirs)
            return false;
        const Mpi one(gcry_mpi_set_ui(nullptr, 1));
        Mpi limit(gcry_mpi_new(0));
        gcry_mpi_sub_ui(limit.get(), m_prime.get(), 1);
        if (gcry_mpi_cmp(theirs.get(), one.get()) <= 0
            || gcry_mpi_cmp(theirs.get(), limit.get()) >= 0)
            return false;
        Mpi shared(gcry_mpi_snew(kPrimeBytes * 8));
        gcry_mpi_powm(shared.get(), theirs.get(), m_private.get(), m_prime.get());
        SecureBytes secret = secureBytes(kPrimeBytes);
        size_t written = 0;
        if (!secret
            || gcry_mpi_print(GCRYMPI_FMT_USG, secret.get(), kPrimeBytes, &written, shared.get())
                != 0)
            return false;
        if (written != kPrimeBytes) {
            *again = true;
            return false;
        }
        return hkdfSha256(secret.get(), kPrimeBytes, key);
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
};

// AES-128-CBC with PKCS#7 padding; false when the text or its padding is not well formed.
bool decrypt(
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

QDBusPendingCall call(const QDBusConnection &bus, const QString &path, const char *interface,
    const char *method, const QVariantList &arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, path, QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    return bus.asyncCall(message, int(timeout.count()));
}

QDBusMessage answer(QDBusPendingCall &pending)
{
    pending.waitForFinished();
    return pending.reply();
}

bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

// No keyring answers at all: nothing to leave to QtKeychain, which would fail the same way.
bool meansNoKeyring(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// QtKeychain picks KWallet over the Secret Service in a KDE session.
bool kdeSession()
{
    return qgetenv("XDG_CURRENT_DESKTOP").toUpper().contains("KDE")
        || qgetenv("DESKTOP_SESSION").toLower().startsWith("kde")
        || qEnvironmentVariableIsSet("KDE_FULL_SESSION");
}

// The session the secret travels in, closed with its owner; the service also closes it when
// the connection goes.
class Session
{
public:
    explicit Session(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }
    ~Session() { close(); }

    void open(const QDBusObjectPath &path) { m_path = path; }
    void close()
    {
        if (m_path.path().isEmpty() || m_path.path() == QLatin1String("/"))
            return;
        m_bus.send(QDBusMessage::createMethodCall(
            kService, m_path.path(), QLatin1String(kSessionInterface), QStringLiteral("Close")));
        m_path = {};
    }
    [[nodiscard]] QDBusObjectPath path() const { return m_path; }

private:
    QDBusConnection m_bus;
    QDBusObjectPath m_path;
};

} // namespace

std::optional<ReadResult> readEntry(const QDBusConnection &bus, const QString &service,
    const QString &key, std::chrono::milliseconds timeout)
{
    if (kdeSession() || !gcryptReady())
        return std::nullopt;
    static const QMetaType attributesType = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(attributesType);
    const auto search = [&](const char *type) {
        const Attributes attributes {{QStringLiteral("user"), key},
            {QStringLiteral("server"), service}, {QStringLiteral("type"), QLatin1String(type)}};
        return call(bus, kServicePath, kServiceInterface, "SearchItems",
            {QVariant::fromValue(attributes)}, timeout);
    };
    // Every question that does not hang on another is asked at once; the exponentiation runs
    // while the service answers them.
    QDBusPendingCall alias = call(
        bus, kServicePath, kServiceInterface, "ReadAlias", {QStringLiteral("default")}, timeout);
    QDBusPendingCall plainSearch = search(kTypePlain);
    QDBusPendingCall base64Search = search(kTypeBase64);
    Session session(bus);
    auto exchange = std::make_unique<KeyExchange>();
    if (!exchange->start())
        return std::nullopt;
    QDBusPendingCall opened = call(bus, kServicePath, kServiceInterface, "OpenSession",
        {QLatin1String(kAlgorithm), QVariant::fromValue(QDBusVariant(exchange->publicKey()))},
        timeout);

    // A Secret Service without a default keyring would answer a later call with its
    // create-a-keyring prompt: none is made, the secrets stay in the file.
    const QDBusMessage aliasReply = answer(alias);
    if (isError(aliasReply)) {
        if (meansNoKeyring(aliasReply))
            return ReadResult {Status::Unavailable, {}};
        return std::nullopt;
    }
    if (qdbus_cast<QDBusObjectPath>(aliasReply.arguments().value(0)).path() == QLatin1String("/")) {
        qCDebug(lcSecrets) << "the Secret Service has no default keyring: none is made";
        answer(opened);
        if (!isError(opened.reply()))
            session.open(qdbus_cast<QDBusObjectPath>(opened.reply().arguments().value(1)));
        return ReadResult {Status::Unavailable, {}};
    }

    unsigned char aesKey[kAesKeyBytes] = {};
    const auto wipeKey = qScopeGuard([&aesKey] { std::fill_n(aesKey, kAesKeyBytes, 0); });
    for (int attempt = 0;; ++attempt) {
        const QDBusMessage reply = answer(opened);
        if (isError(reply)) {
            qCDebug(lcSecrets) << "no encrypted session with the keyring:" << reply.errorName();
            // A service that offers only the plain transfer is not used.
            if (meansNoKeyring(reply)
                || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NotSupported"))
                return ReadResult {Status::Unavailable, {}};
            return std::nullopt;
        }
        session.open(qdbus_cast<QDBusObjectPath>(reply.arguments().value(1)));
        const QByteArray theirs
            = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toByteArray();
        bool again = false;
        if (exchange->aesKey(theirs, aesKey, &again))
            break;
        session.close();
        if (!again || attempt + 1 == kExchanges)
            return std::nullopt;
        exchange = std::make_unique<KeyExchange>();
        if (!exchange->start())
            return std::nullopt;
        opened = call(bus, kServicePath, kServiceInterface, "OpenSession",
            {QLatin1String(kAlgorithm), QVariant::fromValue(QDBusVariant(exchange->publicKey()))},
            timeout);
    }

    // QtKeychain's lookup: its text entry first, then its base64 one; of each, the first
    // unlocked item, and a locked one only through QtKeychain, which asks to unlock it.
    QDBusObjectPath item;
    bool base64 = false;
    for (QDBusPendingCall *searched : {&plainSearch, &base64Search}) {
        const QDBusMessage reply = answer(*searched);
        if (isError(reply))
            return meansNoKeyring(reply) ? std::optional(ReadResult {Status::Unavailable, {}})
                                         : std::nullopt;
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1));
        if (!unlocked.isEmpty()) {
            item = unlocked.first();
            base64 = searched == &base64Search;
            break;
        }
        if (!locked.isEmpty())
            return std::nullopt;
    }
    if (item.path().isEmpty())
        return ReadResult {Status::Missing, {}};

    QDBusPendingCall got = call(bus, item.path(), kItemInterface, "GetSecret",
        {QVariant::fromValue(session.path())}, timeout);
    const QDBusMessage reply = answer(got);
    if (isError(reply))
        return meansNoKeyring(reply) ? std::optional(ReadResult {Status::Unavailable, {}})
                                     : std::nullopt;
    QDBusObjectPath secretSession;
    QByteArray iv;
    QByteArray cipherText;
    QString contentType;
    const QVariant answered = reply.arguments().value(0);
    if (answered.metaType() != QMetaType::fromType<QDBusArgument>()
        || answered.value<QDBusArgument>().currentSignature() != QLatin1String("(oayays)"))
        return std::nullopt;
    const QDBusArgument secret = answered.value<QDBusArgument>();
    secret.beginStructure();
    secret >> secretSession >> iv >> cipherText >> contentType;
    secret.endStructure();
    session.close();
    QByteArray plain;
    // Anything but a text secret is left to QtKeychain's own judgement.
    if (contentType != QLatin1String("text/plain") || !decrypt(aesKey, iv, cipherText, &plain))
        return std::nullopt;
    // QtKeychain takes the text up to its first NUL, as a C string.
    const qsizetype end = plain.indexOf('\0');
    if (end >= 0)
        plain.truncate(end);
    if (!base64)
        return ReadResult {Status::Ok, plain};
    QByteArray data = QByteArray::fromBase64(plain);
    plain.fill('\0');
    return ReadResult {Status::Ok, std::move(data)};
}

} // namespace quillora::secret_service
