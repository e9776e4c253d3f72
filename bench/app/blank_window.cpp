// The yardstick of the start-up benchmark: an empty Qt Quick window of the program's size that
// says when its first frame is on screen, in the same words as the program.
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcStartup, "quillora.startup", QtInfoMsg)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1000, 940);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&window] {
        static bool said = false;
        if (!said) {
            said = true;
            qCDebug(lcStartup) << "first frame";
        }
    });
    window.show();
    return QGuiApplication::exec();
}
