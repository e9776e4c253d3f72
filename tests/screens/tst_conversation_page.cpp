// The conversation page's own work: the bot it reads, select mode and what it does with the
// ticked rows, the menu's and the bar's actions, the phrase gate, pictures and the export's
// bookkeeping. Over a temporary store; no network.
#include "bots/bot_file.h"
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "foundation/settings_keys.h"
#include "platform/native_module.h"
#include "screens/conversation_page.h"
#include "screens/heif_image.h"
#include "screens/row_images.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/account_table_translator.h"
#include "support/fake_recognizer.h"
#include "support/heif_sample.h"
#include "support/stored_pairs.h"
#include "window/three_store.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace quillora;

namespace {

// "role: text" of each message of a base prompt.
QStringList promptLines(const QString &basePrompt)
{
    // Text that is not a JSON array parses to an empty array here, so a broken prompt gives an
    // empty list and not an error.
    QStringList lines;
    for (const QJsonValue &message : QJsonDocument::fromJson(basePrompt.toUtf8()).array()) {
        const QJsonObject object = message.toObject();
        lines << object.value("role").toString() + QStringLiteral(": ")
                + object.value("content").toString();
    }
    return lines;
}

} // namespace

// QtTest runs init() and cleanup() around every test function and around each of its data rows, so
// no two rows share a store. A test usually puts a bot in the store with storedBot(), opens it
// with page(), acts on the page, then compares three things: the page, the record read anew from
// the store, and the titles gathered in m_notices. A slot ending in _data supplies the rows for
// the slot of the same name.
class TstConversationPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsTheWholeRecord();
    void noBotHasNoEngine();
    void emptyStateHint_data();
    void emptyStateHint();
    void selectionKeepsTickingOrder();
    void selectionAsPrompts_data();
    void selectionAsPrompts();
    void deleteSelectedRows();
    void menuActionsSaveTheBot();
    void templateMessageOnlyWhenStored();
    void modeSwitch_data();
    void modeSwitch();
    void modelNamesAndAttachmentModel();
    void switchingAwayFromVisionDropsPictures();
    void phraseFirstUseGate();
    void exportBookkeeping();
    void exportPictureCap_data();
    void exportPictureCap();
    void rowImageSources_data();
    void rowImageSources();
    void heifPicturesBecomePng();
    void heifWithoutTheModuleSaysWhy();
    void focusFollowsTheDetailColumn();
    void leavingEndsListeningAndTheEngine_data();
    void leavingEndsListeningAndTheEngine();
    void longConversationShowsItsEndFirst_data();
    void longConversationShowsItsEndFirst();
    void cardClickShowsTheEndAndSharesEveryExchange();

private:
    // The default base prompt is a null string, which keeps the prompt that makeChatBot() built.
    // An empty but non-null string would replace it.
    Bot storedBot(int pairs, BotAPIType type = BotAPIType::chatgpt, const QString &basePrompt = {});
    std::unique_ptr<ConversationPage> page(const Bot &bot);
    // The ids come in the order of the rows on the page, so ids[0] is the oldest exchange once all
    // of them are loaded.
    QStringList rowIds(ConversationPage &page) const;

    // One folder serves the whole run, so files written by one test are still there for the next.
    // It is declared before m_store and is therefore destroyed after it.
    QTemporaryDir m_dir;
    // Pages are handed the raw pointer. The pages in the tests are locals, so they are gone before
    // cleanup() resets the store.
    std::unique_ptr<CoreDataStack> m_store;
    // Titles in the order they were shown, from each page that is connected to it. Tests that open
    // several pages or repeat an action clear it in between.
    QStringList m_notices;
    // Numbers the store files. It is raised by every init(), so each data row opens a file of its
    // own.
    int m_run = 0;
};

void TstConversationPage::init()
{
    // The counter is raised before use: the first store is store-1.sqlite, the next
    // store-2.sqlite.
    m_store = std::make_unique<CoreDataStack>(
        m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(++m_run)));
    m_notices.clear();
    // Settings outlive a single test, so the ones these tests change are put back here: the phrase
    // hint not yet shown, relay mode on, and no key. The key is reset and not set to an empty
    // text, because modeSwitch() tests those two cases apart.
    keys::firstUseCommands().setValue(false);
    useAzureAPIKey().setValue(true);
    keys::openAiApiKey().reset();
}

void TstConversationPage::cleanup()
{
    m_store.reset();
}

Bot TstConversationPage::storedBot(int pairs, BotAPIType type, const QString &basePrompt)
{
    Bot bot = makeChatBot(QStringLiteral("对话"),
        {ChatMessage(ChatMessage::Role::system, QStringLiteral("基础"))}, {}, true, 3);
    bot.apiType = type;
    // The test is for null, not for empty, so a caller can still store an empty prompt on purpose.
    if (!basePrompt.isNull())
        bot.basePrompt = basePrompt;
    const StoreResult<Bot> stored = m_store->insertBot(bot, BotType::conversaion());
    // A failed QVERIFY returns without a value, which a function returning a Bot cannot do.
    // Without its record no test could mean anything, so the run stops here.
    if (!stored)
        qFatal("bot not stored");
    if (!test::storeExchanges(*m_store, stored->id, pairs))
        qFatal("pair not stored");
    // This is the record as insertBot() returned it, before the exchanges were added. Tests that
    // need the pairs read the bot again from the store by its id.
    return stored.value();
}

