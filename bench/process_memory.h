#pragma once

// A field of this process's /proc status in KiB (VmRSS, VmHWM), or -1.
#include <QByteArray>
#include <QFile>
#include <QList>

namespace quillora::bench {

inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace quillora::bench
