// The bot editor's state, without views.

#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "chat/view_model.h"
#include "modelapi/json_io.h"
#include "screens/bot_editor.h"
#include "screens/context_message.h"
#include "screens/context_message_list_model.h"
#include "screens/phrase_list_model.h"
#include "screens/share_bot.h"
#include "store/bot.h"
#include "store/core_data_stack.h"
#include "window/edit_param.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

using Role = ChatMessage::Role;
using Content = ChatMessage::Content;

// The message with two parts that many tests share: text at index 0, image at index 1. Tests read
// the parts by these positions and compare `toJson()` of separate calls, so each call has to give
// the same parts in the same order.
ChatMessage imageMessage()
{
    return ChatMessage(Role::user,
        QList<Content> {Content::text(QStringLiteral("看图")),
            Content::imageUrl({QStringLiteral("https://127.0.0.1/a.png"), {}})});
}

// Only the type and the base prompt are set and the rest stays at its defaults. That is enough for
// `contextMessages` and `basePromptText`, the functions these bots are passed to.
Bot botOf(BotAPIType type, const QString &basePrompt)
{
    Bot bot;
    bot.apiType = type;
    bot.basePrompt = basePrompt;
    return bot;
}

// A text that does not parse gives an empty object, not an error, so a typo in a table row would
// show up as a missing "id".
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The content is the same for every phrase, so tests tell phrases apart by id and title. The id is
// a `WrappedID` made from plain text, which lets a test compare with `WrappedID("b")`.
UserCommonWord word(const char *id, const char *title, const QDateTime &at)
{
    return UserCommonWord {WrappedID(id), QString::fromUtf8(title), QStringLiteral("内容"), at};
}

} // namespace

// Drives the rows of context messages, the phrase rows and the request parameters, first each on
// its own, then through `BotEditor` and a store. Qt Test runs a slot once for each row its `_data`
// slot adds, and runs `init` and `cleanup` around each of those runs, so every run has an empty
// store of its own. Nothing a test stores may be expected by a later one.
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
    void readOnlyHostsFillPlainLists();

    void sliderBodyTexts_data();
    void sliderBodyTexts();
    void boolRule_data();
    void boolRule();
    void chatBodyControls_data();
    void chatBodyControls();
    void modelPickSetsTokenLimit();
    void openingWritesNothing();
    void badValueBlocksSave();
    void stopWordsTaken_data();
    void stopWordsTaken();
    void otherTypesGetNoControls();

    void init();
    void cleanup();
    void saveRoundTrip();
    void completionBotSavedTwiceKeepsItsText();
    void untitledPhraseIsNotStored();
    void deletesOneOfTwoStoredPhrasesSharingATimestamp();
    void failedSaveKeepsTheEdits();
    void saveThroughTheConversation();
    void sharesIntoDocuments();

private:
    Bot storedChatBot(const QList<UserCommonWord> &words = {});
    // Declared before `m_store`, so it is destroyed after it: the folder goes only once no store
    // has a file open in it.
    QTemporaryDir m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    // Counts the stores opened so far and gives each its own file name in the one folder that all
    // tests share.
    int m_run = 0;
};

namespace {

// A chat body with a value for each key the tests look at, built once and handed out as const, so
// a test that wants another value copies it first. Its message has the picture b.png while
// `imageMessage` has a.png: that is how `saveRoundTrip` tells the body's own messages from the
// context rows.
const BodyParameters &fullChatBody()
{
    static const BodyParameters table {
        {"model", "gpt-3.5-turbo"},
        {"messages",
            R"([{"role":"user","content":[{"type":"text","text":"看"},{"type":"image_url","image_url":{"url":"https://127.0.0.1/b.png"}}]}])"},
        {"temperature", "0.7"},
        {"topP", "1"},
        {"n", "1"},
        {"stream", "1"},
        {"stop", R"(["END"])"},
        {"maxTokens", "4096"},
        {"presencePenalty", "0"},
        {"frequencyPenalty", "0.5"},
        {"logitBias", R"({"50256":-100})"},
        {"user", "u1"},
    };
    return table;
}

// The base prompt gives two context rows, a system text and then the image message, and there are
// no phrases. Row counts in later tests build on this: one added message makes three.
Bot fullChatBot()
{
    Bot bot = makeChatBot(QStringLiteral("对话"),
        {ChatMessage(Role::system, QStringLiteral("基础")), imageMessage()}, {}, true, 3);
    // Comes after `makeChatBot` so that the body holds the values of `fullChatBody`, which the
    // parameter tests compare with literally.
    replaceBodyParameters(bot, fullChatBody());
    return bot;
}

} // namespace

void TestBotEditor::newIdsAreUpperCaseUuids()
{
    const QString id = ContextMessage().id;
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                 .match(id)
                 .hasMatch(),
        qPrintable(id));
    // The temporary is a second default-made message; a fixed or cached id would pass the pattern
    // above and fail here.
    QVERIFY(ContextMessage().id != id);
}

// Wrapping the same three messages twice must give 3 + 3 = 6 different ids, while the messages
// inside stay equal. The message without a role shows that unwrapping does not make up a role for
// it.
void TestBotEditor::wrapGivesNewIdsEveryTime()
{
    ChatMessage noRole;
    noRole.content = QList<Content> {Content::text(QStringLiteral("无角色"))};
    const QList<ChatMessage> messages {
        ChatMessage(Role::system, QStringLiteral("S")), noRole, imageMessage()};
    const QList<ContextMessage> a = ContextMessage::wrapAll(messages);
    const QList<ContextMessage> b = ContextMessage::wrapAll(messages);
    QCOMPARE(a.size(), 3);
    QCOMPARE(b.size(), 3);
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        ids << a[i].id << b[i].id;
        QCOMPARE(a[i].message.toJson(), messages[i].toJson());
    }
    // A set drops duplicates, so any id shared within a list or between the two lists would leave
    // fewer than six.
    QCOMPARE(ids.size(), 6);
    const QList<ChatMessage> back = ContextMessage::unwrapAll(a);
    QCOMPARE(back.size(), 3);
    QVERIFY(!back[1].role.has_value());
    QCOMPARE(back[2].toJson(), imageMessage().toJson());
}

