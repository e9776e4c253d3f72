/*
 * Runs the QML view tests with the HUD plugin linked in, giving their engine an import path, a
 * data folder and a helper that sends banners from a worker thread.
 */
#include "hud/container_manager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <thread>

Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

namespace {

// What the view tests need beyond QML: a banner sent from another thread.
class HudTestHelper : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void sendFromWorker(const QString &title)
    {
        std::thread worker([title] { quillora::ContainerManager::showHUDMessage(title); });
        // Once this returns, the banner is sent but not yet shown; QML must let the event loop run
        // first.
        worker.join();
    }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Quillora.HudTest", 1, 0, "HudTestHelper", new HudTestHelper);
        engine->rootContext()->setContextProperty(
            QStringLiteral("testDataFolder"), QUrl::fromLocalFile(QStringLiteral(HUD_TEST_DATA)));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_hud_quick, Setup)
#include "tst_hud_quick.moc"
