// The conversation search over a live list of a temporary store, and what the list's and the
// template grid's cards do to a bot: delete, copy, write its file.
#include "bots/bot_file.h"
#include "bots/bot_gpt_manager.h"
#include "library/bot_actions.h"
#include "library/conversation_filter_model.h"
#include "store/bot_list_model.h"
#include "store/core_data_stack.h"
#include "window/three_store.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

struct Exchange
{
    QString user;
    QString gpt;
};

UserChatGPTPair pairOf(const Exchange &e)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = e.user;
    pair.gpt = e.gpt;
    pair.resSuccess = true;
    return pair;
}

} // namespace

class TstConversationFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keywords_data();
    void keywords();
    void search_data();
    void search();
    void textsAreReadOnceAndAgainOnlyForChangedBots();
    void textsAreReadAheadWhenTheSearchIsAbout();
    void rowsFollowTheListUnderASearch();
    void deleteUnderAFilterRemovesTheRightBot();
    void deleteClosesOnlyTheOpenConversation();
    void deletedBotsModelIsNotTheNextOnes();
    void cardsModelFollowsTheRequestNotItsText();
    void refusedDeleteShowsTheStoresText();
    void copyOfATemplateIsANewTemplateShownInDetail();
    void botFilesAreWrittenOnlyWhenAsked();
    void failedWriteShowsItsError();

private:
    // Stores a bot (newest last) and answers its id text.
    QString store(const std::optional<QString> &title, const QList<Exchange> &exchanges = {},
        const std::optional<QString> &request = std::nullopt,
        const BotType &type = BotType::conversaion());
    void showList(const QString &key = QStringLiteral("conversaion"));
    QStringList shownNames() const;
    QStringList storedTitles(const BotType &type) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
    std::unique_ptr<ThreeStore> m_selection;
    std::unique_ptr<BotListModel> m_bots;
    std::unique_ptr<ConversationFilterModel> m_filter;
    QHash<QString, QString> m_names; // id text → the name a test gave the bot
};

void TstConversationFilter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
    m_selection = std::make_unique<ThreeStore>(m_stack.get());
    m_names.clear();
}

void TstConversationFilter::cleanup()
{
    m_filter.reset();
    m_bots.reset();
    m_selection.reset();
    m_stack.reset();
    m_dir.reset();
    QDir documents(documentsFolder());
    for (const QString &file : documents.entryList({QStringLiteral("*.gpt")}, QDir::Files))
        documents.remove(file);
}

QString TstConversationFilter::store(const std::optional<QString> &title,
    const QList<Exchange> &exchanges, const std::optional<QString> &request, const BotType &type)
{
    Bot bot;
    bot.id = WrappedID::makeUuid();
    bot.title = title;
    bot.setStoredRequestEncodeString(request);
    bot.timestamp = QDateTime::currentDateTimeUtc();
    const StoreResult<Bot> stored = m_stack->insertBot(bot, type);
    if (!stored)
        return {};
    for (const Exchange &e : exchanges) {
        if (!m_stack->insertChatPair(pairOf(e), stored->id))
            return {};
    }
    m_names.insert(stored->idString(), title.value_or(QStringLiteral("(untitled)")));
    return stored->idString();
}

void TstConversationFilter::showList(const QString &key)
{
    m_bots = std::make_unique<BotListModel>(m_stack.get());
    m_bots->setListKey(key);
    m_filter = std::make_unique<ConversationFilterModel>();
    m_filter->setSourceModel(m_bots.get());
    QTRY_VERIFY(m_bots->loaded());
}

QStringList TstConversationFilter::shownNames() const
{
    QStringList out;
    for (int i = 0; i < m_filter->rowCount(); ++i)
        out << m_names.value(m_filter->idAt(i));
    return out;
}

QStringList TstConversationFilter::storedTitles(const BotType &type) const
{
    QStringList out;
    const auto request = m_stack->botFetchRequest(type);
    const QList<Bot> bots = m_stack->fetchBots(*request).value();
    for (const Bot &bot : bots)
        out << bot.title.value_or(QString());
    return out;
}

