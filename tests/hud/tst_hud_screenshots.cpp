/*
 * Draws banners, a sheet and a shadowed tile in one real window, saves each result as a PNG and
 * checks the pixels. The banner tests follow one pattern: grab the window before, send banners,
 * grab again after the animations, then count changed pixels in a central rectangle. The window,
 * the target and the application palette are shared between tests, so each test has to clear up
 * what it showed before the next takes its baseline.
 */
#include "hud/container_manager.h"
#include "hud/hud_target.h"
#include "hud/sheet_model.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;

// Renders banners and the sheet offscreen to PNG files under the build folder, so they can be
// looked at; checks that something was drawn where they are.
class TstHudScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void banners();
    void bannerInSheet();
    void bannersInDarkMode();
    void viewShadow();

private:
    QImage grab(const QString &name);
    // One window serves the whole run; initTestCase() creates it once, before the first test.
    std::unique_ptr<QQuickView> m_view;
    QString m_folder = QStringLiteral(SCREENSHOT_FOLDER);
};

void TstHudScreenshots::initTestCase()
{
    QDir().mkpath(m_folder);
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(HUD_TEST_DATA "/ScreenshotScene.qml")));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->show();
    // Grabs and animations depend on a window that is really on screen, so the tests wait for it
    // here.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

QImage TstHudScreenshots::grab(const QString &name)
{
    QTest::qWait(900); // entry animations settle
    QImage image = m_view->grabWindow();
    const QString path = m_folder + QLatin1Char('/') + name;
    // A failed write only warns, because the pixel checks work on the image in memory.
    if (!image.save(path))
        qWarning("could not write %s", qPrintable(path));
    qInfo("wrote %s", qPrintable(path));
    return image;
}

// Both images must have the same size and contain the area. QRect's bottom() and right() are the
// last row and column inside it, so the loops include them: a 60 by 40 area compares 2400 pixels.
static int differingPixels(const QImage &image, const QImage &before, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != before.pixel(x, y))
                ++count;
        }
    }
    return count;
}

void TstHudScreenshots::banners()
{
    const QImage before = m_view->grabWindow();
    const QUrl icon = QUrl::fromLocalFile(QStringLiteral(HUD_TEST_DATA "/check.svg"));
    // A 30 second delay keeps the banners up well past the 900 ms wait in grab().
    ContainerManager::showHUDMessage(QStringLiteral("拷贝成功"), std::nullopt, icon, false, 30);
    ContainerManager::showHUDMessage(QStringLiteral("开始朗读"),
        QStringLiteral("朗读完成后会自动停止"), std::nullopt, false, 30);
    ContainerManager::showHUDMessage(
        QStringLiteral("正在上传图片…"), std::nullopt, std::nullopt, true, 30);
    ContainerManager::showHUDMessage(QStringLiteral("⚠️ 登录已过期，请重新登陆"),
        std::nullopt, std::nullopt, false, 30);
    const QImage image = grab(QStringLiteral("hud-banners.png"));
    QCOMPARE(image.size(), m_view->size() * m_view->devicePixelRatio());
    // The banners sit in the middle of the window: most of the area there has changed.
    const QRect middle(image.width() / 2 - 40, image.height() / 2 - 80, 80, 160);
    // The area is 80 by 160, or 12800 pixels, so more than 6400 must differ.
    QVERIFY(differingPixels(image, before, middle) > middle.width() * middle.height() / 2);
    ContainerManager::dismissHUDContainers();
}

void TstHudScreenshots::bannerInSheet()
{
    QMetaObject::invokeMethod(m_view->rootObject(), "presentProfile");
    // The sheet becomes the banner target some time after it is asked for; sending earlier would
    // put the banner in the window instead.
    QTRY_VERIFY(hudContainerName() != appContainerName());
    // Lets the sheet settle before the baseline, so that its own opening movement is not counted
    // as a drawn banner.
    QTest::qWait(300);
    const QImage before = m_view->grabWindow();
    ContainerManager::showHUDMessage(QStringLiteral("保存成功"), std::nullopt,
        QUrl::fromLocalFile(QStringLiteral(HUD_TEST_DATA "/check.svg")), false, 30);
    const QImage image = grab(QStringLiteral("hud-sheet.png"));
    const QRect middle(image.width() / 2 - 30, image.height() / 2 - 20, 60, 40);
    QVERIFY(differingPixels(image, before, middle) > middle.width() * middle.height() / 2);
    VelitraGlobalKeys::shared().dismissSheet();
    // Waits until the window is the target again, or the next test's banners could go to the
    // closing sheet.
    QTRY_COMPARE(hudContainerName(), appContainerName());
}

void TstHudScreenshots::bannersInDarkMode()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2c));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    QGuiApplication::setPalette(dark);
    m_view->rootObject()->setProperty("dark", true);
    // Taken after the switch to dark colours; an earlier baseline would differ everywhere and the
    // check would pass without banners.
    const QImage before = m_view->grabWindow();
    ContainerManager::showHUDMessage(
        QStringLiteral("开始朗读"), std::nullopt, std::nullopt, false, 30);
    ContainerManager::showHUDMessage(QStringLiteral("❌ 出错啦！"),
        QStringLiteral("网络连接已断开，请稍后再试"), std::nullopt, false, 30);
    const QImage image = grab(QStringLiteral("hud-banners-dark.png"));
    const QRect middle(image.width() / 2 - 30, image.height() / 2 - 40, 60, 80);
    QVERIFY(differingPixels(image, before, middle) > middle.width() * middle.height() / 2);
    ContainerManager::dismissHUDContainers();
    // An empty palette brings back the default colours for later tests.
    QGuiApplication::setPalette(QPalette());
}

void TstHudScreenshots::viewShadow()
{
    // The shadow's effect is made only once a view asks for one; it must still draw. Shadows
    // need shader effects: run this under a display with OpenGL to see it.
    if (m_view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        QSKIP("the software renderer draws no shadows");
    m_view->rootObject()->setProperty("dark", false);
    QMetaObject::invokeMethod(m_view->rootObject(), "showShadowedTile");
    const QImage image = grab(QStringLiteral("hud-shadow.png"));
    const qreal dpr = m_view->devicePixelRatio();
    const QPoint centre(m_view->width() / 2, m_view->height() / 2);
    // Points are in logical pixels and the image in device pixels, hence the factor: at a ratio of
    // 2, an offset of 50 becomes 100 image rows.
    const QColor below = image.pixelColor((centre + QPoint(0, 40 + 10)) * dpr);
    const QColor away = image.pixelColor((centre + QPoint(0, 200)) * dpr);
    // The shadow must be clearly red just below the tile, while the spot 200 pixels from the
    // centre stays nearly neutral. Checking both rules out a scene that is red all over.
    QVERIFY2(below.red() > below.green() + 60 && qAbs(away.red() - away.green()) < 20,
        qPrintable(QStringLiteral("shadow %1, background %2").arg(below.name(), away.name())));
    QMetaObject::invokeMethod(m_view->rootObject(), "dismissShadowedTile");
}

QTEST_MAIN(TstHudScreenshots)
#include "tst_hud_screenshots.moc"
