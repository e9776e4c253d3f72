// Reading a QtKeychain entry over the Secret Service's own interface, on a connection of our own
// to the session bus: no D-Bus or keyring client library, every call sent at once behind the
// authentication, and the key exchange made only when there is a secret to carry.
#include "platform/bus/secret_service_entry.h"

#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_wire.h"
#include "platform/bus/transfer_crypto.h"
#include "platform/native_module.h"

#include <QByteArrayList>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcSecrets)

namespace quillora::secret_service {

namespace {

using Status = SecretBackend::Status;
using ReadResult = SecretBackend::ReadResult;
using bus_wire::Connection;
using bus_wire::kDisconnected;
using bus_wire::kNoReply;
using bus_wire::Message;
using bus_wire::Type;

constexpr auto kService = "org.freedesktop.secrets";
constexpr auto kServicePath = "/org/freedesktop/secrets";
constexpr auto kServiceInterface = "org.freedesktop.Secret.Service";
constexpr auto kItemInterface = "org.freedesktop.Secret.Item";
constexpr auto kSessionInterface = "org.freedesktop.Secret.Session";
// The only transfer asked for: a secret never crosses the bus in the clear ("plain").
constexpr auto kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// QtKeychain's schema (its libsecret back end) and the values of its "type" attribute.
constexpr auto kTypePlain = "plaintext";
constexpr auto kTypeBase64 = "base64";
// A shared secret the two sides would write differently is exchanged again with new keys.
constexpr int kExchanges = 4;

// No keyring answers at all: nothing to leave to QtKeychain, which would fail the same way.
bool meansNoKeyring(const QByteArray &name)
{
    return name == "org.freedesktop.DBus.Error.ServiceUnknown"
        || name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == kNoReply
        || name == "org.freedesktop.DBus.Error.Timeout" || name == kDisconnected;
}

// QtKeychain picks KWallet over the Secret Service in a KDE session.
bool kdeSession()
{
    return qgetenv("XDG_CURRENT_DESKTOP").toUpper().contains("KDE")
        || qgetenv("DESKTOP_SESSION").toLower().startsWith("kde")
        || qEnvironmentVariableIsSet("KDE_FULL_SESSION");
}

bool isError(const Message &reply)
{
    return reply.type != Type::Reply;
}

// Nothing is left to QtKeychain when no keyring answers at all; any other failure is.
std::optional<ReadResult> failed(const Message &reply)
{
    if (meansNoKeyring(reply.errorName))
        return ReadResult {Status::Unavailable, {}};
    return std::nullopt;
}

bus_wire::Call serviceCall(const char *member, const char *signature, bus_wire::Body body)
{
    return {kService, kServicePath, kServiceInterface, member, signature, std::move(body)};
}

bus_wire::Call openSession(const TransferSession &exchange)
{
    return serviceCall("OpenSession", "sv",
        std::move(bus_wire::Body().string(kAlgorithm).variantBytes(exchange.publicKey())));
}

// The session the secret travels in, closed with its owner; the service also closes it when
// the connection goes.
class Session
{
public:
    explicit Session(Connection &bus)
        : m_bus(bus)
    {
    }
    ~Session() { close(); }

    void open(QByteArray path) { m_path = std::move(path); }
    void close()
    {
        if (m_path.isEmpty() || m_path == "/")
            return;
        m_bus.queue(
            {kService, m_path, kSessionInterface, "Close", {}, {}, bus_wire::kNoReplyExpected});
        m_bus.flush(std::chrono::milliseconds(100));
        m_path.clear();
    }
    [[nodiscard]] const QByteArray &path() const { return m_path; }

private:
    Connection &m_bus;
    QByteArray m_path;
};

// The transfer's module loaded on another thread while the service answers the questions that
// come first; a read that finds no entry does not wait for it. The key pair is made only for an
// entry to carry: made ahead, it kept the processor and the memory map busy beside the start
// of a command that then found none.
class PreparedExchange : public std::enable_shared_from_this<PreparedExchange>
{
public:
    void start()
    {
        // Where the pool has no thread to spare (one processor), it is done here and now.
        auto task = [self = shared_from_this()] { self->prepare(); };
        if (!QThreadPool::globalInstance()->tryStart(task))
            prepare();
    }