void TstConversationFilter::keywords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("spaces and newlines only") << QStringLiteral(" \n\t \r\n") << QStringList();
    QTest::newRow("runs of separators") << QStringLiteral("  a   b ") << QStringList {"a", "b"};
    // The ideographic space of Chinese input methods separates too.
    QTest::newRow("ideographic space")
        << QStringLiteral("中\u3000文\n字") << QStringList {"中", "文", "字"};
    QTest::newRow("kept as typed")
        << QStringLiteral("Straße HeLLo") << QStringList {"Straße", "HeLLo"};
}

void TstConversationFilter::keywords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(ConversationFilterModel::keywords(text), expected);
}

void TstConversationFilter::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Fetch order: newest first.
    const QStringList all {"Travel", "(untitled)", "晚餐", "Straße", "HELLO World"};
    QTest::newRow("empty shows all") << QString() << all;
    QTest::newRow("spaces only show all") << QStringLiteral("  \n ") << all;
    QTest::newRow("case ignored") << QStringLiteral("hello") << QStringList {"HELLO World"};
    QTest::newRow("two words in two fields")
        << QStringLiteral("HELLO 世界") << QStringList {"HELLO World"};
    QTest::newRow("two words of two bots") << QStringLiteral("hello 红烧肉") << QStringList();
    QTest::newRow("strasse finds Straße") << QStringLiteral("strasse") << QStringList {"Straße"};
    QTest::newRow("straße finds Straße") << QStringLiteral("STRAßE") << QStringList {"Straße"};
    QTest::newRow("request path word") << QStringLiteral("special") << QStringList {"(untitled)"};
    QTest::newRow("question") << QStringLiteral("PLAN") << QStringList {"Travel"};
    QTest::newRow("answer") << QStringLiteral("kyoto") << QStringList {"Travel"};
    QTest::newRow("older exchange") << QStringLiteral("菜谱") << QStringList {"晚餐"};
    // Title and question are two fields: a keyword does not run from one into the next.
    QTest::newRow("not across fields") << QStringLiteral("world你好") << QStringList();
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList();
}

void TstConversationFilter::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QVERIFY(
        !store(QStringLiteral("HELLO World"), {{QStringLiteral("你好"), QStringLiteral("世界")}})
             .isEmpty());
    QVERIFY(!store(QStringLiteral("Straße")).isEmpty());
    QVERIFY(!store(QStringLiteral("晚餐"),
        {{QStringLiteral("推荐菜谱"), QStringLiteral("好的")},
            {QStringLiteral("再来一个"), QStringLiteral("红烧肉 和 青菜")}})
                 .isEmpty());
    QVERIFY(!store(
        std::nullopt, {}, QStringLiteral(R"({"path":"/v1/special/endpoint","method":"POST"})"))
                 .isEmpty());
    QVERIFY(!store(
        QStringLiteral("Travel"), {{QStringLiteral("plan a trip"), QStringLiteral("visit Kyoto")}})
                 .isEmpty());
    showList();
    QAbstractItemModelTester tester(
        m_filter.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(m_filter.get(), &QAbstractItemModel::modelReset);
    m_filter->setSearchText(text);
    QCOMPARE(shownNames(), expected);
    // A search changes rows, never resets the list under the view.
    QCOMPARE(resets.size(), 0);
    m_filter->setSearchText(QString());
    QCOMPARE(m_filter->rowCount(), 5);
}

