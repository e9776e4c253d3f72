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

#include <QAnimationDriver>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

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

// What the font database tells fonts apart by: a text asking for one not asked for before has
// it looked up, matched and opened.
QString fontKey(const QFont &font)
{
    return QStringLiteral("%1 %2px %3pt weight %4%5")
        .arg(font.families().value(0, font.family()))
        .arg(font.pixelSize())
        .arg(font.pointSizeF())
        .arg(font.weight())
        .arg(font.italic() ? QStringLiteral(" italic") : QString());
}

// The fonts the texts under an item ask for, hidden ones too (a hidden text is laid out
// as well), with those of the formats inside rich text.
QSet<QString> fontsOf(QObject *top)
{
    QSet<QString> keys;
    QList<QObject *> objects = top->findChildren<QObject *>();
    objects << top;
    for (QObject *object : objects) {
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems()) {
                if (!objects.contains(child))
                    objects << child << child->findChildren<QObject *>();
            }
        }
    }
    for (QObject *object : std::as_const(objects)) {
        // A control's own font reaches the screen only through the texts it holds.
        if (!object->isQuickItemType() || object->inherits("QQuickControl"))
            continue;
        const QVariant font = object->property("font");
        if (font.metaType() != QMetaType::fromType<QFont>())
            continue;
        keys << fontKey(font.value<QFont>());
        const auto *document = object->property("textDocument").value<QQuickTextDocument *>();
        if (!document)
            continue;
        const QTextDocument *text = document->textDocument();
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                keys << fontKey(it.fragment().charFormat().font().resolve(text->defaultFont()));
        }
    }
    return keys;
}

QQuickItem *rowAt(QQuickItem *list, int row)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(
        list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    return item;
}