void TestBotEditor::jsonRoundTrip()
{
    const ContextMessage row {QStringLiteral("ROW-1"), imageMessage()};
    const QJsonObject json = row.toJson();
    // `QJsonObject` returns its keys sorted, so the comparison does not depend on the order of
    // writing, and it fails on any extra key.
    QCOMPARE(json.keys(), (QStringList {QStringLiteral("id"), QStringLiteral("message")}));
    QCOMPARE(json.value(QStringLiteral("id")).toString(), QStringLiteral("ROW-1"));
    const ContextMessage back = ContextMessage::fromJson(json);
    QCOMPARE(back.id, QStringLiteral("ROW-1"));
    QCOMPARE(back.message.toJson(), row.message.toJson());
}

// Each row names the key that the error must report. A value of the wrong type counts like a
// missing one. In the last row neither key is there, since "ID" is not "id", and the one reported
// is "id".
void TestBotEditor::jsonNeedsBothKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::newRow("no id") << QByteArray(R"({"message":{"role":"user","content":"x"}})") << "id";
    QTest::newRow("id a number") << QByteArray(R"({"id":7,"message":{"role":"user"}})") << "id";
    QTest::newRow("no message") << QByteArray(R"({"id":"A"})") << "message";
    QTest::newRow("message a text") << QByteArray(R"({"id":"A","message":"hi"})") << "message";
    QTest::newRow("other keys only") << QByteArray(R"({"ID":"A","0":{"role":"user"}})") << "id";
}

void TestBotEditor::jsonNeedsBothKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    // Only `JsonReadError` is caught, so another kind of exception is not mistaken for the
    // expected refusal. If decoding succeeds, `QFAIL` ends the test before the catch matters.
    try {
        (void)ContextMessage::fromJson(objectOf(json));
        QFAIL("decoded");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.key(), key);
    }
}

// The type decides how the text is read, not the text itself: a completion bot's text is one
// system row even with a line break in it, and the images bot has no rows although its text is a
// valid message list. Chat text that is no list gives no rows instead of an error.
void TestBotEditor::rowsFromBot_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("basePrompt");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("completions: one system row of the text")
        << int(BotAPIType::completions) << QStringLiteral("你是诗人\n第二行")
        << QStringList {"system"} << QStringList {QStringLiteral("你是诗人\n第二行")};
    QTest::newRow("chat messages")
        << int(BotAPIType::chatgpt)
        << QStringLiteral(R"([{"role":"system","content":"S"},{"role":"user","content":"U"}])")
        << QStringList {"system", "user"} << QStringList {"S", "U"};
    QTest::newRow("chat text that is no list")
        << int(BotAPIType::chatgpt) << QStringLiteral("plain words") << QStringList()
        << QStringList();
    QTest::newRow("other type") << int(BotAPIType::images)
                                << QStringLiteral(R"([{"role":"user","content":"U"}])")
                                << QStringList() << QStringList();
}

void TestBotEditor::rowsFromBot()
{
    QFETCH(int, type);
    QFETCH(QString, basePrompt);
    QFETCH(QStringList, roles);
    QFETCH(QStringList, texts);
    ContextMessageListModel model;
    // Attached before the model is filled, so the tester also checks the signals the model sends
    // while its rows change, and reports a broken one as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMessages(contextMessages(botOf(BotAPIType(type), basePrompt)));
    QCOMPARE(model.rowCount(), roles.size());
    for (int i = 0; i < roles.size(); ++i) {
        const QModelIndex at = model.index(i);
        QCOMPARE(at.data(ContextMessageListModel::RoleNameRole).toString(), roles[i]);
        QCOMPARE(at.data(ContextMessageListModel::RoleLabelRole).toString(), roles[i].toUpper());
        QCOMPARE(at.data(ContextMessageListModel::TextRole).toString(), texts[i]);
    }
    // Filling the model is not an edit. `basePromptText` takes this flag to decide whether the
    // stored text may be rewritten.
    QVERIFY(!model.isChanged());
}

// Without an edit the old text must come back exactly, even when it could not be read as a list.
// Such a text shows no rows, so writing the rows back regardless would turn "not json" into "[]"
// and lose it. Only an edit may do that.
void TestBotEditor::basePromptWrittenBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("basePrompt");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("written");
    const QString chat = QStringLiteral(R"([{"content":"S","role":"system"}])");
    QTest::newRow("completions unchanged keeps plain text")
        << int(BotAPIType::completions) << QStringLiteral("第一行\n第二行") << false
        << QStringLiteral("第一行\n第二行");
    QTest::newRow("chat unchanged") << int(BotAPIType::chatgpt) << chat << false << chat;
    QTest::newRow("chat cleared") << int(BotAPIType::chatgpt) << chat << true
                                  << QStringLiteral("[]");
    QTest::newRow("chat text that is no list, unchanged, stays")
        << int(BotAPIType::chatgpt) << QStringLiteral("not json") << false
        << QStringLiteral("not json");
    QTest::newRow("chat text that is no list, changed")
        << int(BotAPIType::chatgpt) << QStringLiteral("not json") << true << QStringLiteral("[]");
    QTest::newRow("empty chat list")
        << int(BotAPIType::chatgpt) << QStringLiteral("[]") << false << QStringLiteral("[]");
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
        // The row is added first because "not json" starts with no rows: the loop would then have
        // nothing to remove and the model would still count as unchanged. With it the count goes
        // 0, 1, 0 and the change is recorded.
        model.add(QStringLiteral("user"));
        // The id of row 0 is read anew each time round, because each removal moves the next row to
        // the front.
        while (model.rowCount() > 0)
            model.remove(model.index(0).data(ContextMessageListModel::IdRole).toString());
    }
    QCOMPARE(model.isChanged(), clear);
    QCOMPARE(basePromptText(bot, model.messages(), model.isChanged()), written);
    // Saved again unchanged, the text stays (a completion bot's does not nest).
    bot.basePrompt = written;
    // The rows are made again from the written text, as when the bot is opened a second time. A
    // completion bot's text written as a JSON list would come back here as the text of a single
    // row.
    QCOMPARE(basePromptText(bot, contextMessages(bot), false), written);
}

