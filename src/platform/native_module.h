#pragma once

#include <QString>
#include <QtGlobal>

namespace quillora::native_module {

// Optional features whose native libraries the first frame does not need (the web engine,
// audio, HEIF pictures, code highlighting, ...) live in modules of their own,
// libquillora_<name>.so, loaded on first use so the program starts without those libraries.

// Installed, a module sits at a fixed place relative to the program; a program run from the
// build tree takes the one built there.
[[nodiscard]] QString path(const char *name);
// Tests: the folder modules are looked up in instead (one without them shows each feature's
// failure); empty restores the usual places. Either way every module is looked up afresh.
void setFolderForTesting(const QString &folder);

// Loads the module and resolves its entry point; null, with a warning logged once and *error
// set, when it cannot. The answer is kept: a loaded module stays for the rest of the process,
// and a missing one is not looked for again. Any thread.
[[nodiscard]] QFunctionPointer resolve(
    const char *name, const char *symbol, QString *error = nullptr);
// Whether the module was asked for and could not be had.
[[nodiscard]] bool failed(const char *name);

template<typename Function>
[[nodiscard]] Function entry(const char *name, const char *symbol, QString *error = nullptr)
{
    return reinterpret_cast<Function>(resolve(name, symbol, error));
}

// The object a module's entry point `Interface *symbol()` answers; null when it cannot load.
template<typename Interface> [[nodiscard]] Interface *load(const char *name, const char *symbol)
{
    const auto get = entry<Interface *(*)()>(name, symbol);
    return get ? get() : nullptr;
}

} // namespace quillora::native_module
