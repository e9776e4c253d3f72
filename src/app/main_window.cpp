#include "app/main_window.h"

#include "app/check_for_updates.h"
#include "app/logging.h"
#include "markdown/image_network_factory.h"
#include "window/page.h"
#include "window/window_registry.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlFileSelector>
#include <QQuickWindow>
#include <QScreen>
#include <memory>

// The window's QML modules come with their libraries' type registrations rather than as static
// plugins, which their qmldir files name optional: every lookup of a plugin in the process (an
// import, each picture read, each class the accessibility layer asks about) reads the metadata
// of every static plugin again, some 330 kB of instructions a lookup.
extern void qml_register_types_Quillora_Window();
extern void qml_register_types_Quillora_Ui();
extern void qml_register_types_Quillora_Markdown();
extern void qml_register_types_Quillora_Hud();
extern void qml_register_types_Quillora_Store();
extern void qml_register_types_Quillora_Foundation();
extern void qml_register_types_Quillora_Agent();
extern void qml_register_types_Quillora_Account();
extern void qml_register_types_Quillora_Chat();
extern void qml_register_types_Quillora_Bots();
extern void qml_register_types_Quillora_Screens();
extern void qml_register_types_Quillora_Library();
extern void qml_register_types_Quillora_App();

namespace quillora {

namespace {

// Its debug line "first frame" is what the start-up benchmark waits for.
Q_LOGGING_CATEGORY(lcStartup, "quillora.startup", QtInfoMsg)

const QUrl kMainWindow(QStringLiteral("qrc:/qt/qml/Quillora/Window/MainWindow.qml"));
const QUrl kMenuBar(QStringLiteral("qrc:/qt/qml/Quillora/App/ApplicationMenuBar.qml"));
// Made from its file once the window is wide enough to show it.
const QUrl kSidebar(QStringLiteral("qrc:/qt/qml/Quillora/Window/Sidebar.qml"));

// What the window's first frame imports, with the modules the style's own files import. (The
// layouts module comes with the first screen that lays out, not with the window.)
constexpr char kWindowImports[] = "import QtQuick\n"
                                  "import QtQuick.Templates\n"
                                  "import QtQuick.Controls\n"
                                  "import QtQuick.Controls.impl\n"
                                  "import QtQuick.Controls.Basic\n"
                                  "import QtQuick.Controls.Basic.impl\n"
                                  "import Quillora.Window\n"
                                  "import Quillora.Library\n"
                                  "import Quillora.App\n"
                                  "QtObject {}\n";

// The engine's components loading ahead; they hold their compiled types until the window has
// taken them.
const QString kLoadingAhead(QStringLiteral("loadingAhead"));

QList<QQmlComponent *> componentsLoadingAhead(const QQmlEngine &engine)
{
    return engine.findChildren<QQmlComponent *>(kLoadingAhead, Qt::FindDirectChildrenOnly);
}

// The linker keeps a library's registration only where something refers to it.
void keepModuleRegistrations()
{
    for (void (*registration)() : {&qml_register_types_Quillora_Window,
             &qml_register_types_Quillora_Ui, &qml_register_types_Quillora_Markdown,
             &qml_register_types_Quillora_Hud, &qml_register_types_Quillora_Store,
             &qml_register_types_Quillora_Foundation, &qml_register_types_Quillora_Agent,
             &qml_register_types_Quillora_Account, &qml_register_types_Quillora_Chat,
             &qml_register_types_Quillora_Bots, &qml_register_types_Quillora_Screens,
             &qml_register_types_Quillora_Library, &qml_register_types_Quillora_App}) {
        volatile auto kept = registration;
        (void)kept;
    }
}

} // namespace

void prepareQmlEngine(QQmlEngine &engine)
{
    keepModuleRegistrations();
    ImageNetworkFactory::install(engine);
}

void startLoadingMainWindow(QQmlApplicationEngine &engine)
{
    // Pictures in answers load only under the image policy, so it goes in before any QML.
    prepareQmlEngine(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every module the window imports is looked for along each path, several names a path, before
    // it is found: the program's folder and Qt's old resource folder hold none of ours or Qt's.
    QStringList paths = engine.importPathList();
    paths.removeAll(QCoreApplication::applicationDirPath());
    paths.removeAll(QStringLiteral("qrc:/qt-project.org/imports"));
    engine.setImportPathList(paths);
    // A module's plugin is set up on this thread: the loader thread hands that over and waits
    // until this thread waits for it. So the window's modules are imported first, with this
    // thread waiting; the window's files then compile beside the rest of start-up.
    // The application engine sets itself up on its first load: done here, its file selector goes
    // before the window resolves any URL. It looks for a "+selector" variant of every file and
    // picture, folder by folder through every resource root, and the window ships none.
    // Each load also looks for the loaded file's QML translations in its folder's i18n/, some 25
    // names there for the interface language; the program's texts are translated from C++
    // (installQtTranslations), and with no language named the engine looks for none.
    engine.setUiLanguage(QString());
    const QList<QObject *> before = engine.rootObjects();
    engine.loadData(QByteArray(kWindowImports),
        QUrl(QStringLiteral("qrc:/qt/qml/Quillora/App/WindowImports.qml")));
    for (QObject *root : engine.rootObjects()) {
        if (!before.contains(root))
            delete root;
    }
    delete engine.findChild<QQmlFileSelector *>(QString(), Qt::FindDirectChildrenOnly);
    // The loader thread compiles them in this order; a synchronous load of the same file later
    // waits for it instead of compiling it again. The window starts on the conversation list
    // and, where it opens wide enough, makes its sidebar with the user banner; the menu bar is
    // made after the window, so it compiles while the window is made.
    const WindowRegistry &registry = WindowRegistry::shared();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const bool sidebarShown = primary
        && initialWindowSize(primary->availableGeometry().size()).width()
            >= WindowRegistry::kSidebarCollapseWidth;
    for (const QUrl &url :
        {kMainWindow, registry.pageSource(Page::Kind::Mine), sidebarShown ? kSidebar : QUrl(),
            sidebarShown ? registry.sheetSource(WindowRegistry::Sheet::UserBanner) : QUrl(),
            kMenuBar}) {
        if (url.isEmpty())
            continue;
        auto *component = new QQmlComponent(&engine, &engine);
        component->setObjectName(kLoadingAhead);
        component->loadUrl(url, QQmlComponent::Asynchronous);
    }
}

QSize initialWindowSize(const QSize &available)
{
    return kDefaultWindowSize.boundedTo(available).expandedTo(kMinimumWindowSize);
}

QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, CheckForUpdatesViewModel *updateCheck)
{
    if (componentsLoadingAhead(engine).isEmpty())
        startLoadingMainWindow(engine);
    // The window is made at its first size, so its lists make the rows of that size. (A menu
    // bar made before the window, outside it, loaded a second interface font.)
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QSize size
        = primary ? initialWindowSize(primary->availableGeometry().size()) : kDefaultWindowSize;
    engine.setInitialProperties(
        {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
    engine.load(kMainWindow);
    QQuickWindow *window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        qCWarning(lcApp) << "the window did not load";
        return nullptr;
    }
    window->setMinimumSize(kMinimumWindowSize);
    // Frames swap on the render thread: more than one may be queued before the first arrives.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(window, &QQuickWindow::frameSwapped, window, [firstFrame] {
        if (!*firstFrame)
            return;
        QObject::disconnect(*firstFrame);
        *firstFrame = {};
        qCDebug(lcStartup) << "first frame";
    });
    // The window may have opened on another screen, with less room.
    if (const QScreen *screen = window->screen())
        window->resize(initialWindowSize(screen->availableGeometry().size()));

    QQmlComponent menu(&engine, kMenuBar);
    QObject *bar = menu.createWithInitialProperties(
        {{QStringLiteral("updateCheck"), QVariant::fromValue<QObject *>(updateCheck)}});
    if (bar) {
        bar->setParent(window);
        window->setProperty("menuBar", QVariant::fromValue(bar));
    } else {
        qCWarning(lcApp) << "the menu bar did not load:" << menu.errorString();
    }
    qDeleteAll(componentsLoadingAhead(engine));
    return window;
}

} // namespace quillora
