/*
 * Tests a D-Bus message writer and reader against hand-built bytes, and the keyring read built on
 * them against a Unix socket that misbehaves. Bytes lays out primitives with the protocol's
 * padding, message() wraps fields and a body in a header, and the data slots turn these into rows
 * of valid, cut or lying input. One group hands the rows to takeMessage and BodyReader directly.
 * The other sends them from a FakeBus thread to readEntry, which finds the socket through
 * DBUS_SESSION_BUS_ADDRESS. That variable is shared by the whole process, so both tests that
 * change it put the previous value back before checking results.
 */
#include "platform/bus/bus_wire.h"
#include "platform/bus/secret_service_entry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace quillora::bus_wire;

// Lets Taken be the type of a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(quillora::bus_wire::Taken)

namespace {

// Bytes as a peer would send them, in either byte order, padded as the protocol pads.
class Bytes
{
public:
    explicit Bytes(bool little = true)
        : m_little(little)
    {
    }
    // Alignment is counted from the start of this buffer, so a part built on its own is padded
    // rightly only if it will land on a multiple of 8 in the message. A body does, and fields are
    // built behind 16 filler bytes.
    Bytes &pad(int alignment)
    {
        while (m_out.size() % alignment)
            m_out.append('\0');
        return *this;
    }
    Bytes &byte(quint8 value)
    {
        m_out.append(char(value));
        return *this;
    }
    Bytes &u32(quint32 value)
    {
        pad(4);
        const quint32 raw = m_little ? qToLittleEndian(value) : qToBigEndian(value);
        m_out.append(reinterpret_cast<const char *>(&raw), 4);
        return *this;
    }
    // The length leaves out the closing NUL and is aligned to 4 by u32(). In little-endian order
    // "/a" becomes 02 00 00 00 2f 61 00, seven bytes, so whatever follows may need padding of its
    // own.
    Bytes &str(QByteArrayView text)
    {
        u32(quint32(text.size()));
        m_out.append(text.data(), text.size());
        m_out.append('\0');
        return *this;
    }
    // A signature has a one-byte length and so needs no alignment: "ay" becomes 02 61 79 00.
    Bytes &sig(QByteArrayView text)
    {
        byte(quint8(text.size()));
        m_out.append(text.data(), text.size());
        m_out.append('\0');
        return *this;
    }
    // Adds no length, NUL or padding, which lets a row announce one size and deliver another.
    Bytes &raw(QByteArrayView bytes)
    {
        m_out.append(bytes.data(), bytes.size());
        return *this;
    }
    // A header field: its code and a variant of `type`, whose value `value` writes.
    template<class Value> Bytes &field(quint8 code, QByteArrayView type, Value value)
    {
        // Padding goes before a field and not after it, so the length of the fields does not count
        // any zeros behind the last one. In little-endian order, code 5 with type "u" and value 3
        // gives 05 01 75 00 03 00 00 00, exactly eight bytes.
        pad(8);
        byte(code);
        sig(type);
        value(*this);
        return *this;
    }
    [[nodiscard]] QByteArray bytes() const { return m_out; }
    [[nodiscard]] bool little() const { return m_little; }

private:
    bool m_little;
    QByteArray m_out;
};

// A whole message: the fixed header, `fields` (built on a Bytes that starts at offset 16), the
// body. `bodyLength` and `fieldLength` override the lengths written, for the lying cases.
QByteArray message(bool little, quint8 type, quint32 serial, const QByteArray &fields,
    const QByteArray &body, qint64 bodyLength = -1, qint64 fieldLength = -1, quint8 version = 1)
{
    Bytes head(little);
    head.byte(little ? 'l' : 'B').byte(type).byte(0).byte(version);
    // The overrides are 64 bits wide so that -1 can mean "use the real size" while 0xffffffff can
    // still be written as a length.
    head.u32(quint32(bodyLength < 0 ? body.size() : bodyLength));
    head.u32(serial);
    head.u32(quint32(fieldLength < 0 ? fields.size() : fieldLength));
    // The body has to start on a multiple of 8, and the zeros before it belong to neither length.
    // With 15 bytes of fields, the header and fields end at 31, one zero follows and the body
    // starts at 32.
    head.raw(fields).pad(8).raw(body);
    return head.bytes();
}

// The fields of a reply to `replySerial` with `signature`, built from offset 16.
QByteArray replyFields(bool little, quint32 replySerial, QByteArrayView signature)
{
    Bytes fields(little);
    fields.raw(QByteArray(16, '\0')); // stands for the fixed header, for the padding
    fields.field(5, "u", [&](Bytes &b) { b.u32(replySerial); });
    // An empty signature leaves field 8 out altogether instead of writing an empty one.
    if (!signature.isEmpty())
        fields.field(8, "g", [&](Bytes &b) { b.sig(signature); });
    // Drops the filler again, since message() writes the real header. A reply serial and the
    // signature "o" leave 15 bytes: 8 for the first field, 7 for the second.
    return fields.bytes().mid(16);
}

// An object path is laid out like a string. Starting at offset 0 gives the right padding because
// the body itself starts on 8 bytes.
QByteArray pathBody(bool little, QByteArrayView path)
{
    return Bytes(little).str(path).bytes();
}

// A session bus of one connection that answers the client's authentication and whatever follows
// it with `script`, then stays silent until the client leaves, or closes at once (`close`).
class FakeBus
{
public:
    FakeBus(QByteArray script, bool close)
        : m_script(std::move(script))
        , m_close(close)
    {
        m_path = m_dir.filePath(QStringLiteral("bus")).toLocal8Bit();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_listening
            = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_listener, 1) == 0;
        // Started last, when the socket is already listening and the members serve() reads are
        // set. A client may connect as soon as the constructor returns, even before the thread
        // reaches accept(), because the backlog holds the connection.
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the shutdown wakes a thread still waiting in accept() when no client
    // came, the join waits for it to finish, and only then is the descriptor closed, so the thread
    // cannot use a number that has been given out again. If a client did connect, the join lasts
    // until that client hangs up.
    ~FakeBus()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    [[nodiscard]] bool listening() const { return m_listening; }
    [[nodiscard]] QByteArray address() const { return "unix:path=" + m_path; }

private:
    void serve()
    {
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0)
            return;
        QByteArray received;
        char chunk[4096];
        // Nothing is sent before BEGIN arrives, so the client has to send its whole authentication
        // without waiting for the OK. The search runs over all bytes received so far, which finds
        // a BEGIN split between two reads.
        while (!received.contains("BEGIN\r\n")) {
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, n);
        }
        // The script goes out in one piece, whatever the client calls, so its replies must name
        // serials known beforehand. MSG_NOSIGNAL turns a client that has already left into a
        // failed send instead of a SIGPIPE that would end the test program.
        if (!m_close) {
            ::send(peer, m_script.constData(), size_t(m_script.size()), MSG_NOSIGNAL);
            // Reading and discarding keeps the connection open, so the client meets silence and
            // not a hang-up. The loop ends when the client closes its side.
            while (::recv(peer, chunk, sizeof chunk, 0) > 0) { }
        }
        ::close(peer);
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_script;
    bool m_close;
    int m_listener = -1;
    bool m_listening = false;
    std::thread m_thread;
};

} // namespace

