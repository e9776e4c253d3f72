/*
 * Tells from the environment and the file system whether a session bus could answer, and hands out
 * the object that talks to it from a module loaded on first use. The test does not load the
 * module, so callers can run it first and spare the load.
 */
#include "platform/session_bus.h"

#include "platform/native_module.h"

#include <QByteArrayList>
#include <sys/stat.h>

namespace quillora {

namespace {

// What the module answers its entry point with (platform/bus/session_bus_module.cpp).
constexpr auto kGetSessionBus = "quilloraSessionBus";

} // namespace

QByteArray busAddressValue(const QByteArray &address, const QByteArray &key)
{
    const qsizetype colon = address.indexOf(':');
    if (colon < 0)
        return {};
    for (const QByteArray &pair : address.mid(colon + 1).split(',')) {
        // Unescaped only after the split, so an escaped comma stays inside its value:
        // "unix:path=/tmp/a%2Cb,guid=1" gives "/tmp/a,b" for "path".
        if (pair.startsWith(key + '='))
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
    }
    return {};
}

SessionBus *sessionBus()
{
    return native_module::load<SessionBus>("bus", kGetSessionBus);
}

bool sessionBusMayBeReachable()
{
    const QByteArray variable = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (variable.isEmpty())
        return true;
    for (const QByteArray &address : variable.split(';')) {
        if (address.isEmpty())
            continue;
        // Only a socket file can be told absent; any other transport may answer.
        const QByteArray path = busAddressValue(address, "path");
        if (!address.startsWith("unix:") || path.isEmpty())
            return true;
        struct stat status
        {
        };
        // One live candidate is enough, as the variable may list several addresses.
        if (::stat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode))
            return true;
    }
    return false;
}

} // namespace quillora
