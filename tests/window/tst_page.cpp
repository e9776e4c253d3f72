// Titles, identity and hashing of the window's pages.
#include "window/page.h"

#include <QTest>

using namespace quillora;

namespace {

// Checks which title a page shows, when two pages are equal, how they hash, and whether a page
// survives a trip through QVariant. The rows build their pages with the bot and robot helpers,
// whose defaults let a row vary one field and leave the rest alike. Equality and hashing are
// tested together because equal pages must hash alike, while unequal ones may still share a hash.
const QDateTime kMorning = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
// Same day and time zone as kMorning, twelve hours later, so a pair of bots built with the two
// differs in the time stamp.
const QDateTime kEvening = QDateTime(QDate(2024, 5, 1), QTime(21, 0), Qt::UTC);

// Rows that leave out the stamp get kMorning on both sides, so the stamp cannot be what separates
// them. A title passed as {} or std::nullopt means no title at all, whereas QString() is a title
// that is present but empty.
Bot bot(const QString &id, std::optional<QString> title, const QDateTime &stamp = kMorning)
{
    Bot b;
    b.id = WrappedID(id);
    b.title = std::move(title);
    b.timestamp = stamp;
    return b;
}

// Sets the three fields that the equality rows compare. The default prompt is the same for every
// robot, so rows that omit it differ by id or name only.
GPTRobot robot(
    qint64 id, const QString &name, const QString &prompt = QStringLiteral("你是一位老师"))
{
    GPTRobot r;
    r.ID = id;
    r.Name = name;
    r.Prompt = prompt;
    return r;
}

} // namespace

class TstPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void title_data();
    void title();
    void equality_data();
    void equality();
    void hashTexts_data();
    void hashTexts();
    void variantRoundTrip();
};

// The chat, bot detail and gallery detail pages take the title of their bot and fall back to a
// fixed text when there is none. The other pages have a fixed title whatever they carry.
void TstPage::title_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("charactor detail")
        << Page::charactor(Page::RobotPushType::Detail) << QStringLiteral("角色");
    QTest::newRow("charactor create")
        << Page::charactor(Page::RobotPushType::Create) << QStringLiteral("角色");
    QTest::newRow("chatlist without bot") << Page::chatlist(std::nullopt) << QStringLiteral("聊天");
    // A bot that is present but has no title falls back just as a missing bot does.
    QTest::newRow("chatlist bot without title")
        << Page::chatlist(bot("a", std::nullopt)) << QStringLiteral("聊天");
    QTest::newRow("chatlist titled bot")
        << Page::chatlist(bot("a", QStringLiteral("周报"))) << QStringLiteral("周报");
    // The fallback depends on the title being absent, not on it being empty: QString() becomes an
    // optional that holds a value, so the empty text is shown as it is.
    QTest::newRow("chatlist empty title stays empty")
        << Page::chatlist(bot("a", QString())) << QStringLiteral("");
    QTest::newRow("botDetail without record")
        << Page::botDetail(WrappedID("a"), std::nullopt) << QStringLiteral("详情");
    QTest::newRow("botDetail record without title")
        << Page::botDetail(WrappedID("a"), bot("a", std::nullopt)) << QStringLiteral("详情");
    QTest::newRow("botDetail titled record") << Page::botDetail(WrappedID("a"),
        bot("a", QStringLiteral("翻译"))) << QStringLiteral("翻译");
    QTest::newRow("galleryDetail titled")
        << Page::galleryDetail(bot("g", QStringLiteral("画图"))) << QStringLiteral("画图");
    QTest::newRow("galleryDetail untitled")
        << Page::galleryDetail(bot("g", std::nullopt)) << QStringLiteral("详情");
    QTest::newRow("tutorialWebView")
        << Page::tutorialWebView(QUrl("https://example.org/a")) << QStringLiteral("详情");
    // The heading inside the markdown is not picked up as the title.
    QTest::newRow("markdown") << Page::markdown(QStringLiteral("# 标题")) << QStringLiteral("详情");
    // Unlike a bot's title, the robot's name does not replace the fixed text.
    QTest::newRow("charactorDetail")
        << Page::charactorDetail(robot(1, "老师")) << QStringLiteral("角色详情");
    QTest::newRow("gallery") << Page::gallery() << QStringLiteral("广场");
    QTest::newRow("mytemplet") << Page::mytemplet() << QStringLiteral("模板");
    QTest::newRow("mine") << Page::mine() << QStringLiteral("对话");
    QTest::newRow("star") << Page::star() << QStringLiteral("精选");
    QTest::newRow("tutorial") << Page::tutorial() << QStringLiteral("Prompt 进阶课程");
}