std::unique_ptr<ConversationPage> TstConversationPage::page(const Bot &bot)
{
    // The order matters: the store is set before the bot because the page reads the record from
    // it, and the notices are connected before the bot so that one shown while opening is caught
    // too.
    auto p = std::make_unique<ConversationPage>();
    p->setStore(m_store.get());
    connect(p.get(), &ConversationPage::noticeShown, this,
        [this](const QString &title) { m_notices << title; });
    // A summary as the lists hand it out: the page reads the rest itself.
    Bot summary;
    // Only the id and the timestamp are copied. A title, a prompt or a row seen on the page can
    // therefore only have come from the store.
    summary.id = bot.id;
    summary.timestamp = bot.timestamp;
    p->setBot(summary);
    return p;
}

QStringList TstConversationPage::rowIds(ConversationPage &page) const
{
    QStringList ids;
    // The ids are written without braces, the form in which selection() gives them back, so the
    // two lists can be compared directly.
    for (const MessageRow &row : page.viewModel()->messages()->rows())
        ids << row.id.toString(QUuid::WithoutBraces);
    return ids;
}

void TstConversationPage::readsTheWholeRecord()
{
    const Bot bot = storedBot(3);
    auto p = page(bot);
    QVERIFY(p->hasBot());
    // A row holds a question together with its answer, so three exchanges make three rows and not
    // six.
    QCOMPARE(p->viewModel()->messages()->count(), 3);
    QCOMPARE(p->title(), QStringLiteral("对话"));
    QCOMPARE(p->botId(), bot.idString());

    // By its identifier, as the router passes it.
    ConversationPage byId;
    byId.setStore(m_store.get());
    // The spy is made before the id is set, so it would catch a second signal too: one opening
    // must announce itself exactly once.
    QSignalSpy changed(&byId, &ConversationPage::botChanged);
    byId.setBotId(bot.idString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(byId.viewModel()->messages()->count(), 3);
}

void TstConversationPage::noBotHasNoEngine()
{
    ConversationPage p;
    p.setStore(m_store.get());
    QVERIFY(!p.hasBot());
    QCOMPARE(p.title(), QStringLiteral("未命名"));
    QCOMPARE(p.emptyStateHint(), QStringLiteral("暂无内容"));
    // An identifier that matches no record leaves the page without a bot, and the calls below
    // refuse by returning false and an empty URL.
    p.setBotId(QStringLiteral("x-quillora://nowhere/C_Bot/p99"));
    QVERIFY(!p.hasBot());
    QVERIFY(!p.startImageExport());
    QCOMPARE(p.writeBotFile(), QUrl());
}

void TstConversationPage::emptyStateHint_data()
{
    // A QVariant can be invalid, which lets the first row say that there is no greeting at all, as
    // opposed to an empty one.
    QTest::addColumn<QVariant>("greeting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extra") << QVariant() << QStringLiteral("暂无内容");
    QTest::newRow("a greeting and the phrase hint")
        << QVariant(QStringLiteral("你好，我是翻译官"))
        << QStringLiteral("你好，我是翻译官\n点击下方「常用命令」试着问我第一个问题吧");
}

void TstConversationPage::emptyStateHint()
{
    QFETCH(QVariant, greeting);
    QFETCH(QString, expected);
    Bot bot = makeChatBot(QStringLiteral("x"), {}, {}, true, 3);
    // For the row without a greeting the extra is left as makeChatBot() made it.
    if (greeting.isValid())
        bot.extra = BotExtra {greeting.toString()};
    ConversationPage p;
    p.setStore(m_store.get());
    p.setBot(bot); // not stored: taken as it is
    QCOMPARE(p.emptyStateHint(), expected);

    // A stored bot is read anew, and the greeting handed over with it survives the read.
    Bot stored = storedBot(0);
    // The greeting is put on the copy in memory after the insert, so the stored record does not
    // have it. The page has to carry it over from the bot it is handed while taking the rest from
    // the store.
    stored.extra = bot.extra;
    p.setBot(stored);
    QCOMPARE(p.emptyStateHint(), expected);
}

void TstConversationPage::selectionKeepsTickingOrder()
{
    auto p = page(storedBot(3));
    const QStringList ids = rowIds(*p);
    p->toggleSelection(ids[0]);
    QVERIFY(p->selection().isEmpty()); // outside select mode a tap ticks nothing
    p->setEditing(true);
    // The third, first and second rows are ticked in that order. An order taken from the rows on
    // the page would give 1, 2, 3 and fail the comparison below.
    for (int i : {2, 0, 1})
        p->toggleSelection(ids[i]);
    QCOMPARE(p->selection(), (QStringList {ids[2], ids[0], ids[1]}));
    // A second toggle takes the row out and leaves the others in their order: 3, 1, 2 becomes 3,
    // 2.
    p->toggleSelection(ids[0]);
    QCOMPARE(p->selection(), (QStringList {ids[2], ids[1]}));

    // A ticked row whose record changes (a streaming answer) stays ticked: ticks are ids.
    p->viewModel()->messages()->update(QUuid::fromString(ids[1]),
        [](MessageRow &row) { row.setResponseText(QStringLiteral("答2 更多")); });
    // The update above replaces the text of the row, so a tick that was tied to the row's content
    // would be lost here.
    QVERIFY(p->isSelected(ids[1]));
    p->toggleSelection(ids[1]);
    QCOMPARE(p->selection(), QStringList {ids[2]});

    // A row that goes cannot stay ticked.
    p->removeRow(ids[2]);
    QVERIFY(p->selection().isEmpty());
    p->toggleSelection(ids[0]);
    p->resetSelection();
    QVERIFY(!p->isEditing());
    QVERIFY(p->selection().isEmpty());
}

void TstConversationPage::selectionAsPrompts_data()
{
    // The type travels as an int and is cast back to BotAPIType in the test.
    QTest::addColumn<int>("apiType");
    QTest::addColumn<QString>("basePrompt");
    // The lines expected ahead of the exchanges, in the form promptLines() gives: "role: text".
    QTest::addColumn<QStringList>("head");
    const QString chatBase = QStringLiteral(R"([{"role":"system","content":"基础"}])");
    QTest::newRow("chat bot: its base messages, then the pairs in time order")
        << int(BotAPIType::chatgpt) << chatBase << QStringList {QStringLiteral("system: 基础")};
    QTest::newRow("chat bot whose base prompt does not decode: only the pairs")
        << int(BotAPIType::chatgpt) << QStringLiteral("not json") << QStringList {};
    // The prompt of this kind of bot is plain text and not JSON, so it has to be wrapped in a
    // message before the exchanges can follow it.
    QTest::newRow("completions bot: the old prompt as one system message")
        << int(BotAPIType::completions) << QStringLiteral("你是助手")
        << QStringList {QStringLiteral("system: 你是助手")};
}

void TstConversationPage::selectionAsPrompts()
{
    QFETCH(int, apiType);
    QFETCH(QString, basePrompt);
    QFETCH(QStringList, head);
    const Bot bot = storedBot(3, BotAPIType(apiType), basePrompt);
    auto p = page(bot);
    const QStringList ids = rowIds(*p);
    p->setEditing(true);
    // Ticked as 3, 1, 2 but expected as 1, 2, 3: a prompt needs the exchanges in time order. The
    // picture export differs, as it keeps the order of ticking.
    for (int i : {2, 0, 1})
        p->toggleSelection(ids[i]);
    p->useSelectionAsPrompts();

    // Each ticked row gives two messages, the question and then the answer. Three rows after a
    // head of one line make seven lines, and six when the head is empty.
    const QStringList expected = head
        + QStringList {QStringLiteral("user: 问1"), QStringLiteral("assistant: 答1"),
            QStringLiteral("user: 问2"), QStringLiteral("assistant: 答2"),
            QStringLiteral("user: 问3"), QStringLiteral("assistant: 答3")};
    // The running bot and the stored record are compared separately, since a change that reached
    // only one of them would be lost on reopening or ignored until then.
    QCOMPARE(promptLines(p->viewModel()->initialBot().basePrompt), expected);
    QCOMPARE(promptLines(m_store->bot(bot.id)->basePrompt), expected);
    // Select mode ends at once; entering it again shows the three rows still ticked.
    QVERIFY(!p->isEditing());
    p->setEditing(true);
    QCOMPARE(p->selection(), (QStringList {ids[2], ids[0], ids[1]}));
    QVERIFY(m_notices.isEmpty());
}

void TstConversationPage::deleteSelectedRows()
{
    const Bot bot = storedBot(3);
    auto p = page(bot);
    const QStringList ids = rowIds(*p);
    p->setEditing(true);
    // The outer two rows are ticked so that the middle one must remain. Deleting two rows from
    // either end by count would leave a different one.
    p->toggleSelection(ids[0]);
    p->toggleSelection(ids[2]);
    p->deleteSelectedRows();
    QCOMPARE(rowIds(*p), QStringList {ids[1]});
    QVERIFY(!p->isEditing());
    QVERIFY(p->selection().isEmpty());
    // The list of pairs is optional in the record, so a bot without one is read as having no
    // exchanges.
    const auto pairs = m_store->bot(bot.id)->conversationPairs.value_or(QList<UserChatGPTPair>());
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs.first().user, QStringLiteral("问2"));

    // Needs no ticks and no select mode, which the deletion before it has already ended.
    p->deleteAllMessages();
    QCOMPARE(p->viewModel()->messages()->count(), 0);
    QVERIFY(m_store->bot(bot.id)->conversationPairs.value_or(QList<UserChatGPTPair>()).isEmpty());
}

