/*
 * Writes D-Bus method calls as little-endian bytes and reads received messages in either byte
 * order. On the way out, Body builds the arguments and methodCall() puts the header before them.
 * On the way in, takeMessage() cuts one message off the buffer and checks its header through a
 * Cursor, and BodyReader then walks the body and its signature side by side. Alignment is counted
 * from the start of each byte array, which holds for a separate body because a body begins at a
 * multiple of 8 in its message.
 */
#include "platform/bus/bus_wire.h"

#include <QtEndian>
#include <cstring>

namespace quillora::bus_wire {

namespace {

constexpr quint32 kMaxArrayBytes = 1u << 26; // the protocol's limit
constexpr int kMaxDepth = 64; // arrays and structs together, as the protocol allows
constexpr qsizetype kMaxSignature = 255;

// Header field codes as they stand on the wire: appendField() writes them as a byte and
// takeMessage() switches on them, so the values must not be renumbered.
enum Field : quint8 {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kErrorName = 4,
    kReplySerial = 5,
    kDestination = 6,
    kSender = 7,
    kSignature = 8,
    kUnixFds = 9,
};

// Rounds up to the next multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, while 16 stays 16.
qsizetype padded(qsizetype pos, int alignment)
{
    return (pos + alignment - 1) / alignment * alignment;
}

bool isBasic(char code)
{
    // strchr also finds the string's closing NUL, so a zero code has to be ruled out separately.
    return std::strchr("ybnqiuxtdhsog", code) != nullptr && code != '\0';
}

// The index just past the complete type that starts at `i`, or -1.
qsizetype completeTypeEnd(QByteArrayView sig, qsizetype i, int depth = 0)
{
    if (i >= sig.size() || depth > kMaxDepth)
        return -1;
    const char code = sig[i];
    if (isBasic(code) || code == 'v')
        return i + 1;
    if (code == 'a') {
        // A dict entry is accepted only here, directly behind an 'a'; a '{' elsewhere falls
        // through to -1. In "a{sv}u" the key is at 2, the value type ends at 4, where the '}'
        // stands, and the result is 5.
        if (i + 1 < sig.size() && sig[i + 1] == '{') {
            if (i + 2 >= sig.size() || !isBasic(sig[i + 2]))
                return -1;
            const qsizetype value = completeTypeEnd(sig, i + 3, depth + 1);
            return value > 0 && value < sig.size() && sig[value] == '}' ? value + 1 : -1;
        }
        return completeTypeEnd(sig, i + 1, depth + 1);
    }
    if (code == '(') {
        qsizetype at = i + 1;
        // The protocol has no empty struct. Refusing it also means every array element takes up
        // bytes, so the element loop in skipValue() advances.
        if (at < sig.size() && sig[at] == ')')
            return -1;
        // A bad member makes the index -1, which ends the loop and is passed on as the result.
        while (at >= 0 && at < sig.size() && sig[at] != ')')
            at = completeTypeEnd(sig, at, depth + 1);
        return at >= 0 && at < sig.size() ? at + 1 : -1;
    }
    return -1;
}

// An empty signature is valid as a list of types but not as a single one, since it counts zero
// types.
bool validSignature(QByteArrayView sig, bool single)
{
    if (sig.size() > kMaxSignature)
        return false;
    qsizetype at = 0;
    int types = 0;
    while (at < sig.size()) {
        at = completeTypeEnd(sig, at);
        if (at < 0)
            return false;
        ++types;
    }
    return !single || types == 1;
}

// An array aligns as its 4-byte length does; its elements are aligned separately. Variants and
// signatures start with a one-byte length and so need no padding.
int alignmentOf(char code)
{
    switch (code) {
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default:
        return 1;
    }
}

// Bytes a peer sent, read in its byte order; every read is checked against the end.
class Cursor
{
public:
    // Keeps a view, not a copy, so the bytes must outlive the cursor. A start position other than
    // 0 still aligns against the beginning of the data.
    Cursor(QByteArrayView data, bool littleEndian, qsizetype pos = 0)
        : m_data(data)
        , m_little(littleEndian)
        , m_pos(pos)
    {
    }

    [[nodiscard]] qsizetype pos() const { return m_pos; }
    [[nodiscard]] qsizetype size() const { return m_data.size(); }