void TestBotEditor::firstTextEditKeepsImages()
{
    ContextMessage row {QStringLiteral("A"), imageMessage()};
    QCOMPARE(row.firstText(), QStringLiteral("看图"));
    // The first text part is replaced in place: the content still has two parts, and the picture
    // stays at index 1.
    row.setFirstText(QStringLiteral("新的"));
    QCOMPARE(row.message.content->size(), 2);
    QCOMPARE(*row.message.content->at(0).textValue(), QStringLiteral("新的"));
    QCOMPARE(
        row.message.content->at(1).imageUrlValue()->url, QStringLiteral("https://127.0.0.1/a.png"));

    // With no text part to replace, `firstText` is empty, and setting it puts a new part in front.
    // The picture moves from index 0 to index 1.
    ContextMessage imagesOnly {QStringLiteral("B"),
        ChatMessage(Role::user, QList<Content> {Content::imageUrl({QStringLiteral("u"), {}})})};
    QCOMPARE(imagesOnly.firstText(), QString());
    imagesOnly.setFirstText(QStringLiteral("说明"));
    QCOMPARE(imagesOnly.message.content->size(), 2);
    QCOMPARE(imagesOnly.firstText(), QStringLiteral("说明"));
    QVERIFY(imagesOnly.message.content->at(1).imageUrlValue());

    // A message made without any content must gain content here and not drop the edit.
    ContextMessage empty {QStringLiteral("C"), ChatMessage()};
    empty.setFirstText(QStringLiteral("x"));
    QCOMPARE(empty.message.text(), std::optional<QString>(QStringLiteral("x")));
}

void TestBotEditor::contextModelEditsById()
{
    ContextMessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMessages(ContextMessage::wrapAll({ChatMessage(Role::system, QStringLiteral("S")),
        imageMessage(), ChatMessage(Role::function, QStringLiteral("F"))}));
    // The ids are copied out before any edit. Removing the system row moves the image message from
    // row 1 to row 0, so a position kept from before would then point at the function message.
    const QString system = model.messages().at(0).id;
    const QString image = model.messages().at(1).id;
    QCOMPARE(model.index(2).data(ContextMessageListModel::RoleLabelRole).toString(),
        QStringLiteral("FUNCTION"));

    // The edit follows its message after the row in front of it is gone.
    model.remove(system);
    model.setText(image, QStringLiteral("改过"));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(
        model.index(0).data(ContextMessageListModel::TextRole).toString(), QStringLiteral("改过"));
    QVERIFY(model.messages().at(0).message.content->at(1).imageUrlValue());
    QVERIFY(model.isChanged());

    // Ids that are gone change nothing.
    const QList<ContextMessage> before = model.messages();
    model.setText(system, QStringLiteral("不应出现"));
    model.remove(system);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.messages().at(0).firstText(), before.at(0).firstText());

    // A new list is unchanged again.
    model.setMessages({});
    QVERIFY(!model.isChanged());
    QCOMPARE(model.rowCount(), 0);
}

// Six picks give four rows. "function" and "nobody" are not on offer and add nothing, and
// "assistant", picked twice, is added twice.
void TestBotEditor::contextModelAddsOfferedRolesOnly()
{
    ContextMessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(&model, &ContextMessageListModel::countChanged);
    // The picker adds on every pick, the same entry again too.
    for (const char *name : {"user", "assistant", "assistant", "system", "function", "nobody"})
        model.add(QString::fromLatin1(name));
    QCOMPARE(model.rowCount(), 4);
    // One signal per row added: the two refused picks must not announce a change of count.
    QCOMPARE(counts.count(), 4);
    QSet<QString> ids;
    for (int i = 0; i < 4; ++i) {
        const ContextMessage &row = model.messages().at(i);
        ids << row.id;
        // A new row has an empty text, not a missing one; the optional holds a value.
        QCOMPARE(row.message.text(), std::optional<QString>(QString()));
        QVERIFY(!row.message.name && !row.message.functionCall);
    }
    QCOMPARE(ids.size(), 4);
    // Row 2 is the second "assistant", so rows stand in the order they were picked.
    QCOMPARE(model.index(2).data(ContextMessageListModel::RoleNameRole).toString(),
        QStringLiteral("assistant"));
}