void TstConversationPage::menuActionsSaveTheBot()
{
    const Bot bot = storedBot(0);
    auto p = page(bot);
    // Made before the first action so that all the edits below are counted.
    QSignalSpy edited(p.get(), &ConversationPage::botEdited);
    p->toggleFavourite();
    QVERIFY(p->favorited());
    QVERIFY(m_store->bot(bot.id)->favorited);
    p->toggleFavourite();
    QVERIFY(!m_store->bot(bot.id)->favorited);

    p->rename(QStringLiteral("新标题"));
    QCOMPARE(p->title(), QStringLiteral("新标题"));
    // The empty title is kept as a title; the bot file is still named.
    p->rename(QString());
    // The fallback "none" tells the two cases apart: a stored empty title compares equal to
    // QString(), while a missing title would come back as "none" and fail.
    QCOMPARE(m_store->bot(bot.id)->title.value_or(QStringLiteral("none")), QString());
    QCOMPARE(p->title(), QString());
    const QUrl file = p->writeBotFile();
    QVERIFY(file.isLocalFile());
    // A file cannot be named by an empty title, so it gets the same 未命名 that title() returns on a
    // page without a bot.
    QCOMPARE(QFileInfo(file.toLocalFile()).fileName(), QStringLiteral("未命名.gpt"));

    p->selectModel(QStringLiteral("gpt-4"));
    QCOMPARE(p->modelName(), QStringLiteral("gpt-4"));
    QVERIFY(p->expensiveModel());
    // The model is also part of the request kept with the bot. It is decoded from the store here,
    // because the page's own modelName() would not show whether the request was saved.
    QCOMPARE(chatRequest(*storedRequest(m_store->bot(bot.id).value()))->bodyData->model,
        QStringLiteral("gpt-4"));
    // Five edits were made: two favourite toggles, two renames and one change of model. The check
    // is a lower bound, so an edit may announce itself more than once.
    QVERIFY(edited.count() >= 5);
    QVERIFY(m_notices.isEmpty());
}