    // Padding is zero bytes, as the protocol requires.
    bool align(int alignment)
    {
        const qsizetype to = padded(m_pos, alignment);
        if (to > m_data.size())
            return false;
        for (; m_pos < to; ++m_pos) {
            if (m_data[m_pos] != '\0')
                return false;
        }
        return true;
    }

    bool skip(qsizetype count)
    {
        // Compares with what is left instead of adding to m_pos, so a huge count cannot overflow.
        if (count < 0 || count > m_data.size() - m_pos)
            return false;
        m_pos += count;
        return true;
    }

    bool byte(quint8 *value)
    {
        if (m_pos >= m_data.size())
            return false;
        *value = quint8(m_data[m_pos++]);
        return true;
    }

    bool uint32(quint32 *value)
    {
        if (!align(4) || m_data.size() - m_pos < 4)
            return false;
        quint32 raw = 0;
        // Copied out because the buffer's address need not be aligned for a quint32, even where
        // the offset is.
        std::memcpy(&raw, m_data.data() + m_pos, 4);
        *value = m_little ? qFromLittleEndian(raw) : qFromBigEndian(raw);
        m_pos += 4;
        return true;
    }

    // A string or an object path (a 32-bit length) or a signature (an 8-bit one), with its NUL.
    bool text(QByteArray *out, bool shortLength)
    {
        quint32 length = 0;
        if (shortLength) {
            quint8 small = 0;
            if (!byte(&small))
                return false;
            length = small;
        } else if (!uint32(&length)) {
            return false;
        }
        // Equality fails too, because the NUL needs a byte of its own: with 5 bytes left, a length
        // of 4 is the longest that passes.
        if (length >= quint32(m_data.size() - m_pos))
            return false;
        const QByteArrayView value = m_data.sliced(m_pos, qsizetype(length));
        if (m_data[m_pos + qsizetype(length)] != '\0' || value.contains('\0'))
            return false;
        if (out)
            *out = value.toByteArray();
        m_pos += qsizetype(length) + 1;
        return true;
    }

    // Any value of the complete type at sig[*i], which is moved past it.
    bool skipValue(QByteArrayView sig, qsizetype *i, int depth)
    {
        // The depth grows with each array, struct, dict entry and variant, so nested input cannot
        // drive the recursion without bound.
        if (*i >= sig.size() || depth > kMaxDepth)
            return false;
        const char code = sig[(*i)++];
        switch (code) {
        case 'y':
            return skip(1);
        case 'n':
        case 'q':
            return align(2) && skip(2);
        case 'b': {
            quint32 value = 0;
            // A boolean takes four bytes on the wire, and only 0 and 1 are legal values.
            return uint32(&value) && value <= 1;
        }
        case 'i':
        case 'u':
        case 'h':
            return align(4) && skip(4);
        case 'x':
        case 't':
        case 'd':
            return align(8) && skip(8);
        case 's':
        case 'o':
            return text(nullptr, false);
        case 'g': {
            QByteArray inner;
            return text(&inner, true) && validSignature(inner, false);
        }
        case 'v': {
            QByteArray inner;
            if (!text(&inner, true) || !validSignature(inner, true))
                return false;
            qsizetype j = 0;
            // The variant brings its own signature, walked with its own index; that index must end
            // exactly at the signature's end.
            return skipValue(inner, &j, depth + 1) && j == inner.size();
        }
        case 'a': {
            quint32 length = 0;
            const qsizetype element = *i;
            // Found before any element is read, so an empty array, whose loop never runs, still
            // moves the index past its element type.
            const qsizetype after = completeTypeEnd(sig, element, depth);
            if (after < 0 || !uint32(&length) || length > kMaxArrayBytes
                || !align(alignmentOf(sig[element])) || qsizetype(length) > m_data.size() - m_pos)
                return false;
            // The padding before the first element is not part of the array's length, so the end
            // is measured only after the alignment above.
            const qsizetype end = m_pos + qsizetype(length);
            while (m_pos < end) {
                // Every element starts again at the same type, so a copy of the index is moved and
                // *i stays put until the array is done.
                qsizetype j = element;
                if (!skipValue(sig, &j, depth + 1))
                    return false;
            }
            *i = after;
            // An element that runs past the declared length leaves the position beyond the end,
            // and the array is rejected.
            return m_pos == end;
        }
        case '(':
            if (!align(8))
                return false;
            while (*i < sig.size() && sig[*i] != ')') {
                if (!skipValue(sig, i, depth + 1))
                    return false;
            }
            return (*i)++ < sig.size();
        case '{':
            if (!align(8) || !skipValue(sig, i, depth + 1) || !skipValue(sig, i, depth + 1))
                return false;
            return *i < sig.size() && sig[(*i)++] == '}';
        default:
            return false;
        }
    }

private:
    QByteArrayView m_data;
    bool m_little;
    qsizetype m_pos;
};

// Adds no padding itself; callers must already be at a multiple of 4.
void appendUint32(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 4);
}

void alignBytes(QByteArray &out, int alignment)
{
    out.append(padded(out.size(), alignment) - out.size(), '\0');
}

// Serves strings and object paths, which share one layout. The length leaves out the closing NUL.
void appendText(QByteArray &out, QByteArrayView text)
{
    alignBytes(out, 4);
    appendUint32(out, quint32(text.size()));
    out.append(text.data(), text.size());
    out.append('\0');
}

// Each field is a struct of a code and a variant, hence the alignment to 8 and the one-letter
// signature with its length and NUL. At offset 16 those four bytes end at 20, so a text's length
// needs no further padding there.
void appendField(QByteArray &out, Field field, char code, QByteArrayView value)
{
    alignBytes(out, 8);
    out.append(char(field));
    out.append('\1');
    out.append(code);
    out.append('\0');
    // A signature's length is a single byte and is not aligned, unlike that of the other texts.
    if (code == 'g') {
        out.append(char(value.size()));
        out.append(value.data(), value.size());
        out.append('\0');
    } else {
        appendText(out, value);
    }
}

} // namespace

