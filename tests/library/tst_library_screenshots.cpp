// The conversation lists and the template grid in the window, light and dark at its size,
// filled and empty, written under screenshots/library in the build folder to be looked at.
#include "../window/window_test_helper.h"
#include "lists/conversation_lists_fixture.h"
#include "ui/theme.h"
#include "window/three_store.h"
#include "window/window_registry.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads the window's root view once per screen and theme, steers it through the shared ThreeStore
// and saves what it draws. Each data row names a page kind and says whether bots are stored first;
// the ending of its name picks an extra step such as a search or the delete question. The light
// and dark passes use the same stored bots but a new view each. The plugin imports name the QML
// modules linked into the program, which a static build would otherwise leave out.
Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

using namespace quillora;

// Mostly a producer of pictures: the checks cover the view loading, the column's title, the
// picture's size and its saving, not how the lists look.
class TstLibraryScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style must be set before any QML with Qt Quick Controls is loaded, and the pages
    // registered before the first view shows one. Conversations and favourites share one QML file.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::WindowTestHelper::loadSecrets();
        m_window.storeUser(true);
        const QString screens = QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/");
        const QString library = QStringLiteral("qrc:/qt/qml/Quillora/Library/qml/");
        WindowRegistry &registry = WindowRegistry::shared();
        registry.registerPage(Page::Kind::Mine, QUrl(library + QStringLiteral("Historylist.qml")));
        registry.registerPage(Page::Kind::Star, QUrl(library + QStringLiteral("Historylist.qml")));
        registry.registerPage(
            Page::Kind::Mytemplet, QUrl(library + QStringLiteral("TempletsPlazza.qml")));
        registry.registerPage(
            Page::Kind::Chatlist, QUrl(screens + QStringLiteral("ChatListView.qml")));
        registry.registerPage(
            Page::Kind::BotDetail, QUrl(library + QStringLiteral("BotDetail.qml")));
    }

    // A row's name does two jobs: it becomes part of the picture's file name, and its ending
    // (-search, -no-match, -delete) is tested in screen(). Renaming a row can therefore silently
    // drop its extra step.
    void screen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("filled");
        QTest::newRow("conversations") << QStringLiteral("mine") << true;
        QTest::newRow("conversations-search") << QStringLiteral("mine") << true;
        QTest::newRow("conversations-no-match") << QStringLiteral("mine") << true;
        QTest::newRow("conversations-delete") << QStringLiteral("mine") << true;
        QTest::newRow("conversations-empty") << QStringLiteral("mine") << false;
        QTest::newRow("favourites-empty") << QStringLiteral("star") << false;
        QTest::newRow("templates") << QStringLiteral("mytemplet") << true;
        QTest::newRow("templates-empty") << QStringLiteral("mytemplet") << false;
    }
    void screen()
    {
        QFETCH(QString, kind);
        QFETCH(bool, filled);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The fixture serves all rows, so bots of the row before must go first; otherwise the
        // empty screens would not be empty.
        m_fixture.clearBots();
        // Stays empty on the unfilled screens, and then nothing is opened in the detail column.
        QString open;
        if (filled)
            open = fill(kind);
        for (const bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            // The store is shared by the process, so the selection of the previous pass is cleared
            // before a new view reads it.
            ThreeStore &selection = ThreeStore::shared();
            selection.setContentID(std::nullopt);
            selection.setDetailID(std::nullopt);
            QQuickView view;
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            // The root item follows the view, so the size given next is the size of the whole
            // layout.
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(1000, 940);
            view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Window/RootView.qml")));
            QCOMPARE(view.status(), QQuickView::Ready);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // Chosen only once the window is exposed, so the page arrives through a change of
            // selection as it would in use.
            selection.setContentID(kind == QLatin1String("mine") ? Page::mine()
                    : kind == QLatin1String("star")              ? Page::star()
                                                                 : Page::mytemplet());
            // A conversation opens as its chat, a template as its detail.
            if (!open.isEmpty() && kind == QLatin1String("mytemplet"))
                selection.setDetailID(Pages().botDetail(open));
            else if (!open.isEmpty())
                selection.openChat(open);
            // "京都" occurs in the messages of two of the three stored conversations and in none of
            // their titles, so a search of titles alone would show here as an empty list.
            if (name.endsWith(QLatin1String("-search"))) {
                auto *field
                    = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("searchField"));
                QVERIFY(field);
                field->setProperty("text", QStringLiteral("京都"));
            }
            // This text occurs in no title or message that fill() stores.
            if (name.endsWith(QLatin1String("-no-match"))) {
                auto *field
                    = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("searchField"));
                QVERIFY(field);
                field->setProperty("text", QStringLiteral("没有这样的词"));
            }
            // Declared outside the branch, since the question must stay open for the picture and
            // be closed after it.
            QObject *question = nullptr;
            if (name.endsWith(QLatin1String("-delete"))) {
                // The question may turn up only after the page has loaded, hence the retry. It is
                // asked about the opened bot and never confirmed, so the dark pass still finds the
                // same conversations.
                QTRY_VERIFY((question = view.rootObject()->findChild<QObject *>(
                                 QStringLiteral("deleteConfirmation"))));
                QVERIFY(QMetaObject::invokeMethod(question, "ask", Q_ARG(QVariant, open)));
            }
            QTest::qWait(700); // the lists arrive and their rows settle
            // The content column keeps its own title, whichever page it shows.
            auto *column
                = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("contentColumn"));
            QVERIFY(column);
            auto *header = column->findChild<QQuickItem *>(QStringLiteral("headerTitle"));
            QVERIFY(header);
            QCOMPARE(header->property("text").toString(), QStringLiteral("对话"));
            const QImage image = view.grabWindow();
            // grabWindow answers device pixels: at a ratio of 2 the picture is 2000 by 1880.
            QCOMPARE(image.size(), QSize(1000, 940) * view.devicePixelRatio());
            // The row "templates-empty" in the dark pass gives "library-templates-empty-dark".
            const QString file = QStringLiteral("library-") + name
                + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            QVERIFY(m_fixture.saveScreenshot(image, file));
            qInfo("wrote %s.png", qPrintable(file));
            if (question)
                QMetaObject::invokeMethod(question, "close");
        }
        // Theme and detail outlive the row, so both are put back for whatever runs next.
        Theme::shared().setDark(false);
        ThreeStore::shared().setDetailID(std::nullopt);
    }

