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
#include <QLibraryInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPluginLoader>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <optional>

using namespace quillora;
using namespace quillora::test;

namespace {

QStringList &warnings()
{
    static QStringList list;
    return list;
}

QtMessageHandler previousHandler = nullptr;

// Notes every QML file the engine's loader asks for, on whichever thread it asks.
class FilesAskedFor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type == QmlFile) {
            QMutexLocker lock(&m_mutex);
            m_files.append(url.toString());
        }
        return url;
    }
    QStringList files()
    {
        QMutexLocker lock(&m_mutex);
        return m_files;
    }

private:
    QMutex m_mutex;
    QStringList m_files;
};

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
    for (const char *library : {"libquillora_", "libQt6WebEngine", "libQt6Multimedia",
             "libpocketsphinx", "libsphinxbase", "libheif", "libsource-highlight", "libboost_regex",
             "libgsl", "libqrencode", "libQt6ShaderTools", "GraphicalEffects"}) {
        if (mapped.contains(library))
            found << QString::fromLatin1(library);
    }
    return found;
}

// Clicks a dialog's button where it shows, as a user does. A dialog just opened lays its
// buttons out before its first frame, not at once: until then a button may sit outside its box.
bool clickShownButton(QQuickWindow *window, QObject *dialog, QQuickItem *button)
{
    auto *box = dialog->property("footer").value<QQuickItem *>();
    const auto centre = [button] {
        return button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    };
    if (!box || !QTest::qWaitFor([&] {
            return box->mapRectToScene(box->boundingRect()).contains(centre());
        }))
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, centre().toPoint());
    return true;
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
    void openMenuTitleIsLegible_data();
    void openMenuTitleIsLegible();
    void newerReleaseIsOfferedInADialog();
    void closedSheetsLoadNothing();
    void firstFrameCompilesNoHiddenPart();
    void modulesComeWithoutStaticPlugins();
    void importPathsAreWhereModulesAre();
    void screenshots();

private:
    QQuickWindow *open(QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck);
    static QObject *updateItem(QQuickWindow *window);
    // Version 1.0.0's updater over a feed announcing `version`.
    Updater *updaterOf(FakeProductServer &feed, const QString &version);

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