void TstConversationFilter::textsAreReadOnceAndAgainOnlyForChangedBots()
{
    const QString a = store(QStringLiteral("alpha"), {{QStringLiteral("q"), QStringLiteral("a")}});
    store(QStringLiteral("beta"));
    store(QStringLiteral("gamma"));
    showList();
    QCOMPARE(m_filter->textsRead(), 0); // an empty search reads nothing
    m_filter->setSearchText(QStringLiteral("a"));
    QCOMPARE(m_filter->textsRead(), 3);
    for (const char *text : {"al", "alp", "", "b", "et a"})
        m_filter->setSearchText(QString::fromLatin1(text));
    QCOMPARE(m_filter->textsRead(), 3);

    m_filter->setSearchText(QStringLiteral("needle"));
    QCOMPARE(m_filter->rowCount(), 0);
    // A keyword with a character no text has finds nothing, at once.
    m_filter->setSearchText(QStringLiteral("needle 𝔛"));
    QCOMPARE(m_filter->rowCount(), 0);
    m_filter->setSearchText(QStringLiteral("needle"));
    QSignalSpy inserted(m_filter.get(), &QAbstractItemModel::rowsInserted);
    const auto pair = m_stack->insertChatPair(
        pairOf({QStringLiteral("find the needle"), QString()}), wrappedIdFromText(a));
    QVERIFY(pair.ok());
    QTRY_COMPARE(shownNames(), QStringList {"alpha"});
    QCOMPARE(m_filter->textsRead(), 4);
    // Deleting an exchange does not renew the bot, and is still seen.
    QVERIFY(m_stack->deleteChatPair(*pair).ok());
    QTRY_COMPARE(m_filter->rowCount(), 0);
    QCOMPARE(m_filter->textsRead(), 5);
}

void TstConversationFilter::textsAreReadAheadWhenTheSearchIsAbout()
{
    for (int i = 0; i < 150; ++i)
        store(QStringLiteral("bot %1").arg(i),
            {{QStringLiteral("问题 %1").arg(i), QStringLiteral("回答")}});
    showList();
    m_filter->prepareSearch();
    // A few bots a turn: the list is never held up for all of them at once.
    QCOMPARE(m_filter->textsRead(), 0);
    QCoreApplication::processEvents();
    QVERIFY(m_filter->textsRead() > 0);
    QVERIFY(m_filter->textsRead() < 150);
    QTRY_COMPARE(m_filter->textsRead(), 150);
    m_filter->setSearchText(QStringLiteral("问题 149"));
    QCOMPARE(shownNames(), QStringList {"bot 149"});
    QCOMPARE(m_filter->textsRead(), 150);
}