// The same registration for the expected outcome of a keyring read, where an unset optional is
// itself an expected value and not a missing one.
Q_DECLARE_METATYPE(std::optional<quillora::SecretBackend::Status>)

class TstBusWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsAreWrittenAsTheProtocolSays();
    // Qt Test runs a slot once for each row added by the slot of the same name ending in _data, so
    // the two names have to change together.
    void messagesAreTakenOnlyWhole_data();
    void messagesAreTakenOnlyWhole();
    void bodiesAreReadOnlyAsTheirSignatureSays_data();
    void bodiesAreReadOnlyAsTheirSignatureSays();
    void aBusThatMisbehavesIsLeftToTheKeyringLibrary_data();
    void aBusThatMisbehavesIsLeftToTheKeyringLibrary();
    void aBusTooBusyToTakeTheConnectionIsNotWaitedFor();
};

// A call of ours, read back by the reader of the peer's bytes, is whole and well formed.
void TstBusWire::callsAreWrittenAsTheProtocolSays()
{
    Call call {"org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession", "sv",
        std::move(Body().string("dh-ietf1024-sha256-aes128-cbc-pkcs7").variantBytes("\x01\x02"))};
    QByteArray wire = methodCall(call, 7);
    // What precedes the body, padding included, must be a multiple of 8 long.
    QCOMPARE((wire.size() - call.body.bytes().size()) % 8, 0);
    // Stands for the start of a next message: taking one message must remove exactly its own bytes
    // and leave these.
    wire += "trailing";
    Message read;
    QCOMPARE(takeMessage(wire, &read), Taken::Message);
    QCOMPARE(wire, QByteArray("trailing"));
    QCOMPARE(read.type, Type::MethodCall);
    QCOMPARE(read.serial, 7u);
    QCOMPARE(read.signature, QByteArray("sv"));
    BodyReader body(read);
    QByteArray algorithm;
    QByteArray key;
    QVERIFY(body.string(&algorithm));
    QVERIFY(body.variantBytes(&key));
    QVERIFY(body.atEnd());
    QCOMPARE(algorithm, QByteArray("dh-ietf1024-sha256-aes128-cbc-pkcs7"));
    QCOMPARE(key, QByteArray("\x01\x02"));

    // A dictionary's entries start on 8 bytes even after an odd key.
    Call search {"d", "/p", "i", "SearchItems", "a{ss}",
        std::move(Body().stringDict({{"user", "k"}, {"server", "Quillora"}}))};
    QByteArray searched = methodCall(search, 8);
    QCOMPARE(takeMessage(searched, &read), Taken::Message);
    // The length is written as 0 first and filled in below, once the size of the entries is known.
    QByteArray entries
        = Bytes().u32(0).pad(8).str("user").str("k").pad(8).str("server").str("Quillora").bytes();
    // An array's length counts neither itself nor the padding before its first element, here 4 + 4
    // bytes. The whole is 57 bytes, so the length is 49.
    const quint32 length = qToLittleEndian(quint32(entries.size() - 8));
    entries.replace(0, 4, QByteArray(reinterpret_cast<const char *>(&length), 4));
    QCOMPARE(read.body, entries);
}

void TstBusWire::messagesAreTakenOnlyWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Taken>("expected");

    const QByteArray fields = replyFields(true, 3, "o");
    const QByteArray body = pathBody(true, "/org/freedesktop/secrets/aliases/default");
    // 77 bytes: 16 of header, 15 of fields, 1 of padding and 45 of body. The cuts below therefore
    // fall one byte short of the header, right after the first field, and one byte short of the
    // end.
    const QByteArray reply = message(true, 2, 9, fields, body);
    QTest::newRow("a reply") << reply << Taken::Message;
    QTest::newRow("a reply in big-endian order") << message(false, 2, 9, replyFields(false, 3, "o"),
        pathBody(false, "/org/freedesktop/secrets/aliases/default"))
                                                 << Taken::Message;
    QTest::newRow("the fixed header cut") << reply.left(15) << Taken::NeedMore;
    QTest::newRow("the fields cut") << reply.left(24) << Taken::NeedMore;
    QTest::newRow("the body cut") << reply.left(reply.size() - 1) << Taken::NeedMore;
    // Refused from the header alone, before the bytes it announces could pile up.
    QTest::newRow("a body over the cap")
        << message(true, 2, 9, fields, body, kMaxMessageBytes + 1).left(40) << Taken::Bad;
    // A check that added the sizes in 32 bits would miss this one: the 32 bytes before the body
    // plus 0xffffffff wrap round to 31, less than the 40 bytes present, and the message would look
    // whole.
    QTest::newRow("a body of 4 GiB")
        << message(true, 2, 9, fields, body, 0xffffffffLL).left(40) << Taken::Bad;
    // Fields as long as the cap leave no room under it for the 16 bytes of the header.
    QTest::newRow("fields over the cap")
        << message(true, 2, 9, fields, body, -1, kMaxMessageBytes).left(40) << Taken::Bad;
    QTest::newRow("another byte order mark") << QByteArray(reply).replace(0, 1, "x") << Taken::Bad;
    QTest::newRow("another protocol version")
        << message(true, 2, 9, fields, body, -1, -1, 2) << Taken::Bad;
    QTest::newRow("serial zero") << message(true, 2, 0, fields, body) << Taken::Bad;
    QTest::newRow("type zero") << message(true, 0, 9, fields, body) << Taken::Bad;

    // Builds a reply with serial 9 whose fields are written freely, on the same 16 filler bytes as
    // replyFields(). The body stays valid, so a refusal comes from the fields, or from a body they
    // fail to describe.
    const auto withFields = [&](const std::function<void(Bytes &)> &build, bool withBody = true) {
        Bytes f;
        f.raw(QByteArray(16, '\0'));
        build(f);
        return message(true, 2, 9, f.bytes().mid(16), withBody ? body : QByteArray());
    };
    const auto replySerial = [](Bytes &b) { b.field(5, "u", [](Bytes &v) { v.u32(3); }); };
    const auto signatureO = [](Bytes &b) { b.field(8, "g", [](Bytes &v) { v.sig("o"); }); };
    QTest::newRow("a reply without its reply serial")
        << withFields([&](Bytes &b) { signatureO(b); }) << Taken::Bad;
    QTest::newRow("a reply serial of zero") << withFields([&](Bytes &b) {
        b.field(5, "u", [](Bytes &v) { v.u32(0); });
        signatureO(b);
    }) << Taken::Bad;
    QTest::newRow("a reply serial held as a string") << withFields([&](Bytes &b) {
        b.field(5, "s", [](Bytes &v) { v.str("3"); });
        signatureO(b);
    }) << Taken::Bad;
    QTest::newRow("a body without a signature") << withFields(replySerial) << Taken::Bad;
    // Built by hand because withFields() writes type 2 and an error is type 3. The body is empty,
    // so the absent signature is no fault and only the missing name is left to refuse.
    QTest::newRow("an error without its name") << [&] {
        Bytes f;
        f.raw(QByteArray(16, '\0'));
        replySerial(f);
        return message(true, 3, 9, f.bytes().mid(16), {});
    }() << Taken::Bad;
    QTest::newRow("a string field longer than the fields") << withFields([&](Bytes &b) {
        replySerial(b);
        signatureO(b);
        b.field(7, "s", [](Bytes &v) { v.u32(4000).raw("abc"); });
    }) << Taken::Bad;
    // The length says 3, so the "d" stands where the NUL has to be.
    QTest::newRow("a string field without its NUL") << withFields([&](Bytes &b) {
        replySerial(b);
        signatureO(b);
        b.field(7, "s", [](Bytes &v) { v.u32(3).raw("abcd"); });
    }) << Taken::Bad;
    // "a" opens an array but names no element type.
    QTest::newRow("a signature field of no complete type") << withFields([&](Bytes &b) {
        replySerial(b);
        b.field(8, "g", [](Bytes &v) { v.sig("a"); });
    }) << Taken::Bad;
    QTest::newRow("a variant of two types") << withFields([&](Bytes &b) {
        replySerial(b);
        signatureO(b);
        b.field(7, "ss", [](Bytes &v) { v.str("a").str("b"); });
    }) << Taken::Bad;
    QTest::newRow("file descriptors never negotiated") << withFields([&](Bytes &b) {
        replySerial(b);
        signatureO(b);
        b.field(9, "u", [](Bytes &v) { v.u32(1); });
    }) << Taken::Bad;
    // The reader must walk the value by its signature to find where the next field starts. The
    // array holds two structs: "k" with a u32 takes 16 bytes and "l" with a byte takes 10, which
    // makes 26; the padding between the length and the first struct is not counted. The signature
    // field comes afterwards, so a wrong skip would lose it and the message would be refused.
    QTest::newRow("a field the reader does not know is skipped") << withFields([&](Bytes &b) {
        replySerial(b);
        b.field(200, "a(sv)", [](Bytes &v) {
            v.u32(26).pad(8).str("k").sig("u").u32(7).pad(8).str("l").sig("y").byte(1);
        });
        signatureO(b);
    }) << Taken::Message;
    QTest::newRow("an unknown field's array longer than itself") << withFields([&](Bytes &b) {
        replySerial(b);
        b.field(200, "ay", [](Bytes &v) { v.u32(1 << 20).raw("ab"); });
        signatureO(b);
    }) << Taken::Bad;
    // 70 nested arrays, where D-Bus allows 32. The value is only an empty array, so the refusal
    // has to come from the signature.
    QTest::newRow("an unknown field nested past the protocol's depth") << withFields([&](Bytes &b) {
        replySerial(b);
        signatureO(b);
        b.field(200, QByteArray(70, 'a') + 'y', [](Bytes &v) { v.u32(0); });
    }) << Taken::Bad;
    QTest::newRow("padding that is not zero") << withFields([&](Bytes &b) {
        replySerial(b);
        b.raw("\x01\x01\x01\x01"); // where the next field's padding goes
        signatureO(b);
    }) << Taken::Bad;
}

