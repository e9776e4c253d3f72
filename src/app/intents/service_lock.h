#pragma once

namespace quillora {

class SessionBus;

// The mark a program offering its service leaves for commands: an advisory lock on a file in
// $XDG_RUNTIME_DIR named after the session bus, held while it runs, so that a command can tell
// that none runs without connecting to the bus.
class ServiceLock
{
public:
    // Takes the lock; none is held without a runtime folder or a bus address, or when another
    // process holds it.
    ServiceLock();
    ~ServiceLock();
    ServiceLock(const ServiceLock &) = delete;
    ServiceLock &operator=(const ServiceLock &) = delete;

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// False when this session's lock shows that no program offers its service here; true when one
// holds it, or when there is no lock to tell (no runtime folder): then ask the bus.
[[nodiscard]] bool serviceMayBeRunning();

// The session bus when a program offers its service on it; null otherwise. The lock and the
// bus address are looked at first, since loading the bus and connecting cost more than the
// rest of a command's start.
[[nodiscard]] SessionBus *runningServiceBus();

} // namespace quillora
