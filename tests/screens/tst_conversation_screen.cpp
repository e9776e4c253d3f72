// The conversation screen end to end in a window: a temporary store in own-key mode and the
// scripted model server on 127.0.0.1. A message typed and sent from the input bar streams into
// the last row; a second one stopped mid-stream keeps its part with "回复取消"; one still
// streaming when the user opens another conversation is stored all the same. Then the
// screen's states light and dark at the window's size, under screenshots/screens.
#include "screen_fixture.h"
#include "screens/conversation_page.h"
#include "support/fake_model_server.h"
#include "ui/paste_board.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is left out unless something refers to it. These macros register
// the modules, so that the imports of the loaded scene resolve under qrc:/qt/qml.
Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

// Builds one streamed chunk as a server-sent event: a single "data: " line closed by a blank line.
// sse("你好") ends in "choices":[{"delta":{"content":"你好"},"index":0}]} and two newlines.
QByteArray sse(const QString &content)
{
    // The JSON writer escapes quotes and newlines in the content. Raw, the "\n\n" at the end of
    // each paragraph in longAnswerKeepsItsEndInView would close the event early. Compact form
    // matters too, since indented JSON would spread over several lines.
    const QByteArray choice
        = QJsonDocument(QJsonObject {{"index", 0}, {"delta", QJsonObject {{"content", content}}}})
              .toJson(QJsonDocument::Compact);
    return QByteArray("data: ")
        + R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-3.5-turbo","choices":[)"
        + choice + "]}\n\n";
}

// Ends a scripted answer that completes. Scripts meant to stay open leave it out and end with
// Ending::Hang instead.
const QByteArray kDone = "data: [DONE]\n\n";

// Depth-first search over the visual children, returning the first match that is visible, or null.
// Delegates hang in this tree, which need not agree with the QObject one. The item passed in must
// not be null.
QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    // isVisible() also takes hidden ancestors into account, so a button that exists but is not on
    // show counts as absent. The checks that just one of sendButton and stopButton is present rest
    // on this.
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Clicks the middle of the item, mapped from its own coordinates to the scene's, which are the
// window's. A failed check in a helper returns only from the helper: the test is marked as failed,
// but its caller runs on.
void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace

// Qt Test calls the private slots in order of declaration, with init() and cleanup() around each
// test and each data row. So every row gets its own server and window, while the fixture lives as
// long as the test object.
class TstConversationScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sendStreamsIntoTheLastRow();
    void stopMidStreamKeepsThePartialAnswer();
    void longAnswerKeepsItsEndInView();
    void leavingWhileAnswerStreams_data();
    void leavingWhileAnswerStreams();
    void screenshots_data();
    void screenshots();

private:
    void show(const QString &botId, const QUrl &source = {});
    [[nodiscard]] ConversationPage *page() const;
    [[nodiscard]] QQuickItem *messageList() const;
    // The list's row at this position, once it is made.
    [[nodiscard]] QQuickItem *row(int index) const;
    void typeAndSend(const QString &text);

    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<QQuickView> m_view;
    test::ScreenFixture m_fixture;
};

void TstConversationScreen::initTestCase()
{
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, hence
    // here and not in show().
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Saving an image does not create missing folders, so the folder is made first. mkpath also
    // succeeds when it already exists.
    QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
}

void TstConversationScreen::init()
{
    // A new server for each test starts with an empty script queue and counters at zero, which the
    // exact counts of requests() and clientAborts() depend on.
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    useAzureAPIKey().setValue(false);
    // The address is known only once the server listens, so the setting is written again for each
    // test, before show() creates the page.
    customHostKey().setValue(m_server->baseUrl().toString());
    keys::autoSpeakResponse().setValue(false);
    keys::firstUseCommands().setValue(true);
}

void TstConversationScreen::cleanup()
{
    // The window goes first, while the server its page was pointed at still exists.
    m_view.reset();
    m_server.reset();
}

