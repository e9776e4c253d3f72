/*
 * Talks to the session bus over one non-blocking unix socket: it authenticates, sends queued calls
 * as a batch and hands back each answer by serial. The order is open(), start(), any number of
 * queue() calls, flush(), then reply(). Outgoing bytes gather in m_out. Incoming ones gather in
 * m_in, where reply() cuts off the authentication line and then whole messages, parking awaited
 * answers in m_answers. m_closed and m_broken, once set, stay set, so later waits end at once
 * instead of running to their timeout. nameHasOwner() runs the whole sequence for a single
 * question.
 */
#include "platform/bus/bus_connection.h"

#include "platform/session_bus.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillora::bus_wire {

namespace {

constexpr auto kBus = "org.freedesktop.DBus";
constexpr auto kBusPath = "/org/freedesktop/DBus";
// The bus's answer to the authentication is one short line.
constexpr qsizetype kMaxAuthLine = 512;

// Built locally, so reply() reports its own failures in the same shape as an error sent by the
// bus, and callers need one test for both.
Message failure(const char *name)
{
    Message message;
    message.type = Type::Error;
    message.errorName = name;
    return message;
}

} // namespace

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Connection::Opened Connection::open()
{
    const QByteArray variable = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (variable.isEmpty())
        return Opened::Unsupported;
    // Set when an address was passed over rather than refused; it turns the final NoBus into
    // Unsupported.
    bool other = false;
    for (const QByteArray &address : variable.split(';')) {
        if (address.isEmpty())
            continue;
        const QByteArray path = busAddressValue(address, "path");
        const QByteArray abstract = busAddressValue(address, "abstract");
        // Exactly one of the two keys must have a value: with both or neither, the isEmpty()
        // results are equal and the address is passed over.
        if (!address.startsWith("unix:") || path.isEmpty() == abstract.isEmpty()) {
            other = true;
            continue;
        }
        switch (connectTo(path.isEmpty() ? abstract : path, !abstract.isEmpty())) {
        case Connect::Done:
            return Opened::Yes;
        case Connect::Busy:
            other = true;
            break;
        case Connect::Refused:
            break;
        }
    }
    return other ? Opened::Unsupported : Opened::NoBus;
}

void Connection::start()
{
    m_out.append('\0');
    m_out.append("AUTH EXTERNAL ");
    // The user id travels as its decimal digits in hex: 1000 is sent as "31303030".
    m_out.append(QByteArray::number(::getuid()).toHex());
    m_out.append("\r\nBEGIN\r\n");
    // The bus wants Hello before any other call, so this must run before the first queue(). It
    // takes serial 1, and its answer is not waited for.
    queue({kBus, kBusPath, kBus, "Hello", {}, {}});
}

quint32 Connection::queue(const Call &call)
{
    // Incremented before use, because serial 0 is invalid in the protocol.
    m_out.append(methodCall(call, ++m_serial));
    // Answers are kept only for serials in this set, so reply() on a call flagged kNoReplyExpected
    // would run to its timeout.
    if (!(call.flags & kNoReplyExpected))
        m_waiting.insert(m_serial);
    return m_serial;
}

bool Connection::flush(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    qsizetype sent = 0;
    while (sent < m_out.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return here; without it, SIGPIPE could end
        // the process.
        const ssize_t n = ::send(m_fd, m_out.constData() + sent, size_t(m_out.size() - sent),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, deadline))
            continue;
        return false;
    }
    m_out.clear();
    return true;
}