void TestBotEditor::phraseModelEditsById()
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    PhraseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setWords({word("a", "甲", at), word("b", "乙", at)});
    // The id travels as the variant the model itself hands out, which is the form the setters are
    // given throughout these tests.
    const QVariant b = model.index(1).data(PhraseListModel::IdRole);
    model.setTitle(b, QStringLiteral("乙二"));
    model.setContent(b, QStringLiteral("新内容"));
    QCOMPARE(model.words().at(1).displayName, QStringLiteral("乙二"));
    QCOMPARE(model.words().at(1).content, QStringLiteral("新内容"));
    // Editing the title and the content must leave the time of the phrase as it was.
    QCOMPARE(model.words().at(1).timestamp, at);
    QCOMPARE(model.words().at(0), word("a", "甲", at));

    model.add();
    QCOMPARE(model.rowCount(), 3);
    const UserCommonWord &added = model.words().last();
    QCOMPARE(added.id.kind(), WrappedID::Kind::Uuid);
    QVERIFY(added.displayName.isEmpty() && added.content.isEmpty());
    // The time is taken from the clock while the test runs, so a minute either way is allowed
    // instead of an exact match.
    QVERIFY(qAbs(added.timestamp.secsTo(QDateTime::currentDateTime())) < 60);

    // An id that is not in the list, or no id at all, changes nothing.
    const QList<UserCommonWord> before = model.words();
    // Three ids that must find nothing: one of the right type that no row has, the plain string
    // "b", and an empty variant. The string reads like the id of the second row but is a
    // `QString`, not a `WrappedID`, so it must not match that row.
    for (const QVariant &gone :
        {QVariant::fromValue(WrappedID("zz")), QVariant(QStringLiteral("b")), QVariant()}) {
        model.setTitle(gone, QStringLiteral("x"));
        model.remove(gone);
    }
    QCOMPARE(model.words(), before);
}

// Phrases a and b have the same time. A removal that went by timestamp could take both or the
// wrong one; going by id takes a alone and leaves b and c in order.
void TestBotEditor::phraseModelDeletesOneOfTwoSharingATimestamp()
{
    const QDateTime shared = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    PhraseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setWords(
        {word("a", "甲", shared), word("b", "乙", shared), word("c", "丙", shared.addSecs(1))});
    model.remove(model.index(0).data(PhraseListModel::IdRole));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.words().at(0).id, WrappedID("b"));
    QCOMPARE(model.words().at(1).id, WrappedID("c"));
}

void TestBotEditor::readOnlyHostsFillPlainLists()
{
    ContextMessageListModel messages;
    QAbstractItemModelTester messagesTester(
        &messages, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The maps hold no ids and the second has no role. The model has to give each row an id of its
    // own, or edits and removals by id could not tell the rows apart.
    messages.setPlainMessages({QVariantMap {{"role", "system"}, {"text", "你是考官"}},
        QVariantMap {{"text", "无角色"}}, QVariantMap {{"role", "function"}, {"text", "结果"}}});
    QCOMPARE(messages.rowCount(), 3);
    QCOMPARE(messages.index(0).data(ContextMessageListModel::RoleLabelRole).toString(),
        QStringLiteral("SYSTEM"));
    QCOMPARE(messages.index(0).data(ContextMessageListModel::TextRole).toString(),
        QStringLiteral("你是考官"));
    // A message without a known role keeps its place.
    QVERIFY(!messages.index(1).data(ContextMessageListModel::HasRoleRole).toBool());
    QCOMPARE(messages.index(2).data(ContextMessageListModel::RoleLabelRole).toString(),
        QStringLiteral("FUNCTION"));
    QVERIFY(!messages.isChanged());
    QCOMPARE(QSet<QString>(
                 {messages.messages()[0].id, messages.messages()[1].id, messages.messages()[2].id})
                 .size(),
        3);

    PhraseListModel phrases;
    QAbstractItemModelTester phrasesTester(
        &phrases, QAbstractItemModelTester::FailureReportingMode::QtTest);
    phrases.setPlainWords({QVariantMap {{"displayName", "翻译"}, {"content", "请翻译："}},
        QVariantMap {{"displayName", "润色"}, {"content", "请润色："}}});
    QCOMPARE(phrases.rowCount(), 2);
    QCOMPARE(phrases.words()[1].displayName, QStringLiteral("润色"));
    QCOMPARE(phrases.words()[1].content, QStringLiteral("请润色："));
    // The maps name no id, so the model has to give each phrase a different one.
    QVERIFY(phrases.words()[0].id != phrases.words()[1].id);
}

// A double keeps a mark of being one: 1.0 becomes "1.0", not "1", and other values get the
// shortest digits that read back as the same number. The plain form reaches down to 0.0001, while
// 0.00005 is written "5e-05". Integers drop the fraction toward zero, so -3.7 gives "-3". The Bool
// rows fit the same cut: 1.5 counts as 1, and 0.5 as 0.
void TestBotEditor::sliderBodyTexts_data()
{
    using Type = EditParam::ValueType;
    QTest::addColumn<Type>("type");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole double") << Type::Double << 1.0 << "1.0";
    QTest::newRow("negative whole double") << Type::Double << -2.0 << "-2.0";
    QTest::newRow("shortest digits")
        << Type::Double << 0.35000000000000003 << "0.35000000000000003";
    QTest::newRow("plain fraction") << Type::Double << 0.7 << "0.7";
    QTest::newRow("small gets an exponent") << Type::Double << 5e-05 << "5e-05";
    QTest::newRow("1e-4 stays plain") << Type::Double << 0.0001 << "0.0001";
    QTest::newRow("large whole double") << Type::Double << 123456789.0 << "123456789.0";
    QTest::newRow("int truncates") << Type::Int << 512.9 << "512";
    QTest::newRow("int truncates toward zero") << Type::Int << -3.7 << "-3";
    QTest::newRow("int64") << Type::Int64 << 4096.0 << "4096";
    QTest::newRow("bool one") << Type::Bool << 1.0 << "1";
    QTest::newRow("bool one and a half") << Type::Bool << 1.5 << "1";
    QTest::newRow("bool half") << Type::Bool << 0.5 << "0";
    QTest::newRow("bool zero") << Type::Bool << 0.0 << "0";
}

void TestBotEditor::sliderBodyTexts()
{
    QFETCH(EditParam::ValueType, type);
    QFETCH(double, position);
    QFETCH(QString, text);
    QCOMPARE(slider_text::bodyText(type, position), text);
}

// The rows fit a rule that looks at the first telling character after blanks, a sign and zeros. "
// +007" comes down to 7 and is on; "00" and "-0" leave nothing and are off; ".5" is off although
// its value is not zero. Letters count in either case, as "True" and "Y" show.
void TestBotEditor::boolRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    for (const char *on : {"true", "True", "1", "yes", "Y", "  +007", "-1", "9"})
        QTest::newRow(on) << QString::fromLatin1(on) << true;
    // The empty text gets a written name, so that its row can be recognised in the results.
    for (const char *off : {"0", "false", "no", "", "00", "  ", "-0", ".5", "abc"})
        QTest::newRow(*off ? off : "empty") << QString::fromLatin1(off) << false;
}

