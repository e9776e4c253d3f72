// The window's views under Qt Quick Test, offscreen, over the program's store in the test's
// own home folder.
#include "window_test_helper.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        quillora::test::WindowTestHelper::loadSecrets();
        qmlRegisterSingletonInstance(
            "Quillora.WindowTest", 1, 0, "WindowTest", new quillora::test::WindowTestHelper);
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_window_quick, Setup)
#include "tst_window_quick.moc"
