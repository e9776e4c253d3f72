// The bot editor's state, without views.

#include "bots/bot_request.h"
#include "modelapi/json_io.h"
#include "screens/library/context_message.h"
#include "screens/library/context_message_list_model.h"
#include "screens/library/phrase_list_model.h"
#include "store/bot.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

using Role = ChatMessage::Role;
using Content = ChatMessage::Content;

// The text is part 0 and the image is part 1; later tests look the parts up by these positions.
ChatMessage imageMessage()
{
    return ChatMessage(Role::user, QList<Content>{Content::text(QStringLiteral("看图")),
                                                  Content::imageUrl({QStringLiteral("https://127.0.0.1/a.png"), {}})});
}

// Sets just the two fields that decide how a bot's prompt is turned into rows; the rest keep their
// defaults.
Bot botOf(BotAPIType type, const QString &basePrompt)
{
    Bot bot;
    bot.apiType = type;
    bot.basePrompt = basePrompt;
    return bot;
}

// Text that does not parse gives an empty object and no error, so a typo in a table row would look
// like a missing "id".
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The content is the same for every phrase, so tests tell phrases apart by id, title and time.
UserCommonWord word(const char *id, const char *title, const QDateTime &at)
{
    return UserCommonWord{WrappedID(id), QString::fromUtf8(title), QStringLiteral("内容"), at};
}

} // namespace

// Covers the path of a bot's prompt through the editor: contextMessages() turns it into rows with
// ids, ContextMessageListModel edits them, and basePromptText() turns them back into the text to
// save. The phrase list is tested beside it. Both models address rows by id, not by position or
// time, and the later tests hold them to that.
class TestBotEditor : public QObject
{
    Q_OBJECT

private slots:
    void newIdsAreUpperCaseUuids();
    void wrapGivesNewIdsEveryTime();
    void jsonRoundTrip();
    void jsonNeedsBothKeys_data();
    void jsonNeedsBothKeys();
    void rowsFromBot_data();
    void rowsFromBot();
    void basePromptWrittenBack_data();
    void basePromptWrittenBack();
    void firstTextEditKeepsImages();

    void contextModelEditsById();
    void contextModelAddsOfferedRolesOnly();
    void phraseModelEditsById();
    void phraseModelDeletesOneOfTwoSharingATimestamp();
};

void TestBotEditor::newIdsAreUpperCaseUuids()
{
    const QString id = ContextMessage().id;
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    // A second default-made message must differ, so the id is made anew for each object and is not
    // a fixed default.
    QVERIFY(ContextMessage().id != id);
}

void TestBotEditor::wrapGivesNewIdsEveryTime()
{
    // A message without a role is a legal input; wrapping must neither drop it nor give it a role.
    ChatMessage noRole;
    noRole.content = QList<Content>{Content::text(QStringLiteral("无角色"))};
    const QList<ChatMessage> messages{ChatMessage(Role::system, QStringLiteral("S")), noRole, imageMessage()};
    const QList<ContextMessage> a = ContextMessage::wrapAll(messages);
    const QList<ContextMessage> b = ContextMessage::wrapAll(messages);
    QCOMPARE(a.size(), 3);
    QCOMPARE(b.size(), 3);
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        ids << a[i].id << b[i].id;
        QCOMPARE(a[i].message.toJson(), messages[i].toJson());
    }
    // Three rows wrapped twice make six ids; the set would be smaller if an id came back within
    // one list or in the second wrapping.
    QCOMPARE(ids.size(), 6);
    const QList<ChatMessage> back = ContextMessage::unwrapAll(a);
    QCOMPARE(back.size(), 3);
    // The missing role stays missing after the way back, and is not filled in with a default.
    QVERIFY(!back[1].role.has_value());
    QCOMPARE(back[2].toJson(), imageMessage().toJson());
}

void TestBotEditor::jsonRoundTrip()
{
    const ContextMessage row{QStringLiteral("ROW-1"), imageMessage()};
    const QJsonObject json = row.toJson();
    // Exactly these two keys; the order is certain because QJsonObject keeps its keys sorted.
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("message")}));
    QCOMPARE(json.value(QStringLiteral("id")).toString(), QStringLiteral("ROW-1"));
    const ContextMessage back = ContextMessage::fromJson(json);
    QCOMPARE(back.id, QStringLiteral("ROW-1"));
    QCOMPARE(back.message.toJson(), row.message.toJson());
}

