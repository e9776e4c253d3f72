#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <utility>

// The D-Bus wire format, as much of it as a command's few calls on the session bus need: method
// calls written in our byte order, and replies read from bytes a peer sent, where every length,
// offset, alignment and type is checked against what was received before it is used.
namespace quillora::bus_wire {

enum class Type : quint8 { Invalid = 0, MethodCall = 1, Reply = 2, Error = 3, Signal = 4 };

constexpr quint8 kNoReplyExpected = 0x1;
// Larger than anything the calls here are answered with; the protocol's own limit is 128 MiB.
constexpr qsizetype kMaxMessageBytes = 1 << 20;

// A method call's body, built value by value with the protocol's padding.
class Body
{
public:
    Body &string(QByteArrayView text, char code = 's');
    Body &objectPath(QByteArrayView path) { return string(path, 'o'); }
    // A variant holding an array of bytes.
    Body &variantBytes(QByteArrayView bytes);
    // An a{ss}.
    Body &stringDict(const QList<std::pair<QByteArray, QByteArray>> &entries);

    [[nodiscard]] const QByteArray &bytes() const { return m_bytes; }

private:
    void align(int alignment);
    void uint32(quint32 value);
    QByteArray m_bytes;
};

struct Call
{
    QByteArray destination;
    QByteArray path;
    QByteArray interface;
    QByteArray member;
    QByteArray signature;
    Body body;
    quint8 flags = 0;
};

// The whole message of `call` with `serial`.
[[nodiscard]] QByteArray methodCall(const Call &call, quint32 serial);

struct Message
{
    Type type = Type::Invalid;
    quint8 flags = 0;
    bool littleEndian = true;
    quint32 serial = 0;
    quint32 replySerial = 0;
    QByteArray errorName;
    QByteArray signature;
    QByteArray body;
};

enum class Taken { NeedMore, Bad, Message };

// Takes the first whole message off the front of `buffer`. NeedMore leaves the buffer as it is;
// Bad means the stream can no longer be trusted (a malformed or oversized header), and the
// connection is to be dropped.
[[nodiscard]] Taken takeMessage(QByteArray &buffer, Message *message);

// Reads a message's body against its signature, value by value; any read past the body, any
// value of another type than the one asked for, or a malformed one, fails, and every later read
// fails with it.
class BodyReader
{
public:
    explicit BodyReader(const Message &message);

    bool boolean(bool *value);
    bool string(QByteArray *text);
    bool objectPath(QByteArray *path);
    bool bytes(QByteArray *out);
    bool objectPaths(QByteArrayList *paths);
    // A variant that must hold an array of bytes.
    bool variantBytes(QByteArray *out);
    bool beginStruct();
    bool endStruct();
    // True when every value of the signature was read and nothing follows.
    [[nodiscard]] bool atEnd() const;
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    bool expect(char code);
    bool fail();
    bool align(int alignment);
    bool uint32(quint32 *value);
    bool text(QByteArray *out, bool shortLength);

    const QByteArray &m_body;
    QByteArray m_signature;
    bool m_littleEndian = true;
    qsizetype m_pos = 0;
    qsizetype m_sig = 0;
    bool m_ok = true;
};

} // namespace quillora::bus_wire
