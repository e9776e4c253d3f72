/*
 * Makes a test's private mount read-only, and keeps a store's files in memory to write them back
 * later.
 */
#include "support/read_only_mount.h"

#include <QFile>
#include <sys/mount.h>

namespace quillora::test {

QString privateMount()
{
    return qEnvironmentVariable("QUILLORA_PRIVATE_MOUNT");
}

bool remountReadOnly(const QString &mount)
{
    // The kernel refuses this while a file on the mount is open for writing.
    return ::mount(nullptr, QFile::encodeName(mount).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
               nullptr)
        == 0;
}

StoreFilesAsOpen::StoreFilesAsOpen(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(path + QLatin1String(suffix));
        // A file that cannot be opened is left out, so putBack() will not create it.
        if (f.open(QIODevice::ReadOnly))
            m_files.insert(f.fileName(), f.readAll());
    }
}

bool StoreFilesAsOpen::putBack() const
{
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        QFile f(it.key());
        // Truncating leaves no tail of a longer file. The first failure stops the loop, with
        // earlier files already rewritten.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

} // namespace quillora::test
