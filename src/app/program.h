#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace quillora {

class CoreDataStack;
class SettingsStore;

// The program's own exit statuses; the command forms add theirs (see intent_command.h).
namespace exit_status {
inline constexpr int kOk = 0;
inline constexpr int kFailed
    = 1; // an opened file was refused, the bus refused the service or the hand-over
inline constexpr int kUsage = 2; // an unknown option or a missing value
} // namespace exit_status

// What `quillora [--stay] [FILES…]` asks for.
struct ProgramArguments
{
    bool stay = false;
    QStringList files;
};

// Reads the program's options without any application object, so that --help, --version and a
// bad option need no display. Help and version go to `out`, a usage error to `err`; the status
// to leave with comes back for those, nothing when the program is to run.
[[nodiscard]] std::optional<int> parseProgramArguments(
    const QStringList &arguments, ProgramArguments &parsed, QTextStream &out, QTextStream &err);

// Runs the program: hands the opened files and links to the running instance when there is one;
// otherwise start-up, the service on the session bus, the window and the opened files, until the
// window closes. Returns the exit status.
int runProgram(int argc, char *argv[]);

// The parts of its start that tests reach on their own.

// The command line's file and URL arguments as URLs, relative paths taken from `workingDir`.
QList<QUrl> openedUrls(const QStringList &arguments, const QString &workingDir);

// What the user must know about the store (its file moved aside, kept in memory, read only)
// goes to `show` now, when there is something, and again when it changes: the check of a file
// opened after a clean end runs beside the start and may find it broken.
void reportStoreNotices(CoreDataStack &store, std::function<void(const QString &notice)> show);

// A settings file that could not be read (and where it was moved) goes to `show`, when there is
// one.
void reportSettingsNotice(
    const SettingsStore &settings, const std::function<void(const QString &notice)> &show);

// Start-up leaves garbage behind: objects its QML made and dropped, heap pages freed in the middle
// of the heap (the parsed catalogues, the store's first reads). A while after the window's first
// frame, when the rest of the lists has been read, the engine collects once and the freed pages go
// back to the system.
inline constexpr std::chrono::milliseconds kStartupSettled {2000};
void releaseStartupGarbage(
    QQmlEngine &engine, QQuickWindow &window, std::chrono::milliseconds settled = kStartupSettled);

} // namespace quillora