private:
    // Bots for the kind's screen; answers the bot to open, if any.
    QString fill(const QString &kind)
    {
        // Four templates that differ in what a card has to show: no messages, a long name with an
        // exchange, another API type, and a plain exchange. The last one stored is the one opened.
        if (kind == QLatin1String("mytemplet")) {
            m_fixture.storeTemplate({{"title", "代码审查"}});
            m_fixture.storeTemplate({{"title", "英语口语陪练，一个名字很长的模板"},
                {"pairs",
                    QVariantList {
                        QVariantMap {{"user", "How are you today?"}, {"gpt", "I'm fine."}}}}});
            m_fixture.storeTemplate({{"title", "小红书文案"}, {"apiType", "completions"}});
            return m_fixture.storeTemplate({{"title", "周报助手"},
                {"pairs",
                    QVariantList {
                        QVariantMap {{"user", "把这周的工作整理成周报"}, {"gpt", "好的"}}}}});
        }
        // Any other kind gets three conversations; in the present rows that is only "mine", since
        // the favourites screen is shown unfilled.
        m_fixture.storeBot({{"title", "周末旅行计划"},
            {"pairs",
                QVariantList {QVariantMap {{"user", "帮我计划去京都的两天行程"},
                    {"gpt",
                        "第一天上午参观清水寺，下午去祇园散步；第二天早上去伏见稻荷大社，再到岚山看"
                        "竹林。"
                        "晚上可以在鸭川边吃饭，回酒店前逛一逛锦市场。"}}}}});
        // The second of the three is the one opened and asked about, so its id is kept while
        // another bot is stored after it. It is also the only favourite and the only one with
        // phrases.
        const QString open = m_fixture.storeBot({{"title", "英文翻译"}, {"favorited", true},
            {"phrases",
                QVariantList {QVariantMap {{"displayName", "翻译成英文"}, {"content", "请翻译："}},
                    QVariantMap {{"displayName", "润色"}, {"content", "请润色："}}}},
            {"pairs",
                QVariantList {QVariantMap {{"user", "今天天气很好，我们去京都吧"},
                    {"gpt", "The weather is nice today."}}}}});
        m_fixture.storeBot({{"title", "代码助手"}, {"model", "gpt-4"},
            {"pairs",
                QVariantList {QVariantMap {{"user", "写一个快速排序"},
                    {"gpt", "下面是 C++ 的快速排序实现，时间复杂度平均为 O(n log n)。"}}}}});
        return open;
    }

    test::WindowTestHelper m_window;
    // SCREENSHOT_FOLDER has to be defined by the build as a string literal, because QStringLiteral
    // accepts nothing else.
    test::ConversationListsFixture m_fixture {QStringLiteral(SCREENSHOT_FOLDER)};
};

QTEST_MAIN(TstLibraryScreenshots)
#include "tst_library_screenshots.moc"