// Opens the scene for this bot in a new window and returns once the window is exposed. With no
// source it loads ChatListView.qml. page(), messageList() and row() work only after this has run.
void TstConversationScreen::show(const QString &botId, const QUrl &source)
{
    m_view = std::make_unique<QQuickView>();
    // The import path and the initial properties must both be in place before setSource(), which
    // creates the root object.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setInitialProperties({{QStringLiteral("botId"), botId}});
    m_view->resize(1000, 940);
    m_view->setSource(source.isEmpty()
            ? QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Screens/qml/ChatListView.qml"))
            : source);
    // A QML error shows up here as a status other than Ready, before anything touches the root
    // object.
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

ConversationPage *TstConversationScreen::page() const
{
    // Yields null if the root object has no such property or it holds another type.
    return m_view->rootObject()->property("controller").value<ConversationPage *>();
}

QQuickItem *TstConversationScreen::messageList() const
{
    return qobject_cast<QQuickItem *>(m_view->rootObject()->property("list").value<QObject *>());
}

QQuickItem *TstConversationScreen::row(int index) const
{
    // Stays null when the list has no delegate for this index, either because the row is not made
    // yet or because it is out of view. Callers therefore retry or check the result.
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(
        messageList(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

// Drives the input bar as a user would: click to focus, text, then Return to send. It returns
// without waiting for the answer, so the script must be queued on the server beforehand.
void TstConversationScreen::typeAndSend(const QString &text)
{
    QQuickItem *editor = findNamed(m_view->rootObject(), QStringLiteral("inputEditor"));
    QVERIFY(editor);
    // The click gives the editor the focus. The events below go to whatever object has it.
    click(m_view.get(), editor);
    // Typed as the input method hands over Chinese text: committed strings.
    for (const QChar c : text) {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
    }
    // The text must have reached the view model before Return is pressed, or something else would
    // be sent.
    QCOMPARE(page()->viewModel()->inputMessage(), text);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
}

void TstConversationScreen::sendStreamsIntoTheLastRow()
{
    // One stored pair takes row 0, so the new message becomes row 1 and a change to the wrong row
    // can be told apart.
    show(m_fixture.storeBot(
        {{"pairs", QVariantList {QVariantMap {{"user", "旧问题"}, {"gpt", "旧回答"}}}}}));
    ViewModel *vm = page()->viewModel();
    m_server->enqueue(ScriptedResponse::events({sse("你好"), sse("，世界"), sse("！"), kDone}, 30));
    QList<int> changedRows;
    // Connected before sending so that no chunk is missed. Each reported range is spread into
    // single rows: a change over rows 0 to 1 adds both 0 and 1, and the 0 fails the check below.
    connect(vm->messages(), &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                changedRows << r;
        });

    typeAndSend(QStringLiteral("hello"));
    QTRY_COMPARE(vm->messages()->count(), 2);
    QCOMPARE(vm->inputMessage(), QString());
    QCOMPARE(
        findNamed(m_view->rootObject(), QStringLiteral("inputEditor"))->property("text").toString(),
        QString());
    // The QTRY macros keep the event loop running while they wait. The answer arrives over a
    // socket, so a plain check would look too early.
    QTRY_VERIFY(!vm->isBusy());
    const MessageRow row = vm->messages()->rows().last();
    QCOMPARE(row.sendText, QStringLiteral("hello"));
    QCOMPARE(row.responseText, QStringLiteral("你好，世界！"));
    QCOMPARE(row.returnSuccess, std::optional<bool>(true));
    // Each chunk changed the last row only.
    QVERIFY(!changedRows.isEmpty());
    QVERIFY(std::all_of(changedRows.begin(), changedRows.end(), [](int r) { return r == 1; }));

    // The row on screen shows the answer, and the list shows its end.
    auto *list = messageList();
    QVERIFY(list);
    QTRY_VERIFY(findNamed(list, QStringLiteral("answerText")));
    QStringList shown;
    // findNamed would stop at the first visible answer, which may be the stored one, so this
    // gathers them all. It is a std::function because the lambda calls itself.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("answerText") && item->isVisible())
            shown << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(list);
    QVERIFY2(shown.contains(QStringLiteral("你好，世界！")), qPrintable(shown.join(u'|')));
    // One message makes exactly one request, with no repeat.
    QCOMPARE(m_server->requests().size(), 1);
}

void TstConversationScreen::stopMidStreamKeepsThePartialAnswer()
{
    show(m_fixture.storeBot({}));
    ViewModel *vm = page()->viewModel();
    // A first message is answered; the second is stopped while its answer streams.
    m_server->enqueue(ScriptedResponse::events({sse("第一个"), sse("回答"), kDone}, 10));
    typeAndSend(QStringLiteral("先问一个"));
    // value(0) gives a default row while the list is still empty, so polling may begin before the
    // row exists.
    QTRY_COMPARE(vm->messages()->rows().value(0).returnSuccess, std::optional(true));
    // The conversation is busy until the exchange is stored, a moment after the row is marked.
    QTRY_VERIFY(!vm->isBusy());
    ScriptedResponse partial = ScriptedResponse::events({sse("部分"), sse("回答")});
    // With no [DONE] and the connection held open, the answer rests at "部分回答" until the test stops
    // it.
    partial.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(partial);
    typeAndSend(QStringLiteral("讲个故事"));
    QTRY_COMPARE(vm->messages()->rows().value(1).responseText, QStringLiteral("部分回答"));
    QQuickItem *stop = nullptr;
    // The assignment sits inside the macro so that each retry searches again. The item found is
    // clicked further down.
    QTRY_VERIFY((stop = findNamed(m_view->rootObject(), QStringLiteral("stopButton"))));
    QVERIFY(!findNamed(m_view->rootObject(), QStringLiteral("sendButton")));

    // "复制" under the streaming answer copies what has arrived, though the row shows it only
    // through its parsed content.
    QQuickItem *streaming = nullptr;
    QTRY_VERIFY((streaming = row(1)));
    // The search is narrowed to the answer's section first, since the first copyChip anywhere in
    // the row would otherwise be taken.
    click(m_view.get(),
        findNamed(
            findNamed(streaming, QStringLiteral("answerSection")), QStringLiteral("copyChip")));
    QCOMPARE(
        PasteBoard::readPasteboardString(), std::optional<QString>(QStringLiteral("部分回答")));

    click(m_view.get(), stop);
    QTRY_VERIFY(!vm->isBusy());
    const MessageRow stopped = vm->messages()->rows().last();
    QCOMPARE(stopped.responseText, QStringLiteral("部分回答"));
    QCOMPARE(stopped.responseError, std::optional<QString>(QStringLiteral("回复取消")));
    // Stopping has to close the connection as well as mark the row. The server notices that a
    // little later, hence the retry.
    QTRY_COMPARE(m_server->clientAborts(), 1);
    QTRY_VERIFY(findNamed(m_view->rootObject(), QStringLiteral("sendButton")));
    QVERIFY(!findNamed(m_view->rootObject(), QStringLiteral("stopButton")));

    // On screen: the partial answer with its error and cross below the first, answered one.
    QQuickItem *last = row(1);
    QVERIFY(last);
    QCOMPARE(findNamed(last, QStringLiteral("answerText"))->property("text").toString(),
        QStringLiteral("部分回答"));
    // The "**Error:** " prefix belongs to the display only. The row's responseError checked above
    // holds the bare text.
    QCOMPARE(findNamed(last, QStringLiteral("errorText"))->property("text").toString(),
        QStringLiteral("**Error:** 回复取消"));
    QCOMPARE(findNamed(last, QStringLiteral("statusMark"))->property("text").toString(),
        QStringLiteral("✕"));
    QCOMPARE(findNamed(row(0), QStringLiteral("statusMark"))->property("text").toString(),
        QStringLiteral("✓"));
}

void TstConversationScreen::longAnswerKeepsItsEndInView()
{
    QVariantList pairs;
    for (int i = 0; i < 8; ++i)
        pairs << QVariantMap {
            {"user", QStringLiteral("问题 %1").arg(i)}, {"gpt", QStringLiteral("回答 %1").arg(i)}};
    show(m_fixture.storeBot({{"pairs", pairs}}));
    ViewModel *vm = page()->viewModel();
    QList<QByteArray> events;
    // Paragraphs are numbered 0 to 39, so the last one waited for below, 39, is the end of the
    // script.
    for (int i = 0; i < 40; ++i)
        events << sse(
            QStringLiteral("第 %1 段，说得长一些，好让这一行在列表里一直长高。\n\n").arg(i));
    ScriptedResponse answer = ScriptedResponse::events(events, 15);
    answer.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(answer);
    typeAndSend(QStringLiteral("讲一个很长的故事"));
    auto *list = messageList();
    // While it streams and grows, the row's bottom stays at the list's bottom.
    for (const int paragraph : {10, 25, 39}) {
        QTRY_VERIFY(vm->messages()->rows().last().responseText.contains(
            QStringLiteral("第 %1 段").arg(paragraph)));
        // The list may follow a growing row a moment late, so this is retried before the geometry
        // is measured.
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QQuickItem *last = row(int(vm->messages()->count()) - 1);
        QVERIFY(last);
        // A short row could sit at the bottom without the list ever having to follow it. More than
        // half the list's height shows that it did grow.
        QVERIFY(last->height() > list->height() / 2);
        // Maps the row's lower edge into the list's coordinates. Rounding both sides absorbs
        // fractions of a pixel.
        QCOMPARE(
            qRound(last->mapToItem(list, QPointF(0, last->height())).y()), qRound(list->height()));
    }
    // The script never finishes by itself, so the exchange is ended here.
    vm->stop();
    QTRY_VERIFY(!vm->isBusy());
}

void TstConversationScreen::leavingWhileAnswerStreams_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("the answer is stored with its question") << false;
    QTest::newRow("a deleted conversation takes it along") << true;
}

void TstConversationScreen::leavingWhileAnswerStreams()
{
    QFETCH(bool, deleteIt);
    const QString botId = m_fixture.storeBot({});
    const QString otherId = m_fixture.storeBot({{"title", "另一个对话"}});
    show(botId);
    // A QPointer turns null when the object is destroyed. It shows that the view model outlives
    // the switch to another conversation, and that it goes away after a deletion.
    QPointer<ViewModel> vm = page()->viewModel();
    int saveFailures = 0;
    connect(vm, &ViewModel::saveFailed, this, [&saveFailures] { ++saveFailures; });
    m_server->enqueue(
        ScriptedResponse::events({sse("先说"), sse("一半，"), sse("再说完。"), kDone}, 300));
    typeAndSend(QStringLiteral("慢慢讲"));
    // Leaves only once the first chunk is in, so the switch falls in the middle of the answer.
    QTRY_COMPARE(vm->messages()->rows().value(0).responseText, QStringLiteral("先说"));

    // The user opens another conversation from the list.
    page()->setBotId(otherId);
    QCOMPARE(page()->title(), QStringLiteral("另一个对话"));
    QVERIFY(vm);
    const auto id = StoreObjectId::fromUri(botId);
    QVERIFY(id);
    if (deleteIt)
        QVERIFY(CoreDataStack::shared().deleteBot(CoreDataStack::shared().bot(*id).value()));
    if (deleteIt) {
        // After the deletion the view model goes, its request is cut off, and nothing reports a
        // failed save for the missing conversation.
        QTRY_VERIFY(!vm);
        QCOMPARE(saveFailures, 0);
        QTRY_COMPARE(m_server->clientAborts(), 1);
        return;
    }
    // Back in it while the answer still comes: the question and the answer so far are there,
    // still arriving, with the stop button.
    page()->setBotId(botId);
    // Coming back must pick up the same live view model. One built anew from the store would not
    // be receiving the rest of the answer.
    QCOMPARE(page()->viewModel(), vm.data());
    QVERIFY(vm->isBusy());
    QCOMPARE(vm->messages()->count(), 1);
    QCOMPARE(vm->messages()->rows().first().sendText, QStringLiteral("慢慢讲"));
    QVERIFY(vm->messages()->rows().first().isInteractingWithChatGPT);
    QVERIFY(!vm->messages()->rows().first().responseText.isEmpty());
    QTRY_VERIFY(findNamed(m_view->rootObject(), QStringLiteral("stopButton")));
    // Waits for the second of three chunks, so that the rename below happens before the exchange
    // is complete and stored.
    QTRY_COMPARE(vm->messages()->rows().first().responseText, QStringLiteral("先说一半，"));
    // The user renames it meanwhile: the exchange must not write an older copy over that.
    page()->rename(QStringLiteral("新标题"));
    QTRY_VERIFY(!vm->isBusy());
    QTRY_VERIFY(findNamed(m_view->rootObject(), QStringLiteral("sendButton")));
    QCOMPARE(saveFailures, 0);
    // Read from the store and not from the page, to prove that both the new title and the full
    // answer were written.
    const Bot stored = CoreDataStack::shared().bot(*id).value();
    QCOMPARE(stored.title, std::optional<QString>(QStringLiteral("新标题")));
    const QList<UserChatGPTPair> pairs
        = stored.conversationPairs.value_or(QList<UserChatGPTPair>());
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs.first().user, QStringLiteral("慢慢讲"));
    QCOMPARE(pairs.first().gpt, QStringLiteral("先说一半，再说完。"));
    QVERIFY(pairs.first().resSuccess);

    // Opened afresh, the exchange is there.
    page()->setBotId(otherId);
    page()->setBotId(botId);
    QCOMPARE(page()->viewModel()->messages()->count(), 1);
    QCOMPARE(page()->viewModel()->messages()->rows().first().responseText,
        QStringLiteral("先说一半，再说完。"));
}

void TstConversationScreen::screenshots_data()
{
    QTest::addColumn<QString>("state");
    // The row name doubles as the file name: "empty" gives empty-light.png and empty-dark.png.
    for (const char *state : {"empty", "code-and-error", "select-mode", "streaming", "upload"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

void TstConversationScreen::screenshots()
{
    QFETCH(QString, state);
    const QString code
        = QStringLiteral("可以这样写：\n\n```cpp\nint main() {\n    return 0;\n}\n```\n\n"
                         "这段程序什么也不做，直接返回 0。");
    const QVariantList pairs {
        QVariantMap {{"user", "用 C++ 写一个最小的程序"}, {"gpt", code},
            {"tokens", QVariantList {18, 42}}, {"model", "gpt-3.5-turbo"}},
        QVariantMap {{"user", "再解释一下 main 的返回值"}, {"gpt", "部分回答"}, {"success", false},
            {"error", "回复取消"}, {"tokens", QVariantList {25, 0}}, {"model", "gpt-3.5-turbo"}},
    };
    // The theme is shared by the whole process, so it is set before each window is built and put
    // back to light after the loop.
    for (const bool dark : {false, true}) {
        Theme::shared().setDark(dark);
        QVariantMap fields;
        if (state == QLatin1String("empty")) {
            fields = {{"phrases",
                QVariantList {
                    QVariantMap {{"displayName", "翻译成英文"}, {"content", "请翻译成英文："}},
                    QVariantMap {{"displayName", "润色"}, {"content", "请润色："}}}}};
        } else {
            fields = {{"pairs", pairs}, {"title", "最小的程序"}};
        }
        const QString id = m_fixture.storeBot(fields);
        if (state == QLatin1String("upload")) {
            const QString picture = QDir::temp().filePath(QStringLiteral("upload-preview.png"));
            QImage image(600, 400, QImage::Format_RGB32);
            image.fill(QColor(70, 130, 180));
            QVERIFY(image.save(picture));
            // This scene is loaded from the test data folder. The page fetched below is not used
            // for this state, so the scene need not provide one.
            show(id, QUrl::fromLocalFile(QStringLiteral(SCREENS_TEST_DATA "/UploadScene.qml")));
            m_view->rootObject()->setProperty(
                "images", QVariantList {QUrl::fromLocalFile(picture)});
        } else {
            show(id);
        }
        ConversationPage *p = page();
        if (state == QLatin1String("empty")) {
            // A new chat from a character hands over its greeting with the bot.
            Bot bot = p->viewModel()->initialBot();
            bot.extra
                = BotExtra {QStringLiteral("你好！我是你的翻译助手，把想翻译的句子发给我吧。")};
            p->setBot(bot);
            QVERIFY(p->emptyStateHint().startsWith(QStringLiteral("你好！")));
        }
        if (state == QLatin1String("select-mode")) {
            p->setEditing(true);
            p->toggleSelection(
                p->viewModel()->messages()->rows().first().id.toString(QUuid::WithoutBraces));
        }
        if (state == QLatin1String("streaming")) {
            ScriptedResponse partial = ScriptedResponse::events({sse("正在回答，"), sse("请稍候")});
            // Held open so that the picture is taken while the answer is still arriving.
            partial.ending = ScriptedResponse::Ending::Hang;
            m_server->enqueue(partial);
            p->viewModel()->setInputMessage(QStringLiteral("讲个故事"));
            p->viewModel()->submitInput();
            QTRY_COMPARE(p->viewModel()->messages()->rows().last().responseText,
                QStringLiteral("正在回答，请稍候"));
        }
        // The export button slides in and the list settles at its end.
        QTest::qWait(400);
        const QImage image = m_view->grabWindow();
        // The grabbed image is in device pixels: at a ratio of 2 it measures 2000 by 1880.
        QCOMPARE(image.size(), QSize(1000, 940) * m_view->devicePixelRatio());
        const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + state
            + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        QVERIFY(image.save(path));
        qInfo("wrote %s", qPrintable(path));
        // The held answer is stopped, and its end awaited, before the window is destroyed.
        if (state == QLatin1String("streaming")) {
            p->viewModel()->stop();
            QTRY_VERIFY(!p->viewModel()->isBusy());
        }
        m_view.reset();
    }
    Theme::shared().setDark(false);
}

// Supplies main() with a GUI application. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TstConversationScreen)
#include "tst_conversation_screen.moc"
