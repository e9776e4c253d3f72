// The program's window at its minimum, default and a large size, light and dark, over the
// conversation, the settings, the characters, a template's detail, the character picker and Qt's
// own save dialog: the conversation keeps a readable column, and every picture is kept under
// screenshots/app.
#include "app_fixtures.h"
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/module_wiring.h"
#include "foundation/global_keys.h"
#include "store/core_data_stack.h"
#include "ui/theme.h"
#include "window/page.h"
#include "window/three_store.h"
#include "window/window_registry.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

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
        m_conversation = storeConversation(CoreDataStack::shared(), QStringLiteral("窄窗口里的对话"),
            {{QStringLiteral("用一句话介绍窗口的三栏"),
                 QStringLiteral("左边是边栏，中间是列表，右边是对话；窗口变窄时边栏先收起，对话保持可读的宽度。")},
                {QStringLiteral("代码呢？"), QStringLiteral("```cpp\nint main() { return 0; }\n```")}});
        const StoreResult<Bot> templet = CoreDataStack::shared().insertBot(m_conversation, BotType::templet());
        QVERIFY(templet);
        m_templet = templet.value();
    }

    void cleanupTestCase() { WindowRegistry::shared().clear(); }

    void screens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("screen");
        for (const QSize &size : {QSize(700, 680), QSize(1000, 940), QSize(1400, 1000)}) {
            for (const char *screen :
                {"conversation", "settings", "characters", "bot-detail", "character-picker", "save-dialog"})
                QTest::addRow("%s-%dx%d", screen, size.width(), size.height()) << size << QString::fromLatin1(screen);
        }
    }
    void screens()
    {
        QFETCH(QSize, size);
        QFETCH(QString, screen);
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
            }

            // The conversation column keeps a readable width at every size, the minimum included.
            auto *detail = window->findChild<QQuickItem *>(QStringLiteral("detailPage"));
            QVERIFY(detail);
            QVERIFY2(detail->width() >= 359, qPrintable(QString::number(detail->width())));
            QCOMPARE(detail->mapToScene(QPointF(detail->width(), 0)).x(), qreal(size.width()));

            const QImage image = window->grabWindow();
            QCOMPARE(image.size(), size * window->devicePixelRatio());
            const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + QString::fromLatin1(QTest::currentDataTag())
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
};

QTEST_MAIN(TstWindowSizes)
#include "tst_window_sizes.moc"
