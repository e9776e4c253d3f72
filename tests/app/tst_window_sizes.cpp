// The program's window at its minimum, default and a large size, light and dark, over the
// conversation, the settings, the characters, a template's detail, the character picker, Qt's
// own save dialog and the sign-in sheet over a login site's page: the conversation keeps a
// readable column, and every picture is kept under screenshots/app.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/window_wiring.h"
#include "app_fixtures.h"
#include "foundation/deployment.h"
#include "foundation/global_keys.h"
#include "foundation/qt_translations.h"
#include "server/main_user.h"
#include "server/user_token.h"
#include "store/core_data_stack.h"
#include "support/fake_product_server.h"
#include "ui/theme.h"
#include "ui/web_profile.h"
#include "window/page.h"
#include "window/three_store.h"
#include "window/window_registry.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

using namespace quillora;
using namespace quillora::test;

class TstWindowSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER)));
        wireWindow();
        m_conversation
            = storeConversation(CoreDataStack::shared(), QStringLiteral("窄窗口里的对话"),
                {{QStringLiteral("用一句话介绍窗口的三栏"),
                     QStringLiteral("左边是边栏，中间是列表，右边是对话；窗口变窄时边栏先收起，对话"
                                    "保持可读的宽度。")},
                    {QStringLiteral("代码呢？"),
                        QStringLiteral("```cpp\nint main() { return 0; }\n```")}});
        const StoreResult<Bot> templet
            = CoreDataStack::shared().insertBot(m_conversation, BotType::templet());
        QVERIFY(templet);
        m_templet = templet.value();

        // The login site's page: a black heading at its top left, where a blank frame has nothing.
        QVERIFY(m_loginSite.start());
        m_loginSite.setResponse(QStringLiteral("/"),
            FakeAnswer::text(
                QStringLiteral(
                    "<!doctype html><html><head><meta charset=\"utf-8\"><title>登录页</title>"
                    "<style>body{font-family:'Noto Sans CJK SC',sans-serif;margin:0;"
                    "padding:24px;background:#fff}h1{margin:0;font-size:32px;color:#000}"
                    "</style></head><body><h1>登录 ████</h1><p>用通行密钥登录。</p></body></html>")
                    .toUtf8(),
                200, "text/html; charset=utf-8")
                .withHeader("Cache-Control", "no-store"));
        UserToken::setValue(std::nullopt);
    }

    void cleanupTestCase() { WindowRegistry::shared().clear(); }

    void screens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("screen");
        for (const QSize &size : {QSize(700, 680), QSize(1000, 940), QSize(1400, 1000)}) {
            for (const char *screen : {"conversation", "settings", "characters", "bot-detail",
                     "character-picker", "save-dialog", "sign-in"})
                QTest::addRow("%s-%dx%d", screen, size.width(), size.height())
                    << size << QString::fromLatin1(screen);
        }
    }
    void screens()
    {
        QFETCH(QSize, size);
        QFETCH(QString, screen);
        // The window asks for a sign-in only where the deployment names a login page.
        const bool signIn = screen == QLatin1String("sign-in");
        const Deployment before = Deployment::current();
        const auto restore = qScopeGuard([&] { useLoginSite(before, false); });
        useLoginSite(before, signIn);
        qreal lightOutside = 0;
        for (const bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            GlobalKeys::shared().setShowSettings(false);
            CheckForUpdatesViewModel noUpdates(nullptr, {});
            QQmlApplicationEngine engine;
            QQuickWindow *window = openMainWindow(engine, &noUpdates);
            QVERIFY(window);
            window->resize(size);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            show(screen);
            QTest::qWait(900); // the screen's lists arrive and the sheets' entries settle
            if (screen == QLatin1String("save-dialog")) {
                // Qt's own file dialog, as saving an exported picture opens it.
                auto *column = window->findChild<QQuickItem *>(QStringLiteral("detailPage"));
                QVERIFY(column);
                auto *conversation = column->property("screen").value<QQuickItem *>();
                QVERIFY(conversation);
                QObject *dialog = conversation->property("saveDialog").value<QObject *>();
                QVERIFY(dialog);
                QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
                QTest::qWait(600);
                // Its path bar's folder names read on the bar, light and dark.
                const QPalette colours = Theme::controlPalette(dark);
                int bars = 0;
                for (QQuickItem *item : itemsUnder(window->contentItem())) {
                    if (!item->inherits("QQuickFolderBreadcrumbBar"))
                        continue;
                    auto *background = item->property("background").value<QQuickItem *>();
                    QVERIFY(background);
                    const QColor fill = background->property("color").value<QColor>();
                    QVERIFY2(Theme::contrastRatio(colours.color(QPalette::WindowText), fill) >= 4.5,
                        qPrintable(fill.name()));
                    ++bars;
                }
                QCOMPARE(bars, 1);
                // Its own texts are in the interface's language, as the program installs them.
                QVERIFY(shownText(window, QStringLiteral("文件名")));
                QVERIFY(shownText(window, QStringLiteral("过滤器")));
                QVERIFY(!shownText(window, QStringLiteral("File name")));
            }

            if (signIn) {
                QQuickItem *page = nullptr;
                QQuickItem *exit = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT(
                    (page = shown(window, "webPage")) && (exit = shown(window, "exitButton")),
                    10000);
                QTRY_COMPARE_WITH_TIMEOUT(page->property("progress").toReal(), 1.0, 20000);
                QVERIFY(!page->property("loadFailed").toBool());
                // The sheet and its button lie inside the window, whatever its size.
                const QRectF inWindow(QPointF(0, 0), QSizeF(size));
                QVERIFY(inWindow.contains(page->mapRectToScene(page->boundingRect())));
                QVERIFY(inWindow.contains(exit->mapRectToScene(exit->boundingRect())));
                // The page is drawn: its heading's dark pixels near the page's top left.
                const QPointF corner = page->mapToScene(QPointF(0, 0));
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        const QImage image = window->grabWindow();
                        for (int y = 28; y < 56; y += 2)
                            for (int x = 30; x < 200; x += 2)
                                if (qGray(image.pixel((corner + QPointF(x, y)).toPoint())) < 60)
                                    return true;
                        return false;
                    }(),
                    20000);
                // The dimmed window around the sheet stays in the window's look: darker when dark.
                const qreal outside
                    = window->grabWindow().pixelColor(2, size.height() - 2).lightnessF();
                if (!dark)
                    lightOutside = outside;
                else
                    QVERIFY2(outside < lightOutside - 0.2,
                        qPrintable(QStringLiteral("%1 %2").arg(outside).arg(lightOutside)));
            }

            // The conversation column keeps a readable width at every size, the minimum included.
            auto *detail = window->findChild<QQuickItem *>(QStringLiteral("detailPage"));
            QVERIFY(detail);
            QVERIFY2(detail->width() >= 359, qPrintable(QString::number(detail->width())));
            QCOMPARE(detail->mapToScene(QPointF(detail->width(), 0)).x(), qreal(size.width()));

            const QImage image = window->grabWindow();
            QCOMPARE(image.size(), size * window->devicePixelRatio());
            const QString path = QStringLiteral(SCREENSHOT_FOLDER "/")
                + QString::fromLatin1(QTest::currentDataTag())
                + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QVERIFY(image.save(path));
            qInfo("wrote %s", qPrintable(path));
            GlobalKeys::shared().setShowSettings(false);
            GlobalKeys::shared().setShowCharactorSelectView(false);
            if (auto *column = window->findChild<QQuickItem *>(QStringLiteral("detailPage"))) {
                if (auto *conversation = column->property("screen").value<QQuickItem *>()) {
                    if (QObject *dialog = conversation->property("saveDialog").value<QObject *>())
                        QMetaObject::invokeMethod(dialog, "close");
                }
            }
            // The engine goes with this pass. Rows a list still makes between frames would
            // outlive it, and deleting their items in the next pass's event loop crashes.
            if (QQmlIncubationController *incubation = engine.incubationController())
                QTRY_COMPARE_WITH_TIMEOUT(incubation->incubatingObjectCount(), 0, 20000);
        }
        Theme::shared().setDark(false);
    }

