#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace quillora {

// The program's own exit statuses; the command forms add theirs (see intent_command.h).
namespace exit_status {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // an opened file was refused, the bus refused the service or the hand-over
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

} // namespace quillora