QQuickWindow *TstMainWindow::open(
    QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck)
{
    QQuickWindow *window = openMainWindow(engine, updateCheck);
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

Updater *TstMainWindow::updaterOf(FakeProductServer &feed, const QString &version)
{
    feed.setResponse(QStringLiteral("/feed.json"),
        FakeAnswer::json(QJsonObject {{QStringLiteral("version"), version}}));
    Deployment deployment;
    deployment.updateFeedUrl = feed.baseUrl(QStringLiteral("/feed.json")).toString();
    return makeUpdater(deployment, QStringLiteral("1.0.0"), &m_network, this);
}

QObject *TstMainWindow::updateItem(QQuickWindow *window)
{
    // Opened as a user does, by a click on its title in the bar.
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    QObject *menu = bar ? bar->findChild<QObject *>(QStringLiteral("applicationMenu")) : nullptr;
    QQuickItem *title = nullptr;
    if (!menu
        || !QMetaObject::invokeMethod(
            bar, "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, 0))
        || !title)
        return nullptr;
    QTest::mouseClick(window, Qt::LeftButton, {},
        title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }))
        return nullptr;
    return bar->findChild<QObject *>(QStringLiteral("checkForUpdates"));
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

void TstMainWindow::openMenuTitleIsLegible_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The title of the open menu stays marked in the bar, and its text reads on the mark.
void TstMainWindow::openMenuTitleIsLegible()
{
    QFETCH(bool, dark);
    Theme::shared().setDark(dark);
    CheckForUpdatesViewModel noUpdates(nullptr, {});
    QQmlApplicationEngine engine;
    QQuickWindow *window = open(engine, &noUpdates);
    QVERIFY(window);
    QVERIFY(updateItem(window));
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    QQuickItem *title = nullptr;
    QVERIFY(
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, 0)));
    QVERIFY(title);
    QVERIFY(title->property("highlighted").toBool() || title->property("down").toBool());
    auto *text = title->property("contentItem").value<QQuickItem *>();
    auto *mark = title->property("background").value<QQuickItem *>();
    QVERIFY(text && mark);
    const QColor ink = text->property("color").value<QColor>();
    const QColor fill = mark->property("color").value<QColor>();
    QVERIFY2(Theme::contrastRatio(ink, fill) >= 4.5,
        qPrintable(QStringLiteral("%1 on %2: %3")
                       .arg(ink.name(), fill.name())
                       .arg(Theme::contrastRatio(ink, fill))));
    Theme::shared().setDark(false);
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
    // The bar shows the menu's title; its item is made as the menu first opens, and only once.
    QObject *bar = window->property("menuBar").value<QObject *>();
    QVERIFY(bar);
    QObject *menu = bar->findChild<QObject *>(QStringLiteral("applicationMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->property("title").toString(), QStringLiteral("洛禾"));
    QVERIFY(!bar->findChild<QObject *>(QStringLiteral("checkForUpdates")));
    QObject *item = updateItem(window);
    QVERIFY(item);
    QCOMPARE(item->property("text").toString(), QStringLiteral("🚀检查更新…"));
    // Without a feed the item stays disabled.
    QCOMPARE(item->property("enabled").toBool(), false);
    QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(updateItem(window), item);
    QCOMPARE(menu->property("count").toInt(), 1);
}

void TstMainWindow::updateItemFollowsTheUpdater()
{
    FakeProductServer feed;
    QVERIFY(feed.start());
    Updater *updater = updaterOf(feed, QStringLiteral("0.0.1"));
    QStringList banners;
    CheckForUpdatesViewModel updateCheck(
        updater, [&banners](const QString &text) { banners.append(text); });

    QQmlApplicationEngine engine;
    QQuickWindow *window = open(engine, &updateCheck);
    QVERIFY(window);
    QObject *item = updateItem(window);
    QVERIFY(item);
    QVERIFY(item->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    // Disabled while the check runs, enabled again once it told its outcome.
    QVERIFY(!item->property("enabled").toBool());
    QTRY_COMPARE(banners, QStringList {QStringLiteral("已是最新版本")});
    QVERIFY(item->property("enabled").toBool());
    QCOMPARE(feed.count(), 1);
    delete updater;
}

void TstMainWindow::newerReleaseIsOfferedInADialog()
{
    FakeProductServer feed;
    QVERIFY(feed.start());
    Updater *updater = updaterOf(feed, QStringLiteral("9.0.0"));
    CheckForUpdatesViewModel updateCheck(updater, [](const QString &) {});
    QSignalSpy offered(&updateCheck, &CheckForUpdatesViewModel::offered);

    QQmlApplicationEngine engine;
    QQuickWindow *window = open(engine, &updateCheck);
    QVERIFY(window);
    // The window starts without the dialog.
    QVERIFY(!window->findChild<QObject *>(QStringLiteral("updateOffer")));
    QObject *item = updateItem(window);
    QVERIFY(item);
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QTRY_COMPARE(offered.size(), 1);
    QObject *offer = window->findChild<QObject *>(QStringLiteral("updateOffer"));
    QVERIFY(offer);
    QTRY_VERIFY(offer->property("opened").toBool());
    const QList<QVariant> texts = offered.constFirst();
    QCOMPARE(offer->property("title"), texts.at(0));
    QCOMPARE(offer->property("text"), texts.at(1));
    QCOMPARE(offer->property("acceptText"), texts.at(2));
    QCOMPARE(offer->property("laterText"), texts.at(3));
    // "Later" only closes it.
    auto *later = offer->findChild<QQuickItem *>(QStringLiteral("laterUpdate"));
    QVERIFY(later);
    QVERIFY(clickShownButton(window, offer, later));
    QTRY_VERIFY(!offer->property("visible").toBool());
    QCOMPARE(feed.count(), 1);

    // Taken without a browser to open the page: a dialog says so and shows the address.
    feed.setResponse(QStringLiteral("/feed.json"),
        FakeAnswer::json(QJsonObject {{QStringLiteral("version"), QStringLiteral("9.0.0")},
            {QStringLiteral("url"), QStringLiteral("https://updates.example/9")}}));
    updater->setOpener([](const QUrl &) { return false; });
    QVERIFY(QMetaObject::invokeMethod(updateItem(window), "triggered"));
    QTRY_COMPARE(offered.size(), 2);
    QTRY_VERIFY(offer->property("opened").toBool());
    auto *accept = offer->findChild<QQuickItem *>(QStringLiteral("acceptUpdate"));
    QVERIFY(accept);
    QVERIFY(clickShownButton(window, offer, accept));
    QObject *address = nullptr;
    QTRY_VERIFY((address = window->findChild<QObject *>(QStringLiteral("browserAddress"))));
    QTRY_VERIFY(address->property("opened").toBool());
    QCOMPARE(address->property("address").toString(), QStringLiteral("https://updates.example/9"));
    QCOMPARE(address->property("text").toString(), CheckForUpdatesViewModel::noBrowserText());
    const QString folder = QStringLiteral(SCREENSHOT_FOLDER);
    QVERIFY(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        Theme::shared().setDark(dark);
        QTest::qWait(300); // the dialog's entry settles
        const QString path = folder
            + (dark ? QStringLiteral("/update-no-browser-dark.png")
                    : QStringLiteral("/update-no-browser-light.png"));
        QVERIFY(window->grabWindow().save(path));
        qInfo("wrote %s", qPrintable(path));
    }
    Theme::shared().setDark(false);
    delete updater;
}

void TstMainWindow::modulesComeWithoutStaticPlugins()
{
    // Each static plugin in the process is read again at every plugin lookup (an import, a
    // picture, a class the accessibility layer asks about), so the window's modules are linked
    // as their type registrations and still load, menu bar and all.
    QStringList pluginClasses;
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins()) {
        if (plugin.metaData().value(QStringLiteral("IID")).toString()
            == QLatin1String(QQmlEngineExtensionInterface_iid))
            pluginClasses << plugin.metaData().value(QStringLiteral("className")).toString();
    }
    QVERIFY2(pluginClasses.isEmpty(), qPrintable(pluginClasses.join(QLatin1Char(' '))));
    CheckForUpdatesViewModel noUpdates(nullptr, {});
    QQmlApplicationEngine engine;
    QQuickWindow *window = open(engine, &noUpdates);
    QVERIFY(window);
    QVERIFY(window->property("menuBar").value<QObject *>());
}

void TstMainWindow::importPathsAreWhereModulesAre()
{
    // A folder the user names still comes first; the program's folder and Qt's old resource
    // folder, which hold no module, are not searched for each import.
    QTemporaryDir named;
    QVERIFY(named.isValid());
    qputenv("QML_IMPORT_PATH", QFile::encodeName(named.path()));
    QQmlApplicationEngine engine;
    qunsetenv("QML_IMPORT_PATH");
    startLoadingMainWindow(engine);
    const QStringList paths = engine.importPathList();
    QCOMPARE(paths,
        QStringList({QStringLiteral("qrc:/qt/qml"), named.path(),
            QLibraryInfo::path(QLibraryInfo::QmlImportsPath)}));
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

void TstMainWindow::firstFrameCompilesNoHiddenPart()
{
    CheckForUpdatesViewModel noUpdates(nullptr, {});
    FilesAskedFor asked;
    {
        QQmlApplicationEngine engine;
        engine.addUrlInterceptor(&asked);
        QQuickWindow *window = openMainWindow(engine, &noUpdates);
        QVERIFY(window);
        // What was asked for by the time the first frame is on screen.
        std::optional<QStringList> files;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!files)
                files = asked.files();
        });
        QVERIFY(QTest::qWaitFor([&] { return files.has_value(); }));
        QVERIFY2(
            files->contains(QStringLiteral("qrc:/qt/qml/Quillora/Hud/qml/OverlayContainer.qml")),
            qPrintable(files->join(QLatin1Char('\n'))));
        // The HUD's container is there, its views and the sheet's popup are not; the application
        // menu shows its title, not its item; a sidebar that has not floated hands out no keys.
        for (const char *hidden : {"/Hud/qml/ContainerEntry.qml",
                 "/Hud/qml/ContainerBackground.qml", "/Hud/qml/SheetBody.qml",
                 "/Controls/Basic/Popup.qml", "/Controls/Basic/MenuItem.qml",
                 "/Controls/Basic/ScrollIndicator.qml", "/Window/SheetKeys.qml"}) {
            for (const QString &file : std::as_const(*files))
                QVERIFY2(!file.endsWith(QLatin1String(hidden)), qPrintable(file));
        }
        engine.removeUrlInterceptor(&asked);
    }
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
        const QString path = folder
            + (dark ? QStringLiteral("/window-dark.png") : QStringLiteral("/window-light.png"));
        QVERIFY(image.save(path));
        qInfo("wrote %s", qPrintable(path));
    }
    Theme::shared().setDark(false);
}

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