    [[nodiscard]] TransferCrypto *crypto()
    {
        wait();
        return m_crypto;
    }

    // A new key pair; null when the module or the library could not make one.
    [[nodiscard]] std::unique_ptr<TransferSession> take()
    {
        TransferCrypto *module = crypto();
        return module ? module->start() : nullptr;
    }

private:
    void prepare()
    {
        TransferCrypto *crypto
            = native_module::load<TransferCrypto>("secretcrypto", "quilloraTransferCrypto");
        const std::lock_guard lock(m_mutex);
        m_crypto = crypto;
        m_done = true;
        m_ready.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_done; });
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_done = false;
    TransferCrypto *m_crypto = nullptr;
};

} // namespace

struct EntryRead::State
{
    std::chrono::milliseconds timeout {};
    // Told before any answer came: the read's result.
    bool decided = false;
    std::optional<ReadResult> early;
    Connection bus;
    quint32 alias = 0;
    quint32 plainSearch = 0;
    quint32 base64Search = 0;
    std::shared_ptr<PreparedExchange> exchange;
};

EntryRead::EntryRead()
    : m_state(std::make_unique<State>())
{
}

EntryRead::~EntryRead() = default;

std::unique_ptr<EntryRead> EntryRead::begin(
    const QString &service, const QString &key, std::chrono::milliseconds timeout)
{
    std::unique_ptr<EntryRead> read(new EntryRead);
    State &state = *read->m_state;
    state.timeout = timeout;
    const auto decide = [&state](std::optional<ReadResult> result) {
        state.decided = true;
        state.early = std::move(result);
    };
    if (kdeSession()) {
        decide(std::nullopt);
        return read;
    }
    switch (state.bus.open()) {
    case Connection::Opened::NoBus:
        qCDebug(lcSecrets) << "no session bus: the keyring is not asked";
        decide(ReadResult {Status::Unavailable, {}});
        return read;
    case Connection::Opened::Unsupported:
        decide(std::nullopt);
        return read;
    case Connection::Opened::Yes:
        break;
    }

    // Every question that does not hang on another goes out at once.
    Connection &bus = state.bus;
    bus.start();
    state.alias
        = bus.queue(serviceCall("ReadAlias", "s", std::move(bus_wire::Body().string("default"))));
    const auto search = [&](const char *type) {
        return bus.queue(serviceCall("SearchItems", "a{ss}",
            std::move(bus_wire::Body().stringDict(
                {{"user", key.toUtf8()}, {"server", service.toUtf8()}, {"type", type}}))));
    };
    state.plainSearch = search(kTypePlain);
    state.base64Search = search(kTypeBase64);
    state.exchange = std::make_shared<PreparedExchange>();
    state.exchange->start();
    if (!bus.flush(timeout))
        decide(ReadResult {Status::Unavailable, {}});
    return read;
}

