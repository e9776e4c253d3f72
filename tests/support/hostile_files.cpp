/*
 * Makes each kind of troublesome file with plain system calls that fail when something already
 * lies at the path.
 */
#include "support/hostile_files.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora::test {

bool makeHostileFile(HostileFile kind, const QString &path, qint64 oversizedBytes)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case HostileFile::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case HostileFile::DevZero:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case HostileFile::Oversized: {
        // A sparse file: large to read, nothing on disk.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        // The text starts like a JSON object and the rest reads as zeros: by default 67108864
        // bytes long, with only one written.
        const bool ok = ::ftruncate(fd, oversizedBytes) == 0 && ::pwrite(fd, "{", 1, 0) == 1;
        ::close(fd);
        return ok;
    }
    }
    return false;
}

} // namespace quillora::test
