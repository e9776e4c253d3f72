// The character browser's rows: category names, grouping and its order, the search, colours,
// the web templates joining the built-in robots, and what a card tap hands on.
#include "bots/catalogue_bots.h"
#include "bots/catalogue_list_model.h"
#include "bots/gallery_network.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "held_server.h"
#include "library/robot_category_model.h"
#include "window/three_store.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using quillora::test::HeldServer;

namespace {

// Sets four fields and leaves the rest as GPTRobot initialises them, so a test adds a greeting,
// signature or colour afterwards. The shared default prompt "p" means two robots differ by id or
// name unless a prompt is passed.
GPTRobot robot(qint64 id, const QString &name, const QString &category,
    const QString &prompt = QStringLiteral("p"))
{
    GPTRobot r;
    r.ID = id;
    r.Name = name;
    r.Category = category;
    r.Prompt = prompt;
    return r;
}

// Names of the robots in each shown group: "group: a b".
QStringList shown(const RobotCategoryModel &model)
{
    QStringList lines;
    // A group holds row numbers, not robots, so each name is looked up through the model. A robot
    // with two categories therefore appears on two lines while being one row of the source.
    for (const RobotCategoryModel::Group &group : model.groups()) {
        QStringList names;
        for (int row : group.rows)
            names << model.robot(row).Name;
        // A group with the empty name gives a line that starts with ": ".
        lines << group.name + QStringLiteral(": ") + names.join(QLatin1Char(' '));
    }
    return lines;
}

GalleryNetworkInteractor::Config loopback(const QUrl &base)
{
    GalleryNetworkInteractor::Config config;
    config.templateBase = base;
    config.allowLoopbackHttp = true;
    config.timeoutMs = 5000;
    return config;
}

// The prompt is derived from the name, "网红" giving "做网红", so templates with different names also
// differ in their prompts.
QJsonArray templates(const QList<QPair<QString, QString>> &nameAndCategory)
{
    QJsonArray apps;
    for (const auto &[name, category] : nameAndCategory)
        apps.append(QJsonObject {{"name", name}, {"prompt", "做" + name}, {"category", category}});
    return apps;
}

} // namespace