Message Connection::reply(quint32 serial, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        // Looked up before the state flags, so an answer parked while another serial was awaited
        // is still returned after the stream breaks. Each answer is handed out once.
        if (const auto it = m_answers.constFind(serial); it != m_answers.constEnd()) {
            Message answer = *it;
            m_answers.erase(it);
            return answer;
        }
        if (m_broken)
            return failure("");
        // The authentication line must leave m_in before takeMessage() sees it, as message bytes
        // may follow it in the same read.
        if (!m_authenticated) {
            const qsizetype end = m_in.indexOf("\r\n");
            if (end >= 0) {
                // Anything but OK (REJECTED, ERROR) is a bus we cannot speak to.
                m_broken = !m_in.startsWith("OK ");
                m_authenticated = !m_broken;
                m_in.remove(0, end + 2);
                continue;
            }
            m_broken = m_in.size() > kMaxAuthLine;
            if (m_broken)
                continue;
        } else {
            Message message;
            const Taken taken = takeMessage(m_in, &message);
            if (taken == Taken::Message) {
                // Replies to what we asked are kept until asked for; the bus's signals
                // (NameAcquired) and anything else are dropped.
                if ((message.type == Type::Reply || message.type == Type::Error)
                    && m_waiting.remove(message.replySerial))
                    m_answers.insert(message.replySerial, std::move(message));
                continue;
            }
            if (taken == Taken::Bad) {
                m_broken = true;
                continue;
            }
        }
        // Reached only when m_in holds no further whole message, so answers received before the
        // hang-up are still delivered.
        if (m_closed)
            return failure(kDisconnected);
        if (!wait(POLLIN, deadline))
            return failure(m_closed ? kDisconnected : kNoReply);
        receive();
    }
}

Connection::Connect Connection::connectTo(const QByteArray &name, bool abstract)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    // A path needs room for its closing NUL and an abstract name for its leading one; a name that
    // does not fit is refused, not cut.
    if (name.size() + offset >= qsizetype(sizeof address.sun_path) || name.contains('\0'))
        return Connect::Refused;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    // An abstract name is exactly as long as this length says, so no closing NUL is counted. With
    // sun_path at offset 2, a 10-byte name gives 13 either way: 2 + 1 + 10 or 2 + 10 + 1.
    const auto length = socklen_t(
        offsetof(sockaddr_un, sun_path) + size_t(offset + name.size()) + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Connect::Refused;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // A bus too busy to take us at once (its backlog full) is left to the D-Bus library,
        // which waits for it; this one never blocks its caller.
        const Connect failed = errno == EAGAIN ? Connect::Busy : Connect::Refused;
        ::close(fd);
        return failed;
    }
    m_fd = fd;
    return Connect::Done;
}

bool Connection::wait(short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd one {m_fd, events, 0};
        const qint64 left = deadline.remainingTime();
        // A deadline that never expires reports -1, which poll takes as no limit; the cap keeps a
        // long wait within int.
        const int ready = ::poll(&one, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Tested before a hang-up is assumed, since POLLIN and POLLHUP can come together while
        // data is still unread.
        if (one.revents & events)
            return true;
        m_closed = true;
        return false;
    }
}

void Connection::receive()
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            m_in.append(chunk, n);
            // More than the largest message read, and the one after it, is no answer.
            if (m_in.size() > 2 * kMaxMessageBytes) {
                m_broken = true;
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // errno is meaningful only for a negative result; zero is the peer's orderly close.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        return;
    }
}

// Sending and waiting each get the full timeout, so the call can take up to twice that.
std::optional<bool> nameHasOwner(const QByteArray &name, std::chrono::milliseconds timeout)
{
    Connection bus;
    switch (bus.open()) {
    case Connection::Opened::NoBus:
        return false;
    case Connection::Opened::Unsupported:
        return std::nullopt;
    case Connection::Opened::Yes:
        break;
    }
    bus.start();
    const quint32 asked
        = bus.queue({kBus, kBusPath, kBus, "NameHasOwner", "s", std::move(Body().string(name))});
    if (!bus.flush(timeout))
        return std::nullopt;
    const Message reply = bus.reply(asked, timeout);
    bool owned = false;
    BodyReader body(reply);
    if (reply.type != Type::Reply || !body.boolean(&owned) || !body.atEnd())
        return std::nullopt;
    return owned;
}

} // namespace quillora::bus_wire
