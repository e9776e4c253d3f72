// The program's window as main() opens it: its sizes, the application menu with the update
// check, no QML warning, and pictures light and dark under screenshots/app in the build folder.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "foundation/deployment.h"
#include "platform/updater.h"
#include "support/fake_product_server.h"
#include "ui/theme.h"
#include "window/window_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

QStringList &warnings()
{
    static QStringList list;
    return list;
}

QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings().append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// The optional features' libraries already in this process: each comes with its module (and
// the module's own file) when the feature is first used; Qt's graphical effects and their
// shader compiler come with the first message that casts a shadow.
QStringList optionalLibrariesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    const QByteArray mapped = maps.readAll();
    QStringList found;
    for (const char *library : {"libquillora_", "libQt6WebEngine", "libQt6Multimedia", "libpocketsphinx",
             "libsphinxbase", "libheif", "libsource-highlight", "libboost_regex", "libgsl", "libqrencode",
             "libQt6ShaderTools", "GraphicalEffects"}) {
        if (mapped.contains(library))
            found << QString::fromLatin1(library);
    }
    return found;
}

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstSizeFitsTheScreen_data();
    void firstSizeFitsTheScreen();
    void windowOpensWithItsSizes_data();
    void windowOpensWithItsSizes();
    void updateItemFollowsTheUpdater();
    void closedSheetsLoadNothing();
    void screenshots();

private:
    QQuickWindow *open(QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck);
    static QObject *updateItem(QQuickWindow *window);

    QNetworkAccessManager m_network;
};

void TstMainWindow::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    previousHandler = qInstallMessageHandler(collectWarnings);
}

void TstMainWindow::init()
{
    warnings().clear();
}

void TstMainWindow::cleanup()
{
    // Any warning while the window lived fails the test that opened it.
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join(QLatin1Char('\n'))));
}

QQuickWindow *TstMainWindow::open(QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck)
{
    QQuickWindow *window = openMainWindow(engine, updateCheck);
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

QObject *TstMainWindow::updateItem(QQuickWindow *window)
{
    QObject *bar = window->property("menuBar").value<QObject *>();
    return bar ? bar->findChild<QObject *>(QStringLiteral("checkForUpdates")) : nullptr;
}

void TstMainWindow::firstSizeFitsTheScreen_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("room to spare") << QSize(1920, 1080) << QSize(1000, 940);
    QTest::newRow("exactly the default") << QSize(1000, 940) << QSize(1000, 940);
    QTest::newRow("a low screen") << QSize(1366, 728) << QSize(1000, 728);
    QTest::newRow("below the minimum, the minimum holds") << QSize(640, 480) << QSize(700, 680);
}

void TstMainWindow::firstSizeFitsTheScreen()
{
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    QCOMPARE(initialWindowSize(available), size);
}

void TstMainWindow::windowOpensWithItsSizes_data()
{
    QTest::addColumn<bool>("loadedAhead");
    QTest::newRow("loaded when opened") << false;
    // As the program opens it: compiled on the loader thread while start-up goes on.
    QTest::newRow("loaded ahead") << true;
}

void TstMainWindow::windowOpensWithItsSizes()
{
    QFETCH(bool, loadedAhead);
    CheckForUpdatesViewModel noUpdates(nullptr, {});
    QQmlApplicationEngine engine;
    if (loadedAhead)
        startLoadingMainWindow(engine);
    QQuickWindow *window = open(engine, &noUpdates);
    QVERIFY(window);
    // What loaded ahead is let go once the window has it.
    QCOMPARE(engine.findChildren<QQmlComponent *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    QVERIFY(engine.networkAccessManagerFactory());
    QCOMPARE(window->minimumSize(), QSize(700, 680));
    QCOMPARE(window->size(), initialWindowSize(window->screen()->availableGeometry().size()));
    // No upper bound.
    QCOMPARE(window->maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
    QObject *item = updateItem(window);
    QVERIFY(item);
    QCOMPARE(item->property("text").toString(), QStringLiteral("🚀检查更新…"));
    // Without a feed the item stays disabled.
    QCOMPARE(item->property("enabled").toBool(), false);
}

void TstMainWindow::updateItemFollowsTheUpdater()
{
    FakeProductServer feed;
    QVERIFY(feed.start());
    feed.setResponse(QStringLiteral("/feed.json"),
                     FakeAnswer::json(QJsonObject{{QStringLiteral("version"), QStringLiteral("0.0.1")}}));
    Deployment deployment;
    deployment.updateFeedUrl = feed.baseUrl(QStringLiteral("/feed.json")).toString();
    Updater *updater = makeUpdater(deployment, QStringLiteral("1.0.0"), &m_network, this);
    QStringList banners;
    CheckForUpdatesViewModel updateCheck(updater, [&banners](const QString &text) { banners.append(text); });

    QQmlApplicationEngine engine;
    QQuickWindow *window = open(engine, &updateCheck);
    QVERIFY(window);
    QObject *item = updateItem(window);
    QVERIFY(item);
    QVERIFY(item->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    // Disabled while the check runs, enabled again once it told its outcome.
    QVERIFY(!item->property("enabled").toBool());
    QTRY_COMPARE(banners, QStringList{QStringLiteral("已是最新版本")});
    QVERIFY(item->property("enabled").toBool());
    QCOMPARE(feed.count(), 1);
    delete updater;
}

void TstMainWindow::closedSheetsLoadNothing()
{
    // The program's own sheets, as it registers them: the sign-in sheet's web page would bring
    // the web engine's module in with it.
    WindowRegistry &registry = WindowRegistry::shared();
    registry.registerSheet(WindowRegistry::Sheet::SignIn,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Account/qml/LoginSheet.qml")));
    registry.registerSheet(WindowRegistry::Sheet::Agent,
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Agent/qml/AutoGPTView.qml")));
    {
        CheckForUpdatesViewModel noUpdates(nullptr, {});
        QQmlApplicationEngine engine;
        QQuickWindow *window = open(engine, &noUpdates);
        QVERIFY(window);
        QCOMPARE(qmlTypeId("QtWebEngine", 1, 0, "WebEngineView"), -1);
        // Nor does the program link the engine, nor any other feature's library: the engine
        // comes with the first page, audio with voice input or reading aloud, and so on.
        QCOMPARE(optionalLibrariesMapped(), QStringList());
    }
    registry.clear();
}

void TstMainWindow::screenshots()
{
    const QString folder = QStringLiteral(SCREENSHOT_FOLDER);
    QVERIFY(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        Theme::shared().setDark(dark);
        CheckForUpdatesViewModel noUpdates(nullptr, {});
        QQmlApplicationEngine engine;
        QQuickWindow *window = open(engine, &noUpdates);
        QVERIFY(window);
        window->resize(1000, 940);
        QTest::qWait(500); // the counts arrive
        const QImage image = window->grabWindow();
        const QString path = folder + (dark ? QStringLiteral("/window-dark.png") : QStringLiteral("/window-light.png"));
        QVERIFY(image.save(path));
        qInfo("wrote %s", qPrintable(path));
    }
    Theme::shared().setDark(false);
}

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