void TestBotEditor::jsonNeedsBothKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::newRow("no id") << QByteArray(R"({"message":{"role":"user","content":"x"}})") << "id";
    // A number is not turned into a text: a value of the wrong type is reported under its key just
    // like a missing one.
    QTest::newRow("id a number") << QByteArray(R"({"id":7,"message":{"role":"user"}})") << "id";
    QTest::newRow("no message") << QByteArray(R"({"id":"A"})") << "message";
    QTest::newRow("message a text") << QByteArray(R"({"id":"A","message":"hi"})") << "message";
    // Keys are matched by case, so "ID" does not count. Both keys are missing here and "id" is the
    // one named, which fixes the order of the checks.
    QTest::newRow("other keys only") << QByteArray(R"({"ID":"A","0":{"role":"user"}})") << "id";
}

void TestBotEditor::jsonNeedsBothKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    try {
        (void)ContextMessage::fromJson(objectOf(json));
        // Reached only when nothing was thrown. Any other exception type passes the catch below
        // and fails the test as well.
        QFAIL("decoded");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.key(), key);
    }
}

void TestBotEditor::rowsFromBot_data()
{
    // The enum travels as an int and is cast back to BotAPIType in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("basePrompt");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("texts");
    // The line break stays inside the one row; a completion prompt is not split into lines.
    QTest::newRow("completions: one system row of the text")
        << int(BotAPIType::completions) << QStringLiteral("你是诗人\n第二行") << QStringList{"system"}
        << QStringList{QStringLiteral("你是诗人\n第二行")};
    QTest::newRow("chat messages")
        << int(BotAPIType::chatgpt) << QStringLiteral(R"([{"role":"system","content":"S"},{"role":"user","content":"U"}])")
        << QStringList{"system", "user"} << QStringList{"S", "U"};
    // Text that cannot be read as a message list yields no rows and no error. The table for
    // writing back checks that such text is not lost.
    QTest::newRow("chat text that is no list") << int(BotAPIType::chatgpt) << QStringLiteral("plain words")
                                               << QStringList() << QStringList();
    // The prompt is a valid list, so it is the bot's type alone that leaves the editor empty.
    QTest::newRow("other type") << int(BotAPIType::images) << QStringLiteral(R"([{"role":"user","content":"U"}])")
                                << QStringList() << QStringList();
}

void TestBotEditor::rowsFromBot()
{
    QFETCH(int, type);
    QFETCH(QString, basePrompt);
    QFETCH(QStringList, roles);
    QFETCH(QStringList, texts);
    ContextMessageListModel model;
    // Attached before the rows are set, so it also checks the signals the model sends while its
    // whole content is replaced.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMessages(contextMessages(botOf(BotAPIType(type), basePrompt)));
    QCOMPARE(model.rowCount(), roles.size());
    for (int i = 0; i < roles.size(); ++i) {
        const QModelIndex at = model.index(i);
        QCOMPARE(at.data(ContextMessageListModel::RoleNameRole).toString(), roles[i]);
        QCOMPARE(at.data(ContextMessageListModel::RoleLabelRole).toString(), roles[i].toUpper());
        QCOMPARE(at.data(ContextMessageListModel::TextRole).toString(), texts[i]);
    }
    // Loading rows does not count as an edit; otherwise opening and closing the editor would
    // rewrite the prompt.
    QVERIFY(!model.isChanged());
}

void TestBotEditor::basePromptWrittenBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("basePrompt");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("written");
    const QString chat = QStringLiteral(R"([{"role":"system","content":"S"}])");
    QTest::newRow("completions unchanged keeps plain text")
        << int(BotAPIType::completions) << QStringLiteral("第一行\n第二行") << false << QStringLiteral("第一行\n第二行");
    QTest::newRow("chat unchanged") << int(BotAPIType::chatgpt) << chat << false << chat;
    // A cleared list is saved as "[]", not as an empty text.
    QTest::newRow("chat cleared") << int(BotAPIType::chatgpt) << chat << true << QStringLiteral("[]");
    // This row and the next both end with no messages at all, so the rows cannot tell them apart.
    // Only the changed flag decides: unset, the unreadable text is kept; set, it gives way to
    // "[]".
    QTest::newRow("chat text that is no list, unchanged, stays")
        << int(BotAPIType::chatgpt) << QStringLiteral("not json") << false << QStringLiteral("not json");
    QTest::newRow("chat text that is no list, changed")
        << int(BotAPIType::chatgpt) << QStringLiteral("not json") << true << QStringLiteral("[]");
    QTest::newRow("empty chat list") << int(BotAPIType::chatgpt) << QStringLiteral("[]") << false << QStringLiteral("[]");
}

