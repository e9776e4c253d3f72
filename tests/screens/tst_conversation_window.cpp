// The conversation in the program's window, driven by keys as a desktop user drives it: the
// window's hot keys after a click into an answer's text, Tab through the window's controls
// with a focus mark on each stop, and Return in the rename dialog.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/module_wiring.h"
#include "app/window_wiring.h"
#include "foundation/global_keys.h"
#include "program_window.h"
#include "screen_fixture.h"
#include "window/hot_key_manager.h"
#include "window/three_store.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace quillora;

namespace {

QQuickItem *firstVisible(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = firstVisible(child, name))
            return found;
    }
    return nullptr;
}

bool isInside(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

} // namespace

class TstConversationWindow : public QObject
{
    Q_OBJECT

private:
    test::ProgramWindow m_program;
    QQuickWindow *m_window = nullptr;
    test::ScreenFixture m_fixture;

    QQuickItem *root() const { return m_window->contentItem(); }
    QQuickItem *detail() const { return firstVisible(root(), QStringLiteral("detailPage")); }

    // A stored conversation opened in the detail column, its answer drawn.
    QQuickItem *openConversation()
    {
        const QString id = m_fixture.storeBot({{"title", "键盘对话"},
            {"phrases",
                QVariantList {QVariantMap {{"displayName", "翻译"}, {"content", "请翻译："}}}},
            {"pairs",
                QVariantList {QVariantMap {{"user", "问一个问题"},
                    {"gpt", "这是回答的第一段，可以选中。\n\n这是回答的第二段。"}}}}});
        ThreeStore::shared().openChat(id);
        QQuickItem *answer = nullptr;
        QQuickItem *input = nullptr;
        [&] {
            QTRY_VERIFY((answer = firstVisible(detail(), QStringLiteral("answerText"))));
            QTRY_VERIFY((input = firstVisible(detail(), QStringLiteral("inputEditor"))));
            // The conversation opens with the keyboard in its editor.
            QTRY_VERIFY(isInside(m_window->activeFocusItem(), input));
        }();
        return answer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        test::collectWindowWarnings();
        wireWindow();
        m_fixture.sendNowhere();
    }
    void init()
    {
        test::windowWarnings().clear();
        GlobalKeys::shared().setShowSettings(false);
        m_window = m_program.open();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        HotKeyManager::shared().registerKeys();
    }
    void cleanup()
    {
        GlobalKeys::shared().setShowSettings(false);
        m_program.close();
        m_window = nullptr;
        QVERIFY2(test::windowWarnings().isEmpty(),
            qPrintable(test::windowWarnings().join(QLatin1Char('\n'))));
    }

