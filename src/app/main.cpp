#include "app/intent_entry.h"
#include "app/program.h"
#include "app/script_command_line.h"
#include "foundation/freed_memory.h"
#include "ui/web_profile.h"

#include <QCoreApplication>

using namespace quillora;

int main(int argc, char *argv[])
{
    keepHeapThresholds();
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    // "quillora ask", "continue" and "script" answer on the terminal and open no window.
    if (isIntentCommandLine(argc, argv))
        return runIntentCommandLine(argc, argv);
    if (isScriptCommandLine(argc, argv))
        return runScriptCommandLine(argc, argv);
    prepareWebPages();
    return runProgram(argc, argv);
}