void TstConversationPage::templateMessageOnlyWhenStored()
{
    auto p = page(storedBot(1));
    p->saveAsTemplate();
    QCOMPARE(m_notices, QStringList {QStringLiteral("✅ 保存到模板成功")});
    // Templates are stored under their own bot type, so the conversation the template was made
    // from is not counted.
    const auto templates = m_store->fetchBots(m_store->botFetchRequest(BotType::templet()).value());
    QCOMPARE(templates->size(), 1);

    // A bot without a request cannot become a template: no success is shown.
    Bot bare = makeChatBot(QStringLiteral("x"), {}, {}, true, 3);
    bare.setStoredRequestEncodeString(std::nullopt);
    ConversationPage loose;
    loose.setStore(m_store.get());
    connect(&loose, &ConversationPage::noticeShown, this,
        [this](const QString &title) { m_notices << title; });
    loose.setBot(bare);
    // Cleared because the success text of the first half is still in the list and would make the
    // check below fail.
    m_notices.clear();
    loose.saveAsTemplate();
    // Only the absence of the success text is checked. What the page shows in its place is left
    // open.
    QVERIFY(!m_notices.contains(QStringLiteral("✅ 保存到模板成功")));
}

void TstConversationPage::modeSwitch_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("key");
    // The expected mode after one switch. Whether a signal is due follows from comparing it with
    // the mode before.
    QTest::addColumn<bool>("relayAfter");
    QTest::addColumn<QStringList>("notices");
    const QStringList noKey {QStringLiteral("您当前没有配置 API KEY，无法切换哦")};
    // QString() is null and leaves the key unset, while the next row's literal is empty but not
    // null and is written to the settings. Both must be refused with the same notice.
    QTest::newRow("relay without a key stays relay") << true << QString() << true << noKey;
    QTest::newRow("relay with an empty key stays relay")
        << true << QStringLiteral("") << true << noKey;
    QTest::newRow("relay with a key becomes own key")
        << true << QStringLiteral("sk-test") << false << QStringList {};
    QTest::newRow("own key always goes back to relay")
        << false << QString() << true << QStringList {};
}

void TstConversationPage::modeSwitch()
{
    QFETCH(bool, relay);
    QFETCH(QString, key);
    QFETCH(bool, relayAfter);
    QFETCH(QStringList, notices);
    // The settings are written before the page is made, so it opens in the row's starting mode.
    useAzureAPIKey().setValue(relay);
    if (!key.isNull())
        keys::openAiApiKey().setValue(key);
    auto p = page(storedBot(0));
    QSignalSpy changed(p.get(), &ConversationPage::azureAPIChanged);
    p->switchConversationMode();
    QCOMPARE(p->azureAPI(), relayAfter);
    QCOMPARE(useAzureAPIKey().value(), relayAfter);
    // The signal follows a real change only: true to true gives 0, true to false gives 1.
    QCOMPARE(changed.count(), relay == relayAfter ? 0 : 1);
    QCOMPARE(m_notices, notices);
}

void TstConversationPage::modelNamesAndAttachmentModel()
{
    auto chat = page(storedBot(0));
    QStringList names = chat->modelNames();
    // Only the first five names and their order are fixed. More may follow them.
    QCOMPARE(names.mid(0, 5),
        (QStringList {QStringLiteral("gpt-3.5-turbo"), QStringLiteral("gpt-3.5-turbo-16k"),
            QStringLiteral("gpt-4"), QStringLiteral("gpt-4-32k"), QStringLiteral("gpt-4-vision")}));
    // removeDuplicates() returns how many entries it took out, so 0 means that no model is listed
    // twice.
    QCOMPARE(names.removeDuplicates(), 0);
    QVERIFY(!chat->acceptsImages());
    chat->selectModel(QStringLiteral("gpt-4-vision"));
    QVERIFY(chat->acceptsImages());
    // This name ends in "vision" as well and is still refused, so the answer cannot come from the
    // ending of the name alone.
    chat->selectModel(QStringLiteral("yi-vision"));
    QVERIFY(!chat->acceptsImages());

    auto completion = page(storedBot(0, BotAPIType::completions));
    QCOMPARE(completion->modelNames().value(0), QStringLiteral("text-davinci-003"));
}