void Body::align(int alignment)
{
    alignBytes(m_bytes, alignment);
}

void Body::uint32(quint32 value)
{
    align(4);
    appendUint32(m_bytes, value);
}

// The type code is not written: strings and object paths have the same bytes, and only the
// signature given in the Call tells them apart.
Body &Body::string(QByteArrayView text, char)
{
    appendText(m_bytes, text);
    return *this;
}

Body &Body::variantBytes(QByteArrayView bytes)
{
    // The variant's signature: length 2, "ay" and a NUL. The explicit count of 4 keeps that NUL
    // in.
    m_bytes.append("\2ay\0", 4);
    uint32(quint32(bytes.size()));
    m_bytes.append(bytes.data(), bytes.size());
    return *this;
}

Body &Body::stringDict(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // A placeholder, filled in once the entries are written. uint32() may pad first, so its place
    // is worked back from the end.
    uint32(0);
    const qsizetype lengthAt = m_bytes.size() - 4;
    // Padding to the first entry is written even for an empty list and is left out of the length.
    // From an empty body, the entry "a", "b" runs from 8 to 22, so the length is 14.
    align(8);
    const qsizetype start = m_bytes.size();
    for (const auto &[key, value] : entries) {
        align(8);
        appendText(m_bytes, key);
        appendText(m_bytes, value);
    }
    const quint32 length = qToLittleEndian(quint32(m_bytes.size() - start));
    std::memcpy(m_bytes.data() + lengthAt, &length, 4);
    return *this;
}

QByteArray methodCall(const Call &call, quint32 serial)
{
    QByteArray out;
    out.append('l');
    out.append(char(Type::MethodCall));
    out.append(char(call.flags));
    // The protocol version, which takeMessage() also demands of incoming messages.
    out.append('\1');
    appendUint32(out, quint32(call.body.bytes().size()));
    appendUint32(out, serial);
    // Holds the place of the field array's length at offset 12; the fields themselves start at 16.
    appendUint32(out, 0);
    appendField(out, kPath, 'o', call.path);
    if (!call.interface.isEmpty())
        appendField(out, kInterface, 's', call.interface);
    appendField(out, kMember, 's', call.member);
    if (!call.destination.isEmpty())
        appendField(out, kDestination, 's', call.destination);
    if (!call.signature.isEmpty())
        appendField(out, kSignature, 'g', call.signature);
    // Measured before the final padding, which the length must not include. With only the path "/"
    // and the member "Hi", the fields end at 43, the length is 27 and the body starts at 48.
    const quint32 fields = qToLittleEndian(quint32(out.size() - 16));
    std::memcpy(out.data() + 12, &fields, 4);
    // Needed even without a body, as the header has to end on a multiple of 8.
    alignBytes(out, 8);
    out.append(call.body.bytes());
    return out;
}