void TestBotEditor::boolRule()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(slider_text::readsTrue(text), on);
}

// An empty kind means the key has no control. "n" and "stream" have one that is disabled. For the
// rows with an empty kind or "model" the last column is not compared, because their descriptor is
// empty.
void TestBotEditor::chatBodyControls_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("frequencyPenalty") << "frequencyPenalty"
                                      << "slider" << false;
    QTest::newRow("logitBias") << "logitBias"
                               << "" << false;
    QTest::newRow("maxTokens") << "maxTokens"
                               << "slider" << false;
    QTest::newRow("messages") << "messages"
                              << "" << false;
    QTest::newRow("model") << "model"
                           << "model" << false;
    QTest::newRow("n") << "n"
                       << "slider" << true;
    QTest::newRow("presencePenalty") << "presencePenalty"
                                     << "slider" << false;
    QTest::newRow("stop") << "stop"
                          << "stop" << false;
    QTest::newRow("stream") << "stream"
                            << "switch" << true;
    QTest::newRow("temperature") << "temperature"
                                 << "slider" << false;
    QTest::newRow("topP") << "topP"
                          << "slider" << false;
    QTest::newRow("user") << "user"
                          << "" << false;
}

void TestBotEditor::chatBodyControls()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(bool, disabled);
    BotEditor editor;
    editor.open(fullChatBot());
    QStringList keys = fullChatBody().keys();
    // Compares the order as well as the names, so the editor must list the keys in the order the
    // body table gives them.
    QCOMPARE(editor.paramKeys(), keys);
    QCOMPARE(editor.controlKind(key), kind);
    const QVariantMap descriptor = editor.descriptor(key);
    // "model" is a kind of its own but has no descriptor; its choices come from `modelNames`. A
    // new kind without a descriptor would have to be added to this condition.
    QCOMPARE(descriptor.isEmpty(), kind.isEmpty() || kind == QLatin1String("model"));
    if (!descriptor.isEmpty())
        QCOMPARE(descriptor.value(QStringLiteral("disable")).toBool(), disabled);
    if (kind == QLatin1String("stop"))
        QCOMPARE(
            descriptor.value(QStringLiteral("title")).toString(), QStringLiteral("🛑 结束符"));
}

void TestBotEditor::modelPickSetsTokenLimit()
{
    BotEditor editor;
    editor.open(fullChatBot());
    QCOMPARE(editor.modelNames().mid(0, 5),
        (QStringList {"gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k", "gpt-4-vision"}));
    // `setParam` takes the value first and the key second. Both are strings, so swapping them
    // still compiles.
    editor.setParam(QStringLiteral("gpt-4-32k"), QStringLiteral("model"));
    // Picking a model the editor knows also rewrites "maxTokens" to that model's limit: 4096
    // becomes 32768, and the slider's upper end follows.
    QCOMPARE(editor.paramValue(QStringLiteral("maxTokens")), QStringLiteral("32768"));
    QVariantMap maxTokens = editor.descriptor(QStringLiteral("maxTokens"));
    QCOMPARE(maxTokens.value(QStringLiteral("from")).toDouble(), 256.0);
    QCOMPARE(maxTokens.value(QStringLiteral("to")).toDouble(), 32768.0);
    QVERIFY(editor.canSave());

    // An unknown model keeps "maxTokens" and is bounded as the default chat model.
    editor.setParam(QStringLiteral("my-own-model"), QStringLiteral("model"));
    QCOMPARE(editor.paramValue(QStringLiteral("maxTokens")), QStringLiteral("32768"));
    maxTokens = editor.descriptor(QStringLiteral("maxTokens"));
    // The limit is held to at least 256, the slider's lower end, so that the range cannot turn
    // upside down.
    QCOMPARE(maxTokens.value(QStringLiteral("to")).toDouble(),
        double(std::max<qint64>(256, contextTokenLimit(Model::GPT3::gpt3_5Turbo))));
    // A model key spelled otherwise leaves "maxTokens" alone.
    editor.setParam(QStringLiteral("gpt-4"), QStringLiteral("Model"));
    QCOMPARE(editor.paramValue(QStringLiteral("maxTokens")), QStringLiteral("32768"));
}

void TestBotEditor::openingWritesNothing()
{
    Bot bot = fullChatBot();
    BodyParameters table = fullChatBody();
    // The 5 has to come through opening and saving as it is. A control that corrected its value on
    // opening would change the stored request without the user having touched it.
    table.insert(QStringLiteral("topP"), QStringLiteral("5"));
    replaceBodyParameters(bot, table);
    BotEditor editor;
    // Watches from before `open`, so the single signal expected at the end covers opening and
    // saving together.
    QSignalSpy params(&editor, &BotEditor::paramsChanged);
    editor.open(bot);
    QCOMPARE(editor.paramValue(QStringLiteral("topP")), QStringLiteral("5"));
    QVERIFY(editor.save());
    QCOMPARE(editor.bot().storedRequestEncodeString(), bot.storedRequestEncodeString());
    QCOMPARE(editor.bot().basePrompt, bot.basePrompt);
    QCOMPARE(params.count(), 1);
}