void TestBotEditor::basePromptWrittenBack()
{
    QFETCH(int, type);
    QFETCH(QString, basePrompt);
    QFETCH(bool, clear);
    QFETCH(QString, written);
    Bot bot = botOf(BotAPIType(type), basePrompt);
    ContextMessageListModel model;
    model.setMessages(contextMessages(bot));
    if (clear) {
        // Adding a row first makes sure there is an edit even when the prompt gave no rows, as
        // "not json" does. With the chat prompt the list goes from one row to two and then to
        // none.
        model.add(QStringLiteral("user"));
        // Takes the id of the first row afresh each round, since removal is by id and the next row
        // moves up to index 0.
        while (model.rowCount() > 0)
            model.remove(model.index(0).data(ContextMessageListModel::IdRole).toString());
    }
    // Adding and then removing still counts as changed, even where the list is as empty as it was
    // at the start.
    QCOMPARE(model.isChanged(), clear);
    QCOMPARE(basePromptText(bot, model.messages(), model.isChanged()), written);
    // Saved again unchanged, the text stays (a completion bot's does not nest).
    bot.basePrompt = written;
    // The rows are built anew from the text just written, as when the editor is opened a second
    // time.
    QCOMPARE(basePromptText(bot, contextMessages(bot), false), written);
}

void TestBotEditor::firstTextEditKeepsImages()
{
    ContextMessage row{QStringLiteral("A"), imageMessage()};
    QCOMPARE(row.firstText(), QStringLiteral("看图"));
    row.setFirstText(QStringLiteral("新的"));
    // Still two parts: the edit replaces the text in place and neither appends a second text nor
    // flattens the message to plain text.
    QCOMPARE(row.message.content->size(), 2);
    QCOMPARE(*row.message.content->at(0).textValue(), QStringLiteral("新的"));
    QCOMPARE(row.message.content->at(1).imageUrlValue()->url, QStringLiteral("https://127.0.0.1/a.png"));

    ContextMessage imagesOnly{QStringLiteral("B"),
                              ChatMessage(Role::user, QList<Content>{Content::imageUrl({QStringLiteral("u"), {}})})};
    // No text part reads as an empty string, so a text field can show it without a special case.
    QCOMPARE(imagesOnly.firstText(), QString());
    imagesOnly.setFirstText(QStringLiteral("说明"));
    // The new text goes in front and the image moves from part 0 to part 1, so the message grows
    // and loses nothing.
    QCOMPARE(imagesOnly.message.content->size(), 2);
    QCOMPARE(imagesOnly.firstText(), QStringLiteral("说明"));
    QVERIFY(imagesOnly.message.content->at(1).imageUrlValue());

    ContextMessage empty{QStringLiteral("C"), ChatMessage()};
    // The message has no content at all here; the edit has to create it before there is anything
    // to set.
    empty.setFirstText(QStringLiteral("x"));
    QCOMPARE(empty.message.text(), std::optional<QString>(QStringLiteral("x")));
}

void TestBotEditor::contextModelEditsById()
{
    ContextMessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMessages(ContextMessage::wrapAll(
        {ChatMessage(Role::system, QStringLiteral("S")), imageMessage(), ChatMessage(Role::function, QStringLiteral("F"))}));
    // Both ids are read before anything is removed, because the positions shift: the image message
    // goes from row 1 to row 0.
    const QString system = model.messages().at(0).id;
    const QString image = model.messages().at(1).id;
    // A stored message may have a role that add() refuses; the model still shows it with its
    // label.
    QCOMPARE(model.index(2).data(ContextMessageListModel::RoleLabelRole).toString(), QStringLiteral("FUNCTION"));

    // The edit follows its message after the row in front of it is gone.
    model.remove(system);
    model.setText(image, QStringLiteral("改过"));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0).data(ContextMessageListModel::TextRole).toString(), QStringLiteral("改过"));
    // The edit through the model keeps the image part too, as setFirstText() does on a single
    // message.
    QVERIFY(model.messages().at(0).message.content->at(1).imageUrlValue());
    QVERIFY(model.isChanged());

    // Ids that are gone change nothing.
    const QList<ContextMessage> before = model.messages();
    // This id belonged to row 0 until it was removed. If the model fell back to a position, the
    // text would land in the wrong message.
    model.setText(system, QStringLiteral("不应出现"));
    model.remove(system);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.messages().at(0).firstText(), before.at(0).firstText());

    // A new list is unchanged again.
    model.setMessages({});
    QVERIFY(!model.isChanged());
    QCOMPARE(model.rowCount(), 0);
}