void TstConversationPage::switchingAwayFromVisionDropsPictures()
{
    auto p = page(storedBot(0));
    p->selectModel(QStringLiteral("gpt-4-vision"));
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png);
    p->attachImages({QUrl::fromLocalFile(png)});
    QCOMPARE(p->viewModel()->inputImageURLs(), QList<QUrl> {QUrl::fromLocalFile(png)});
    // A model that takes no pictures must not be left with some waiting in the input, or they
    // would go out with the next message.
    p->selectModel(QStringLiteral("gpt-4"));
    QVERIFY(p->viewModel()->inputImageURLs().isEmpty());

    p->selectModel(QStringLiteral("gpt-4-vision"));
    // Attached again so that the failure below has a picture to drop.
    p->attachImages({QUrl::fromLocalFile(png)});
    p->attachFailed(QStringLiteral("没有权限"));
    QVERIFY(p->viewModel()->inputImageURLs().isEmpty());
    QCOMPARE(m_notices, QStringList {QStringLiteral("❌相册发生错误：没有权限")});
    // The text is the account table's entry for its key.
    const test::AccountTableTranslator table(
        {{QStringLiteral("相册发生错误"), QStringLiteral("相册出错")}});
    p->attachFailed(QStringLiteral("没有权限"));
    // Only the fixed part is looked up in the table. The reason passed by the caller comes through
    // unchanged behind it.
    QCOMPARE(m_notices.last(), QStringLiteral("❌相册出错：没有权限"));
}

void TstConversationPage::phraseFirstUseGate()
{
    auto p = page(storedBot(0));
    const QString name = QStringLiteral("翻译");
    const QString content = QStringLiteral("请翻译：");
    // The phrase's content is its text. When the content is empty, as in the next check, its name
    // is used instead.
    QCOMPARE(ConversationPage::phraseText(name, content), QStringLiteral("请翻译："));
    QCOMPARE(
        ConversationPage::phraseText(QStringLiteral("总结"), QString()), QStringLiteral("总结"));

    // The first gesture only explains; the next one acts.
    p->appendPhrase(name, content);
    QCOMPARE(p->viewModel()->inputMessage(), QString());
    QCOMPARE(m_notices,
        QStringList {QStringLiteral("这是你第一次尝试命令\n单击命令可快速发送，长按可加入输入框")});
    // The gate is a stored setting, so the hint has been used up for later phrases too. init()
    // sets it back for the next test.
    QVERIFY(keys::firstUseCommands().value());
    p->viewModel()->setInputMessage(QStringLiteral("abc"));
    p->appendPhrase(name, content);
    // The phrase goes to the end of what is already typed and does not replace it: "abc" and
    // "请翻译：" become "abc请翻译：".
    QCOMPARE(p->viewModel()->inputMessage(), QStringLiteral("abc请翻译："));
    QCOMPARE(m_notices.size(), 1);
}

void TstConversationPage::exportBookkeeping()
{
    auto empty = page(storedBot(0));
    QVERIFY(!empty->startImageExport());
    // The start is announced before the rows are looked at, so an empty conversation gives two
    // notices, in this order.
    QCOMPARE(
        m_notices, (QStringList {QStringLiteral("正在导出"), QStringLiteral("暂无可导出的对话")}));
    QVERIFY(!empty->exportImage());

    m_notices.clear();
    auto p = page(storedBot(3));
    const QStringList ids = rowIds(*p);
    QVERIFY(p->startImageExport());
    QVERIFY(p->exportImage());
    QVERIFY(!p->exportingMulti());
    // With nothing ticked, the export takes every row.
    QCOMPARE(p->exportRows().size(), 3);
    // Reporting the result of the save is what closes an export. Until then exportImage() stays
    // true, whether or not the save will succeed.
    p->imageExportSaved(false);
    QCOMPARE(m_notices.last(), QStringLiteral("保存失败"));
    QVERIFY(!p->exportImage());

    // A cancelled save dialog ends the export and says nothing.
    QVERIFY(p->startImageExport());
    // Cleared after the start, so that only what the end of the export says is looked at.
    m_notices.clear();
    p->imageExportSaved(false, true);
    QVERIFY(m_notices.isEmpty());
    QVERIFY(!p->exportImage());

    // Only the ticked rows, in ticking order; the reset ends select mode.
    p->setEditing(true);
    // Ticked third and then first, so the expected rows are 问3 and 问1. Time order would swap them.
    p->toggleSelection(ids[2]);
    p->toggleSelection(ids[0]);
    QVERIFY(p->startImageExport());
    QVERIFY(p->exportingMulti());
    const QVariantList rows = p->exportRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toMap().value("sendText").toString(), QStringLiteral("问3"));
    QCOMPARE(rows[1].toMap().value("sendText").toString(), QStringLiteral("问1"));
    p->imageExportSaved(true);
    QCOMPARE(m_notices.last(), QStringLiteral("导出成功！"));
    QVERIFY(!p->isEditing());
    QVERIFY(p->selection().isEmpty());
    QVERIFY(!p->exportingMulti());
}

void TstConversationPage::exportPictureCap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a picture") << QSize(1000, 3000) << true;
    QTest::newRow("no picture") << QSize() << false;
    // 1000 by 60,001 is 60,001,000 pixels, against 3,000,000 in the accepted row.
    QTest::newRow("past the pixel cap") << QSize(1000, 60'001) << false;
}

void TstConversationPage::exportPictureCap()
{
    QFETCH(QSize, size);
    QFETCH(bool, accepted);
    auto p = page(storedBot(1));
    QVERIFY(p->startImageExport());
    // ARGB32 takes four bytes a pixel, so the largest row asks for about 240 MB. An invalid size
    // gives a null image, which must be refused too.
    const QImage picture = size.isValid() ? QImage(size, QImage::Format_ARGB32) : QImage();
    QCOMPARE(p->acceptExportImage(QVariant::fromValue(picture)), accepted);
    // An accepted picture leaves the export open for the save that follows, while a refused one
    // ends it at once.
    QCOMPARE(p->exportImage(), accepted);
    // Checks both directions: the failure notice must come with a refusal and must not come with
    // an accepted picture.
    QCOMPARE(m_notices.last() == QStringLiteral("导出失败"), !accepted);
}

