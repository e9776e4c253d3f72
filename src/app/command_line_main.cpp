#include "app/intent_entry.h"
#include "app/intents/intent_command.h"

#include <cstdio>

using namespace quillora;

// `quillora ask`, `continue` and `script`, run by the launcher: no window library is linked.
int main(int argc, char *argv[])
{
    if (const std::optional<int> status = startAndRunCommandLine(argc, argv, QUILLORA_VERSION))
        return *status;
    std::fputs("quillora-cli: 用法：quillora ask|continue|script …\n", stderr);
    return command_status::kUsage;
}
