/*
 * Checks the persona catalogue and the gallery app catalogue: how their JSON loads, what the
 * built-in entries hold, and how an entry turns into common phrases, a bot or the other
 * catalogue's type. Broken documents are made by editing a fresh parse of the built-in one, so the
 * shared lists stay unchanged. Functions ending in _data fill a table, and Qt Test runs the
 * function of the same name once for each row. A failed QVERIFY or QCOMPARE returns from the test
 * function, so a check on an optional also guards a dereference placed after it.
 */
#include "bots/bot_request.h"
#include "bots/catalogue_bots.h"
#include "bots/gpt_list.h"
#include "bots/gpt_robot.h"
#include "foundation/settings_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

namespace {

// Parses the built-in text anew on each call, so a caller may edit the result freely.
QJsonObject robotsDocument()
{
    return QJsonDocument::fromJson(builtinRobotsDocument()).object();
}

// Applies the change to entry 2, the first one after the two special entries (all-purpose chat and
// clipboard), and returns the whole document as text. The other entries stay intact, so a load
// failure can only come from this change.
QByteArray withFirstPersonaChanged(const std::function<void(QJsonObject &)> &change)
{
    QJsonObject doc = robotsDocument();
    QJsonArray robots = doc.value("robots").toArray();
    // Qt's JSON classes are values: this is a copy, so the edited entry has to go back into the
    // array and the array back into the document.
    QJsonObject entry = robots.at(2).toObject();
    change(entry);
    robots.replace(2, entry);
    doc.insert("robots", robots);
    return QJsonDocument(doc).toJson();
}

// Without a second argument words stays nullopt, which is not the same as an empty list:
// commonWords() falls back to FirstCommand only in the first case.
GPTRobot robotWith(const QString &firstCommand, std::optional<QList<GPTRobot::AppWords>> words = {})
{
    GPTRobot r;
    r.FirstCommand = firstCommand;
    r.words = std::move(words);
    return r;
}

} // namespace