// Qt Test runs a slot once for each row of the table filled by the slot with the same name and
// "_data". The grouping rules are checked on static functions, the rest through a model built on a
// CatalogueListModel. The source is declared before the model that points at it, so it is
// destroyed after it. The tap tests also go through process-wide singletons, so they set the state
// they depend on first.
class TstRobotCategories : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryNames_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one") << "工作" << QStringList {"工作"};
        QTest::newRow("two") << "工作,写作" << QStringList {"工作", "写作"};
        QTest::newRow("space after the comma") << "工作, 写作" << QStringList {"工作", "写作"};
        QTest::newRow("tabs trimmed") << "\t工作\t" << QStringList {"工作"};
        // QString::trimmed() would remove this line break, so it cannot replace the trimming used
        // for categories, which takes spaces and tabs only.
        QTest::newRow("line breaks stay") << "工作\n" << QStringList {"工作\n"};
        QTest::newRow("a full-width comma does not cut")
            << "工作，写作" << QStringList {"工作，写作"};
        // No names means the robot belongs to no group, unlike the single space further down,
        // which gives one group with an empty name.
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("only commas") << ",," << QStringList {};
        QTest::newRow("empty pieces dropped") << "a,,b" << QStringList {"a", "b"};
        // Empty pieces are dropped before trimming: " " is not empty when the pieces are sifted
        // and becomes "" afterwards. Trimming first would lose this group.
        QTest::newRow("a single space is the empty name") << " " << QStringList {""};
    }
    void categoryNames()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, names);
        QCOMPARE(RobotCategoryModel::categoryNames(category), names);
    }

    // Code-point order: an astral character comes after a full-width one, though its first
    // UTF-16 unit (a surrogate) is smaller.
    void groupsSortByCodePoint()
    {
        // The robots are listed almost in reverse of the expected order, so groups left in order
        // of appearance would fail.
        const QList<GPTRobot> robots {
            robot(1, "astral", QStringLiteral("\U00020000")),
            robot(2, "wide", QStringLiteral("！")),
            robot(3, "han", QStringLiteral("中")),
            robot(4, "lower", "a"),
            robot(5, "upper", "B"),
            robot(6, "blank", " "),
        };
        // The second argument lists the rows of the robot list that take part, here all six.
        const QList<RobotCategoryModel::Group> groups
            = RobotCategoryModel::groupByCategory(robots, {0, 1, 2, 3, 4, 5});
        QStringList names;
        for (const auto &group : groups)
            names << group.name;
        // "B" (0x42) comes before "a" (0x61), which rules out both case folding and a locale's
        // collation. The last two are U+FF01 and U+20000; the latter starts with the unit 0xD840
        // and would come first of the two if UTF-16 units were compared.
        QCOMPARE(names, (QStringList {"", "B", "a", "中", "！", QStringLiteral("\U00020000")}));
    }

    void identityIsIdNameAndPrompt_data()
    {
        QTest::addColumn<GPTRobot>("second");
        // 1 when the second robot is dropped as a duplicate of the first, 2 when both stay.
        QTest::addColumn<int>("shownInGroup");
        GPTRobot same = robot(1, "2x", "g");
        // The signature is no part of the identity, so changing it still leaves a duplicate.
        same.Signature = QStringLiteral("other signature");
        QTest::newRow("same id, name and prompt") << same << 1;
        // Concatenated, both read "12x"; as a tuple they differ.
        QTest::newRow("id 12 with the name's rest") << robot(12, "x", "g") << 2;
        QTest::newRow("other prompt") << robot(1, "2x", "g", "q") << 2;
        QTest::newRow("other id") << robot(2, "2x", "g") << 2;
    }
    void identityIsIdNameAndPrompt()
    {
        QFETCH(GPTRobot, second);
        QFETCH(int, shownInGroup);
        const auto groups
            = RobotCategoryModel::groupByCategory({robot(1, "2x", "g"), second}, {0, 1});
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().rows.size(), shownInGroup);
        // Row 0 must survive: of two equal robots the earlier one is kept.
        QCOMPARE(groups.first().rows.first(), 0);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        // The editor has both categories and so stands in both lines. 写 (U+5199) sorts before 工
        // (U+5DE5), and within a group the robots keep their source order.
        const QStringList all {"写作: 诗人 编辑", "工作: 编辑 面试官"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("spaces only regroup everyone") << "   " << all;
        QTest::newRow("one word in the name") << "诗人" << QStringList {"写作: 诗人"};
        // The first word is found in the editor's name and the second in its prompt; the words
        // need not share a field.
        QTest::newRow("two words, different fields")
            << "编辑 改稿" << QStringList {"写作: 编辑", "工作: 编辑"};
        // 编辑 is in the editor's name and 押韵 in the poet's prompt. No single robot has both, so
        // nothing is shown.
        QTest::newRow("both words must occur") << "编辑 押韵" << QStringList {};
        QTest::newRow("lower case misses capitals") << "hr" << QStringList {};
        // "HR" stands only in the interviewer's signature, so this row also shows that signatures
        // are searched.
        QTest::newRow("case kept") << "HR" << QStringList {"工作: 面试官"};
        QTest::newRow("greeting and first command count")
            << "你好 开始" << QStringList {"写作: 诗人"};
        QTest::newRow("a tab and a line break separate")
            << "诗人\t\n押韵" << QStringList {"写作: 诗人"};
        QTest::newRow("a miss") << "厨师" << QStringList {};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        GPTRobot poet = robot(1, "诗人", "写作", "写诗，押韵");
        poet.Greeting = QStringLiteral("你好");
        poet.FirstCommand = QStringLiteral("开始");
        GPTRobot editor = robot(2, "编辑", "写作,工作", "改稿");
        GPTRobot interviewer = robot(3, "面试官", "工作", "扮演面试官");
        interviewer.Signature = QStringLiteral("HR 面试");
        // A robot with an empty category is in no row, searched or not.
        GPTRobot hidden = robot(4, "隐身", "", "看不见");
        // With no network interactor the source has just the robots given here.
        CatalogueListModel source(
            CatalogueListModel::Kind::Robots, {poet, editor, interviewer, hidden}, {}, nullptr);
        RobotCategoryModel model(&source);
        // The tester follows the model's signals and fails the test when inserted, removed or
        // changed rows do not agree with what the model reports.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList everyone = shown(model);
        // Rows go, come and change one by one: a view still building rows from a reset would
        // cancel rows that are no longer there.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        model.setSearchText(text);
        QCOMPARE(shown(model), rows);
        // Clearing the text has to bring back the groups and robots the search removed, in their
        // old places.
        model.setSearchText(QString());
        QCOMPARE(shown(model), everyone);
        QCOMPARE(resets.size(), 0);
    }

    void aRobotKeepsItsColourInEveryRowAndSearch()
    {
        GPTRobot coloured = robot(2, "有色", "b");
        coloured.bkgColor = QStringLiteral("112233");
        // "a, b" puts the first robot in both groups, so group 0 is "a" with one card and group 1
        // is "b" with two, the coloured robot being its second card.
        CatalogueListModel source(
            CatalogueListModel::Kind::Robots, {robot(1, "两组", "a, b"), coloured}, {}, nullptr);
        RobotCategoryModel model(&source);
        // RobotsRole yields a list with one map per card; the arguments are the group's row and
        // the card's place in it.
        const auto colourIn = [&model](int group, int card) {
            return model.data(model.index(group), RobotCategoryModel::RobotsRole)
                .toList()
                .at(card)
                .toMap()
                .value("color");
        };
        // This robot has no colour of its own, so the model picks one. The test fixes no value,
        // only that it stays the same wherever the robot is shown.
        const QVariant first = colourIn(0, 0);
        QCOMPARE(colourIn(1, 0), first);
        // A robot's own colour is stored as hex digits without "#": "112233" becomes red 0x11,
        // green 0x22, blue 0x33.
        QCOMPARE(colourIn(1, 1).value<QColor>(), QColor(0x11, 0x22, 0x33));
        // The search removes the other robot, yet both groups remain because the match belongs to
        // both. A colour chosen from a card's position among the results could shift here.
        model.setSearchText(QStringLiteral("两组"));
        QCOMPARE(colourIn(0, 0), first);
        QCOMPARE(colourIn(1, 0), first);
        // The detail page gets the colour the card shows.
        QCOMPARE(QColor(QStringLiteral("#") + *model.robot(0).bkgColor), first.value<QColor>());
    }

    void titlesCountTheRobots()
    {
        CatalogueListModel source(CatalogueListModel::Kind::Robots,
            {robot(1, "a", "写作"), robot(2, "b", "写作"), robot(3, "c", " ")}, {}, nullptr);
        RobotCategoryModel model(&source);
        // The blank category sorts first and has no name, so its title is just the count.
        QCOMPARE(model.data(model.index(0), RobotCategoryModel::TitleRole).toString(),
            QStringLiteral("(1)"));
        QCOMPARE(model.data(model.index(1), RobotCategoryModel::TitleRole).toString(),
            QStringLiteral("写作(2)"));
    }

    // The built-in robots show at once; the templates follow them in every row they share.
    void templatesJoinAfterTheBuiltInRobots()
    {
        HeldServer server;
        QVERIFY(server.start());
        server.serveApps(templates({{"网络写手", "写作"}, {"网红", "新类"}}));
        // The server must hold replies before load() is called, or the answer could arrive before
        // the first state is checked.
        server.hold(true);
        GalleryNetworkInteractor network(loopback(server.baseUrl()));
        CatalogueListModel source(
            CatalogueListModel::Kind::Robots, {robot(1, "诗人", "写作")}, {}, &network);
        RobotCategoryModel model(&source);
        source.load();
        // Once the request is waiting at the server, the next check surely sees the model between
        // request and reply.
        QTRY_COMPARE(server.waiting(), 1);
        QCOMPARE(shown(model), QStringList {"写作: 诗人"});
        server.hold(false);
        // The first template joins a group that exists and comes after its built-in robot; the
        // second opens a new group.
        QTRY_COMPARE(shown(model), (QStringList {"写作: 诗人 网络写手", "新类: 网红"}));
    }

    void aFailedTemplateRequestLeavesTheBuiltInRobots()
    {
        HeldServer server;
        QVERIFY(server.start());
        server.setDocument(500, "{}");
        GalleryNetworkInteractor network(loopback(server.baseUrl()));
        CatalogueListModel source(
            CatalogueListModel::Kind::Robots, {robot(1, "诗人", "写作")}, {}, &network);
        RobotCategoryModel model(&source);
        source.load();
        // The expected rows are the same before and after the failure, so the test waits for
        // loading to end. Comparing rows alone could pass before the reply came.
        QTRY_VERIFY(!source.loading());
        QCOMPARE(shown(model), QStringList {"写作: 诗人"});
    }

    void theBuiltInCatalogueGroups()
    {
        CatalogueListModel source(CatalogueListModel::Kind::Robots, builtinRobots(), {}, nullptr);
        RobotCategoryModel model(&source);
        // Both expectations depend on the real catalogue and change with its categories. "A" in
        // first place also shows that no built-in robot has the blank category, whose empty name
        // would sort before it.
        QCOMPARE(model.rowCount(), 17);
        QCOMPARE(model.data(model.index(0), RobotCategoryModel::NameRole).toString(),
            QStringLiteral("A"));
    }

    void clipboardRobot_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("clipboard");
        QTest::addColumn<QVariant>("pickedName"); // null: nothing handed on
        QTest::addColumn<QString>("pickedPrompt");
        const QString clip = QStringLiteral("从剪贴板输入");
        // The shown name is the old name, a colon, the first five words and "...", while the
        // prompt receives the whole text.
        QTest::newRow("seven words") << kClipboardRobotID << clip << QVariant("a b c d e f g")
                                     << QVariant(clip + ":a b c d e...") << "a b c d e f g";
        QTest::newRow("no space: five characters")
            << kClipboardRobotID << clip << QVariant("你是一位资深的翻译")
            << QVariant(clip + ":你是一位资...") << "你是一位资深的翻译";
        // Each thumb with its skin tone is two code points and four UTF-16 units. Five of the six
        // must remain whole, which a cut after five units or code points would not give.
        QTest::newRow("emoji with modifiers count as one")
            << kClipboardRobotID << clip
            << QVariant("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽")
            << QVariant(clip + ":👍🏽👍🏽👍🏽👍🏽👍🏽...")
            << "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽";
        // Empty text still counts as text: the robot is handed on with an empty prompt, and the
        // dots are added though nothing was cut.
        QTest::newRow("empty text")
            << kClipboardRobotID << clip << QVariant("") << QVariant(clip + ":...") << "";
        // Splitting at spaces gives "", a, b, c, d, e. The first five joined again are " a b c d",
        // so the leading space survives and "e" is cut.
        QTest::newRow("a leading space is an empty word")
            << kClipboardRobotID << clip << QVariant(" a b c d e")
            << QVariant(clip + ": a b c d...") << " a b c d e";
        QTest::newRow("two spaces give an empty word")
            << kClipboardRobotID << clip << QVariant("a  b c d e")
            << QVariant(clip + ":a  b c d...") << "a  b c d e";
        QTest::newRow("no text: nothing")
            << kClipboardRobotID << clip << QVariant() << QVariant() << "";
        QTest::newRow("another id is not special")
            << qint64(10002) << clip << QVariant("x") << QVariant(clip) << "原来的";
        QTest::newRow("another name is not special")
            << kClipboardRobotID << "翻译" << QVariant("x") << QVariant("翻译") << "原来的";
    }
    void clipboardRobot()
    {
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QVariant, clipboard);
        QFETCH(QVariant, pickedName);
        QFETCH(QString, pickedPrompt);
        // An invalid variant stands for a clipboard without text; QVariant("") is valid and
        // becomes an optional holding an empty string.
        const std::optional<QString> text
            = clipboard.isValid() ? std::optional(clipboard.toString()) : std::nullopt;
        const std::optional<GPTRobot> picked
            = pickedRobot(robot(id, name, "A", QStringLiteral("原来的")), text);
        QCOMPARE(picked.has_value(), pickedName.isValid());
        if (!picked)
            return;
        QCOMPARE(picked->Name, pickedName.toString());
        QCOMPARE(picked->Prompt, pickedPrompt);
    }

    void tapOpensTheDetailOrStartsAChat_data()
    {
        QTest::addColumn<Pages::RobotPushType>("pushType");
        QTest::newRow("detail") << Pages::RobotPushType::Detail;
        QTest::newRow("create") << Pages::RobotPushType::Create;
    }
    void tapOpensTheDetailOrStartsAChat()
    {
        QFETCH(Pages::RobotPushType, pushType);
        // The store is shared by the whole process, so a detail left by an earlier test would
        // satisfy the check below.
        ThreeStore::shared().setDetailID(std::nullopt);
        GlobalKeys::shared().setShowCharactorSelectView(true);
        CatalogueListModel source(
            CatalogueListModel::Kind::Robots, {robot(7, "诗人", "写作")}, {}, nullptr);
        RobotCategoryModel model(&source);
        QList<bool> sheetShownAtPost;
        QList<GPTRobot> posted;
        // The store of the sandbox would take the new chat; only the announcement is checked.
        const QMetaObject::Connection connection = connect(&NotificationBus::shared(),
            &NotificationBus::posted, this, [&](const QString &name, const QVariant &object) {
                if (name != QLatin1String("NewChat"))
                    return;
                // The flag is read while the notification is being delivered, since its value
                // after tap() would not tell whether the sheet closed before or after the post.
                sheetShownAtPost << GlobalKeys::shared().showCharactorSelectView();
                posted << object.value<GPTRobot>();
            });
        QSignalSpy detail(&ThreeStore::shared(), &ThreeStore::detailIDChanged);
        model.tap(0, pushType);
        // The handler captures local lists by reference, so it must be gone before this slot can
        // return, including by a failed check.
        disconnect(connection);
        if (pushType == Pages::RobotPushType::Create) {
            QCOMPARE(sheetShownAtPost, QList<bool> {false});
            QCOMPARE(posted.size(), 1);
            QCOMPARE(posted.first().ID, 7);
            // The robot was made without a colour, so the one it carries now was filled in by the
            // model for the new chat.
            QVERIFY(posted.first().bkgColor.has_value());
        } else {
            QVERIFY(posted.isEmpty());
            // Opening the detail leaves the selection sheet open; starting a chat closes it.
            QVERIFY(GlobalKeys::shared().showCharactorSelectView());
            QVERIFY(ThreeStore::shared().detailID());
            QCOMPARE(ThreeStore::shared().detailID()->kind(), Page::Kind::CharactorDetail);
            QCOMPARE(ThreeStore::shared().detailID()->robot()->Name, QStringLiteral("诗人"));
        }
        GlobalKeys::shared().setShowCharactorSelectView(false);
    }

    void clipboardRobotWithoutTextDoesNothing()
    {
        ThreeStore::shared().setDetailID(std::nullopt);
        QGuiApplication::clipboard()->clear();
        // Both the id and the name must match for the clipboard to be read, as the rows of
        // clipboardRobot_data() show.
        CatalogueListModel source(CatalogueListModel::Kind::Robots,
            {robot(kClipboardRobotID, QStringLiteral("从剪贴板输入"), "A")}, {}, nullptr);
        RobotCategoryModel model(&source);
        QSignalSpy posts(&NotificationBus::shared(), &NotificationBus::posted);
        // Both kinds of tap are tried, as neither a detail page nor a new chat may come from a
        // missing text.
        model.tap(0, Pages::RobotPushType::Detail);
        model.tap(0, Pages::RobotPushType::Create);
        QVERIFY(!ThreeStore::shared().detailID());
        QCOMPARE(posts.count(), 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("贴进来的提示"));
        model.tap(0, Pages::RobotPushType::Detail);
        QCOMPARE(ThreeStore::shared().detailID()->robot()->Prompt, QStringLiteral("贴进来的提示"));
        // The catalogue's robot is not changed by the tap.
        QCOMPARE(model.robot(0).Name, QStringLiteral("从剪贴板输入"));
    }
};

// The clipboard needs a QGuiApplication, so the variant of this macro without a GUI would not do.
QTEST_MAIN(TstRobotCategories)
#include "tst_robot_categories.moc"