Taken takeMessage(QByteArray &buffer, Message *message)
{
    // The fixed part of the header, from which the full size can be worked out. A malformed start
    // is then reported as Bad without waiting for the rest.
    if (buffer.size() < 16)
        return Taken::NeedMore;
    const char endian = buffer.at(0);
    if ((endian != 'l' && endian != 'B') || buffer.at(3) != '\1')
        return Taken::Bad;
    Message out;
    out.littleEndian = endian == 'l';
    out.type = Type(quint8(buffer.at(1)));
    out.flags = quint8(buffer.at(2));
    // Starts at 4, behind the four single bytes, and reads the body length, the serial and the
    // field length in that order.
    Cursor fixed(QByteArrayView(buffer).first(16), out.littleEndian, 4);
    quint32 bodyBytes = 0;
    quint32 fieldBytes = 0;
    if (!fixed.uint32(&bodyBytes) || !fixed.uint32(&out.serial) || !fixed.uint32(&fieldBytes))
        return Taken::Bad;
    // Both lengths are bounded on their own before they are added, which keeps the sums below
    // small. The total is then held to the same limit.
    if (bodyBytes > quint32(kMaxMessageBytes) || fieldBytes > quint32(kMaxMessageBytes))
        return Taken::Bad;
    const qsizetype headerEnd = 16 + qsizetype(fieldBytes);
    const qsizetype bodyStart = padded(headerEnd, 8);
    const qsizetype total = bodyStart + qsizetype(bodyBytes);
    if (total > kMaxMessageBytes || out.serial == 0 || out.type == Type::Invalid)
        return Taken::Bad;
    if (buffer.size() < total)
        return Taken::NeedMore;

    // These are views into the buffer, so it must stay unchanged until the fields are read and the
    // body is copied out.
    const QByteArrayView whole = QByteArrayView(buffer).first(total);
    Cursor fields(whole.first(headerEnd), out.littleEndian, 16);
    bool haveReplySerial = false;
    bool haveErrorName = false;
    // The array's length leaves out the padding behind it, so any byte left before headerEnd must
    // belong to another field.
    while (fields.pos() < headerEnd) {
        quint8 code = 0;
        QByteArray sig;
        if (!fields.align(8) || !fields.byte(&code) || !fields.text(&sig, true)
            || !validSignature(sig, true))
            return Taken::Bad;
        // Known fields must carry exactly the type the protocol gives them. Those with no place in
        // Message are still read, to check them and move past them.
        const auto wants = [&sig](char type) { return sig.size() == 1 && sig.at(0) == type; };
        bool read = false;
        switch (code) {
        case kPath:
            read = wants('o') && fields.text(nullptr, false);
            break;
        case kInterface:
        case kMember:
        case kDestination:
        case kSender:
            read = wants('s') && fields.text(nullptr, false);
            break;
        case kErrorName:
            read = wants('s') && fields.text(&out.errorName, false);
            haveErrorName = read;
            break;
        case kReplySerial:
            // Zero is no valid serial, so it cannot name a call being answered.
            read = wants('u') && fields.uint32(&out.replySerial) && out.replySerial != 0;
            haveReplySerial = read;
            break;
        case kSignature:
            read = wants('g') && fields.text(&out.signature, true)
                && validSignature(out.signature, false);
            break;
        case kUnixFds: {
            quint32 fds = 0;
            // None were negotiated, so none can come with a message.
            read = wants('u') && fields.uint32(&fds) && fds == 0;
            break;
        }
        default: {
            // Fields this reader does not know are skipped, as the protocol asks.
            qsizetype i = 0;
            // The value sits inside a variant, so the nesting count starts at 1.
            read = fields.skipValue(sig, &i, 1);
            break;
        }
        }
        if (!read)
            return Taken::Bad;
    }
    // Checks the up to 7 bytes between the fields and the body, which the field cursor does not
    // cover.
    Cursor padding(whole, out.littleEndian, headerEnd);
    if (!padding.align(8))
        return Taken::Bad;
    // An answer without a reply serial could not be matched to its call, and body bytes without a
    // signature could not be read.
    if ((out.type == Type::Reply && !haveReplySerial)
        || (out.type == Type::Error && (!haveReplySerial || !haveErrorName))
        || (bodyBytes > 0 && out.signature.isEmpty()))
        return Taken::Bad;
    out.body = buffer.mid(bodyStart, qsizetype(bodyBytes));
    // Runs only for a message that passed every check; the bytes behind it stay for the next call.
    buffer.remove(0, total);
    *message = std::move(out);
    return Taken::Message;
}

