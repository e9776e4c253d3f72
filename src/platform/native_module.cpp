/*
 * Finds the program's own shared libraries and looks up functions in them at run time. resolve()
 * works out a library's path, loads it and keeps the answer; failed() reads what resolve()
 * recorded and loads nothing itself. One mutex guards this state and is held through the load, so
 * a second thread asking for the same symbol waits for the first one's answer.
 */
#include "platform/native_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_LOGGING_CATEGORY(lcNativeModule, "quillora.modules", QtInfoMsg)

namespace quillora::native_module {

namespace {

struct Entry
{
    QFunctionPointer function = nullptr;
    QString error;
};

// What each module answered, failures included, so a feature asks as often as it likes and a
// missing module is reported once.
struct Loaded
{
    QMutex mutex;
    QString testFolder;
    QHash<QByteArray, Entry> entries; // by "name/symbol"
    QSet<QByteArray> failed;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

QString pathIn(const QString &testFolder, const char *name)
{
    const QString file = QStringLiteral("libquillora_%1.so").arg(QLatin1String(name));
    if (!testFolder.isEmpty())
        return QDir(testFolder).filePath(file);
    const QString appDir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const QString installed
        = QDir(appDir).filePath(QStringLiteral(QUILLORA_MODULES_FROM_BINDIR "/") + file);
    const QString buildDir = QFileInfo(QStringLiteral(QUILLORA_BUILD_DIR)).canonicalFilePath();
    // The built module is used only when the installed one is absent and the program runs from
    // inside the build folder. The added slash keeps /src/build2 from matching /src/build.
    if (QFileInfo::exists(installed) || buildDir.isEmpty()
        || !appDir.startsWith(buildDir + QLatin1Char('/')))
        return installed;
    return QStringLiteral(QUILLORA_MODULES_BUILT "/") + file;
}

} // namespace

QString path(const char *name)
{
    Loaded &state = loaded();
    QMutexLocker lock(&state.mutex);
    return pathIn(state.testFolder, name);
}

void setFolderForTesting(const QString &folder)
{
    Loaded &state = loaded();
    QMutexLocker lock(&state.mutex);
    state.testFolder = folder;
    // Without this, resolve() would go on answering from the previous folder.
    state.entries.clear();
    state.failed.clear();
}

QFunctionPointer resolve(const char *name, const char *symbol, QString *error)
{
    Loaded &state = loaded();
    QMutexLocker lock(&state.mutex);
    const QByteArray key = QByteArray(name) + '/' + symbol;
    auto it = state.entries.find(key);
    if (it == state.entries.end()) {
        // Destroying a QLibrary does not unload its library, so the cached function pointer
        // outlives this object.
        QLibrary module(pathIn(state.testFolder, name));
        Entry entry {module.resolve(symbol), {}};
        if (!entry.function) {
            entry.error = module.errorString();
            // Kept by module name alone: one missing symbol marks the module failed, even if its
            // others resolve.
            state.failed.insert(name);
            qCWarning(lcNativeModule).noquote()
                << "the module" << name << "did not load:" << entry.error;
        }
        it = state.entries.insert(key, entry);
    }
    if (error)
        *error = it->error;
    return it->function;
}

bool failed(const char *name)
{
    Loaded &state = loaded();
    QMutexLocker lock(&state.mutex);
    return state.failed.contains(name);
}

} // namespace quillora::native_module
