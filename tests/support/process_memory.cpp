/*
 * Finds one numeric entry in the kernel's status text for this process.
 */
#include "support/process_memory.h"

#include <QByteArray>
#include <QFile>

namespace quillora::test {

qint64 processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // With the colon a name cannot match a longer one that begins alike. "VmRSS:   1234 kB" then
    // yields 1234.
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace quillora::test