void TstPage::title()
{
    QFETCH(Page, page);
    QFETCH(QString, expected);
    QCOMPARE(page.title(), expected);
}

void TstPage::equality_data()
{
    QTest::addColumn<Page>("a");
    QTest::addColumn<Page>("b");
    QTest::addColumn<bool>("equal");
    // Kept apart from "equal" because the two can differ: the rows with false and true are unequal
    // pages that share a hash.
    QTest::addColumn<bool>("sameHash");

    QTest::newRow("same push type") << Page::charactor(Page::RobotPushType::Create)
                                    << Page::charactor(Page::RobotPushType::Create) << true << true;
    QTest::newRow("other push type")
        << Page::charactor(Page::RobotPushType::Detail)
        << Page::charactor(Page::RobotPushType::Create) << false << false;
    QTest::newRow("two bot-less chats")
        << Page::chatlist(std::nullopt) << Page::chatlist(std::nullopt) << true << true;
    QTest::newRow("bot-less chat and a chat")
        << Page::chatlist(std::nullopt) << Page::chatlist(bot("a", {})) << false << false;
    // Other fields of the bot do not count.
    QTest::newRow("same bot, other title")
        << Page::chatlist(bot("a", QStringLiteral("甲")))
        << Page::chatlist(bot("a", QStringLiteral("乙"))) << true << true;
    // After the store renewed the bot, the window shows a fresh conversation screen.
    QTest::newRow("same bot, renewed time stamp")
        << Page::chatlist(bot("a", {}, kMorning)) << Page::chatlist(bot("a", {}, kEvening)) << false
        << false;
    QTest::newRow("other bot") << Page::chatlist(bot("a", {})) << Page::chatlist(bot("b", {}))
                               << false << false;
    // Title and time stamp both differ here and the pages are still equal, as only the id counts.
    // A chat page with the same two bots would be unequal, because there the stamp counts too.
    QTest::newRow("botDetail by object, not record")
        << Page::botDetail(WrappedID("a"), bot("a", {}, kMorning))
        << Page::botDetail(WrappedID("a"), bot("a", QStringLiteral("新"), kEvening)) << true
        << true;
    QTest::newRow("botDetail other object")
        << Page::botDetail(WrappedID("a"), std::nullopt)
        << Page::botDetail(WrappedID("b"), std::nullopt) << false << false;
    // Both bots have the default stamp, so the differing title is the only thing being ignored.
    QTest::newRow("galleryDetail same id and stamp")
        << Page::galleryDetail(bot("g", QStringLiteral("甲")))
        << Page::galleryDetail(bot("g", QStringLiteral("乙"))) << true << true;
    QTest::newRow("galleryDetail other stamp")
        << Page::galleryDetail(bot("g", {}, kMorning))
        << Page::galleryDetail(bot("g", {}, kEvening)) << false << false;
    QTest::newRow("same address") << Page::tutorialWebView(QUrl("https://example.org/a"))
                                  << Page::tutorialWebView(QUrl("https://example.org/a")) << true
                                  << true;
    QTest::newRow("other address")
        << Page::tutorialWebView(QUrl("https://example.org/a"))
        << Page::tutorialWebView(QUrl("https://example.org/b")) << false << false;
    QTest::newRow("same markdown") << Page::markdown("x") << Page::markdown("x") << true << true;
    QTest::newRow("same robot") << Page::charactorDetail(robot(7, "老师"))
                                << Page::charactorDetail(robot(7, "老师")) << true << true;
    // Id and name agree, so the prompt alone must make the pages unequal.
    QTest::newRow("other prompt") << Page::charactorDetail(robot(7, "老师", "甲"))
                                  << Page::charactorDetail(robot(7, "老师", "乙")) << false
                                  << false;
    // The three fields are compared and hashed apart, not as one joined text.
    QTest::newRow("robot 1 \"2x\" is not robot 12 \"x\"")
        << Page::charactorDetail(robot(1, "2x")) << Page::charactorDetail(robot(12, "x")) << false
        << false;
    // Hash values may collide across cases; equality always tells the cases apart.
    QTest::newRow("markdown \"mine\" is not mine")
        << Page::markdown("mine") << Page::mine() << false << true;
    // Markdown hashes as its own content, so the content "gallery" gives the same hash as the
    // gallery page, whose hash text is that very word.
    QTest::newRow("markdown \"gallery\" is not gallery")
        << Page::markdown("gallery") << Page::gallery() << false << true;
    QTest::newRow("mine") << Page::mine() << Page::mine() << true << true;
    QTest::newRow("mine and star") << Page::mine() << Page::star() << false << false;
    QTest::newRow("templates and gallery")
        << Page::mytemplet() << Page::gallery() << false << false;
    // Both pages lack a bot and the id is empty, so only the kind of page is left to tell them
    // apart.
    QTest::newRow("bot-less chat and bot-less detail")
        << Page::chatlist(std::nullopt) << Page::botDetail(WrappedID(""), std::nullopt) << false
        << false;
}

