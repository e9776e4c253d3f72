// The agent screen under Qt Quick Test, offscreen, over a scripted agent.
#include "scripted_auto_gpt.h"
#include "ui/theme.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Quillora_AgentPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

namespace {

// Quick Test calls these slots by name: the first once the application exists, so the style is set
// before any controls load, the second for each engine.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Lets the QML tests create the scripted agent themselves and push steps into it.
        qmlRegisterType<ScriptedAutoGPT>("Quillora.AgentTest", 1, 0, "ScriptedAutoGPT");
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_agent_view, Setup)
#include "tst_agent_view.moc"
