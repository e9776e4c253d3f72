#include "foundation/logging.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillora"));
    QGuiApplication::setApplicationName(QStringLiteral("quillora"));
    qCInfo(lcApp) << "Quillora started; the window is not built yet.";
    return 0;
}
