#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace quillora::test {

// The tmpfs that with_private_mount.sh made in a mount namespace of the test's own; empty when
// the test runs without one.
[[nodiscard]] QString privateMount();

// Remounts that file system read-only, which refuses every write, root's too.
[[nodiscard]] bool remountReadOnly(const QString &mount);

// The bytes of a store's file, WAL and index as they lie while the store is open. Written back
// after the store has closed (and SQLite removed its journal), they are what a kill leaves.
class StoreFilesAsOpen
{
public:
    explicit StoreFilesAsOpen(const QString &path);
    [[nodiscard]] bool putBack() const;

private:
    QHash<QString, QByteArray> m_files;
};

} // namespace quillora::test
