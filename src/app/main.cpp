#include "app/intent_entry.h"
#include "app/program.h"

#include <QCoreApplication>

using namespace quillora;

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    // "quillora ask" and "quillora continue" answer on the terminal and open no window.
    if (isIntentCommandLine(argc, argv))
        return runIntentCommandLine(argc, argv);
    return runProgram(argc, argv);
}