void TestBotEditor::badValueBlocksSave()
{
    const Bot bot = fullChatBot();
    BotEditor editor;
    editor.open(bot);
    // The request as it stands before the bad value. The comparison below shows that what was
    // typed stays visible in `paramValue` while the request keeps its last good body.
    const auto good = editor.storedRequestEdit();
    // Made after `open`, so it counts two changes only: the block set by the bad value and lifted
    // by the good one.
    QSignalSpy block(&editor, &BotEditor::blockChanged);
    editor.setParam(QStringLiteral("not a number"), QStringLiteral("temperature"));
    QVERIFY(!editor.canSave());
    QVERIFY(!editor.blockText().isEmpty());
    QCOMPARE(editor.paramValue(QStringLiteral("temperature")), QStringLiteral("not a number"));
    QCOMPARE(editor.storedRequestEdit()->bodyData, good->bodyData);
    QVERIFY(!editor.save());
    QCOMPARE(editor.bot().storedRequestEncodeString(), bot.storedRequestEncodeString());

    // A good value again lifts the block and is taken.
    editor.setParam(QStringLiteral("0.25"), QStringLiteral("temperature"));
    QVERIFY(editor.canSave());
    QCOMPARE(block.count(), 2);
    QVERIFY(editor.save());
    // Compared as a number, because the text may be spelled differently once it has been through
    // the body.
    QCOMPARE(bodyParameters(editor.bot()).value(QStringLiteral("temperature")).toDouble(), 0.25);
}

// Blank input and "[]" both mean no stop words. Text that is neither an array nor an object is one
// whole word, spaces included, and "42" stays a text though it is valid JSON. A broken array or an
// object is refused, and the saved list is then still the "END" of `fullChatBody`.
void TestBotEditor::stopWordsTaken_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("emptied field") << QString() << true << QStringList();
    QTest::newRow("blank field") << QStringLiteral("  ") << true << QStringList();
    QTest::newRow("empty array") << QStringLiteral("[]") << true << QStringList();
    QTest::newRow("plain word") << QStringLiteral("结束") << true
                                << QStringList {QStringLiteral("结束")};
    QTest::newRow("plain words with a space")
        << QStringLiteral("好的 再见") << true << QStringList {QStringLiteral("好的 再见")};
    QTest::newRow("number as a word")
        << QStringLiteral("42") << true << QStringList {QStringLiteral("42")};
    QTest::newRow("array of texts") << QStringLiteral(R"(["A", "B"])") << true
                                    << QStringList {QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("broken array") << QStringLiteral(R"(["A")") << false
                                  << QStringList {QStringLiteral("END")};
    QTest::newRow("object") << QStringLiteral(R"({"a":1})") << false
                            << QStringList {QStringLiteral("END")};
}

// Every default chat bot has the stop row: what a user types there is saved unless the body
// cannot hold it.
void TestBotEditor::stopWordsTaken()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QStringList, saved);
    BotEditor editor;
    editor.open(fullChatBot());
    editor.setParam(typed, QStringLiteral("stop"));
    // The field shows exactly what was typed, also when it is refused, so the user can correct it.
    QCOMPARE(editor.paramValue(QStringLiteral("stop")), typed);
    QCOMPARE(editor.canSave(), taken);
    QCOMPARE(editor.blockText().isEmpty(), taken);
    QCOMPARE(editor.save(), taken);
    // The body leaves an empty list out.
    const QString stop = bodyParameters(editor.bot()).value(QStringLiteral("stop"));
    // With no stop words the key is missing and its value reads as an empty text. That is mapped
    // to an empty array so it can be compared with the expected list.
    const QJsonArray words
        = stop.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(stop.toUtf8()).array();
    QCOMPARE(words, QJsonArray::fromStringList(saved));
    // The other values stay as they were.
    QCOMPARE(
        bodyParameters(editor.bot()).value(QStringLiteral("temperature")), QStringLiteral("0.7"));
}

void TestBotEditor::otherTypesGetNoControls()
{
    Bot bot = fullChatBot();
    // Only the type changes; the body is still the full chat body. The missing controls therefore
    // come from the type and not from missing keys.
    bot.apiType = BotAPIType::images;
    BotEditor editor;
    editor.open(bot);
    QVERIFY(
        editor.modelNames().isEmpty() || !editor.modelNames().contains(QStringLiteral("gpt-4")));
    for (const QString &key : editor.paramKeys())
        QCOMPARE(editor.controlKind(key), QString());
    const BodyParameters before = bodyParameters(bot);
    // For this type the edit is ignored, not refused: saving succeeds and the body is the same as
    // before.
    editor.setParam(QStringLiteral("0.1"), QStringLiteral("temperature"));
    QVERIFY(editor.save());
    QCOMPARE(bodyParameters(editor.bot()), before);
}

void TestBotEditor::init()
{
    // The number is raised before it is used, so the first file is store-1.sqlite. No two runs
    // share a file, and a bot left by one cannot change what another counts.
    m_store = std::make_unique<CoreDataStack>(
        m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(++m_run)));
}

void TestBotEditor::cleanup()
{
    // Closes the store at the end of each run. Without this, the assignment in `init` would open
    // the next store before closing this one.
    m_store.reset();
}

// Stores the full chat bot and reads it back, so tests start from what the store returns,
// including the ids of its phrases, and not from the values put in.
Bot TestBotEditor::storedChatBot(const QList<UserCommonWord> &words)
{
    Bot bot = fullChatBot();
    bot.commonWords = words;
    const StoreResult<Bot> stored = m_store->insertBot(bot, BotType::conversaion());
    // `QVERIFY` returns without a value and so cannot be used in a function that returns a bot.
    // Stopping the program keeps a test from going on with a bot that is not there.
    if (!stored)
        qFatal("bot not stored");
    return m_store->bot(stored->id).value();
}