    void hotKeysAfterAClickIntoAnAnswer_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Ctrl+, opens the settings")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_Comma);
        QTest::newRow("Ctrl+Shift+N opens a new chat")
            << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_N);
    }
    void hotKeysAfterAClickIntoAnAnswer()
    {
        QFETCH(QKeyCombination, key);
        QQuickItem *answer = openConversation();
        QVERIFY(answer);
        const QString before = ThreeStore::shared().detailID()->bot()->idString();
        const QPointF at = answer->mapToScene(QPointF(20, 8));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at.toPoint());
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), answer));
        // A click is no keyboard focus: the list around the text shows no ring.
        QVERIFY(!firstVisible(detail(), QStringLiteral("messageListFocusMark")));

        QTest::keyClick(m_window, key.key(), key.keyboardModifiers());
        if (key.key() == Qt::Key_Comma) {
            QVERIFY(GlobalKeys::shared().showSettings());
        } else {
            QTRY_VERIFY(ThreeStore::shared().detailID()
                && ThreeStore::shared().detailID()->bot()->idString() != before);
            QCOMPARE(ThreeStore::shared().detailID()->title(), QStringLiteral("未命名"));
        }
    }
    // Once the pointer comes over the conversation list, the conversation screen is compiled,
    // so a click on a card only makes it; an idle window compiles none, and none is made
    // before the click.
    void conversationScreenIsCompiledBeforeTheClick()
    {
        // The conversation an earlier case opened is not shown.
        ThreeStore::shared().setDetailID(std::nullopt);
        QObject *rootView = m_window->property("rootView").value<QObject *>();
        QVERIFY(rootView);
        QTRY_VERIFY(rootView->property("firstFrameShown").toBool());
        // Over the detail column: nothing is compiled, nor begun.
        QTest::mouseMove(m_window, QPoint(m_window->width() - 20, m_window->height() / 2));
        QVERIFY(!rootView->property("conversationScreen").value<QObject *>());
        QQuickItem *column = firstVisible(root(), QStringLiteral("contentColumn"));
        QVERIFY(column);
        QTest::mouseMove(m_window, column->mapToScene(QPointF(column->width() / 2, 200)).toPoint());
        QTRY_VERIFY(rootView->property("conversationScreenCompiled").toBool());
        QQmlEngine *engine = qmlEngine(m_window);
        QVERIFY(engine);
        // Asked for again, the engine hands it over at once, compiled.
        QQmlComponent again(engine,
            QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/ChatListView.qml")),
            QQmlComponent::Asynchronous);
        QCOMPARE(again.status(), QQmlComponent::Ready);
        QVERIFY(!firstVisible(root(), QStringLiteral("messageList")));

        // The click makes it at the column's size, at its end, with the keys in its editor.
        openConversation();
        QQuickItem *list = firstVisible(detail(), QStringLiteral("messageList"));
        QVERIFY(list);
        QVERIFY(list->property("atYEnd").toBool());
    }

    // Tab goes on from the editor through the window's controls and comes back round, each
    // stop marked where it is; Shift+Tab goes back; Ctrl+Tab types a tab into the editor.
    void tabMovesTheFocusThroughTheWindow()
    {
        openConversation();
        QQuickItem *editor = m_window->activeFocusItem();
        QVERIFY(editor);
        QList<QQuickItem *> stops;
        for (int i = 0; i < 60; ++i) {
            const QImage focused = m_window->grabWindow();
            QQuickItem *stop = m_window->activeFocusItem();
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *next = m_window->activeFocusItem();
            QVERIFY2(next && next != stop, qPrintable(QString::number(i)));
            // The stop looked different while it had the focus.
            const QRect area = stop->mapRectToScene(QRectF(0, 0, stop->width(), stop->height()))
                                   .toAlignedRect()
                                   .adjusted(-3, -3, 3, 3)
                                   .intersected(QRect(QPoint(), m_window->size()));
            const QImage left = m_window->grabWindow();
            QVERIFY2(focused.copy(area) != left.copy(area),
                qPrintable(QStringLiteral("no focus mark on %1 %2")
                               .arg(QString::fromLatin1(stop->metaObject()->className()),
                                   stop->objectName())));
            stops << stop;
            if (next == editor)
                break;
        }
        QCOMPARE(m_window->activeFocusItem(), editor);
        QCOMPARE(editor->property("text").toString(), QString());
        auto reached = [&](const QString &name) {
            return std::any_of(stops.cbegin(), stops.cend(),
                [&](QQuickItem *stop) { return stop->objectName() == name; });
        };
        QVERIFY(reached(QStringLiteral("settingsButton")));
        QVERIFY(reached(QStringLiteral("sidebarRow0")));
        QVERIFY(reached(QStringLiteral("conversationCard")));
        QVERIFY(reached(QStringLiteral("messageList")));
        // The chips and labels a tap runs are stops as well.
        for (const char *name : {"copyChipKey", "againChipKey", "phraseKey", "editorOpenerKey",
                 "modeLabelKey", "modelLabelKey"})
            QVERIFY2(reached(QLatin1String(name)), name);

        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(m_window->activeFocusItem(), stops.last());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), editor);
        QTest::keyClick(m_window, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(editor->property("text").toString(), QStringLiteral("\t"));
    }
};

QTEST_MAIN(TstConversationWindow)
#include "tst_conversation_window.moc"