// A peer's message is taken only once it is whole, and only when every part of its header is
// what the protocol allows; anything else ends the reading (Bad), however large it claims to be.
void TstBusWire::messagesAreTakenOnlyWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Taken, expected);
    QByteArray buffer = bytes;
    Message read;
    QCOMPARE(takeMessage(buffer, &read), expected);
    // The caller will append more bytes and try again, so an incomplete message must be left in
    // the buffer untouched.
    if (expected == Taken::NeedMore)
        QCOMPARE(buffer, bytes);
    if (expected != Taken::Message)
        return;
    QVERIFY(buffer.isEmpty());
    QCOMPARE(read.type, Type::Reply);
    QCOMPARE(read.replySerial, 3u);
    QCOMPARE(read.serial, 9u);
    // Shows that the body was cut out at the right offset and is read in the sender's byte order,
    // since one of the rows is big-endian.
    BodyReader body(read);
    QByteArray path;
    QVERIFY(body.objectPath(&path));
    QVERIFY(body.atEnd());
    QCOMPARE(path, QByteArray("/org/freedesktop/secrets/aliases/default"));
}

void TstBusWire::bodiesAreReadOnlyAsTheirSignatureSays_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("shape"); // what the caller reads
    QTest::addColumn<bool>("readable");

    // The first array is 48 bytes: a length of 4, a path of 43 and its NUL. The second is empty
    // and must still be read as an array.
    QTest::newRow("the items found")
        << QByteArray("aoao")
        << Bytes().u32(48).str("/org/freedesktop/secrets/collection/login/1").u32(0).bytes()
        << QByteArray("aoao") << true;
    QTest::newRow("an array longer than the body")
        << QByteArray("aoao") << Bytes().u32(4096).str("/a").u32(0).bytes() << QByteArray("aoao")
        << false;
    // The path takes 9 bytes while its array claims 6. The body does hold all 9, so checking
    // against the end of the body alone would let it through.
    QTest::newRow("an array whose last path runs past it")
        << QByteArray("aoao") << Bytes().u32(6).str("/abc").u32(0).bytes() << QByteArray("aoao")
        << false;
    QTest::newRow("a path longer than the body")
        << QByteArray("o") << Bytes().u32(1 << 30).raw("/abc").bytes() << QByteArray("o") << false;
    QTest::newRow("a path cut before its NUL")
        << QByteArray("o") << Bytes().u32(4).raw("/abc").bytes() << QByteArray("o") << false;
    // The path itself reads well; the five bytes left over are what make the row fail, through
    // atEnd().
    QTest::newRow("a body the signature does not end")
        << QByteArray("o") << Bytes().str("/a").raw(QByteArray(5, '\0')).bytes() << QByteArray("o")
        << false;
    // The bytes would pass as a path. Only the signature, which says string, forbids reading them
    // as one.
    QTest::newRow("another type than asked")
        << QByteArray("s") << Bytes().str("/a").bytes() << QByteArray("o") << false;
    QTest::newRow("a session's key")
        << QByteArray("vo") << Bytes().sig("ay").u32(3).raw("key").str("/s/1").bytes()
        << QByteArray("vo") << true;
    QTest::newRow("a key that is a string")
        << QByteArray("vo") << Bytes().sig("s").str("key").str("/s/1").bytes() << QByteArray("vo")
        << false;
    // Adding an offset to this length in signed 32-bit arithmetic would overflow, so a careless
    // bounds check could pass it.
    QTest::newRow("a key longer than the body")
        << QByteArray("vo") << Bytes().sig("ay").u32(0x7fffffff).raw("key").bytes()
        << QByteArray("vo") << false;
    // 67 bytes in all. The second byte array has its length at 32 and its content from 36 to 52,
    // so the cut at 40 below leaves 4 of its 16 bytes.
    const QByteArray secret = Bytes()
                                  .str("/s/1")
                                  .u32(16)
                                  .raw(QByteArray(16, 'i'))
                                  .u32(16)
                                  .raw(QByteArray(16, 'c'))
                                  .str("text/plain")
                                  .bytes();
    QTest::newRow("a secret") << QByteArray("(oayays)") << secret << QByteArray("(oayays)") << true;
    QTest::newRow("a secret cut short")
        << QByteArray("(oayays)") << secret.left(40) << QByteArray("(oayays)") << false;
    QTest::newRow("a secret whose bytes are counted past it")
        << QByteArray("(oayays)")
        << Bytes().str("/s/1").u32(16).raw(QByteArray(16, 'i')).u32(1000).raw("cc").bytes()
        << QByteArray("(oayays)") << false;
}