void TestBotEditor::saveRoundTrip()
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const Bot bot = storedChatBot({word("a", "甲", at), word("b", "乙", at), word("c", "丙", at)});
    QCOMPARE(bot.commonWords->size(), 3);
    BotEditor editor(m_store.get());
    editor.open(bot);

    ContextMessageListModel &rows = *editor.contextMessages();
    // Row 1 is the image message of `fullChatBot`. Its text is edited to show that the picture
    // survives the way through the store.
    const QString imageRow = rows.messages().at(1).id;
    rows.setText(imageRow, QStringLiteral("看看这张"));
    rows.add(QStringLiteral("assistant"));
    rows.setText(rows.messages().last().id, QStringLiteral("好的"));
    PhraseListModel &phrases = *editor.phrases();
    // A copy of the third phrase's id, taken before the first is removed. The phrase then moves
    // from row 2 to row 1, and the id still finds it.
    const WrappedID kept = phrases.words().at(2).id;
    phrases.remove(phrases.index(0).data(PhraseListModel::IdRole));
    phrases.setContent(QVariant::fromValue(kept), QStringLiteral("丙的内容"));
    phrases.add();
    // After one removal and one addition the rows are 乙, 丙 and the new phrase, so the new one is
    // at index 2. It needs a title, because an untitled phrase is not stored.
    phrases.setTitle(phrases.index(2).data(PhraseListModel::IdRole), QStringLiteral("新"));
    editor.setParam(QStringLiteral("0.25"), QStringLiteral("temperature"));
    QVERIFY2(editor.save(), qPrintable(editor.errorText()));

    const Bot back = m_store->bot(bot.id).value();
    QCOMPARE(back.basePrompt, editor.bot().basePrompt);
    const QList<ChatMessage> messages = basePromptMessages(back).value();
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages[1].content->size(), 2);
    QCOMPARE(*messages[1].content->at(0).textValue(), QStringLiteral("看看这张"));
    QCOMPARE(
        messages[1].content->at(1).imageUrlValue()->url, QStringLiteral("https://127.0.0.1/a.png"));
    QCOMPARE(messages[2].role, std::optional<Role>(Role::assistant));

    // Everything but the temperature must be as before. Its text is taken from the saved bot, so
    // the spelling does not matter here, and its value is checked as a number on its own.
    BodyParameters expected = bodyParameters(bot);
    expected.insert(
        QStringLiteral("temperature"), bodyParameters(back).value(QStringLiteral("temperature")));
    QCOMPARE(bodyParameters(back).value(QStringLiteral("temperature")).toDouble(), 0.25);
    QCOMPARE(bodyParameters(back), expected);
    // Edits to the context rows go into the base prompt; the body's own "messages" value must
    // still have its b.png.
    QVERIFY(bodyParameters(back)
                .value(QStringLiteral("messages"))
                .contains(QStringLiteral("https://127.0.0.1/b.png")));

    const QList<UserCommonWord> words = back.commonWords.value();
    QCOMPARE(words.size(), 3);
    // The first phrase was removed, so the stored second one now leads, with the id it had before.
    QCOMPARE(words[0].id, bot.commonWords->at(1).id);
    QCOMPARE(words[1].id, kept);
    QCOMPARE(words[1].content, QStringLiteral("丙的内容"));
    QCOMPARE(words[2].displayName, QStringLiteral("新"));
    // After a save the editor's own bot has the same phrases as the store, so a further save
    // starts from what is stored.
    QCOMPARE(editor.bot().commonWords.value(), words);
}

void TestBotEditor::completionBotSavedTwiceKeepsItsText()
{
    Bot bot = fullChatBot();
    bot.apiType = BotAPIType::completions;
    // Changing the type alone would leave the chat body in place, so the request is replaced with
    // the default one for completions.
    bot.setStoredRequestEncodeString(defaultStoredRequest(BotAPIType::completions));
    bot.basePrompt = QStringLiteral("你是一位诗人。\n请写诗。");
    const Bot stored = m_store->insertBot(bot, BotType::conversaion()).value();
    BotEditor editor(m_store.get());
    // The second round opens what the first one saved. The line break in the text must not split
    // it into two rows, and the text must be equal after both saves.
    for (int i = 0; i < 2; ++i) {
        editor.open(m_store->bot(stored.id).value());
        QCOMPARE(editor.contextMessages()->rowCount(), 1);
        QVERIFY(editor.save());
        QCOMPARE(m_store->bot(stored.id)->basePrompt, bot.basePrompt);
    }
}

void TestBotEditor::untitledPhraseIsNotStored()
{
    const Bot bot = storedChatBot({word("old", "旧", QDateTime::currentDateTime())});
    BotEditor editor(m_store.get());
    editor.open(bot);
    PhraseListModel &phrases = *editor.phrases();
    // With the old phrase gone, the two added ones are rows 0 and 1. The first gets only a title
    // and the second only content, and just the first may reach the store.
    phrases.remove(phrases.index(0).data(PhraseListModel::IdRole));
    phrases.add();
    phrases.add();
    phrases.setTitle(phrases.index(0).data(PhraseListModel::IdRole), QStringLiteral("A"));
    phrases.setContent(
        phrases.index(1).data(PhraseListModel::IdRole), QStringLiteral("B 只有内容"));
    QVERIFY(editor.save());
    const QList<UserCommonWord> words = m_store->bot(bot.id)->commonWords.value();
    QCOMPARE(words.size(), 1);
    QCOMPARE(words[0].displayName, QStringLiteral("A"));
    // The phrase without a title is gone from the editor's bot too, not just from the store.
    QCOMPARE(editor.bot().commonWords.value(), words);
}

