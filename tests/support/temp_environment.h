#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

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

// Points this process (and the children it starts) at `home` for settings, data and caches, and
// at a session bus where nothing answers: a benchmark never touches the user's files.
inline void useThrowawayHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
}

} // namespace quillora::test