void TstConversationFilter::rowsFollowTheListUnderASearch()
{
    const QString keep1 = store(QStringLiteral("keep 1"));
    const QString drop = store(QStringLiteral("drop"));
    const QString keep2 = store(QStringLiteral("keep 2"));
    showList();
    QAbstractItemModelTester tester(
        m_filter.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_filter->setSearchText(QStringLiteral("KEEP"));
    QCOMPARE(shownNames(), (QStringList {"keep 2", "keep 1"}));
    QSignalSpy moved(m_filter.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(m_filter.get(), &QAbstractItemModel::modelReset);

    auto rename = [&](const QString &id, const QString &title) {
        Bot bot = m_stack->bot(wrappedIdFromText(id)).value();
        bot.title = title;
        QVERIFY(m_stack->updateBot(bot).ok());
        m_names[id] = title;
    };
    // An update renews the time stamp: the bot moves to the top.
    rename(keep1, QStringLiteral("keep 1 again"));
    QTRY_COMPARE(shownNames(), (QStringList {"keep 1 again", "keep 2"}));
    QCOMPARE(moved.size(), 1);
    rename(drop, QStringLiteral("keep 3"));
    QTRY_COMPARE(shownNames(), (QStringList {"keep 3", "keep 1 again", "keep 2"}));
    rename(keep2, QStringLiteral("gone"));
    QTRY_COMPARE(shownNames(), (QStringList {"keep 3", "keep 1 again"}));
    const QString fresh = store(QStringLiteral("keep new"));
    store(QStringLiteral("other"));
    QTRY_COMPARE(m_bots->rowCount(), 5);
    QCOMPARE(shownNames(), (QStringList {"keep new", "keep 3", "keep 1 again"}));
    QVERIFY(m_stack->deleteObject(wrappedIdFromText(fresh)).ok());
    QTRY_COMPARE(shownNames(), (QStringList {"keep 3", "keep 1 again"}));
    QCOMPARE(resets.size(), 0);
}

void TstConversationFilter::deleteUnderAFilterRemovesTheRightBot()
{
    store(QStringLiteral("x1"));
    const QString y = store(QStringLiteral("y"));
    store(QStringLiteral("x2"));
    showList();
    m_filter->setSearchText(QStringLiteral("x"));
    QCOMPARE(shownNames(), (QStringList {"x2", "x1"}));
    // Row 1 of the search is x1, though row 1 of the list is y.
    BotActions actions(m_selection.get());
    QVERIFY(actions.deleteBot(m_filter->idAt(1)));
    QCOMPARE(storedTitles(BotType::conversaion()), (QStringList {"x2", "y"}));
    QTRY_COMPARE(shownNames(), QStringList {"x2"});
    // Past the end there is no bot: nothing happens.
    QVERIFY(!actions.deleteBot(m_filter->idAt(5)));
    QCOMPARE(storedTitles(BotType::conversaion()).size(), 2);
    Q_UNUSED(y);
}

void TstConversationFilter::deleteClosesOnlyTheOpenConversation()
{
    const QString a = store(QStringLiteral("a"));
    const QString b = store(QStringLiteral("b"));
    m_selection->openChat(a);
    QVERIFY(m_selection->detailID());
    BotActions actions(m_selection.get());
    QVERIFY(actions.deleteBot(b));
    QVERIFY(m_selection->detailID());
    // The open one is found by id, even after an exchange renewed its time stamp.
    Bot renewed = m_stack->bot(wrappedIdFromText(a)).value();
    QVERIFY(m_stack->updateBot(renewed).ok());
    QVERIFY(actions.deleteBot(a));
    QVERIFY(!m_selection->detailID());
}

void TstConversationFilter::deletedBotsModelIsNotTheNextOnes()
{
    const QString a = store(
        QStringLiteral("a"), {}, QStringLiteral(R"({"bodyData":{"model":"gpt-4","messages":[]}})"));
    showList();
    QCOMPARE(m_filter->data(m_filter->index(0), BotListModel::ModelIdRole).toString(),
        QStringLiteral("gpt-4"));
    BotActions actions(m_selection.get());
    QVERIFY(actions.deleteBot(a));
    // The store gives the freed row to the next bot.
    const QString b = store(QStringLiteral("b"));
    QCOMPARE(wrappedIdFromText(b).objectID()->row, wrappedIdFromText(a).objectID()->row);
    QTRY_COMPARE(m_filter->data(m_filter->index(0), BotListModel::TitleRole).toString(),
        QStringLiteral("b"));
    QCOMPARE(m_filter->data(m_filter->index(0), BotListModel::ModelIdRole).toString(),
        modelId(gpt3Model(Bot())));
}

void TstConversationFilter::cardsModelFollowsTheRequestNotItsText()
{
    const QString a = store(QStringLiteral("a"), {{QStringLiteral("问"), QString(1 << 20, u'答')}},
        QStringLiteral(R"({"bodyData":"{\"model\":\"gpt-4\",\"messages\":[]}"})"));
    // Another window's cache is not this one's: the card reads the name the request holds.
    BotGPTManager::shared().forget(*wrappedIdFromText(a).objectID());
    showList();
    QCOMPARE(m_filter->data(m_filter->index(0), BotListModel::ModelIdRole).toString(),
        QStringLiteral("gpt-4"));
    QVERIFY(m_bots->bot(0).storedRequestUtf8().isNull());

    Bot renewed = m_stack->bot(wrappedIdFromText(a)).value();
    renewed.setStoredRequestEncodeString(
        QStringLiteral(R"({"bodyData":"{\"model\":\"gpt-3.5-turbo\",\"messages\":[]}"})"));
    QVERIFY(m_stack->updateBot(renewed).ok());
    QTRY_COMPARE(m_filter->data(m_filter->index(0), BotListModel::ModelIdRole).toString(),
        QStringLiteral("gpt-3.5-turbo"));
    QVERIFY(m_bots->bot(0).storedRequestUtf8().isNull());
}

void TstConversationFilter::refusedDeleteShowsTheStoresText()
{
    const QString a = store(QStringLiteral("a"));
    BotActions actions(m_selection.get());
    QVERIFY(actions.deleteBot(a));
    QSignalSpy notices(&actions, &BotActions::noticeShown);
    const StoreResult<void> expected = m_stack->deleteObject(wrappedIdFromText(a));
    QVERIFY(!expected.ok());
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("can't delete bot by .*")));
    QVERIFY(!actions.deleteBot(a));
    QCOMPARE(notices.size(), 1);
    QVERIFY(!notices.first().first().toString().isEmpty());
    QCOMPARE(notices.first().first().toString(), expected.error().message);
}

void TstConversationFilter::copyOfATemplateIsANewTemplateShownInDetail()
{
    store(QStringLiteral("对话"));
    const QString t = store(QStringLiteral("T"), {{QStringLiteral("问"), QStringLiteral("答")}},
        std::nullopt, BotType::templet());
    store(QStringLiteral("older"), {}, std::nullopt, BotType::templet());
    BotActions actions(m_selection.get());
    const QString copy = actions.duplicateTemplate(t);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != t);
    // The copy is the newest template; the conversations do not change.
    QCOMPARE(storedTitles(BotType::templet()), (QStringList {"T", "older", "T"}));
    QCOMPARE(storedTitles(BotType::conversaion()), QStringList {"对话"});
    const Bot copied = m_stack->bot(wrappedIdFromText(copy)).value();
    QCOMPARE(copied.conversationPairs->size(), 1);
    QCOMPARE(copied.conversationPairs->first().gpt, QStringLiteral("答"));
    QVERIFY(m_selection->detailID());
    QCOMPARE(m_selection->detailID()->kind(), Page::Kind::BotDetail);
    QCOMPARE(m_selection->detailID()->objectId(), wrappedIdFromText(copy));

    QSignalSpy notices(&actions, &BotActions::noticeShown);
    QVERIFY(m_stack->deleteObject(wrappedIdFromText(t)).ok());
    QVERIFY(actions.duplicateTemplate(t).isEmpty());
    QCOMPARE(notices.size(), 1);
}

void TstConversationFilter::botFilesAreWrittenOnlyWhenAsked()
{
    const QString first = store(QStringLiteral("T"), {{QStringLiteral("q"), QStringLiteral("a")}});
    const QString second = store(QStringLiteral("T"));
    showList();
    QDir documents(documentsFolder());
    QCOMPARE(documents.entryList({QStringLiteral("*.gpt")}, QDir::Files), QStringList());

    BotActions actions(m_selection.get());
    const QUrl a = actions.writeBotFile(first);
    const QUrl b = actions.writeBotFile(second);
    QCOMPARE(QFileInfo(a.toLocalFile()).fileName(), QStringLiteral("T.gpt"));
    QCOMPARE(QFileInfo(b.toLocalFile()).fileName(), QStringLiteral("T 2.gpt"));
    // Written again, the same bot's file is the one already there.
    QCOMPARE(actions.writeBotFile(first), a);
    QFile file(a.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<Bot> read = readBotFile(file.readAll());
    QVERIFY(read);
    QCOMPARE(read->conversationPairs.value_or(QList<UserChatGPTPair>()).size(), 1);
}

void TstConversationFilter::failedWriteShowsItsError()
{
    const QString id = store(QStringLiteral("T"));
    // Documents is a plain file now: nothing can be written into it, not even by root.
    const QString folder = documentsFolder();
    const QString aside = folder + QStringLiteral(".aside");
    QVERIFY(QDir().rename(folder, aside));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BotActions actions(m_selection.get());
    QSignalSpy notices(&actions, &BotActions::noticeShown);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("bot file not written.*")));
    const QUrl written = actions.writeBotFile(id);
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(aside, folder));
    QVERIFY(written.isEmpty());
    QCOMPARE(notices.size(), 1);
    QVERIFY(!notices.first().first().toString().isEmpty());
}

QTEST_MAIN(TstConversationFilter)
#include "tst_conversation_filter.moc"
