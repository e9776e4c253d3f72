// The window's selection state over a temporary store: new chats, refusals, clearing the
// detail column and the announcements of changed pages.
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "foundation/notification_bus.h"
#include "store/core_data_stack.h"
#include "support/stored_pairs.h"
#include "window/three_store.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// Checks how a ThreeStore's content and detail pages change on selection, on new chats, on opening
// a stored chat and on clearing. Each test gets its own CoreDataStack in a temporary folder with a
// ThreeStore pointing at it, and the notices it raises collect in m_notices. New chats come in as
// a NewChat post on the shared NotificationBus or by a direct newChat call; the tests then compare
// the page shown with what the store holds. Results are read right after each call without running
// an event loop, so the reactions have to be synchronous.
GPTRobot teacher()
{
    GPTRobot robot;
    robot.ID = 7;
    robot.Name = QStringLiteral("英语老师");
    robot.Prompt = QStringLiteral("你是一位耐心的英语老师");
    robot.Greeting = QStringLiteral("Hello! 今天学什么？");
    robot.words
        = QList<GPTRobot::AppWords> {{QStringLiteral("纠错"), QStringLiteral("请纠正我的语法")},
            {QStringLiteral("翻译"), QStringLiteral("请翻译成英文")}};
    return robot;
}

// An absent list and an empty one both give no names. The names keep the list's order, so a
// comparison checks the order of the phrases too.
QStringList phraseNames(const std::optional<QList<UserCommonWord>> &words)
{
    QStringList names;
    for (const UserCommonWord &word : words.value_or(QList<UserCommonWord>()))
        names << word.displayName;
    return names;
}

// Returns the bot that insertBot hands back instead of the local one. The store must be writable,
// since value() is taken without looking at the result first.
Bot storedBot(CoreDataStack &store, const QString &title)
{
    Bot bot;
    bot.id = WrappedID::makeUuid();
    bot.title = title;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    return store.insertBot(bot, BotType::conversaion()).value();
}

} // namespace

class TstThreeStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after every test function and every data row, so no row
    // sees the bots, pages or notices of an earlier one.
    void init();
    void cleanup();

    void equalPagesAnnounceNothing();
    void sidebarSelectionClosesTheDetail();
    void newChatWithoutRobot();
    void newChatWithRobot();
    void newChatWithAnotherObjectHasNoRobot();
    void refusingStoreKeepsBothColumnsAndSaysWhy_data();
    void refusingStoreKeepsBothColumnsAndSaysWhy();
    void clearDetailIfShowing_data();
    void clearDetailIfShowing();
    void openChatCarriesTheWholeRecord();
    void openChatLeavesTheExchangesToTheScreen();

private:
    [[nodiscard]] int conversationCount() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
    std::unique_ptr<ThreeStore> m_three;
    QStringList m_notices;
};

void TstThreeStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
    m_three = std::make_unique<ThreeStore>(m_stack.get());
    m_notices.clear();
    m_three->setNoticeSink([this](const QString &title) { m_notices << title; });
}

void TstThreeStore::cleanup()
{
    // The ThreeStore was given only a raw pointer to the stack, and the folder deletes App.sqlite
    // when it goes, so each user is released before what it uses.
    m_three.reset();
    m_stack.reset();
    m_dir.reset();
}

int TstThreeStore::conversationCount() const
{
    const auto request = m_stack->botFetchRequest(BotType::conversaion());
    return int(m_stack->fetchBots(request.value()).value().size());
}

