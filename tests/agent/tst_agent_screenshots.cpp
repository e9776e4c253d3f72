// The agent screen light and dark at the window's size, waiting, mid-run, final and failed,
// written under screenshots/agent in the build folder so they can be looked at.
#include "scripted_auto_gpt.h"
#include "ui/theme.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the plugin of a statically linked QML module; without the reference the linker may drop
// it and the import in the scene would fail.
Q_IMPORT_QML_PLUGIN(Quillora_AgentPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;

class TstAgentScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
    }

    void screen_data()
    {
        QTest::addColumn<QList<QVariantMap>>("steps");
        // The keys are the ones ScriptedAutoGPT::push looks up; a key left out becomes an absent
        // text of the step.
        const QVariantMap search {{"action", "search"}, {"action_input", "三阶魔方 世界纪录"},
            {"observation", "Max Park set the 3x3x3 world record of 3.13 seconds in 2023."}};
        const QVariantMap calculate {{"thought", "Let me check the average."},
            {"action", "calculator"}, {"action_input", "(3.5+1.5)*2"}, {"observation", "10"}};
        const QVariantMap final {{"thought", "I now know the final answer"},
            {"final_answer", "三阶魔方世界记录由 Max Park 保持，用时 3.13 秒。"}};
        QTest::newRow("waiting") << QList<QVariantMap> {};
        QTest::newRow("mid-run") << QList<QVariantMap> {search, calculate};
        QTest::newRow("final") << QList<QVariantMap> {search, calculate, final};
        QTest::newRow("error") << QList<QVariantMap> {
            search, QVariantMap {{"error", "已达到最大步数"}}};
    }
    void screen()
    {
        QFETCH(QList<QVariantMap>, steps);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Each theme gets its own agent and view, so the second picture starts without steps. The
        // theme object is shared and is set before the scene loads.
        for (const bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            // Declared before the view and so destroyed after it: the scene never outlives the
            // agent it shows.
            ScriptedAutoGPT agent;
            QQuickView view;
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            // Has to come before setSource, which creates the root object with these values.
            view.setInitialProperties(
                {{QStringLiteral("autoGPT"), QVariant::fromValue<QObject *>(&agent)}});
            view.resize(1000, 940);
            view.setSource(QUrl::fromLocalFile(QStringLiteral(AGENT_TEST_DATA "/AgentScene.qml")));
            QCOMPARE(view.status(), QQuickView::Ready);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // Pushed only once the window is exposed, so the steps arrive in a live scene as they
            // do during a run.
            for (const QVariantMap &step : steps)
                agent.push(step);
            QTest::qWait(600); // the cards' entry and the scrolling settle
            const QImage image = view.grabWindow();
            // The grabbed image is in device pixels: at a ratio of 2 it measures 2000 by 1880.
            QCOMPARE(image.size(), QSize(1000, 940) * view.devicePixelRatio());
            const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + name
                + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QVERIFY(image.save(path));
            qInfo("wrote %s", qPrintable(path));
            // A pixel near the corner stands for the background. Lightness runs from 0 to 255, so
            // below 128 counts as dark, which shows that the theme reached the scene.
            QCOMPARE(image.pixelColor(2, 2).lightness() < 128, dark);
        }
    }
};

QTEST_MAIN(TstAgentScreenshots)
#include "tst_agent_screenshots.moc"
