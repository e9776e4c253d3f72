// The characters end to end in the program's window over a store in the test's home folder:
// "角色" in the sidebar, a character card, "开始聊天" on its detail, and the new conversation
// open in the detail column and listed in the store.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/window_wiring.h"
#include "store/core_data_stack.h"
#include "ui/web_profile.h"
#include "window/three_store.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

using namespace quillora;

namespace {

QStringList &warnings()
{
    static QStringList list;
    return list;
}

QtMessageHandler previousHandler = nullptr;

// Qt 6.4's web engine module says this of three of its own types as it registers them (the
// window's sign-in sheet imports it); it is no fault of a view.
bool isWebEngineRegistrationNote(const QString &message)
{
    return message.startsWith(QLatin1String("QWebEngine"))
        && message.endsWith(QLatin1String("is neither a QObject, nor default- and copy-constructible. You should "
                                          "not use it as a QML type."));
}

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !isWebEngineRegistrationNote(message))
        warnings().append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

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
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, std::min(item->height() / 2, 20.0)));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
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

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void characterToNewConversation()
    {
        wireWindow();
        CheckForUpdatesViewModel noUpdates(nullptr, {});
        QQmlApplicationEngine engine;
        QQuickWindow *window = openMainWindow(engine, &noUpdates);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *root = window->contentItem();
        const int before = storedConversations();

        QQuickItem *characters = first(root, QStringLiteral("sidebarRow0"));
        QVERIFY(characters);
        click(window, characters);
        QTRY_VERIFY(ThreeStore::shared().contentID());
        QCOMPARE(ThreeStore::shared().contentID()->kind(), Page::Kind::Charactor);

        // The first card on screen of a robot of its own (the clipboard robot needs clipboard
        // text).
        QQuickItem *content = first(root, QStringLiteral("contentPage"));
        QTRY_VERIFY(!named(content, QStringLiteral("robotCard")).isEmpty());
        QQuickItem *card = nullptr;
        QString name;
        for (QQuickItem *candidate : named(content, QStringLiteral("robotCard"))) {
            name = first(candidate, QStringLiteral("robotName"))->property("text").toString();
            if (name != QStringLiteral("从剪贴板输入")) {
                card = candidate;
                break;
            }
        }
        QVERIFY(card);
        click(window, card);
        QTRY_VERIFY(ThreeStore::shared().detailID());
        QCOMPARE(ThreeStore::shared().detailID()->kind(), Page::Kind::CharactorDetail);

        QQuickItem *detail = first(root, QStringLiteral("detailPage"));
        QQuickItem *start = nullptr;
        QTRY_VERIFY((start = first(detail, QStringLiteral("startChatButton"))));
        QCOMPARE(first(detail, QStringLiteral("detailName"))->property("text").toString(), name);
        click(window, start);

        QTRY_COMPARE(ThreeStore::shared().detailID()->kind(), Page::Kind::Chatlist);
        const std::optional<Bot> &opened = ThreeStore::shared().detailID()->bot();
        QVERIFY(opened);
        QCOMPARE(opened->title, std::optional(name));
        QCOMPARE(ThreeStore::shared().contentID()->kind(), Page::Kind::Mine);
        QCOMPARE(storedConversations(), before + 1);
        // The conversation screen opened on the new bot.
        QTRY_VERIFY(first(detail, QStringLiteral("conversationHeader")));

        QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join(QLatin1Char('\n'))));
    }
};

int main(int argc, char **argv)
{
    // As the program does: web pages need the engine before the application object.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    initializeWebEngine();
    QGuiApplication app(argc, argv);
    TstLibraryWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_library_window.moc"
