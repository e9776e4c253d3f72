#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace quillora {

// Reads a file the program did not write itself (deployment overrides, settings, the secrets
// fallback, a store's header) without trusting what lies at the path: only a regular file is
// read, and never more than a cap. A FIFO or a device is refused at once instead of blocking or
// filling memory; the type is checked on the opened descriptor, so the file cannot be swapped
// between the check and the read.
struct RegularFileRead
{
    enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };

    Status status = Status::Missing;
    QByteArray data;
    QString error; // why it was not read, for logs; empty when Ok

    [[nodiscard]] bool ok() const { return status == Status::Ok; }
};

enum class Overflow {
    Refuse, // a file larger than the cap is TooLarge
    Truncate // only the first bytes up to the cap are read (a header)
};

// Creates the folder, and each missing folder above it, readable by the owner only (0700)
// whatever the umask; true when the folder is there.
bool makeOwnerFolder(const QString &dir);

// A free name beside the file for moving it aside, never overwriting an earlier one:
// "<path>.unreadable-<UTC time>[-n]"; a name is taken while it, or it with one of the
// suffixes, exists.
[[nodiscard]] QString asideName(
    const QString &path, std::initializer_list<const char *> suffixes = {});

[[nodiscard]] RegularFileRead readRegularFile(
    const QString &path, qint64 maxBytes, Overflow overflow = Overflow::Refuse);

} // namespace quillora
