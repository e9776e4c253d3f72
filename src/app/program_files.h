#pragma once

// The programs behind `quillora`, installed beside it: the launcher runs the command line's
// for a command and the window's otherwise. The command line's links no window library, so a
// command starts without loading them.
namespace quillora::program_files {

inline constexpr char kWindow[] = "quillora-window";
inline constexpr char kCommandLine[] = "quillora-cli";

} // namespace quillora::program_files
