// The store's lists as its statements select and order them, and records as the row readers
// give them back.
#include "store/core_data_stack.h"
#include "store_fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

// Every test runs on a store of its own: init() makes a new temporary folder and opens a store in
// it. The tests can therefore compare whole lists and exact counts, since no bot from an earlier
// test can turn up in them.
class TstStoreLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fetchesPerBotType_data();
    void fetchesPerBotType();
    void groupListNeedsStoredGroup();
    void orderIsStableForEqualTimes();
    void storedTimesReadBackAsStored();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstStoreLists::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
}

void TstStoreLists::cleanup()
{
    // The store goes before the folder, so its file is closed by the time the folder is deleted.
    m_stack.reset();
    m_dir.reset();
}

// Lists come back newest first, so each expected list names the bot made later before the one made
// earlier: "starred" was added after "plain" and stands ahead of it.
void TstStoreLists::fetchesPerBotType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    // Made in this order: plain, starred, template, starred template.
    QTest::newRow("conversations include favourites, not templates")
        << int(BotType::Kind::conversaion)
        << QStringList {QStringLiteral("starred"), QStringLiteral("plain")};
    QTest::newRow("templates, starred or not")
        << int(BotType::Kind::templet)
        << QStringList {QStringLiteral("starred template"), QStringLiteral("template")};
    QTest::newRow("favourites exclude templates")
        << int(BotType::Kind::star) << QStringList {QStringLiteral("starred")};
}

void TstStoreLists::fetchesPerBotType()
{
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    // The star flag and the type are passed separately because they are independent: a template
    // can be starred too. A QVERIFY that fails in here leaves only the lambda, and the test goes
    // on to the next add with the failure recorded.
    auto add = [&](const char *title, bool star, const BotType &type) {
        Bot bot = makeBot(QString::fromUtf8(title));
        bot.favorited = star;
        QVERIFY(m_stack->insertBot(bot, type).ok());
    };
    add("plain", false, BotType::conversaion());
    add("starred", true, BotType::star());
    add("template", false, BotType::templet());
    // This bot tells the lists apart: its flag matches the favourites and its type the templates,
    // and only the templates may show it.
    add("starred template", true, BotType::templet());
    auto request = m_stack->botFetchRequest(BotType(BotType::Kind(kind)));
    QVERIFY(request.ok());
    auto bots = m_stack->fetchBots(*request);
    QVERIFY(bots.ok());
    QCOMPARE(titles(*bots), expected);
}

void TstStoreLists::groupListNeedsStoredGroup()
{
    // No group of this name is stored yet. Both asking for its list and inserting into it must
    // fail, rather than make the group on the way.
    auto missing = m_stack->botFetchRequest(BotType::fromKey(QStringLiteral("写作")));
    QVERIFY(!missing.ok());
    QVERIFY(missing.error().message.startsWith(QStringLiteral("can't get group by 写作")));
    QVERIFY(
        !m_stack->insertBot(makeBot(QStringLiteral("x")), BotType::fromKey(QStringLiteral("写作")))
             .ok());

    // The id given here does not matter. The group returned carries the stored object id, and that
    // returned value is what BotType::list() gets below.
    auto group = m_stack->insertGroup(
        BotGroup {WrappedID(QStringLiteral("ignored")), QStringLiteral("写作")});
    QVERIFY(group.ok());
    QVERIFY(group->id.objectID());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("in group")), BotType::list(*group)).ok());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("outside")), BotType::conversaion()).ok());
    auto bots = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::list(*group)));
    QCOMPARE(titles(*bots), QStringList {QStringLiteral("in group")});
    // One group in all: the refused insert above left none behind.
    QCOMPARE(m_stack->groups()->size(), 1);
}

void TstStoreLists::orderIsStableForEqualTimes()
{
    // Inserted within the same millisecond or not, later bots always come first.
    QStringList expected;
    // Prepending builds the expected order as the bots are made: after three rounds it is 2, 1, 0,
    // and at the end 19 down to 0.
    for (int i = 0; i < 20; ++i) {
        const QString title = QString::number(i);
        QVERIFY(m_stack->insertBot(makeBot(title), BotType::conversaion()).ok());
        expected.prepend(title);
    }
    const auto request = *m_stack->botFetchRequest(BotType::conversaion());
    QCOMPARE(titles(*m_stack->fetchBots(request)), expected);
    // A second fetch with the same request must give the same order, not just an equally valid
    // one.
    QCOMPARE(titles(*m_stack->fetchBots(request)), expected);
}

void TstStoreLists::storedTimesReadBackAsStored()
{
    Bot bot = makeBot(QStringLiteral("times"));
    bot.conversationPairs = QList {makePair(QStringLiteral("old"), at(8, 0))};
    bot.commonWords = QList {makeWord(QStringLiteral("w"), at(7, 30))};
    auto stored = m_stack->insertBot(bot, BotType::conversaion());
    const auto first = m_stack->bot(stored->id);
    // The pause puts the two reads at different clock times. A time filled in while reading,
    // instead of taken from the row, would then differ between them.
    QTest::qWait(5);
    const auto second = m_stack->bot(stored->id);
    QCOMPARE(first->conversationPairs->first().timestamp, at(8, 0));
    QCOMPARE(second->conversationPairs->first().timestamp, at(8, 0));
    QCOMPARE(second->commonWords->first().timestamp, at(7, 30));
    QCOMPARE(first->timestamp, second->timestamp);
    QCOMPARE(*first, *second);
}

// Runs without a GUI application. The moc output is included below because the class with Q_OBJECT
// is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TstStoreLists)
#include "tst_store_lists.moc"
