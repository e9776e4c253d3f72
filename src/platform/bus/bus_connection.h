#pragma once

#include "platform/bus/bus_wire.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <chrono>
#include <optional>

namespace quillora::bus_wire {

// One connection of our own to the session bus, for the few calls a command makes there: its
// calls go out together behind the authentication (the bus takes messages right behind its
// BEGIN), and their answers are read as they come. Blocking; one thread at a time.
class Connection
{
public:
    enum class Opened { Yes, NoBus, Unsupported };

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // The first unix socket of the session bus's addresses that takes the connection at once:
    // NoBus when none does. Other transports, the bus libdbus finds without an address, and a
    // bus too busy to take the connection now are left to the D-Bus library (Unsupported).
    Opened open();
    // SASL EXTERNAL, BEGIN and Hello, queued.
    void start();
    // Queues a call; its serial.
    quint32 queue(const Call &call);
    // Sends what is queued; false when the bus went away.
    bool flush(std::chrono::milliseconds timeout);
    // The reply or error that answers `serial`. An error of the bus's own names stands for what
    // went wrong on the way: no answer in time (NoReply), the bus gone (Disconnected), and a
    // stream no longer readable (an empty name).
    Message reply(quint32 serial, std::chrono::milliseconds timeout);

private:
    enum class Connect { Done, Refused, Busy };
    Connect connectTo(const QByteArray &name, bool abstract);
    bool wait(short events, const QDeadlineTimer &deadline);
    void receive();

    int m_fd = -1;
    QByteArray m_out;
    QByteArray m_in;
    quint32 m_serial = 0;
    QSet<quint32> m_waiting;
    QHash<quint32, Message> m_answers;
    bool m_authenticated = false;
    bool m_closed = false;
    bool m_broken = false;
};

constexpr auto kNoReply = "org.freedesktop.DBus.Error.NoReply";
constexpr auto kDisconnected = "org.freedesktop.DBus.Error.Disconnected";

// Whether a connection holds the well-known `name`, asked over a connection of our own;
// std::nullopt when this client cannot tell (no bus it can reach or speak to, no answer).
[[nodiscard]] std::optional<bool> nameHasOwner(
    const QByteArray &name, std::chrono::milliseconds timeout);

} // namespace quillora::bus_wire
