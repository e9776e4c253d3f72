#pragma once

#include <QTemporaryDir>

namespace quillora::test {

// A folder that lives as long as the test object; tests put stores and files here.
class TempEnvironment
{
public:
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace quillora::test