void TstThreeStore::equalPagesAnnounceNothing()
{
    QSignalSpy content(m_three.get(), &ThreeStore::contentIDChanged);
    QSignalSpy detail(m_three.get(), &ThreeStore::detailIDChanged);
    m_three->setContentID(Page::mine());
    m_three->setContentID(Page::mine());
    QCOMPARE(content.size(), 1);
    // A different case with the same hash value is a new page.
    m_three->setContentID(Page::markdown(QStringLiteral("mine")));
    QCOMPARE(content.size(), 2);

    Bot bot;
    bot.id = WrappedID("a");
    bot.timestamp = QDateTime::currentDateTimeUtc();
    m_three->setDetailID(Page::chatlist(bot));
    // Only the title differs here, id and timestamp are the same. That still counts as the same
    // page, so the second call leaves the count at 1.
    Bot retitled = bot;
    retitled.title = QStringLiteral("新标题");
    m_three->setDetailID(Page::chatlist(retitled));
    QCOMPARE(detail.size(), 1);
    m_three->setDetailID(std::nullopt);
    // The first clearing is a change and takes the count from 1 to 2; the second finds nothing to
    // clear.
    m_three->setDetailID(std::nullopt);
    QCOMPARE(detail.size(), 2);
    QCOMPARE(m_three->deselectSeed(), 0);
    QVERIFY(!m_three->fourthID());
}

void TstThreeStore::sidebarSelectionClosesTheDetail()
{
    m_three->setDetailID(Page::markdown(QStringLiteral("x")));
    m_three->selectContent(QVariant::fromValue(Page::star()));
    QCOMPARE(m_three->contentID(), std::optional(Page::star()));
    QVERIFY(!m_three->detailID());

    m_three->setDetailID(Page::markdown(QStringLiteral("x")));
    // An invalid QVariant stands for no selection and empties both columns. The detail was set
    // again above because the first selection had already closed it.
    m_three->selectContent(QVariant());
    QVERIFY(!m_three->contentID());
    QVERIFY(!m_three->detailID());
}

void TstThreeStore::newChatWithoutRobot()
{
    m_three->setContentID(Page::star());
    // A post without an object asks for a plain chat: it is stored and opened in the detail
    // column, while the content column stays where it was.
    NotificationBus::shared().post(QStringLiteral("NewChat"));

    QCOMPARE(conversationCount(), 1);
    QCOMPARE(m_three->contentID(), std::optional(Page::star()));
    const std::optional<Page> detail = m_three->detailID();
    QVERIFY(detail && detail->kind() == Page::Kind::Chatlist && detail->bot());
    QCOMPARE(detail->bot()->title, std::optional<QString>(QStringLiteral("未命名")));
    QCOMPARE(detail->bot()->basePrompt, getInitialBasePrompts(BotAPIType::chatgpt).value());
    QVERIFY(detail->bot()->id.objectID().has_value());
    QVERIFY(m_notices.isEmpty());
}

void TstThreeStore::newChatWithRobot()
{
    m_three->setContentID(Page::star());
    // With a robot as the post's object the content column moves too, from star to mine, and the
    // robot's fields become the bot's: Name the title, Prompt the base prompt, words the common
    // phrases and Greeting the extra.
    NotificationBus::shared().post(QStringLiteral("NewChat"), QVariant::fromValue(teacher()));

    QCOMPARE(conversationCount(), 1);
    QCOMPARE(m_three->contentID(), std::optional(Page::mine()));
    const std::optional<Page> detail = m_three->detailID();
    QVERIFY(detail && detail->kind() == Page::Kind::Chatlist && detail->bot());
    const Bot &bot = *detail->bot();
    QCOMPARE(bot.title, std::optional<QString>(QStringLiteral("英语老师")));
    const auto base = basePromptMessages(bot);
    QVERIFY(base && base->size() == 1);
    QCOMPARE(base->first().role, ChatMessage::Role::system);
    QCOMPARE(
        base->first().text(), std::optional<QString>(QStringLiteral("你是一位耐心的英语老师")));
    QCOMPARE(phraseNames(bot.commonWords),
        (QStringList {QStringLiteral("纠错"), QStringLiteral("翻译")}));
    QCOMPARE(bot.extra, std::optional(BotExtra {QStringLiteral("Hello! 今天学什么？")}));
    // The phrases are stored with the bot, the greeting only travels in the page.
    const Bot stored = m_stack->bot(bot.id).value();
    QCOMPARE(phraseNames(stored.commonWords), phraseNames(bot.commonWords));
    QVERIFY(!stored.extra);
}