class TstCatalogues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void robotCatalogue()
    {
        const QList<GPTRobot> &robots = builtinRobots();
        QCOMPARE(robots.size(), 140);
        QCOMPARE(builtinRobotCount(), robots.size());
        const GPTRobot &all = robots[0];
        QCOMPARE(all.ID, qint64(1000));
        QCOMPARE(all.Name, QStringLiteral("万能对话"));
        QCOMPARE(all.Prompt, QStringLiteral("你是一个乐于助人的助手。 你什么都知道。"));
        QCOMPARE(all.Avatar, QStringLiteral("chatGPT-avatar"));
        QCOMPARE(all.emoji, std::optional<QString>(QStringLiteral("🤖")));
        QCOMPARE(all.Greeting, QStringLiteral("你好，有什么可以问我。"));
        const GPTRobot &clipboard = robots[1];
        QCOMPARE(clipboard.ID, qint64(10001));
        QCOMPARE(clipboard.Name, QStringLiteral("从剪贴板输入"));
        QCOMPARE(clipboard.FirstCommand, QStringLiteral("说一说你的任务"));
        QCOMPARE(clipboard.emoji, std::optional<QString>(QStringLiteral("📋")));
        QCOMPARE(robots[2].ID, qint64(1));
        QCOMPARE(robots[2].Name, QStringLiteral("Linux终端"));
        QCOMPARE(robots[2].Category, QStringLiteral("计算机科学"));
        QCOMPARE(robots[2].FirstCommand, QStringLiteral("创建一个新的空文件"));

        QStringList categories;
        QMap<QString, int> counts;
        // IDs must rise strictly from index 2 on. The first two entries are left out because their
        // IDs, 1000 and 10001, come before ID 1 at index 2 and would break the order.
        qint64 lastId = 0;
        for (qsizetype i = 0; i < robots.size(); ++i) {
            const GPTRobot &r = robots[i];
            // Collects the categories in the order in which they first appear, so first() and
            // last() below also pin the order of the catalogue.
            if (!categories.contains(r.Category))
                categories << r.Category;
            ++counts[r.Category];
            QCOMPARE(r.PeopleType.PeopleType, qint64(1));
            QCOMPARE(r.Source, qint64(0));
            // No built-in persona has a word list of its own, so its phrases come from
            // FirstCommand.
            QVERIFY(!r.words);
            if (i >= 2) {
                QVERIFY(r.ID > lastId);
                lastId = r.ID;
            }
        }
        QCOMPARE(categories.size(), 24);
        QCOMPARE(categories.first(), QStringLiteral("A"));
        QCOMPARE(categories.last(), QStringLiteral("美食"));
        QCOMPARE(counts.value("娱乐"), 20);
        QCOMPARE(counts.value("计算机科学"), 15);
    }

    // After loading, each persona from index 2 on has an emoji of exactly one code point, and
    // asking for the catalogue again must not change it.
    void robotsWithoutEmojiGetOneOnce()
    {
        const QList<GPTRobot> &robots = builtinRobots();
        for (qsizetype i = 2; i < robots.size(); ++i) {
            QVERIFY(robots[i].emoji);
            // Counted in code points, because an emoji in this range takes two UTF-16 units and
            // QString::size() would give 2.
            const QList<uint> codes = robots[i].emoji->toUcs4();
            QCOMPARE(codes.size(), 1);
            QVERIFY(codes[0] >= 0x1F300 && codes[0] <= 0x1F3F0);
        }
        QCOMPARE(builtinRobots()[5].emoji, robots[5].emoji);
        // Equal addresses mean that both calls return the same list object, so a reference to it
        // stays usable and the emoji cannot differ between calls.
        QCOMPARE(&builtinRobots(), &robots);
    }

    // One bad entry empties the whole catalogue.
    void brokenDocumentsGiveNoRobots_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("a persona without Greeting")
            << withFirstPersonaChanged([](QJsonObject &e) { e.remove("Greeting"); });
        // The text "0" is not accepted in place of a number; the next row does the same with a
        // Boolean.
        QTest::newRow("Gender as text")
            << withFirstPersonaChanged([](QJsonObject &e) { e.insert("Gender", "0"); });
        QTest::newRow("Add as a Boolean")
            << withFirstPersonaChanged([](QJsonObject &e) { e.insert("Add", true); });
        // The inner object has just one of its keys, so a nested value that is incomplete fails
        // the load as well.
        QTest::newRow("PeopleType incomplete") << withFirstPersonaChanged([](QJsonObject &e) {
            e.insert("PeopleType", QJsonObject {{"PeopleType", 1}});
        });
        // This is valid JSON, but the key is "robot" and not "robots".
        QTest::newRow("no robots key") << QByteArray(R"({"robot":[]})");
        QTest::newRow("not JSON") << QByteArray("{");
    }
    void brokenDocumentsGiveNoRobots()
    {
        QFETCH(QByteArray, document);
        QVERIFY(loadRobots(document).isEmpty());
    }

    // Counterpart to the broken documents: the same edit and encode path loads when the change is
    // harmless. It also shows that an emoji given in the document is kept.
    void intactDocumentLoads()
    {
        QCOMPARE(loadRobots(withFirstPersonaChanged([](QJsonObject &e) { e.insert("emoji", "🐧"); }))
                     .at(2)
                     .emoji,
            std::optional<QString>(QStringLiteral("🐧")));
    }

    void robotPhrases_data()
    {
        QTest::addColumn<QString>("firstCommand");
        // True passes an empty word list, false passes none at all.
        QTest::addColumn<bool>("withWords");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("contents");
        // The command has seven characters and no space, so the label is its first three, 说一说,
        // followed by three dots. The content stays the full command.
        QTest::newRow("no spaces: first three characters")
            << "说一说你的任务" << false << QStringList {"说一说..."}
            << QStringList {"说一说你的任务"};
        // With spaces the cut is made by words: "Let us talk about weekends" gives "Let us talk"
        // and three dots.
        QTest::newRow("five words: first three")
            << "Let us talk about weekends" << false << QStringList {"Let us talk..."}
            << QStringList {"Let us talk about weekends"};
        // A list that is present but empty wins over FirstCommand, so "x" yields no phrase.
        QTest::newRow("empty word list: no phrases")
            << "x" << true << QStringList {} << QStringList {};
    }
    void robotPhrases()
    {
        QFETCH(QString, firstCommand);
        QFETCH(bool, withWords);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, contents);
        const GPTRobot robot = robotWith(
            firstCommand, withWords ? std::optional(QList<GPTRobot::AppWords> {}) : std::nullopt);
        QStringList gotLabels, gotContents;
        for (const UserCommonWord &w : robot.commonWords()) {
            gotLabels << w.displayName;
            gotContents << w.content;
            QCOMPARE(w.id.kind(), WrappedID::Kind::Uuid);
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotContents, contents);
    }

    // Either half of a phrase may be missing. The first entry lacks its label and the second its
    // content, and each gap is filled with 继续 while the entry itself is kept.
    void missingPhraseTextsContinue()
    {
        const GPTRobot robot = robotWith("x",
            QList<GPTRobot::AppWords> {
                {std::nullopt, QStringLiteral("c")}, {QStringLiteral("d"), std::nullopt}});
        const auto words = robot.commonWords();
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0].displayName, QStringLiteral("继续"));
        QCOMPARE(words[1].content, QStringLiteral("继续"));
        // Each call to commonWords() makes new IDs, so an ID from one call cannot be used to find
        // the phrase in the result of another.
        QVERIFY(words[0].id != robot.commonWords()[0].id);
    }

    void robotEncodesThirteenKeys()
    {
        GPTRobot robot = builtinRobots()[3];
        // Each catalogue entry from index 2 on has an emoji after loading, so it is cleared here
        // before the keys are counted.
        robot.emoji.reset();
        QCOMPARE(robot.toJson().size(), 13);
        QCOMPARE(GPTRobot::fromJson(robot.toJson()).identity(), robot.identity());
    }

    void botsFromCatalogues()
    {
        const GPTRobot &linux = builtinRobots()[2];
        const Bot fromRobot = makeBot(linux);
        QCOMPARE(fromRobot.title, std::optional(linux.Name));
        const auto base = basePromptMessages(fromRobot);
        // The persona's Prompt becomes the single base message of the bot.
        QVERIFY(base && base->size() == 1);
        QCOMPARE(base->first().text(), std::optional(linux.Prompt));
        QCOMPARE(fromRobot.extra->Greeting, std::optional(linux.Greeting));
        // The persona has no word list, so the bot gets one phrase, whose content is the whole
        // FirstCommand.
        QCOMPARE(fromRobot.commonWords->size(), 1);
        QCOMPARE(fromRobot.commonWords->first().content, linux.FirstCommand);

        // A prompt given as the third argument takes the place of the persona's own, here for the
        // clipboard entry.
        const Bot pasted
            = makeBot(builtinRobots()[1], BotAPIType::chatgpt, QStringLiteral("粘贴的提示"));
        QCOMPARE(basePromptMessages(pasted)->first().text(), std::optional<QString>("粘贴的提示"));

        // The setting must be in place before makeBot() reads it. It is reset before the
        // comparisons, since a failing one returns at once and would leave 7 behind for later
        // tests.
        keys::defaultContextNum().setValue(7);
        const GPTListApp &ielts = builtinGalleryApps().first();
        const Bot fromApp = makeBot(ielts);
        keys::defaultContextNum().reset();
        QCOMPARE(fromApp.title, ielts.name);
        QCOMPARE(fromApp.contextNum, std::optional<qint64>(7));
        QCOMPARE(fromApp.accompanyWithContext, std::optional(true));
        QCOMPARE(fromApp.commonWords->size(), 9);
        const QString system = *basePromptMessages(fromApp)->first().text();
        // The app's prompt gets a date appended. Only the words leading up to the date are
        // compared, so the check does not depend on the day.
        QVERIFY(system.contains(*ielts.prompt + QStringLiteral(" Current date: ")));
    }

    void galleryCatalogue()
    {
        const QList<GPTListApp> &apps = builtinGalleryApps();
        QCOMPARE(apps.size(), 158);
        const GPTListApp &first = apps.first();
        QCOMPARE(first.name, std::optional<QString>(QStringLiteral("雅思考官")));
        QVERIFY(first.commonWords);
        QStringList labels;
        for (const auto &w : *first.commonWords)
            labels << w.displayName.value_or(QString());
        QCOMPARE(labels,
            (QStringList {"评分", "修改", "九分", "参考答案", "Part1", "Part2", "作文题", "口语题",
                "随便来个问题"}));
        // The last phrase has a label, while its content is present but empty. That differs from
        // an absent content, which would be nullopt.
        QCOMPARE(first.commonWords->last().content, std::optional<QString>(QString()));
        for (const GPTListApp &app : apps)
            QVERIFY(app.prompt && !app.prompt->isEmpty());

        // The raw documents hold 850 apps together, while the catalogue above has 158, so 692 of
        // them do not reach it.
        int total = 0;
        for (const QByteArray &document : builtinGalleryDocuments())
            total += GPTList::fromJsonText(document)->apps().size();
        QCOMPARE(total, 850);
    }

    void galleryDocumentsReadLoosely()
    {
        // The numeric id 12 does not reject the app: it is replaced by the text of a valid UUID.
        // An app without an id keeps none.
        const auto list = GPTList::fromJsonText(
            R"({"pageProps":{"apps":[{"id":12,"name":"n"},{"name":"m","prompt":""}]}})");
        QVERIFY(list);
        const QList<GPTListApp> apps = list->apps();
        QCOMPARE(apps.size(), 2);
        QVERIFY(apps[0].id && !QUuid::fromString(*apps[0].id).isNull());
        QVERIFY(!apps[1].id);
        // An empty prompt and an absent one are both filtered out.
        QVERIFY(galleryAppsWithPrompt(
            {R"({"pageProps":{"apps":[{"name":"m","prompt":""},{"name":"k"}]}})"})
                    .isEmpty());
        // An object without pageProps reads as an empty list, but a top-level array gives no list
        // at all, so callers have to tell the two apart.
        QVERIFY(GPTList::fromJsonText(R"({"other":1})")->apps().isEmpty());
        QVERIFY(!GPTList::fromJsonText("[1]"));
    }

    // An app without prompt, phrases or icon still converts: the missing prompt gets a placeholder
    // text, and the missing phrases leave words absent and FirstCommand empty.
    void appsBecomeRobots()
    {
        GPTListApp bare;
        bare.name = QStringLiteral("无提示");
        const GPTRobot robot = bare.toGPTRobot();
        QCOMPARE(robot.Prompt, QStringLiteral("暂无提示语"));
        QCOMPARE(robot.Category, QStringLiteral("Advanced 网络热门"));
        QCOMPARE(robot.FirstCommand, QString());
        QVERIFY(!robot.words);
        QCOMPARE(robot.Source, qint64(1));
        QCOMPARE(robot.PeopleType.PeopleType, qint64(0));
        // Both ends of the ID range are allowed. Fifty conversions sample it better than a single
        // one would.
        for (int i = 0; i < 50; ++i) {
            const qint64 id = bare.toGPTRobot().ID;
            QVERIFY(id >= 1000 && id <= 10'000'000);
        }

        const GPTListApp &ielts = builtinGalleryApps().first();
        const GPTRobot fromApp = ielts.toGPTRobot();
        QCOMPARE(fromApp.words->size(), 9);
        // The persona's displayName is the label of the app's first phrase, 评分.
        QCOMPARE(fromApp.displayName, std::optional<QString>(QStringLiteral("评分")));
        QCOMPARE(fromApp.emoji, ielts.icon);

        // In the other direction the app's phrase is derived from FirstCommand, cut to three
        // characters as in robotPhrases, and the persona's identity() serves as the app's id.
        const GPTListApp back = toGPTListApp(builtinRobots()[1]);
        QCOMPARE(back.commonWords->size(), 1);
        QCOMPARE(back.commonWords->first().displayName,
            std::optional<QString>(QStringLiteral("说一说...")));
        QCOMPARE(back.id, std::optional(builtinRobots()[1].identity()));
    }

    void usageAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("hasCreated");
        QTest::newRow("count and date") << QByteArray(
            R"({"data":{"json":{"usedCount":3,"createdAt":"2024-05-06T07:08:09.123Z"}}})")
                                        << qint64(3) << true;
        // A missing count reads as 0 and does not fail the answer.
        QTest::newRow("no count") << QByteArray(R"({"data":{"json":{"id":"a"}}})") << qint64(0)
                                  << false;
        // A date with a space in place of the T, and no zone, is dropped on its own; the count
        // beside it is still read.
        QTest::newRow("other date form")
            << QByteArray(R"({"data":{"json":{"usedCount":1,"createdAt":"2024-05-06 07:08:09"}}})")
            << qint64(1) << false;
    }
    void usageAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, used);
        QFETCH(bool, hasCreated);
        const auto result = GPTListResult::fromJsonText(body);
        QVERIFY(result && result->data && result->data->json);
        QCOMPARE(result->data->json->usedCount, used);
        QCOMPARE(result->data->json->createdAt.has_value(), hasCreated);
        if (hasCreated)
            QCOMPARE(*result->data->json->createdAt,
                QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC));
    }

    void colours_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("back");
        // Each digit is doubled: F, 8, 0 become FF, 88, 00. The leading # is optional, as the next
        // row shows.
        QTest::newRow("three digits") << "#F80"
                                      << "FF8800";
        QTest::newRow("six digits") << "12ab3C"
                                    << "12AB3C";
        // With eight digits the first pair is alpha, here 80, followed by red FF, green 00 and
        // blue 00.
        QTest::newRow("alpha first") << "80FF0000"
                                     << "80FF0000";
        // Five digits fit none of the forms above. The result is still a colour, and its text
        // begins with 010100.
        QTest::newRow("bad length") << "12345"
                                    << "010100";
    }
    void colours()
    {
        QFETCH(QString, hex);
        QFETCH(QString, back);
        // Only as many characters as the expected text has are compared, so what hexString() may
        // write after them is left unchecked.
        QCOMPARE(hexString(colorFromHex(hex)).left(back.size()), back);
    }
};

// Runs with a QCoreApplication and needs no display. The .moc include after it supplies the
// meta-object code for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TstCatalogues)
#include "tst_catalogues.moc"