std::optional<ReadResult> EntryRead::finish()
{
    State &state = *m_state;
    if (state.decided)
        return state.early;
    Connection &bus = state.bus;
    const std::chrono::milliseconds timeout = state.timeout;
    const quint32 alias = state.alias;
    const quint32 plainSearch = state.plainSearch;
    const quint32 base64Search = state.base64Search;
    PreparedExchange *exchange = state.exchange.get();
    Session session(bus);

    // A Secret Service without a default keyring would answer a later call with its
    // create-a-keyring prompt: none is made, the secrets stay in the file.
    const Message aliasReply = bus.reply(alias, timeout);
    if (isError(aliasReply))
        return failed(aliasReply);
    QByteArray aliasPath;
    bus_wire::BodyReader aliasBody(aliasReply);
    if (!aliasBody.objectPath(&aliasPath) || !aliasBody.atEnd())
        return std::nullopt;
    if (aliasPath == "/") {
        qCDebug(lcSecrets) << "the Secret Service has no default keyring: none is made";
        return ReadResult {Status::Unavailable, {}};
    }

    // QtKeychain's lookup: its text entry first, then its base64 one; of each, the first
    // unlocked item, and a locked one only through QtKeychain, which asks to unlock it.
    QByteArray item;
    bool base64 = false;
    for (const quint32 searched : {plainSearch, base64Search}) {
        const Message reply = bus.reply(searched, timeout);
        if (isError(reply))
            return failed(reply);
        QByteArrayList unlocked;
        QByteArrayList locked;
        bus_wire::BodyReader body(reply);
        if (!body.objectPaths(&unlocked) || !body.objectPaths(&locked) || !body.atEnd())
            return std::nullopt;
        if (!unlocked.isEmpty()) {
            item = unlocked.first();
            base64 = searched == base64Search;
            break;
        }
        if (!locked.isEmpty())
            return std::nullopt;
    }
    // Without an entry there is no secret to carry, and no session is opened.
    if (item.isEmpty())
        return ReadResult {Status::Missing, {}};

    TransferCrypto *crypto = exchange->crypto();
    std::unique_ptr<TransferSession> keys = exchange->take();
    if (!keys)
        return std::nullopt;
    quint32 opened = bus.queue(openSession(*keys));
    if (!bus.flush(timeout))
        return ReadResult {Status::Unavailable, {}};
    for (int attempt = 0;; ++attempt) {
        const Message reply = bus.reply(opened, timeout);
        if (isError(reply)) {
            qCDebug(lcSecrets) << "no encrypted session with the keyring:" << reply.errorName;
            // A service that offers only the plain transfer is not used.
            if (reply.errorName == "org.freedesktop.DBus.Error.NotSupported")
                return ReadResult {Status::Unavailable, {}};
            return failed(reply);
        }
        QByteArray theirs;
        QByteArray path;
        bus_wire::BodyReader body(reply);
        if (!body.variantBytes(&theirs) || !body.objectPath(&path) || !body.atEnd())
            return std::nullopt;
        session.open(path);
        const TransferSession::Agreed agreed = keys->agree(theirs);
        if (agreed == TransferSession::Agreed::Yes)
            break;
        session.close();
        if (agreed == TransferSession::Agreed::Refused || attempt + 1 == kExchanges)
            return std::nullopt;
        keys = crypto->start();
        if (!keys)
            return std::nullopt;
        opened = bus.queue(openSession(*keys));
        if (!bus.flush(timeout))
            return ReadResult {Status::Unavailable, {}};
    }

    const quint32 got = bus.queue({kService, item, kItemInterface, "GetSecret", "o",
        std::move(bus_wire::Body().objectPath(session.path()))});
    if (!bus.flush(timeout))
        return ReadResult {Status::Unavailable, {}};
    const Message reply = bus.reply(got, timeout);
    if (isError(reply))
        return failed(reply);
    QByteArray secretSession;
    QByteArray iv;
    QByteArray cipherText;
    QByteArray contentType;
    bus_wire::BodyReader body(reply);
    if (!body.beginStruct() || !body.objectPath(&secretSession) || !body.bytes(&iv)
        || !body.bytes(&cipherText) || !body.string(&contentType) || !body.endStruct()
        || !body.atEnd())
        return std::nullopt;
    session.close();
    QByteArray plain;
    // Anything but a text secret is left to QtKeychain's own judgement.
    if (contentType != "text/plain" || !keys->decrypt(iv, cipherText, &plain))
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

std::optional<ReadResult> readEntry(
    const QString &service, const QString &key, std::chrono::milliseconds timeout)
{
    return EntryRead::begin(service, key, timeout)->finish();
}

} // namespace quillora::secret_service