// A body is read only as the signature the message gives, every length checked against what
// came: a read that does not fit fails and nothing later is read.
void TstBusWire::bodiesAreReadOnlyAsTheirSignatureSays()
{
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, shape);
    QFETCH(bool, readable);
    // Filled in by hand and not by takeMessage(), so a failure can only come from the body reader.
    Message message;
    message.type = Type::Reply;
    message.signature = signature;
    message.body = body;
    BodyReader reader(message);
    bool read = false;
    // The reads are chained with &&, so the first one that fails stops the rest. The values are
    // compared only after the whole chain has succeeded.
    if (shape == "aoao") {
        QByteArrayList unlocked;
        QByteArrayList locked;
        read = reader.objectPaths(&unlocked) && reader.objectPaths(&locked);
        if (read)
            QCOMPARE(unlocked.value(0), QByteArray("/org/freedesktop/secrets/collection/login/1"));
    } else if (shape == "o") {
        QByteArray path;
        read = reader.objectPath(&path);
    } else if (shape == "vo") {
        QByteArray key;
        QByteArray path;
        read = reader.variantBytes(&key) && reader.objectPath(&path);
        if (read)
            QCOMPARE(key, QByteArray("key"));
    } else if (shape == "(oayays)") {
        QByteArray session;
        QByteArray iv;
        QByteArray text;
        QByteArray type;
        read = reader.beginStruct() && reader.objectPath(&session) && reader.bytes(&iv)
            && reader.bytes(&text) && reader.string(&type) && reader.endStruct();
        if (read)
            QCOMPARE(type, QByteArray("text/plain"));
    }
    // Reading every value is not enough: bytes left behind the last one also make a body
    // unreadable.
    QCOMPARE(read && reader.atEnd(), readable);
    // A failed read must leave its mark on the reader, so that a caller may make several reads and
    // ask ok() once at the end.
    if (!read)
        QVERIFY(!reader.ok());
}

