/*
 * Reads files into memory under a byte cap, and makes the owner-only folders and spare names used
 * in keeping such files. For a path on disk the read opens first and judges afterwards, so type,
 * size and bytes all come from one descriptor. Failures are returned as a status with a text and
 * are not logged here. No state is kept between calls.
 */
#include "platform/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

RegularFileRead failed(RegularFileRead::Status status, const QString &error)
{
    return {status, {}, error};
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString asideName(const QString &path, std::initializer_list<const char *> suffixes)
{
    const QString base = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    auto taken = [&](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const char *suffix : suffixes) {
            if (QFileInfo::exists(name + QLatin1String(suffix)))
                return true;
        }
        return false;
    };
    QString target = base;
    // The time in the name counts whole seconds, so a second file set aside within the same second
    // gets "-2", the next "-3".
    for (int n = 2; taken(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes, Overflow overflow)
{
    // Resources compiled into the binary are regular by construction.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile file(path);
        if (!file.exists())
            return failed(RegularFileRead::Status::Missing, QStringLiteral("no such resource"));
        if (!file.open(QIODevice::ReadOnly))
            return failed(RegularFileRead::Status::Unreadable, file.errorString());
        // As much as it holds, and one byte more to tell it is whole: a read of the cap would
        // allocate the cap, megabytes for a file of a few hundred bytes.
        QByteArray data = file.read(std::min(maxBytes, file.size()) + 1);
        // With a cap of 100, a resource of 250 bytes yields 101 here: it is refused, or cut back
        // to 100.
        if (data.size() > maxBytes) {
            if (overflow == Overflow::Refuse)
                return failed(RegularFileRead::Status::TooLarge,
                    QStringLiteral("larger than %1 bytes").arg(maxBytes));
            data.truncate(maxBytes);
        }
        return {RegularFileRead::Status::Ok, data, {}};
    }

    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied at once, since the calls that build the result may overwrite errno.
        const int code = errno;
        return failed(
            code == ENOENT ? RegularFileRead::Status::Missing : RegularFileRead::Status::Unreadable,
            systemError(code));
    }
    // Closes the descriptor on every return below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return failed(RegularFileRead::Status::Unreadable, systemError(errno));
    if (!S_ISREG(st.st_mode))
        return failed(RegularFileRead::Status::NotRegular, QStringLiteral("not a regular file"));
    if (st.st_size > maxBytes && overflow == Overflow::Refuse)
        return failed(RegularFileRead::Status::TooLarge,
            QStringLiteral("larger than %1 bytes").arg(maxBytes));

    // One byte past the cap is asked for: the file may have grown since fstat.
    const qint64 wanted = maxBytes + (overflow == Overflow::Refuse ? 1 : 0);
    QByteArray data;
    // The spare byte lets the loop meet the end without growing the buffer: 300 bytes under a cap
    // of 1000 get a buffer of 301, one read of 300 and one of 0.
    data.resize(qsizetype(std::min<qint64>(wanted, std::max<qint64>(st.st_size, 0) + 1)));
    qint64 got = 0;
    while (got < wanted) {
        // Full here means the file holds more than fstat told, as files under /proc that report
        // size 0 do: 1 byte grows to 4098, never past wanted. Without room the read would ask for
        // 0 bytes and pass for the end.
        if (got == data.size())
            data.resize(qsizetype(std::min<qint64>(wanted, data.size() * 2 + 4096)));
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(RegularFileRead::Status::Unreadable, systemError(errno));
        }
        if (n == 0)
            break;
        got += n;
    }
    // Only Refuse gets here, as Truncate never asks for more than the cap.
    if (got > maxBytes)
        return failed(RegularFileRead::Status::TooLarge,
            QStringLiteral("larger than %1 bytes").arg(maxBytes));
    data.truncate(qsizetype(got));
    return {RegularFileRead::Status::Ok, data, {}};
}

bool makeOwnerFolder(const QString &dir)
{
    // Cleaned so that a trailing slash or ".." cannot mislead the step to the parent.
    const QString absolute = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != absolute && !makeOwnerFolder(parent))
        return false;
    // If another process made the folder in the meantime, mkdir fails but the second look still
    // counts it as there.
    return ::mkdir(QFile::encodeName(absolute).constData(), 0700) == 0
        || QFileInfo(absolute).isDir();
}

} // namespace quillora