void TstConversationPage::rowImageSources_data()
{
    QTest::addColumn<QString>("address");
    // Says who the address came from. The same file scheme is refused in an answer and allowed
    // from the user, as two of the rows show.
    QTest::addColumn<bool>("fromUser");
    QTest::addColumn<bool>("loads");
    // The badge depends on the address alone, so a source that may not be loaded still has one.
    QTest::addColumn<QString>("badge");
    QTest::newRow("data URL") << QStringLiteral("data:image/png;base64,iVBOR") << false << true
                              << "BASE64";
    QTest::newRow("data URL in capitals")
        << QStringLiteral("DATA:IMAGE/PNG;BASE64,iVBOR") << false << true << "BASE64";
    // Both the badge and the loading depend on the base64 marker, so this row counts as an
    // ordinary URL with a scheme that is not allowed.
    QTest::newRow("data URL without the base64 marker is a URL")
        << QStringLiteral("data:image/png,iVBOR") << false << false << "URL";
    QTest::newRow("https answer image")
        << QStringLiteral("https://img.example.com/a.png") << false << true << "URL";
    QTest::newRow("plain http is not loaded")
        << QStringLiteral("http://img.example.com/a.png") << false << false << "URL";
    QTest::newRow("an answer never reads files")
        << QStringLiteral("file:///etc/passwd") << false << false << "URL";
    QTest::newRow("the user's own file")
        << QStringLiteral("file:///tmp/a.png") << true << true << "URL";
    QTest::newRow("the app's own scheme")
        << QStringLiteral("quillora://login") << true << false << "URL";
    QTest::newRow("empty") << QString() << true << false << "URL";
}

void TstConversationPage::rowImageSources()
{
    QFETCH(QString, address);
    QFETCH(bool, fromUser);
    QFETCH(bool, loads);
    QFETCH(QString, badge);
    // allowedSource() gives back an empty result for a refused address, so emptiness is the whole
    // answer.
    QCOMPARE(!RowImages::allowedSource(address, fromUser).isEmpty(), loads);
    RowImages images;
    QCOMPARE(images.badge(address), badge);
    // The row in capitals must come out the same, so the prefix has to be matched without regard
    // to case.
    if (badge == QLatin1String("BASE64"))
        QCOMPARE(RowImages::stripDataImagePrefix(address), QStringLiteral("iVBOR"));
    // The payload alone is as long as the limit, and the prefix adds 22 characters, so the whole
    // address is past it.
    const QString huge
        = QStringLiteral("data:image/png;base64,") + QString(RowImages::kMaxDataUrlLength, u'A');
    QVERIFY(RowImages::allowedSource(huge, false).isEmpty());
}