void TstThreeStore::newChatWithAnotherObjectHasNoRobot()
{
    // A text is no GPTRobot, even when it equals a robot's name, so the chat is made as if nothing
    // came with the post.
    NotificationBus::shared().post(QStringLiteral("NewChat"), QStringLiteral("英语老师"));
    QCOMPARE(conversationCount(), 1);
    QVERIFY(!m_three->contentID());
    QCOMPARE(m_three->detailID()->bot()->title, std::optional<QString>(QStringLiteral("未命名")));
}

void TstThreeStore::refusingStoreKeepsBothColumnsAndSaysWhy_data()
{
    QTest::addColumn<bool>("withRobot");
    QTest::newRow("without robot") << false;
    QTest::newRow("with robot") << true;
}

void TstThreeStore::refusingStoreKeepsBothColumnsAndSaysWhy()
{
    QFETCH(bool, withRobot);
    // A store of a newer version is read but never written.
    const QString path = m_dir->filePath(QStringLiteral("Newer.sqlite"));
    {
        CoreDataStack make(path);
    }
    {
        // The named connection keeps this access apart from others. The inner block ends the
        // QSqlDatabase and its query before removeDatabase, which expects no user of the
        // connection to remain.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // SQLite keeps user_version in the database file itself; with 9999 there, the next stack
        // opens the file read-only.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9999")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    CoreDataStack newer(path);
    QVERIFY(newer.isReadOnly());
    m_three->setStore(&newer);

    m_three->setContentID(Page::star());
    m_three->setDetailID(Page::markdown(QStringLiteral("x")));
    if (withRobot)
        m_three->newChat(BotAPIType::chatgpt, teacher());
    else
        m_three->newChat(BotAPIType::chatgpt);

    QCOMPARE(m_three->contentID(), std::optional(Page::star()));
    QCOMPARE(m_three->detailID(), std::optional(Page::markdown(QStringLiteral("x"))));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(
        m_notices.first().contains(QStringLiteral("newer version")), qPrintable(m_notices.first()));
    // The ThreeStore knows the local stack only by its address, so it goes back to the fixture's
    // stack before the local one leaves scope.
    m_three->setStore(m_stack.get());
}

// Each row gives the detail shown, the bot passed in and whether the detail must close. The
// renewed bot has the shown bot's id but the time 09:01 instead of 09:00; the other bot has the
// same 09:00 but a different id. So the rows tell matching by id from matching by time.
void TstThreeStore::clearDetailIfShowing_data()
{
    Bot shown;
    shown.id = WrappedID("shown");
    shown.timestamp = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    Bot renewed = shown;
    renewed.timestamp = shown.timestamp.addSecs(60);
    Bot other;
    other.id = WrappedID("other");
    other.timestamp = shown.timestamp;

    QTest::addColumn<std::optional<Page>>("detail");
    QTest::addColumn<std::optional<Bot>>("argument");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("nothing shown") << std::optional<Page>() << std::optional(shown) << false;
    QTest::newRow("the shown chat")
        << std::optional(Page::chatlist(shown)) << std::optional(shown) << true;
    // The store renews the time stamp on every update: a deleted bot must still close.
    QTest::newRow("the shown chat, renewed since")
        << std::optional(Page::chatlist(shown)) << std::optional(renewed) << true;
    QTest::newRow("another chat") << std::optional(Page::chatlist(shown)) << std::optional(other)
                                  << false;
    // An absent bot matches an absent bot. When only one side has one, as in the next two rows,
    // the page stays.
    QTest::newRow("no bot, bot-less chat shown")
        << std::optional(Page::chatlist(std::nullopt)) << std::optional<Bot>() << true;
    QTest::newRow("no bot, a chat shown")
        << std::optional(Page::chatlist(shown)) << std::optional<Bot>() << false;
    QTest::newRow("a bot, bot-less chat shown")
        << std::optional(Page::chatlist(std::nullopt)) << std::optional(shown) << false;
    QTest::newRow("the shown detail")
        << std::optional(Page::botDetail(shown.id, shown)) << std::optional(renewed) << true;
    QTest::newRow("a detail without record")
        << std::optional(Page::botDetail(shown.id, std::nullopt)) << std::optional(shown) << true;
    QTest::newRow("another detail")
        << std::optional(Page::botDetail(other.id, other)) << std::optional(shown) << false;
    // The kind of page counts as well: a gallery detail stays although it holds the very bot
    // passed in.
    QTest::newRow("gallery detail of the bot")
        << std::optional(Page::galleryDetail(shown)) << std::optional(shown) << false;
    QTest::newRow("character detail, no bot")
        << std::optional(Page::charactorDetail(GPTRobot())) << std::optional<Bot>() << false;
}

void TstThreeStore::clearDetailIfShowing()
{
    QFETCH(std::optional<Page>, detail);
    QFETCH(std::optional<Bot>, argument);
    QFETCH(bool, cleared);
    m_three->setDetailID(detail);
    m_three->clearDetailIfShowing(argument);
    QCOMPARE(m_three->detailID().has_value(), detail.has_value() && !cleared);

    // The same through the id text views have.
    m_three->setDetailID(detail);
    // The page was set again because the first call may have closed it. An absent bot becomes an
    // empty text here and has to lead to the same result.
    m_three->clearDetailIfShowing(argument ? argument->idString() : QString());
    QCOMPARE(m_three->detailID().has_value(), detail.has_value() && !cleared);
}

void TstThreeStore::openChatCarriesTheWholeRecord()
{
    const Bot bot = storedBot(*m_stack, QStringLiteral("周报"));
    UserCommonWord word {WrappedID::makeUuid(), QStringLiteral("总结"), QStringLiteral("请总结"),
        QDateTime::currentDateTimeUtc()};
    // The phrase is added after storedBot returned, so the local bot lacks it; finding it in the
    // page shows that openChat reads the record from the store.
    QVERIFY(m_stack->insertCommonWord(word, bot.id).ok());

    m_three->openChat(bot.idString());
    const std::optional<Page> detail = m_three->detailID();
    QVERIFY(detail && detail->bot());
    QCOMPARE(phraseNames(detail->bot()->commonWords), QStringList {QStringLiteral("总结")});
    QVERIFY(detail->bot()->conversationPairs.has_value());

    // An id that finds no bot leaves the open chat as it is, the whole page unchanged, and gives
    // one notice.
    m_three->openChat(QStringLiteral("x-quillora://nowhere/C_Bot/p999"));
    QCOMPARE(m_three->detailID(), detail);
    QCOMPARE(m_notices.size(), 1);
}

void TstThreeStore::openChatLeavesTheExchangesToTheScreen()
{
    const Bot bot = storedBot(*m_stack, QStringLiteral("长对话"));
    QVERIFY(test::storeExchanges(*m_stack, bot.id, 80));

    // A click on the card reads none of them on the window's thread.
    m_three->openChat(bot.idString());
    const std::optional<Page> detail = m_three->detailID();
    QVERIFY(detail && detail->bot());
    QCOMPARE(detail->bot()->id, bot.id);
    QCOMPARE(detail->bot()->title, std::optional(QStringLiteral("长对话")));
    // An absent list and an empty one both count as 0; either way none of the 80 stored exchanges
    // came with the page.
    QCOMPARE(detail->bot()->conversationPairs.value_or(QList<UserChatGPTPair>()).size(), 0);
    QVERIFY(m_notices.isEmpty());
}

QTEST_GUILESS_MAIN(TstThreeStore)
#include "tst_three_store.moc"
