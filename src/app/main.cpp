/*
 * Ends with the command line's status if there is one; otherwise prepares web pages before running
 * the program.
 */
#include "app/intent_entry.h"
#include "app/program.h"
#include "ui/web_profile.h"

using namespace quillora;

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = startAndRunCommandLine(argc, argv, QUILLORA_VERSION))
        return *status;
    prepareWebPages();
    return runProgram(argc, argv);
}