private:
    // Popups' items are in the item tree, not among the window's QObject children.
    static QList<QQuickItem *> itemsUnder(QQuickItem *item)
    {
        QList<QQuickItem *> all;
        for (QQuickItem *child : item->childItems())
            all << child << itemsUnder(child);
        return all;
    }

    static QQuickItem *shown(QQuickWindow *window, const char *name)
    {
        for (QQuickItem *item : itemsUnder(window->contentItem()))
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                return item;
        return nullptr;
    }

    static bool shownText(QQuickWindow *window, const QString &text)
    {
        const QList<QQuickItem *> items = itemsUnder(window->contentItem());
        return std::any_of(items.begin(), items.end(), [&text](QQuickItem *item) {
            return item->isVisible() && item->property("text").toString() == text;
        });
    }

    // The deployment as it was, with the test's login site as its login page or without one.
    void useLoginSite(const Deployment &before, bool on)
    {
        Deployment deployment = before;
        if (on)
            deployment.loginUrl = m_loginSite.baseUrl().toString() + QStringLiteral("/");
        Deployment::setCurrentForTesting(deployment);
        AccountConfig::configure(on ? QStringLiteral("127.0.0.1") : QString(), deployment.loginUrl,
            on ? deployment.loginUrl + QStringLiteral("profile") : QString());
    }

    void show(const QString &screen)
    {
        ThreeStore &store = ThreeStore::shared();
        if (screen == QLatin1String("conversation") || screen == QLatin1String("save-dialog")) {
            store.setContentID(Page::mine());
            store.setDetailID(Page::chatlist(m_conversation));
        } else if (screen == QLatin1String("settings")) {
            store.setContentID(Page::mine());
            store.setDetailID(Page::chatlist(m_conversation));
            GlobalKeys::shared().setShowSettings(true);
        } else if (screen == QLatin1String("characters")) {
            store.setContentID(Page::charactor(Pages::RobotPushType::Detail));
            store.setDetailID(std::nullopt);
        } else if (screen == QLatin1String("bot-detail")) {
            store.setContentID(Page::mytemplet());
            store.setDetailID(Page::botDetail(m_templet.id, m_templet));
        } else if (screen == QLatin1String("character-picker")) {
            store.setContentID(Page::mine());
            store.setDetailID(std::nullopt);
            GlobalKeys::shared().setShowCharactorSelectView(true);
        }
    }

    Bot m_conversation;
    Bot m_templet;
    FakeProductServer m_loginSite;
};

int main(int argc, char **argv)
{
    // As the program does: web pages need the engine before the application object, and it
    // speaks the interface's language.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    prepareWebPages();
    QGuiApplication app(argc, argv);
    installQtTranslations(app);
    TstWindowSizes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window_sizes.moc"