// The body is held by reference, so the message must outlive the reader and cannot be a temporary.
BodyReader::BodyReader(const Message &message)
    : m_body(message.body)
    , m_signature(message.signature)
    , m_littleEndian(message.littleEndian)
{
}

bool BodyReader::fail()
{
    m_ok = false;
    return false;
}

bool BodyReader::expect(char code)
{
    // Takes one signature letter and no body bytes. After an earlier failure it fails as well,
    // which is how one bad read stops all later ones.
    if (!m_ok || m_sig >= m_signature.size() || m_signature.at(m_sig) != code)
        return fail();
    ++m_sig;
    return true;
}

bool BodyReader::align(int alignment)
{
    // The helpers make a new cursor at m_pos and store the position only on success, so a failed
    // read does not move it.
    Cursor cursor(m_body, m_littleEndian, m_pos);
    if (!cursor.align(alignment))
        return fail();
    m_pos = cursor.pos();
    return true;
}

bool BodyReader::uint32(quint32 *value)
{
    Cursor cursor(m_body, m_littleEndian, m_pos);
    if (!cursor.uint32(value))
        return fail();
    m_pos = cursor.pos();
    return true;
}

bool BodyReader::text(QByteArray *out, bool shortLength)
{
    Cursor cursor(m_body, m_littleEndian, m_pos);
    if (!cursor.text(out, shortLength))
        return fail();
    m_pos = cursor.pos();
    return true;
}

bool BodyReader::boolean(bool *value)
{
    quint32 raw = 0;
    if (!expect('b') || !uint32(&raw) || raw > 1)
        return fail();
    *value = raw == 1;
    return true;
}

bool BodyReader::string(QByteArray *out)
{
    return expect('s') && text(out, false);
}

bool BodyReader::objectPath(QByteArray *out)
{
    return expect('o') && text(out, false);
}

bool BodyReader::bytes(QByteArray *out)
{
    quint32 length = 0;
    // The array's two type letters are consumed one by one. Bytes need no alignment, so the data
    // follows the length directly.
    if (!expect('a') || !expect('y') || !uint32(&length)
        || qsizetype(length) > m_body.size() - m_pos)
        return fail();
    *out = m_body.mid(m_pos, qsizetype(length));
    m_pos += qsizetype(length);
    return true;
}

bool BodyReader::objectPaths(QByteArrayList *paths)
{
    quint32 length = 0;
    if (!expect('a') || !expect('o') || !uint32(&length) || length > kMaxArrayBytes
        || qsizetype(length) > m_body.size() - m_pos)
        return fail();
    // Object paths align to 4, as the length before them does, so no padding comes in between.
    // Inside the loop only bytes are read, because "ao" was already consumed once for the whole
    // array.
    const qsizetype end = m_pos + qsizetype(length);
    QByteArrayList out;
    while (m_pos < end) {
        QByteArray path;
        if (!text(&path, false))
            return false;
        out.append(std::move(path));
    }
    // The last path ran past the declared length. The caller's list is left untouched on this and
    // every other failure.
    if (m_pos != end)
        return fail();
    *paths = std::move(out);
    return true;
}

bool BodyReader::variantBytes(QByteArray *out)
{
    QByteArray inner;
    // Only the 'v' belongs to the message's signature; the inner type is read from the body and
    // must be exactly "ay".
    if (!expect('v') || !text(&inner, true) || inner != "ay")
        return fail();
    quint32 length = 0;
    if (!uint32(&length) || qsizetype(length) > m_body.size() - m_pos)
        return fail();
    *out = m_body.mid(m_pos, qsizetype(length));
    m_pos += qsizetype(length);
    return true;
}

bool BodyReader::beginStruct()
{
    // A struct's start shows in the body only as padding to 8, and its end as nothing at all.
    return expect('(') && align(8);
}

bool BodyReader::endStruct()
{
    return expect(')');
}

bool BodyReader::atEnd() const
{
    // Signature and body must run out together, so leftover bytes or unread types count as a
    // mismatch, as does an earlier failure.
    return m_ok && m_sig == m_signature.size() && m_pos == m_body.size();
}

} // namespace quillora::bus_wire