void TstConversationPage::heifPicturesBecomePng()
{
    QImage source(40, 30, QImage::Format_RGBA8888);
    source.fill(QColor(200, 40, 40));
    const QString heic = m_dir.filePath(QStringLiteral("photo.heic"));
    // Making the sample needs an encoder, which not every build of libheif has. Without one there
    // is nothing to decode, so the test is skipped and not failed.
    if (!test::writeHeifSample(source, heic))
        QSKIP("this libheif has no encoder to make a sample file");

    QVERIFY(heif::isHeifFile(heic));
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    source.save(png);
    QVERIFY(!heif::isHeifFile(png));
    const QImage decoded = heif::decode(heic);
    QCOMPARE(decoded.size(), QSize(40, 30));
    // The compression may shift colours, so a red of 171 to 229 is accepted for the 200 that was
    // drawn.
    QVERIFY(qAbs(decoded.pixelColor(20, 15).red() - 200) < 30);

    // The cache folder into which converted pictures are written. The user's own files stay in
    // m_dir and are not counted here.
    const QDir made(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/attachments"));
    const auto madeFiles = [&made] { return made.entryList(QDir::Files); };
    auto p = page(storedBot(0));
    p->selectModel(QStringLiteral("gpt-4-vision"));
    // Files may already be in the cache, so the checks below compare with this list and do not
    // expect an empty folder.
    const QStringList before = madeFiles();
    p->attachImages({QUrl::fromLocalFile(heic)});
    // Decoded off the window's thread: the call comes back before the picture is attached.
    QVERIFY(p->viewModel()->inputImageURLs().isEmpty());
    // Waits with the event loop running, which the result from the other thread needs in order to
    // reach the page.
    QTRY_COMPARE(p->viewModel()->inputImageURLs().size(), 1);
    const QList<QUrl> attached = p->viewModel()->inputImageURLs();
    QVERIFY(attached.first().toLocalFile().endsWith(QLatin1String(".png")));
    QCOMPARE(QImage(attached.first().toLocalFile()).size(), QSize(40, 30));
    QCOMPARE(madeFiles().size(), before.size() + 1);
    // Sent (the input lets go of it), the PNG leaves the cache.
    p->viewModel()->setInputImageURLs({});
    QVERIFY(!QFile::exists(attached.first().toLocalFile()));
    QCOMPARE(madeFiles(), before);

    // A pick made while the first still decodes wins; the PNG made meanwhile goes.
    p->attachImages({QUrl::fromLocalFile(heic)});
    p->attachImages({QUrl::fromLocalFile(png)});
    // Lets the decoding finish first, so that its late result really exists. The wait after it
    // then gives the page time to throw that result away.
    QThreadPool::globalInstance()->waitForDone();
    QTRY_COMPARE(madeFiles(), before);
    // The attached picture is the user's own PNG by its original path. It needed no conversion, so
    // no copy of it is in the cache.
    QCOMPARE(p->viewModel()->inputImageURLs(), QList<QUrl> {QUrl::fromLocalFile(png)});

    // A screen closed with a converted picture attached takes its PNG with it.
    p->attachImages({QUrl::fromLocalFile(heic)});
    QTRY_COMPARE(madeFiles().size(), before.size() + 1);
    // p.png is still attached from the step before and also ends in .png. The second condition is
    // needed to know that the converted picture has taken its place.
    QTRY_VERIFY(
        p->viewModel()->inputImageURLs().value(0).toLocalFile().endsWith(QLatin1String(".png"))
        && p->viewModel()->inputImageURLs().value(0) != QUrl::fromLocalFile(png));
    p.reset();
    QCOMPARE(madeFiles(), before);
    // The last page was closed on purpose, so the damaged file needs a new one, again with a model
    // that takes pictures.
    p = page(storedBot(0));
    p->selectModel(QStringLiteral("gpt-4-vision"));

    // A damaged file is said, and nothing stays attached.
    QFile broken(m_dir.filePath(QStringLiteral("broken.heic")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    QFile whole(heic);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Sixty bytes keep the beginning of the file and cut off its picture, so the decoding has to
    // fail.
    broken.write(whole.read(60));
    broken.close();
    p->attachImages({QUrl::fromLocalFile(broken.fileName())});
    // Only the fixed start of the notice is compared, since the reason after it comes from the
    // decoder.
    QTRY_VERIFY(
        !m_notices.isEmpty() && m_notices.last().startsWith(QStringLiteral("❌相册发生错误：")));
    QVERIFY(p->viewModel()->inputImageURLs().isEmpty());
    QCOMPARE(madeFiles(), before);
}

// Without libheif's module a HEIF picture is refused with the reason, other pictures attach as
// before, and what could be HEIF is never sent on as it is.
void TstConversationPage::heifWithoutTheModuleSaysWhy()
{
    QFile heic(m_dir.filePath(QStringLiteral("photo.heic")));
    QVERIFY(heic.open(QIODevice::WriteOnly));
    // The length is given because the bytes begin with zeros: without it QByteArray would stop at
    // the first one and the file would be empty. It must be changed along with the bytes.
    heic.write(QByteArray("\0\0\0\x18"
                          "ftypheic\0\0\0\0mif1heic",
        24));
    heic.close();
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png);

    // An empty folder stands in for the one with the modules, so that the module cannot be found
    // there.
    QTemporaryDir empty;
    native_module::setFolderForTesting(empty.path());
    // This is a check as well as a filter: QtTest fails the test if the expected warning does not
    // come.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("the module heif did not load")));
    auto p = page(storedBot(0));
    p->selectModel(QStringLiteral("gpt-4-vision"));
    p->attachImages({QUrl::fromLocalFile(png)});
    // A PNG needs no module and is attached within the call, so no waiting is needed here, unlike
    // for the HEIF picture below.
    QCOMPARE(p->viewModel()->inputImageURLs(), QList<QUrl> {QUrl::fromLocalFile(png)});
    p->attachImages({QUrl::fromLocalFile(heic.fileName())});
    QTRY_VERIFY(!m_notices.isEmpty());
    // The PNG attached just before is gone too: a failed pick leaves the input empty and does not
    // fall back to the earlier one.
    QVERIFY(p->viewModel()->inputImageURLs().isEmpty());
    QCOMPARE(
        m_notices.last(), QStringLiteral("❌相册发生错误：HEIF 图片解码模块无法加载，图片打不开。"));
    native_module::setFolderForTesting({});
}

void TstConversationPage::focusFollowsTheDetailColumn()
{
    auto first = page(storedBot(0));
    QVERIFY(first->viewModel()->hasFocus());
    first->setCurrent(false);
    QVERIFY(!first->viewModel()->hasFocus());
    first->setCurrent(true);
    // Opening a second page moves the focus to it, so two engines do not hold it at the same time.
    auto second = page(storedBot(0));
    QVERIFY(second->viewModel()->hasFocus());
    QVERIFY(!first->viewModel()->hasFocus());
    second.reset();
    // The first page was last told that it is current, though it has since lost the focus. Leaving
    // the column and coming back is what gives the focus to it again.
    first->setCurrent(false);
    first->setCurrent(true);
    QVERIFY(first->viewModel()->hasFocus());
}

void TstConversationPage::leavingEndsListeningAndTheEngine_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("the screen closes") << true;
    QTest::newRow("the screen shows another conversation") << false;
}

void TstConversationPage::leavingEndsListeningAndTheEngine()
{
    QFETCH(bool, closed);
    // Declared before the page so that it is destroyed after it: the engine holds its address and
    // cancels it on the way out.
    test::FakeRecognizer recognizer;
    auto p = page(storedBot(1));
    // A QPointer turns null when its object is destroyed, so the end of the engine can be checked
    // without touching freed memory.
    QPointer<ViewModel> vm = p->viewModel();
    vm->setSpeechRecognizer(&recognizer);
    vm->startLiveChat(true);
    QVERIFY(vm->speechHandler());
    QVERIFY(recognizer.listening);
    // Closing the page and giving it another bot are the two ways out of a conversation, and the
    // checks after them are the same for both.
    if (closed)
        p.reset();
    else
        p->setBot(storedBot(0));
    // The engine, and with it the conversation's history, goes with the screen.
    QVERIFY(!vm);
    QVERIFY(!recognizer.listening);
    // Exactly one: a second cancel would mean that two parts of the teardown each stop the same
    // listening.
    QCOMPARE(recognizer.cancels, 1);
}

void TstConversationPage::longConversationShowsItsEndFirst_data()
{
    // What happens to the conversation between its opening and the arrival of the older exchanges.
    QTest::addColumn<QString>("before");
    QTest::newRow("the older exchanges follow") << QString();
    QTest::newRow("emptied before they arrive") << QStringLiteral("clear");
    QTest::newRow("all deleted before they arrive") << QStringLiteral("delete");
}

void TstConversationPage::longConversationShowsItsEndFirst()
{
    QFETCH(QString, before);
    const Bot bot = storedBot(120);
    auto p = page(bot);
    ViewModel *vm = p->viewModel();
    // At once: the newest exchanges, so the end can be shown; nothing older was read here.
    const qsizetype first = vm->messages()->count();
    // How many exchanges come first is left open. It only has to be some but not all of the 120.
    QVERIFY2(first > 0 && first < 120, qPrintable(QString::number(first)));
    QCOMPARE(vm->messages()->rows().last().sendText, QStringLiteral("问120"));
    // The first batch must have no gap before the end: if 20 came at once, the top row would be
    // 120 - 20 + 1 = 问101.
    QCOMPARE(vm->messages()->rows().first().sendText, QStringLiteral("问%1").arg(120 - first + 1));

    // Done while the older exchanges are still being read, so their late arrival must not bring
    // back what was just removed.
    if (before == QLatin1String("clear"))
        vm->clearMessages();
    else if (before == QLatin1String("delete"))
        vm->deleteAllMessages();
    // The pending state has to end in all three cases, even when the exchanges that arrive are no
    // longer wanted.
    QTRY_VERIFY(!vm->olderExchangesPending());
    // Reads the record anew on each call, so it shows what is stored and not what the page holds.
    const auto storedCount = [&] { return m_store->bot(bot.id)->conversationPairs->size(); };
    if (before == QLatin1String("delete")) {
        QCOMPARE(vm->messages()->count(), 0);
        QCOMPARE(storedCount(), 0);
        return;
    }
    // Clearing empties the page only. The count must stay 0 after the older exchanges have
    // arrived, while without it they make up the full 120.
    QCOMPARE(vm->messages()->count(), before.isEmpty() ? 120 : 0);
    // The older exchanges must go in front of those already shown, so the rows run from 问1 without
    // a gap or a repeat.
    for (int i = 0; i < vm->messages()->count(); ++i)
        QCOMPARE(vm->messages()->rows().at(i).sendText, QStringLiteral("问%1").arg(i + 1));
    // The history has them all: delete all takes all of them from the store.
    vm->deleteAllMessages();
    // After a clear the engine no longer holds any exchange, so deleting all of them takes nothing
    // from the store and the 120 stay.
    QCOMPARE(storedCount(), before.isEmpty() ? 0 : 120);
}

void TstConversationPage::cardClickShowsTheEndAndSharesEveryExchange()
{
    const Bot bot = storedBot(120);
    // Stands in for a click on a card: openChat() sets the detail page, and that page is handed to
    // the conversation page below.
    ThreeStore selection(m_store.get());
    selection.openChat(bot.idString());
    QVERIFY(selection.detailID());
    ConversationPage p;
    p.setStore(m_store.get());
    p.setPage(*selection.detailID());
    ViewModel *vm = p.viewModel();
    QVERIFY(vm);
    // The newest at once, the older ones still on their way.
    const qsizetype first = vm->messages()->count();
    QVERIFY2(first > 0 && first < 120, qPrintable(QString::number(first)));
    QCOMPARE(vm->messages()->rows().last().sendText, QStringLiteral("问120"));
    // No wait may be put between the opening and the sharing. It would let the older exchanges in,
    // and the case tested here would be gone.
    QVERIFY(vm->olderExchangesPending());

    // Shared before they arrived, the file still holds every exchange.
    const QUrl file = p.writeBotFile();
    QVERIFY(file.isLocalFile());
    QFile written(file.toLocalFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const std::optional<Bot> read = readBotFile(written.readAll());
    QVERIFY(read);
    const QList<UserChatGPTPair> pairs = read->conversationPairs.value_or(QList<UserChatGPTPair>());
    // The count and both ends are checked, as a file made from the rows on the page would hold
    // only the newest ones.
    QCOMPARE(pairs.size(), 120);
    QCOMPARE(pairs.first().user, QStringLiteral("问1"));
    QCOMPARE(pairs.last().user, QStringLiteral("问120"));
    // The page chooses where the file goes, so the test removes it itself and does not rely on its
    // own temporary folder.
    written.remove();

    // Sharing early must not stop the reading in progress: the page still fills up to all 120.
    QTRY_VERIFY(!vm->olderExchangesPending());
    QCOMPARE(vm->messages()->count(), 120);
    QCOMPARE(vm->messages()->rows().first().sendText, QStringLiteral("问1"));
}

// Supplies main() with the application object and event loop that the waits need. The .moc file is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstConversationPage)
#include "tst_conversation_page.moc"
