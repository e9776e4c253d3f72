// The window light and dark at its size, with fixture counts, and the settings sheet, written
// under screenshots/window in the build folder so they can be looked at.
#include "foundation/global_keys.h"
#include "hud/container_manager.h"
#include "ui/theme.h"
#include "window/three_store.h"
#include "window_test_helper.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Renders the root view over fixture data in light and dark and saves each picture as a PNG named
// after its row and theme. The fixtures are stored once, before the first row. Each picture gets a
// fresh QQuickView, while the theme, the settings flag and the content page sit in shared objects
// that are set before the view is made. The imports here pull in the static QML plugins for it.
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

using namespace quillora;

class TstWindowScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls settles its style when it is first loaded, so this comes before any
        // view.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        test::WindowTestHelper fixtures;
        // Bots left from an earlier run would change the counts in the pictures.
        fixtures.removeAllBots();
        fixtures.addBots(QStringLiteral("templet"), 4);
        fixtures.addBots(QStringLiteral("conversaion"), 7);
        fixtures.addBots(QStringLiteral("star"), 2);
        fixtures.storeUser(true);
        test::WindowTestHelper::loadSecrets();
    }

    void screen_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("window") << false << false;
        QTest::newRow("settings") << true << false;
        // The defaults of new conversations at the sheet's end.
        QTest::newRow("settings-parameters") << true << true;
        // A banner raised while the sheet is open shows over it.
        QTest::newRow("settings-banner") << true << false;
    }
    void screen()
    {
        QFETCH(bool, settings);
        QFETCH(bool, scrolled);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        for (const bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            GlobalKeys::shared().setShowSettings(false);
            ThreeStore::shared().setContentID(std::nullopt);
            QQuickView view;
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(1000, 940);
            view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Window/RootView.qml")));
            QCOMPARE(view.status(), QQuickView::Ready);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            GlobalKeys::shared().setShowSettings(settings);
            // The banner row has the same flags as the plain settings row; the ending of its name
            // is what raises the banner.
            if (name.endsWith(QLatin1String("-banner"))) {
                QTest::qWait(300); // the sheet is open
                ContainerManager::showHUDMessage(
                    QStringLiteral("✅ 已保存"), std::nullopt, std::nullopt, false, 10.0);
            }
            QTest::qWait(700); // the counts arrive and the sheet's entry settles
            if (scrolled) {
                auto *scroll
                    = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("settingsScroll"));
                QVERIFY(scroll);
                auto *flick = scroll->property("contentItem").value<QQuickItem *>();
                QVERIFY(flick);
                // Scrolls to the very end: a content height of 1500 in a flickable 800 high gives
                // a contentY of 700.
                flick->setProperty(
                    "contentY", flick->property("contentHeight").toReal() - flick->height());
                QTest::qWait(100);
            }
            const QImage image = view.grabWindow();
            // The grab is in device pixels: at a ratio of 2 the picture is 2000 by 1880.
            QCOMPARE(image.size(), QSize(1000, 940) * view.devicePixelRatio());
            const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + name
                + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QVERIFY(image.save(path));
            qInfo("wrote %s", qPrintable(path));
            // One pixel tells the themes apart: lightness runs from 0 to 255, and below 128 it has
            // to be the dark round.
            QCOMPARE(image.pixelColor(600, 400).lightness() < 128, dark);
            GlobalKeys::shared().setShowSettings(false);
            // The banner is raised through static calls and not through this view, so it is
            // dismissed before the next picture.
            ContainerManager::dismissHUDContainers();
        }
    }
};

QTEST_MAIN(TstWindowScreenshots)
#include "tst_window_screenshots.moc"