void TestBotEditor::contextModelAddsOfferedRolesOnly()
{
    ContextMessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(&model, &ContextMessageListModel::countChanged);
    // The picker adds on every pick, the same entry again too.
    for (const char *name : {"user", "assistant", "assistant", "system", "function", "nobody"})
        model.add(QString::fromLatin1(name));
    // Six names, four rows: user, assistant twice, and system. "function" is a real role but is
    // not offered, and "nobody" is no role; neither adds a row.
    QCOMPARE(model.rowCount(), 4);
    // One signal for each row added and none for the two refused names.
    QCOMPARE(counts.count(), 4);
    QSet<QString> ids;
    for (int i = 0; i < 4; ++i) {
        const ContextMessage &row = model.messages().at(i);
        ids << row.id;
        // The text is present and empty, which is not the same as a message without content.
        QCOMPARE(row.message.text(), std::optional<QString>(QString()));
        QVERIFY(!row.message.name && !row.message.functionCall);
    }
    QCOMPARE(ids.size(), 4);
    // Index 2 is the second "assistant": new rows go to the end, and a repeated role is not merged
    // with the one before it.
    QCOMPARE(model.index(2).data(ContextMessageListModel::RoleNameRole).toString(), QStringLiteral("assistant"));
}

void TestBotEditor::phraseModelEditsById()
{
    // Both phrases get the same time on purpose, so an edit that searched by timestamp would find
    // the wrong one.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    PhraseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setWords({word("a", "甲", at), word("b", "乙", at)});
    // The id is passed on as the QVariant the model handed out, the same way a view would give it
    // back.
    const QVariant b = model.index(1).data(PhraseListModel::IdRole);
    model.setTitle(b, QStringLiteral("乙二"));
    model.setContent(b, QStringLiteral("新内容"));
    QCOMPARE(model.words().at(1).displayName, QStringLiteral("乙二"));
    QCOMPARE(model.words().at(1).content, QStringLiteral("新内容"));
    // Editing the title or the content leaves the timestamp as it was.
    QCOMPARE(model.words().at(1).timestamp, at);
    QCOMPARE(model.words().at(0), word("a", "甲", at));

    model.add();
    QCOMPARE(model.rowCount(), 3);
    const UserCommonWord &added = model.words().last();
    // New phrases get a UUID of their own, unlike the text ids this test gives to the others.
    QCOMPARE(added.id.kind(), WrappedID::Kind::Uuid);
    QVERIFY(added.displayName.isEmpty() && added.content.isEmpty());
    // The time is taken from the clock when the phrase is added; a minute of slack keeps a slow
    // machine from failing the test.
    QVERIFY(qAbs(added.timestamp.secsTo(QDateTime::currentDateTime())) < 60);

    // An id that is not in the list, or no id at all, changes nothing.
    const QList<UserCommonWord> before = model.words();
    // The second value is the plain string "b". A phrase with that id exists, but the variant
    // holds a QString and not a WrappedID, so it must not match. The last one is an invalid
    // QVariant.
    for (const QVariant &gone : {QVariant::fromValue(WrappedID("zz")), QVariant(QStringLiteral("b")), QVariant()}) {
        model.setTitle(gone, QStringLiteral("x"));
        model.remove(gone);
    }
    QCOMPARE(model.words(), before);
}

void TestBotEditor::phraseModelDeletesOneOfTwoSharingATimestamp()
{
    const QDateTime shared = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    PhraseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first two share a time and the third is one second later, so the times alone cannot name
    // a single row among the first two.
    model.setWords({word("a", "甲", shared), word("b", "乙", shared), word("c", "丙", shared.addSecs(1))});
    model.remove(model.index(0).data(PhraseListModel::IdRole));
    // Deleting by timestamp would take "a" and "b" together and leave one row; by id, two remain,
    // in their old order.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.words().at(0).id, WrappedID("b"));
    QCOMPARE(model.words().at(1).id, WrappedID("c"));
}

// Item models need no window, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestBotEditor)
#include "tst_bot_editor.moc"
