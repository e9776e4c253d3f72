#pragma once

#include <QString>

namespace quillora::test {

// What a hostile user or a broken system can leave where the program expects a file.
enum class HostileFile {
    Fifo, // a named pipe nobody writes to: a plain read waits for ever
    DevZero, // a link to /dev/zero: a plain read never ends and fills memory
    Oversized, // a regular file far past any real one
};

// Puts that kind of file at path (replacing nothing: the path must be free). Returns false
// when the system refused.
bool makeHostileFile(
    HostileFile kind, const QString &path, qint64 oversizedBytes = 64 * 1024 * 1024);

} // namespace quillora::test
