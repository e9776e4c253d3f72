#include "app/intents/service_lock.h"

#include "app/intents/intents_service.h"
#include "app/logging.h"
#include "platform/bus/bus_connection.h"
#include "platform/session_bus.h"

#include <QCryptographicHash>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillora {

namespace {

// The session's runtime folder holds the lock; the bus address names it there, so that programs
// on different buses of one folder do not meet. Empty when either is missing.
QByteArray serviceLockPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!runtime.startsWith('/') || bus.isEmpty())
        return {};
    return runtime + "/quillora-"
        + QCryptographicHash::hash(bus, QCryptographicHash::Sha1).toHex().left(16) + ".lock";
}

// The whole file; an open file description's lock, so that a test of it takes nothing.
struct flock wholeFileLock(short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

ServiceLock::ServiceLock()
{
    const QByteArray path = serviceLockPath();
    if (path.isEmpty())
        return;
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        qCInfo(lcApp) << "no lock for commands to see:" << qt_error_string(errno);
        return;
    }
    struct flock lock = wholeFileLock(F_WRLCK);
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        qCInfo(lcApp) << "the lock for commands is held elsewhere:" << qt_error_string(errno);
        ::close(m_fd);
        m_fd = -1;
    }
}

ServiceLock::~ServiceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool serviceMayBeRunning()
{
    const QByteArray path = serviceLockPath();
    if (path.isEmpty())
        return true;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT;
    struct flock lock = wholeFileLock(F_WRLCK);
    const bool tested = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    return !tested || lock.l_type != F_UNLCK;
}

SessionBus *runningServiceBus()
{
    if (!serviceMayBeRunning() || !sessionBusMayBeReachable())
        return nullptr;
    // Asked first over a connection of our own: a command with no window to talk to then maps
    // no D-Bus library.
    if (bus_wire::nameHasOwner(dbus_names::kService, std::chrono::seconds(5)) == false)
        return nullptr;
    SessionBus *bus = sessionBus();
    if (!bus || !bus->hasOwner(QLatin1String(dbus_names::kService)))
        return nullptr;
    return bus;
}

} // namespace quillora
