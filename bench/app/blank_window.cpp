// The yardsticks of the start-up benchmark, saying when their first frame is on screen in the
// same words as the program: by default a Qt Quick Controls window of the program's size in
// its style and font with one line of text (compiled QML, like the program's); with --bare an
// empty QQuickWindow with no QML engine at all, the lower bound of any Qt Quick program.
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <memory>

Q_LOGGING_CATEGORY(lcStartup, "quillora.startup", QtInfoMsg)

namespace {

void sayFirstFrame(QQuickWindow *window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool said = false;
        if (!said) {
            said = true;
            qCDebug(lcStartup) << "first frame";
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--bare"))) {
        QQuickWindow window;
        window.resize(1000, 940);
        sayFirstFrame(&window);
        window.show();
        return QGuiApplication::exec();
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject *root) {
        if (auto *window = qobject_cast<QQuickWindow *>(root))
            sayFirstFrame(window);
    });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Bench/Blank/qml/BlankWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
