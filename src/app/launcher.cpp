// `quillora`: picks the program for the arguments and becomes it. Plain C++ on the C library
// only, so the window pays one small exec and a command never loads the window's libraries.
#include "app/program_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string.h>
#include <unistd.h>

namespace {

bool isCommand(int argc, char *argv[])
{
    if (argc < 2)
        return false;
    for (const char *command : {"ask", "continue", "script"}) {
        if (std::strcmp(argv[1], command) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *program = isCommand(argc, argv) ? quillora::program_files::kCommandLine
                                                : quillora::program_files::kWindow;
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    char *slash = length > 0 && length < ssize_t(sizeof path)
        ? static_cast<char *>(::memrchr(path, '/', length))
        : nullptr;
    if (!slash || std::size_t(slash - path) + 1 + std::strlen(program) >= sizeof path) {
        std::fprintf(stderr, "quillora: 找不到程序所在的文件夹\n");
        return 127;
    }
    std::strcpy(slash + 1, program);
    // argv[0] stays as the user typed it: the commands name themselves by it.
    execv(path, argv);
    std::fprintf(stderr, "quillora: 无法启动 %s：%s\n", path, std::strerror(errno));
    return 127;
}