void TstPage::equality()
{
    QFETCH(Page, a);
    QFETCH(Page, b);
    QFETCH(bool, equal);
    QFETCH(bool, sameHash);
    QCOMPARE(a == b, equal);
    // Compared in both orders, so that a comparison looking at just one side's kind or fields
    // would show up.
    QCOMPARE(b == a, equal);
    QCOMPARE(a.equals(b), equal);
    // Both sides need the same seed, or even equal pages would hash differently. A false in the
    // column demands that the hashes really differ for this seed, which is more than a hash has to
    // promise in general.
    QCOMPARE(qHash(a, 17) == qHash(b, 17), sameHash);
    QVERIFY(a == a);
}

// The hash of a case is the hash of its text, so its value is known for the text cases.
void TstPage::hashTexts_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("text");
    // The two push types end in 0 for Detail and 1 for Create; changing either number changes the
    // hash and fails these rows.
    QTest::newRow("charactor detail")
        << Page::charactor(Page::RobotPushType::Detail) << QStringLiteral("charactor_0");
    QTest::newRow("charactor create")
        << Page::charactor(Page::RobotPushType::Create) << QStringLiteral("charactor_1");
    QTest::newRow("gallery") << Page::gallery() << QStringLiteral("gallery");
    // The hash text is "templet", not the function's name.
    QTest::newRow("mytemplet") << Page::mytemplet() << QStringLiteral("templet");
    QTest::newRow("mine") << Page::mine() << QStringLiteral("mine");
    QTest::newRow("star") << Page::star() << QStringLiteral("star");
    QTest::newRow("tutorial") << Page::tutorial() << QStringLiteral("tutorial");
    QTest::newRow("markdown") << Page::markdown(QStringLiteral("正文")) << QStringLiteral("正文");
}

void TstPage::hashTexts()
{
    QFETCH(Page, page);
    QFETCH(QString, text);
    // The second seed shows that the seed is really used: a hash that ignored it could match for 0
    // but not for 99 as well.
    for (const size_t seed : {size_t(0), size_t(99)})
        QCOMPARE(qHash(page, seed), qHash(text, seed));
}

void TstPage::variantRoundTrip()
{
    const Page page = Page::chatlist(bot("a", QStringLiteral("周报")));
    const std::optional<Page> back = pageFromVariant(pageToVariant(page));
    // QVERIFY leaves the test when it fails, so the lines below never dereference an empty
    // optional.
    QVERIFY(back.has_value());
    QCOMPARE(*back, page);
    // Equality of chat pages ignores the title, so the comparison above would pass even if the
    // title were lost on the way. It has to be checked by itself.
    QCOMPARE(back->bot()->title, std::optional<QString>(QStringLiteral("周报")));
    QVERIFY(!pageFromVariant(QVariant()).has_value());
    // A QVariant holding nullptr is valid, unlike the empty one above, so it is a separate case;
    // it is also the form in which a QML null arrives.
    QVERIFY(!pageFromVariant(QVariant::fromValue(nullptr)).has_value());
    // A string is not turned into a page, even when it equals the hash text of one.
    QVERIFY(!pageFromVariant(QStringLiteral("mine")).has_value());
    // No page becomes an invalid QVariant, which the first of these checks reads back as no page,
    // so absence survives the round trip too.
    QVERIFY(!pageToVariant(std::nullopt).isValid());
}

// Runs with a QCoreApplication and no window system, which is enough because pages are handled
// here as plain values.
QTEST_GUILESS_MAIN(TstPage)
#include "tst_page.moc"