// The animations' clock while it lives, moved on only by the test: a frame can be drawn at any
// moment of an animation, as on a busy machine.
class SteppedAnimations : public QAnimationDriver
{
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step(qint64 ms)
    {
        m_elapsed += ms;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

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

    // The window's root view once its first frame is shown, no conversation open (an earlier
    // case may have left one), the pointer over the detail column.
    QObject *restingRootView()
    {
        ThreeStore::shared().setDetailID(std::nullopt);
        QObject *rootView = m_window->property("rootView").value<QObject *>();
        if (!rootView
            || !QTest::qWaitFor([&] { return rootView->property("firstFrameShown").toBool(); }))
            return nullptr;
        QTest::mouseMove(m_window, QPoint(m_window->width() - 20, m_window->height() / 2));
        return rootView;
    }
    // The hidden screen the detail column has made ahead, once it has.
    static QQuickItem *screenMadeAhead(QQuickItem *column)
    {
        for (QQuickItem *child : column->childItems()) {
            if (!child->isVisible() && child->property("controller").value<QObject *>())
                return child;
        }
        return nullptr;
    }
    // The pointer comes over the conversation list, as on its way to a card.
    bool pointAtConversations()
    {
        QQuickItem *column = firstVisible(root(), QStringLiteral("contentColumn"));
        if (!column)
            return false;
        QTest::mouseMove(m_window, column->mapToScene(QPointF(column->width() / 2, 200)).toPoint());
        return true;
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
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        // Over the detail column: nothing is compiled, nor begun.
        QVERIFY(!rootView->property("conversationScreen").value<QObject *>());
        QVERIFY(pointAtConversations());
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

    // Once the screen is compiled, the detail column makes one ahead, hidden, between frames:
    // the click on a card gives it its page instead of making one. It opens at its end with the
    // keys in its editor, and the next conversation has a screen of its own again, with none
    // of the last one's state.
    void clickTakesTheScreenMadeAhead()
    {
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        QVERIFY(pointAtConversations());
        QQuickItem *column = firstVisible(root(), QStringLiteral("detailPage"));
        QVERIFY(column);
        QQuickItem *ahead = nullptr;
        QTRY_VERIFY((ahead = screenMadeAhead(column)));
        QVERIFY(!ahead->property("controller").value<QObject *>()->property("hasBot").toBool());

        openConversation();
        QCOMPARE(column->property("screen").value<QQuickItem *>(), ahead);
        QVERIFY(ahead->isVisible());
        QCOMPARE(ahead->size(), column->size());
        QQuickItem *list = firstVisible(ahead, QStringLiteral("messageList"));
        QVERIFY(list);
        QTRY_VERIFY(list->property("atYEnd").toBool());

        QObject *controller = ahead->property("controller").value<QObject *>();
        controller->setProperty("isEditing", true);
        openConversation();
        auto *next = column->property("screen").value<QQuickItem *>();
        QVERIFY(next && next != ahead);
        QVERIFY(!next->property("controller").value<QObject *>()->property("isEditing").toBool());
        QTRY_VERIFY(firstVisible(next, QStringLiteral("messageList"))->property("atYEnd").toBool());
    }

    // Once the pointer comes over the conversation list, every font the conversation's texts
    // ask for (its answer's bold and code too) is loaded, so the click that shows one opens
    // none on the window's thread; an idle window loads none of them.
    void conversationFontsAreLoadedBeforeTheClick()
    {
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        // Over the detail column: none is loaded.
        QVERIFY(!rootView->property("conversationFonts").value<QObject *>());
        QVERIFY(pointAtConversations());
        QObject *fonts = nullptr;
        QTRY_VERIFY((fonts = rootView->property("conversationFonts").value<QObject *>()));
        QTRY_VERIFY(fonts->property("loaded").toBool());
        const QSet<QString> loaded = fontsOf(fonts);

        const QString id = m_fixture.storeBot({{"title", "字体对话"},
            {"pairs",
                QVariantList {QVariantMap {
                    {"user", "问一个问题"}, {"gpt", "回答有 **粗体**、*斜体* 和 `代码`。"}}}}});
        ThreeStore::shared().openChat(id);
        QQuickItem *answer = nullptr;
        QTRY_VERIFY((answer = firstVisible(detail(), QStringLiteral("answerText"))));
        // Its rich text is made once the answer is laid out.
        QTRY_VERIFY(fontsOf(answer).size() > 1);
        QQuickItem *screen = detail()->property("screen").value<QQuickItem *>();
        QVERIFY(screen);
        const QSet<QString> shown = fontsOf(screen);
        QVERIFY(shown.size() > 5);
        const QStringList missing = (shown - loaded).values();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
    }

    // Ahead of the click, a row like a conversation's is drawn, too faint to change a pixel,
    // so that the renderer has made what a row's first frame needs (in a real window its
    // glyphs and programs, which held the window's thread in the click's first frame); then it
    // is drawn no more.
    void aRowIsDrawnAheadTooFaintToSeeThenNoMore()
    {
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        QVERIFY(pointAtConversations());
        QQuickItem *fonts = nullptr;
        QTRY_VERIFY((fonts = rootView->property("conversationFonts").value<QQuickItem *>()));
        int framesDrawingIt = 0;
        double faintest = 1;
        double strongest = 0;
        connect(m_window, &QQuickWindow::frameSwapped, fonts, [&] {
            if (fonts->opacity() <= 0)
                return;
            ++framesDrawingIt;
            faintest = std::min(faintest, fonts->opacity());
            strongest = std::max(strongest, fonts->opacity());
        });
        QTRY_VERIFY(fonts->property("loaded").toBool());
        QQuickItem *answer = firstVisible(fonts, QStringLiteral("answerText"));
        QVERIFY(answer);
        QVERIFY(answer->height() > 0);
        QVERIFY(firstVisible(fonts, QStringLiteral("avatar")));
        QVERIFY(firstVisible(fonts, QStringLiteral("copyChip")));
        QTRY_COMPARE(fonts->opacity(), 0.0);
        QVERIFY2(framesDrawingIt >= 1, qPrintable(QString::number(framesDrawingIt)));
        // Above the renderer's cut-off for an invisible item, under half a step of 255.
        QVERIFY(faintest > 0.001);
        QVERIFY2(strongest * 255 < 0.5, qPrintable(QString::number(strongest)));
    }

    // The bars a conversation's screen shows over and under its rows (its model and context
    // bar, its input bar) are drawn ahead too, as faint and out of reach: the keys stay in the
    // sidebar's search, where the user left them, and no part drawn ahead ever takes them.
    void theScreensBarsAreDrawnAheadWithoutTheKeys()
    {
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        QQuickItem *search = firstVisible(root(), QStringLiteral("searchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), search));
        QQuickItem *fonts = nullptr;
        QList<QQuickItem *> focused;
        const auto watching = connect(m_window, &QQuickWindow::activeFocusItemChanged, this,
            [&] { focused << m_window->activeFocusItem(); });
        QVERIFY(pointAtConversations());
        QTRY_VERIFY((fonts = rootView->property("conversationFonts").value<QQuickItem *>()));
        QTRY_VERIFY(fonts->property("loaded").toBool());
        QVERIFY(!fonts->isEnabled());
        QVERIFY(fonts->opacity() > 0);
        for (const char *name : {"modeLabel", "modelLabel", "carryContext", "inputEditor"}) {
            QQuickItem *part = firstVisible(fonts, QLatin1String(name));
            QVERIFY2(part && part->width() > 0 && part->height() > 0, name);
        }
        QTRY_COMPARE(fonts->opacity(), 0.0);
        disconnect(watching);
        QVERIFY(isInside(m_window->activeFocusItem(), search));
        for (QQuickItem *item : std::as_const(focused))
            QVERIFY2(!isInside(item, fonts), item ? item->metaObject()->className() : "none");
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

    // The screen a click replaces leaves the window at once but is taken apart only after the
    // window has shown the next one: a long conversation's rows and engine would otherwise go
    // in the click's own frame. It is gone soon after.
    void replacedScreenGoesAfterTheNextFrame()
    {
        QVERIFY(restingRootView());
        openConversation();
        QQuickItem *column = detail();
        QVERIFY(column);
        QPointer<QQuickItem> old = column->property("screen").value<QQuickItem *>();
        QVERIFY(old);
        int framesBeforeItWent = -1;
        int frames = 0;
        connect(m_window, &QQuickWindow::frameSwapped, old, [&] { ++frames; });
        // The program's own event loop, as it runs after a click: a wait of the test's would
        // put off the deletion of any object.
        QEventLoop loop;
        connect(old, &QObject::destroyed, &loop, [&] {
            framesBeforeItWent = frames;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        const QString id = m_fixture.storeBot({{"title", "下一个对话"},
            {"pairs", QVariantList {QVariantMap {{"user", "再问"}, {"gpt", "再答。"}}}}});
        ThreeStore::shared().openChat(id);
        auto *next = column->property("screen").value<QQuickItem *>();
        QVERIFY(next && next != old);
        QVERIFY(old && !old->isVisible() && !old->parentItem());
        loop.exec();
        QVERIFY(!old);
        QVERIFY2(framesBeforeItWent >= 1, qPrintable(QString::number(framesBeforeItWent)));
    }

    // The conversation a click gives the screen made ahead shows its context count at once,
    // as a screen made for it does: it grows in only as the toggle turns it on, and a frame
    // drawn at any moment of that growth draws its text without a warning (cleanup checks).
    void contextCountGrowsInOnlyAsTheToggleTurnsItOn()
    {
        QObject *rootView = restingRootView();
        QVERIFY(rootView);
        QVERIFY(pointAtConversations());
        QQuickItem *column = detail();
        QVERIFY(column);
        QQuickItem *ahead = nullptr;
        QTRY_VERIFY((ahead = screenMadeAhead(column)));
        SteppedAnimations clock;
        openConversation();
        QCOMPARE(column->property("screen").value<QQuickItem *>(), ahead);
        QQuickItem *count = firstVisible(ahead, QStringLiteral("contextCount"));
        QVERIFY(count);
        QCOMPARE(count->scale(), 1.0);

        QQuickItem *toggle = firstVisible(ahead, QStringLiteral("carryContext"));
        QVERIFY(toggle);
        const QPoint onToggle
            = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, onToggle);
        QVERIFY(!count->isVisible());
        clock.step(300);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, onToggle);
        QVERIFY(count->isVisible());
        QVERIFY(count->scale() < 1.0);
        for (int ms = 0; ms <= 200; ms += 2) {
            m_window->grabWindow();
            clock.step(2);
        }
        QCOMPARE(count->scale(), 1.0);
    }

    // The window closed while the conversation list is still making the rows below its fold
    // (made between frames, a few at a time) takes them apart without a warning.
    void closedWhileRowsBelowTheFoldAreMade()
    {
        m_program.close();
        // More than the list shows, so rows below it are made ahead.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(
                !m_fixture.storeBot({{"title", QStringLiteral("第%1个对话").arg(i)}}).isEmpty());
        }
        test::HeldIncubation held;
        m_window = m_program.open(&held);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QQuickItem *list = nullptr;
        QTRY_VERIFY(
            (list = firstVisible(root(), QStringLiteral("conversationList"))) && rowAt(list, 0));
        // The rows below the fold are begun between frames, one at a time; held, the first
        // stays half made, and the last is not begun.
        QTRY_VERIFY(held.incubatingObjectCount() > 0);
        QVERIFY(!rowAt(list, list->property("count").toInt() - 1));
        m_program.close();
        m_window = nullptr;
    }
};

QTEST_MAIN(TstConversationWindow)
#include "tst_conversation_window.moc"