void TstBusWire::aBusThatMisbehavesIsLeftToTheKeyringLibrary_data()
{
    using Status = quillora::SecretBackend::Status;
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("close");
    // Unset: only the keyring library can tell.
    QTest::addColumn<std::optional<Status>>("expected");

    const QByteArray ok = "OK 0123456789abcdef0123456789abcdef\r\n";
    // The reply serial picks the call being answered: the rows use 2 for the alias and 3 for the
    // search, and no script answers serial 1. Adding a call to the client or reordering its calls
    // would shift these numbers.
    const auto answer = [](quint32 replySerial, QByteArrayView signature, const QByteArray &body) {
        return message(true, 2, 100 + replySerial, replyFields(true, replySerial, signature), body);
    };
    const QByteArray alias
        = answer(2, "o", pathBody(true, "/org/freedesktop/secrets/collection/login"));
    QTest::newRow("the bus closes before it authenticates")
        << QByteArray() << true << std::optional(Status::Unavailable);
    QTest::newRow("the authentication refused")
        << QByteArray("REJECTED EXTERNAL\r\n") << false << std::optional<Status>();
    // There is no line end and the connection stays open, so the client has to give up on the
    // length of the line. Waiting for the rest would run into the time limit and give Unavailable
    // instead of an unset result.
    QTest::newRow("an endless authentication line")
        << QByteArray(4096, 'O') << false << std::optional<Status>();
    QTest::newRow("bytes that are no message")
        << ok + QByteArray(64, 'x') << false << std::optional<Status>();
    // Announces a body of 64 MiB and sends none of it. The result must be unset, which tells a
    // refusal on the announced size from a wait that ran out of time.
    QTest::newRow("a message larger than any answer")
        << ok + message(true, 2, 7, replyFields(true, 2, "ay"), {}, 64 << 20).left(64) << false
        << std::optional<Status>();
    QTest::newRow("the bus closes after it authenticates")
        << ok << true << std::optional(Status::Unavailable);
    QTest::newRow("no answer in time") << ok << false << std::optional(Status::Unavailable);
    // A reply to serial 99 is well formed but matches no call, so it has to be passed over, and
    // the read ends as if nothing had come.
    QTest::newRow("only an answer to a call never made")
        << ok + answer(99, "o", pathBody(true, "/x")) << false
        << std::optional(Status::Unavailable);
    QTest::newRow("an alias of another type")
        << ok + answer(2, "s", pathBody(true, "/x")) << false << std::optional<Status>();
    // The message is whole and its header is honest; the lie is in the body, where the array
    // claims 400 bytes. It is therefore the body reader that must notice.
    QTest::newRow("a search answer cut inside its array")
        << ok + alias + answer(3, "aoao", Bytes().u32(400).str("/a").u32(0).bytes()) << false
        << std::optional<Status>();
    // The bus works and answers the call with an error that says nobody owns the service. That is
    // a clear answer, so the result is Unavailable and not left unset.
    QTest::newRow("no keyring behind the bus") << ok + [] {
        Bytes f;
        f.raw(QByteArray(16, '\0'));
        f.field(5, "u", [](Bytes &v) { v.u32(2); });
        f.field(4, "s", [](Bytes &v) { v.str("org.freedesktop.DBus.Error.ServiceUnknown"); });
        return message(true, 3, 50, f.bytes().mid(16), {});
    }() << false << std::optional(Status::Unavailable);
}

