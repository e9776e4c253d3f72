#pragma once

#include <QtGlobal>

namespace quillora::test {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
qint64 processStatusKiB(const char *field);

} // namespace quillora::test
