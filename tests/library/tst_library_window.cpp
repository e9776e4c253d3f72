// The characters end to end in the program's window over a store in the test's home folder:
// "角色" in the sidebar, a character card, "开始聊天" on its detail (or a card of the picker
// sheet), and the new conversation open in the detail column and listed in the store; pictures
// of the window light and dark.
#include "../screens/program_window.h"
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/module_wiring.h"
#include "app/window_wiring.h"
#include "foundation/global_keys.h"
#include "store/core_data_stack.h"
#include "ui/theme.h"
#include "ui/web_profile.h"
#include "window/three_store.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <unistd.h>

using namespace quillora;

namespace {

// The visible items below `item` with this object name, in tree order.
QList<QQuickItem *> named(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (!item || !item->isVisible())
        return found;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        found += named(child, name);
    return found;
}

QQuickItem *first(QQuickItem *item, const QString &name)
{
    const QList<QQuickItem *> found = named(item, name);
    return found.isEmpty() ? nullptr : found.first();
}

void click(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre
        = item->mapToScene(QPointF(item->width() / 2, std::min(item->height() / 2, 20.0)));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
    const QString path = QStringLiteral(SCREENSHOT_FOLDER "/%1-%2.png")
                             .arg(name, Theme::shared().dark() ? "dark" : "light");
    return window->grabWindow().save(path);
}

int storedConversations()
{
    const auto request = CoreDataStack::shared().botFetchRequest(BotType::conversaion());
    return int(CoreDataStack::shared().fetchBots(request.value()).value().size());
}

} // namespace

class TstLibraryWindow : public QObject
{
    Q_OBJECT

private:
    test::ProgramWindow m_program;
    QQuickWindow *m_window = nullptr;

    QQuickItem *root() const { return m_window->contentItem(); }

    // The first card on screen of a robot of its own (the clipboard robot needs clipboard text).
    static QQuickItem *ordinaryCard(QQuickItem *below, QString *name)
    {
        for (QQuickItem *candidate : named(below, QStringLiteral("robotCard"))) {
            *name = first(candidate, QStringLiteral("robotName"))->property("text").toString();
            if (*name != QStringLiteral("从剪贴板输入"))
                return candidate;
        }
        return nullptr;
    }

    // The conversation opened in the detail column, titled with the robot's name, and stored.
    void verifyNewConversation(const QString &name, int storedBefore)
    {
        QTRY_VERIFY(ThreeStore::shared().detailID()
            && ThreeStore::shared().detailID()->kind() == Page::Kind::Chatlist);
        const std::optional<Bot> &opened = ThreeStore::shared().detailID()->bot();
        QVERIFY(opened);
        QCOMPARE(opened->title, std::optional(name));
        QCOMPARE(ThreeStore::shared().contentID()->kind(), Page::Kind::Mine);
        QCOMPARE(storedConversations(), storedBefore + 1);
        QTRY_VERIFY(first(
            first(root(), QStringLiteral("detailPage")), QStringLiteral("conversationHeader")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::collectWindowWarnings();
        wireWindow();
    }
    void init()
    {
        test::windowWarnings().clear();
        Theme::shared().setDark(false);
        ThreeStore::shared().selectContent(QVariant());
        m_window = m_program.open();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        GlobalKeys::shared().setShowCharactorSelectView(false);
        m_program.close();
        m_window = nullptr;
        QVERIFY2(test::windowWarnings().isEmpty(),
            qPrintable(test::windowWarnings().join(QLatin1Char('\n'))));
    }

    void characterToNewConversation()
    {
        const int before = storedConversations();
        QQuickItem *characters = first(root(), QStringLiteral("sidebarRow0"));
        QVERIFY(characters);
        click(m_window, characters);
        QTRY_VERIFY(ThreeStore::shared().contentID());
        QCOMPARE(ThreeStore::shared().contentID()->kind(), Page::Kind::Charactor);

        QQuickItem *content = first(root(), QStringLiteral("contentPage"));
        QTRY_VERIFY(!named(content, QStringLiteral("robotCard")).isEmpty());
        QString name;
        QQuickItem *card = ordinaryCard(content, &name);
        QVERIFY(card);
        click(m_window, card);
        QTRY_VERIFY(ThreeStore::shared().detailID());
        QCOMPARE(ThreeStore::shared().detailID()->kind(), Page::Kind::CharactorDetail);

        QQuickItem *detail = first(root(), QStringLiteral("detailPage"));
        QQuickItem *start = nullptr;
        QTRY_VERIFY((start = first(detail, QStringLiteral("startChatButton"))));
        QCOMPARE(first(detail, QStringLiteral("detailName"))->property("text").toString(), name);
        for (bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            QVERIFY(saveScreenshot(m_window, QStringLiteral("window-character-detail")));
        }
        click(m_window, start);
        verifyNewConversation(name, before);
    }

    // The picker sheet is 700 wide in the window; a card closes it and starts the chat.
    void pickerSheetStartsAChat()
    {
        const int before = storedConversations();
        GlobalKeys::shared().setShowCharactorSelectView(true);
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = first(root(), QStringLiteral("browserStack"))));
        QCOMPARE(stack->width(), 700.0);
        QTRY_VERIFY(!named(stack, QStringLiteral("robotCard")).isEmpty());
        for (bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            QVERIFY(saveScreenshot(m_window, QStringLiteral("window-character-picker")));
        }
        QString name;
        QQuickItem *card = ordinaryCard(stack, &name);
        QVERIFY(card);
        click(m_window, card);
        QTRY_VERIFY(!GlobalKeys::shared().showCharactorSelectView());
        verifyNewConversation(name, before);
    }
};

int main(int argc, char **argv)
{
    // As the program does: web pages need the engine before the application object.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    prepareWebPages();
    QGuiApplication app(argc, argv);
    TstLibraryWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_library_window.moc"