// The keyring read over a bus that does not behave: the reader neither trusts nor waits for what
// it cannot read. A bus it cannot speak to is left to the keyring library, which judges it
// itself; no bus, or no answer in time, is no keyring.
void TstBusWire::aBusThatMisbehavesIsLeftToTheKeyringLibrary()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, close);
    QFETCH(std::optional<quillora::SecretBackend::Status>, expected);
    FakeBus bus(script, close);
    QVERIFY(bus.listening());
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QElapsedTimer timer;
    timer.start();
    const auto read = quillora::secret_service::readEntry(
        QStringLiteral("Quillora"), QStringLiteral("secrets"), std::chrono::milliseconds(300));
    // Put back before the checks, because a failing QVERIFY or QCOMPARE returns from the function
    // at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    // Far above the 300 ms allowed, so a slow machine does not fail it. A read without a time
    // limit would hang here, as the silent bus waits for the client to leave.
    QVERIFY(timer.elapsed() < 5000);
    // Comes before the status is compared: if only one side has a value the test ends here, so
    // *expected is never read while unset.
    QCOMPARE(read.has_value(), expected.has_value());
    if (read)
        QCOMPARE(read->status, *expected);
}

// A bus whose backlog is full cannot take the connection at once: the read, which may run on
// the window's thread, does not wait for it and leaves it to the keyring library.
void TstBusWire::aBusTooBusyToTakeTheConnectionIsNotWaitedFor()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("bus")).toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    // The shortest queue that can be asked for, and nobody calls accept(), so connections pile up
    // until the queue is full.
    QVERIFY(::listen(listener, 0) == 0);
    QList<int> waiting;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so that the connect() which finds the queue full fails at once instead of
        // stopping the test. The descriptors that got in stay open and keep their places during
        // the read.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        waiting << fd;
    }
    // Proves that the loop ended on a refused connection. Had all 64 been accepted, the queue
    // would not be known to be full and the read below would prove nothing.
    QVERIFY(waiting.size() < 64);
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    QElapsedTimer timer;
    timer.start();
    // The limit of 10 seconds is much longer than the 500 ms checked below, so a read that waited
    // for a place in the queue would show up in the time taken.
    const auto read = quillora::secret_service::readEntry(
        QStringLiteral("Quillora"), QStringLiteral("secrets"), std::chrono::seconds(10));
    const qint64 took = timer.elapsed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    for (const int fd : std::as_const(waiting))
        ::close(fd);
    ::close(listener);
    // Unset and not Unavailable: a busy bus says nothing about whether there is a keyring behind
    // it.
    QVERIFY(!read.has_value());
    QVERIFY2(took < 500, qPrintable(QString::number(took)));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstBusWire)
#include "tst_bus_wire.moc"