void TestBotEditor::deletesOneOfTwoStoredPhrasesSharingATimestamp()
{
    const QDateTime shared = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const Bot bot = storedChatBot({word("a", "甲", shared), word("b", "乙", shared)});
    BotEditor editor(m_store.get());
    editor.open(bot);
    // Removes the second of the pair, where the test on the model alone removes the first, and
    // checks that the store also goes by id and keeps the other.
    editor.phrases()->remove(editor.phrases()->index(1).data(PhraseListModel::IdRole));
    QVERIFY(editor.save());
    const QList<UserCommonWord> words = m_store->bot(bot.id)->commonWords.value();
    QCOMPARE(words.size(), 1);
    QCOMPARE(words[0].id, bot.commonWords->at(0).id);
    QCOMPARE(words[0].displayName, QStringLiteral("甲"));
}

void TestBotEditor::failedSaveKeepsTheEdits()
{
    const Bot bot = storedChatBot();
    // The copy in `bot` outlives the stored one, so the editor opens normally and the save then
    // has no stored bot to update.
    QVERIFY(m_store->deleteBot(bot));
    BotEditor editor(m_store.get());
    editor.open(bot);
    editor.contextMessages()->add(QStringLiteral("user"));
    editor.phrases()->add();
    QSignalSpy saved(&editor, &BotEditor::saved);
    QVERIFY(!editor.save());
    QVERIFY(!editor.errorText().isEmpty());
    QCOMPARE(saved.count(), 0);
    // The edits are still there for another try: two rows of the base prompt plus the added one
    // make three, and there is one new phrase. The editor's bot, checked below, keeps the old
    // text.
    QCOMPARE(editor.contextMessages()->rowCount(), 3);
    QCOMPARE(editor.phrases()->rowCount(), 1);
    QCOMPARE(editor.bot().basePrompt, bot.basePrompt);
}

void TestBotEditor::saveThroughTheConversation()
{
    const Bot bot = storedChatBot({word("a", "甲", QDateTime::currentDateTime())});
    ViewModel conversation(ViewModel::PairKind::Chat, false, bot, m_store.get());
    // Made without a store: the bot comes from the conversation, which has the test's store, and
    // the save has to reach that store through it.
    BotEditor editor;
    editor.setViewModel(&conversation);
    QCOMPARE(editor.phrases()->rowCount(), 1);
    editor.contextMessages()->add(QStringLiteral("assistant"));
    editor.phrases()->setTitle(
        editor.phrases()->index(0).data(PhraseListModel::IdRole), QStringLiteral("甲二"));
    editor.setParam(QStringLiteral("gpt-4"), QStringLiteral("model"));
    // The conversation goes on while the sheet is open: its own fields must not go back.
    QVERIFY(conversation.renameBot(QStringLiteral("后来的标题")));
    // Made after the rename, so the signals counted are those of the save and not of the new
    // title.
    QSignalSpy changed(&conversation, &ViewModel::initialBotChanged);
    QVERIFY2(editor.save(), qPrintable(editor.errorText()));
    QVERIFY(changed.count() > 0);

    const Bot back = m_store->bot(bot.id).value();
    QCOMPARE(back.title, std::optional<QString>(QStringLiteral("后来的标题")));
    QCOMPARE(back.basePrompt, editor.bot().basePrompt);
    // Two rows from `fullChatBot` and the added "assistant" message.
    QCOMPARE(basePromptMessages(back)->size(), 3);
    QCOMPARE(back.commonWords->at(0).id, bot.commonWords->at(0).id);
    // The open conversation sends with the edits at once.
    QCOMPARE(conversation.initialBot().basePrompt, back.basePrompt);
    QCOMPARE(conversation.modelName(), QStringLiteral("gpt-4"));
    QCOMPARE(conversation.initialBot().commonWords->at(0).displayName, QStringLiteral("甲二"));
    QCOMPARE(conversation.initialBot().title, back.title);

    // A refused save changes nothing in the conversation.
    QVERIFY(m_store->deleteBot(back));
    editor.contextMessages()->add(QStringLiteral("user"));
    QVERIFY(!editor.save());
    QVERIFY(!editor.errorText().isEmpty());
    QCOMPARE(conversation.initialBot().basePrompt, back.basePrompt);

    // A conversation that was never stored keeps the edits while it is open.
    Bot loose = fullChatBot();
    // No bot in the store has this id, so a save can only reach the copy that the open
    // conversation holds.
    loose.id = WrappedID(QStringLiteral("loose"));
    ViewModel unstored(ViewModel::PairKind::Chat, false, loose, m_store.get());
    editor.setViewModel(&unstored);
    editor.phrases()->add();
    editor.contextMessages()->add(QStringLiteral("user"));
    QVERIFY(editor.save());
    // Setting another conversation loads its bot's rows afresh: two plus the one added here. The
    // "user" row from the refused save above is not carried over, or there would be four.
    QCOMPARE(basePromptMessages(unstored.initialBot())->size(), 3);
    // The added phrase has no title, so it is dropped here as well. The list is present but empty,
    // which the dereference relies on.
    QCOMPARE(unstored.initialBot().commonWords->size(), 0);
}

void TestBotEditor::sharesIntoDocuments()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The next line deletes the documents folder with all it holds, so the test ends here if that
    // folder is not below the home folder.
    QVERIFY(documents.startsWith(QDir::homePath()));
    QDir(documents).removeRecursively();
    Bot bot = fullChatBot();
    // The title becomes the file name, T.gpt, so it has to be set before the export.
    bot.title = QStringLiteral("T");
    exportForSharing(bot);
    QVERIFY(QFileInfo::exists(documents + QStringLiteral("/T.gpt")));

    QDir(documents).removeRecursively();
    // Has to come before the call that logs the message. It also makes the test fail if the
    // message never arrives, so it checks the path without a bot as well.
    QTest::ignoreMessage(QtInfoMsg, "no share bot");
    exportForSharing(std::nullopt);
    QVERIFY(QDir(documents).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// Runs with a core application and no windows, which is enough because the editor and its models
// are tested without views.
QTEST_GUILESS_MAIN(TestBotEditor)
#include "tst_bot_editor.moc"
