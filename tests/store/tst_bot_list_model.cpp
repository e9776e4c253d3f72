/*
 * Checks that a list model over a store's bots shows the right rows and reports changes to views
 * as moves, insertions, removals or changed rows instead of resets. Tests typically fill a fresh
 * store, point a model at one kind of bot, change the store and compare. Lists arrive through the
 * event loop, hence the waiting QTRY_ checks, and most signal spies are attached after the first
 * list so that its reset is not counted. Later tests turn on cards, which add texts of the newest
 * exchange, phrase titles, a model name and an avatar to a row.
 */
#include "foundation/chat_config.h"
#include "store/bot_count.h"
#include "store/bot_list_model.h"
#include "store/core_data_stack.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// The flag matters for the starred list, which takes favorited conversations. The base prompt
// stays unset, and the fresh id lets several bots share a title.
Bot makeBot(const QString &title, bool favorited = false)
{
    Bot bot;
    bot.id = WrappedID::makeUuid();
    bot.title = title;
    bot.favorited = favorited;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    return bot;
}

UserChatGPTPair makePair(const QString &user, const QString &gpt)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = user;
    pair.gpt = gpt;
    pair.timestamp = QDateTime::currentDateTimeUtc();
    return pair;
}

// Reads a value the way a view does, through an index and a role, so a comparison covers what the
// model hands out and not its inner records.
QVariant role(const BotListModel &model, int row, BotListModel::Role role)
{
    return model.data(model.index(row), role);
}

// These are the titles as displayed, which can differ from the stored ones: invisible characters
// are spelled out by the model. Compare with the store's records where the raw title counts.
QStringList titles(const BotListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), BotListModel::TitleRole).toString();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, in order of declaration. It calls init() and cleanup()
// around each test function, and around each data row too; a slot whose name ends in _data only
// supplies the rows for the test it is named after.
class TstBotListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void passesModelTester();
    void firstListArrivesOnALaterTurnAsAReset();
    void laterChangesMoveInsertAndRemoveRows();
    void sameBotsInSameOrderAreFiltered();
    void exchangesDoNotRefetch();
    void severalChangesGiveOneFetch();
    void listsPerKind_data();
    void listsPerKind();
    void missingGroupIsReported();
    void mockBotsAreShownWithoutTheStore();
    void cardsCarryNewestExchangeAndPhraseTitles();
    void cardsReadOnlyTheTextsTheyShow_data();
    void cardsReadOnlyTheTextsTheyShow();
    void cardsFollowExchangesAndPhrases();
    void fixedListCardsTellAbsentFromEmpty_data();
    void fixedListCardsTellAbsentFromEmpty();
    void cardsShowModelIdAndAvatar();
    void cardsNameTheRequestsModelWithoutTheRequest_data();
    void cardsNameTheRequestsModelWithoutTheRequest();
    void cardsModelFollowsARequestChange();
    void searchTextsMatchTheListsRevisions();
    void longCardListShowsItsFirstScreenfulFirst_data();
    void longCardListShowsItsFirstScreenfulFirst();
    void changesDuringAReadAreReadAgain();
    void lookalikeTitlesShowTheirDifference();

private:
    // Declared before the stack, because members are destroyed in reverse order: the store closes
    // before its directory is deleted, even without cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

// The directory has to exist before the store opens its file in it. A new directory for each run
// means no test sees bots left by another.
void TstBotListModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
}

// The store goes first, so its file is no longer open when the directory is removed. Models hold a
// plain pointer to the stack; being locals of the tests, they are gone before this runs.
void TstBotListModel::cleanup()
{
    m_stack.reset();
    m_dir.reset();
}

void TstBotListModel::passesModelTester()
{
    BotListModel model(m_stack.get());
    // The tester listens to the model's signals and checks indexes and row counts at each change.
    // The steps below therefore take the model through insertion, renaming with a move, removal
    // and a switch of source, and an inconsistent signal fails the test even where the final rows
    // are right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setBotType(BotType::conversaion());
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);
    Bot edit = *a;
    edit.title = QStringLiteral("a2");
    QVERIFY(m_stack->updateBot(edit).ok());
    // Updating a bot also renews its place. "b" was inserted last and stood on top; after the edit
    // the renamed "a2" is above it.
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("a2"), QStringLiteral("b")}));
    QVERIFY(m_stack->deleteBot(*b).ok());
    QTRY_COMPARE(model.rowCount(), 1);
    // Leaves the store's list for a fixed one while a row is still shown, so the tester sees the
    // change from one source to the other as well.
    model.setMockBots({makeBot(QStringLiteral("m1")), makeBot(QStringLiteral("m2"))});
    QTRY_COMPARE(model.rowCount(), 2);
}

void TstBotListModel::firstListArrivesOnALaterTurnAsAReset()
{
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    // Both spies must exist before the list is asked for, since this test is about how the very
    // first delivery is announced.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setBotType(BotType::conversaion());
    QCOMPARE(model.rowCount(), 0); // not within the call that asked for it
    QTRY_COMPARE(model.rowCount(), 1);
    // The first list is one reset, even though it brings a row that was not there before. Only
    // later differences are told as insertions, moves and removals.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
}

void TstBotListModel::laterChangesMoveInsertAndRemoveRows()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    // The newest bot comes first, so "b" stands above "a". The spies below start from this settled
    // state.
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("b"), QStringLiteral("a")}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    // A new exchange makes the chat engine update its bot, which moves it to the top.
    QVERIFY(m_stack->updateBot(*a).ok());
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    // One move, not a removal with an insertion: a view can keep its selection and animate the
    // row.
    QCOMPARE(moves.size(), 1);
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("c")), BotType::conversaion()).ok());
    QTRY_COMPARE(titles(model),
        (QStringList {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(inserts.size(), 1);
    QVERIFY(m_stack->deleteBot(*b).ok());
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(removes.size(), 1);
    // Holds for the whole sequence of move, insertion and removal. A reset at one of these steps
    // would make a view lose its scroll position and current row.
    QCOMPARE(resets.size(), 0);
}

void TstBotListModel::sameBotsInSameOrderAreFiltered()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);

    // Despite its name this spy counts moved rows, which is how the model reports a change of
    // order.
    QSignalSpy layout(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // A group added changes no bot: the refetched list equals the shown one.
    QVERIFY(m_stack->insertGroup(BotGroup {WrappedID(), QStringLiteral("g")}).ok());
    // No signal is expected, so there is nothing to wait for by condition. The fixed wait runs the
    // event loop and gives a refetch time to arrive before the counts are compared with zero.
    QTest::qWait(20);
    QCOMPARE(data.size(), 0);
    QCOMPARE(layout.size(), 0);
    QCOMPARE(resets.size(), 0);

    // Renaming the top bot keeps the order: only that row changes.
    Bot top = model.bot(0);
    top.title = QStringLiteral("b2");
    QVERIFY(m_stack->updateBot(top).ok());
    QTRY_COMPARE(data.size(), 1);
    // The first argument of dataChanged is the top left index. Row 0 shows that the signal names
    // the renamed bot's row, and the single signal that "a" was not reported separately.
    QCOMPARE(data.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(layout.size(), 0);
    QCOMPARE(titles(model), (QStringList {QStringLiteral("b2"), QStringLiteral("a")}));
    Q_UNUSED(a);
}

// Cards are off here. A plain list shows nothing taken from exchanges, so saving one must not
// disturb its rows; the counterpart with cards on is cardsFollowExchangesAndPhrases().
void TstBotListModel::exchangesDoNotRefetch()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 1);
    QSignalSpy any(&model, &QAbstractItemModel::dataChanged);
    UserChatGPTPair pair;
    pair.user = QStringLiteral("q");
    QVERIFY(m_stack->insertChatPair(pair, a->id).ok());
    QTest::qWait(20);
    QCOMPARE(any.size(), 0);
}

void TstBotListModel::severalChangesGiveOneFetch()
{
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_VERIFY(model.rowCount() == 0);
    // The row count is 0 from the start, so the check above passes at once. This wait lets the
    // empty first list be delivered; without it the five bots could arrive as part of the first
    // reset and no insertion would be counted.
    QTest::qWait(5);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The loop never returns to the event loop, so all five changes are pending before the model
    // can fetch.
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_stack->insertBot(makeBot(QString::number(i)), BotType::conversaion()).ok());
    QTRY_COMPARE(model.rowCount(), 5);
    // The first list was the empty one; these five came in one later delivery, side by side.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Rows 0 to 4 in one signal
    // stand for all five bots, with "4", the last one inserted, on top.
    QCOMPARE(inserts.first().at(1).toInt(), 0);
    QCOMPARE(inserts.first().at(2).toInt(), 4);
    QCOMPARE(titles(model).first(), QStringLiteral("4"));
}

// The starred conversation belongs to two lists: its own and that of all conversations, where it
// stands first because it is inserted after "plain". The template is favorited as well, yet is
// expected only among the templates.
void TstBotListModel::listsPerKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("conversaion") << QStringLiteral("conversaion")
                                 << QStringList {QStringLiteral("star"), QStringLiteral("plain")};
    QTest::newRow("templet") << QStringLiteral("templet")
                             << QStringList {QStringLiteral("template")};
    QTest::newRow("star") << QStringLiteral("star") << QStringList {QStringLiteral("star")};
}

void TstBotListModel::listsPerKind()
{
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("plain")), BotType::conversaion()).ok());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("star"), true), BotType::star()).ok());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("template"), true), BotType::templet()).ok());
    BotListModel model(m_stack.get());
    QSignalSpy keyChanged(&model, &BotListModel::listKeyChanged);
    model.setListKey(key);
    // Setting the key once must announce it once, within the call, independent of when the rows
    // arrive.
    QCOMPARE(keyChanged.size(), 1);
    QTRY_COMPARE(titles(model), expected);
    QCOMPARE(model.property("count").toInt(), expected.size());
    // The id of a row has to lead back to that row, since callers keep ids while rows move.
    QCOMPARE(model.indexOfId(model.idAt(0)), 0);

    // The sidebar's count of the same list, and after one more bot of it.
    BotCount count(m_stack.get());
    count.setListKey(key);
    QTRY_COMPARE(count.count(), expected.size());
    // The new bot must fall into the list under test, so it is favorited only for the starred one.
    // With the key "star" the count goes from 1 to 2, with "conversaion" from 2 to 3 and with
    // "templet" from 1 to 2.
    QVERIFY(
        m_stack->insertBot(makeBot(QStringLiteral("more"), key == u"star"), BotType::fromKey(key))
            .ok());
    QTRY_COMPARE(count.count(), expected.size() + 1);
    QTRY_COMPARE(model.property("count").toInt(), count.count());
}

void TstBotListModel::missingGroupIsReported()
{
    BotListModel model(m_stack.get());
    QSignalSpy failed(&model, &BotListModel::fetchFailed);
    // No group has this key. The failure is reported within the call, which is why the count is
    // compared without waiting, and the model is left without a request.
    model.setBotType(BotType::fromKey(QStringLiteral("不存在")));
    QCOMPARE(failed.size(), 1);
    QVERIFY(!model.request());
}

void TstBotListModel::mockBotsAreShownWithoutTheStore()
{
    // A stored bot that must not show up: it would turn the expected two rows into three if the
    // fixed list were mixed with the store's.
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("stored")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    const QList<Bot> mocks {makeBot(QStringLiteral("m1")), makeBot(QStringLiteral("m2"))};
    model.setMockBots(mocks);
    // Fixed lists keep the same rule as fetched ones: the rows appear on a later turn of the event
    // loop, not inside the call that sets them.
    QCOMPARE(model.rowCount(), 0);
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("m1"), QStringLiteral("m2")}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    // Setting an equal list again must be silent, or a view would be redrawn for nothing.
    model.setMockBots(mocks);
    QTest::qWait(10);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(moves.size(), 0);
    // Store changes do not reach a fixed list.
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("late")), BotType::conversaion()).ok());
    QTest::qWait(10);
    QCOMPARE(model.rowCount(), 2);
    // The same two bots in reverse: the comparison that drops equal lists must take order into
    // account and not just membership.
    model.setMockBots({mocks[1], mocks[0]});
    QTRY_COMPARE(titles(model), (QStringList {QStringLiteral("m2"), QStringLiteral("m1")}));
}

void TstBotListModel::cardsCarryNewestExchangeAndPhraseTitles()
{
    Bot talked = makeBot(QStringLiteral("talked"));
    talked.commonWords = QList<UserCommonWord> {
        {WrappedID::makeUuid(), QStringLiteral("翻译"), QStringLiteral("请翻译："), {}},
        {WrappedID::makeUuid(), QStringLiteral("润色"), QStringLiteral("请润色："), {}}};
    auto a = m_stack->insertBot(talked, BotType::conversaion());
    QVERIFY(a.ok());
    QVERIFY(
        m_stack->insertChatPair(makePair(QStringLiteral("q1"), QStringLiteral("a1")), a->id).ok());
    // An answer of 500 characters, longer than a card keeps, saved last so that it is also the
    // newest.
    QVERIFY(
        m_stack->insertChatPair(makePair(QStringLiteral("q2"), QString(500, u'长')), a->id).ok());
    Bot untitled = makeBot(QString());
    // makeBot() leaves an empty title that is present. Resetting the optional makes it absent,
    // which is the state HasTitleRole has to tell apart.
    untitled.title.reset();
    QVERIFY(m_stack->insertBot(untitled, BotType::conversaion()).ok());

    BotListModel model(m_stack.get());
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);
    // Newest first: the untitled bot, then the one with exchanges.
    QCOMPARE(role(model, 0, BotListModel::HasTitleRole).toBool(), false);
    QCOMPARE(role(model, 0, BotListModel::HasExchangeRole).toBool(), false);
    QCOMPARE(role(model, 0, BotListModel::LastAnswerRole).toString(), QString());
    // A stored bot has its phrase list, perhaps empty.
    QCOMPARE(role(model, 0, BotListModel::HasPhrasesRole).toBool(), true);
    QCOMPARE(role(model, 0, BotListModel::PhraseTitlesRole).toStringList(), QStringList());

    QCOMPARE(role(model, 1, BotListModel::HasTitleRole).toBool(), true);
    QCOMPARE(role(model, 1, BotListModel::HasExchangeRole).toBool(), true);
    // Of the 500 characters the card holds exactly the first kTextLength. A view needing the full
    // answer has to read the exchange from the store.
    QCOMPARE(role(model, 1, BotListModel::LastAnswerRole).toString(),
        QString(BotCardDetails::kTextLength, u'长'));
    QCOMPARE(role(model, 1, BotListModel::PhraseTitlesRole).toStringList(),
        (QStringList {QStringLiteral("翻译"), QStringLiteral("润色")}));
    // The revision counts both exchanges, although the card shows only the newest one.
    QCOMPARE(model.revision(1).exchangeCount, 2);
    // Only the shape of the text is compared, since its value depends on the clock.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(role(model, 1, BotListModel::DateTimeTextRole).toString())
                .hasMatch());
}

void TstBotListModel::cardsReadOnlyTheTextsTheyShow_data()
{
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<bool>("question");
    // A conversation's card shows its newest answer, a template's its newest question; none
    // shows the base prompt, which the conversation reads with its own record.
    QTest::newRow("conversations") << QStringLiteral("conversaion") << false;
    QTest::newRow("favourites") << QStringLiteral("star") << false;
    QTest::newRow("templates") << QStringLiteral("templet") << true;
}

void TstBotListModel::cardsReadOnlyTheTextsTheyShow()
{
    QFETCH(QString, listKey);
    QFETCH(bool, question);
    // Favorited, so that the same bot also fits the starred list: in that row it is stored as a
    // conversation and then looked up through the key "star".
    Bot bot = makeBot(QStringLiteral("提示"), true);
    bot.basePrompt = QStringLiteral(R"([{"role":"system","content":"你是助手"}])");
    const BotType type
        = listKey == QLatin1String("templet") ? BotType::templet() : BotType::conversaion();
    auto stored = m_stack->insertBot(bot, type);
    QVERIFY(stored.ok());
    QVERIFY(
        m_stack->insertChatPair(
                   makePair(QStringLiteral("问题"), QStringLiteral("回答")), stored->id)
            .ok());

    BotListModel model(m_stack.get());
    model.setCards(true);
    model.setListKey(listKey);
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(role(model, 0, BotListModel::HasExchangeRole).toBool(), true);
    QCOMPARE(role(model, 0, BotListModel::LastAnswerRole).toString(), QStringLiteral("回答"));
    // The answer is expected in all three lists, the question only for templates. For the other
    // two an empty text shows that it was not read, since the stored exchange does have a
    // question.
    QCOMPARE(role(model, 0, BotListModel::LastQuestionRole).toString(),
        question ? QStringLiteral("问题") : QString());
    // A bot taken from a card list is not the full record: its base prompt is empty although the
    // store has one. Code that needs the whole bot has to read it by id, as the lines below do.
    QCOMPARE(model.bot(0).basePrompt, QString());
    // The record the conversation opens with still has them.
    QCOMPARE(m_stack->bot(stored->id)->basePrompt, bot.basePrompt);
    QCOMPARE(m_stack->bot(stored->id)->conversationPairs->last().user, QStringLiteral("问题"));
}

void TstBotListModel::cardsFollowExchangesAndPhrases()
{
    // "b" is inserted last, so it is row 0 and "a" is row 1 throughout this test; the row numbers
    // below depend on that.
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    BotListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    auto pair
        = m_stack->insertChatPair(makePair(QStringLiteral("问"), QStringLiteral("答")), a->id);
    QVERIFY(pair.ok());
    QTRY_COMPARE(changed.size(), 1);
    // Only the bot that talked changes, and it stays where it was.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(role(model, 1, BotListModel::LastAnswerRole).toString(), QStringLiteral("答"));

    QVERIFY(m_stack
                ->insertCommonWord(
                    UserCommonWord {WrappedID::makeUuid(), QStringLiteral("短语"), {}, {}}, b->id)
                .ok());
    // The phrase belongs to "b", hence row 0. It arrives as a change of that row's card, while the
    // rows themselves stay.
    QTRY_COMPARE(role(model, 0, BotListModel::PhraseTitlesRole).toStringList(),
        QStringList {QStringLiteral("短语")});

    // A deleted exchange does not renew the bot; its card still follows.
    QVERIFY(m_stack->deleteChatPair(*pair).ok());
    // The deleted exchange was the only one, so the card must go back to having none and the count
    // to 0, not keep the last answer it showed.
    QTRY_COMPARE(role(model, 1, BotListModel::HasExchangeRole).toBool(), false);
    QCOMPARE(model.revision(1).exchangeCount, 0);
    QCOMPARE(resets.size(), 0);
}

void TstBotListModel::fixedListCardsTellAbsentFromEmpty_data()
{
    QTest::addColumn<std::optional<QList<UserCommonWord>>>("words");
    QTest::addColumn<std::optional<QList<UserChatGPTPair>>>("pairs");
    QTest::addColumn<bool>("hasPhrases");
    QTest::addColumn<bool>("hasExchange");
    const QList<UserCommonWord> oneWord {{WrappedID::makeUuid(), QStringLiteral("w"), {}, {}}};
    // Order carries meaning: the last pair is the newest. It has an empty answer, so a card that
    // skipped empty texts would wrongly fall back to the older pair.
    const QList<UserChatGPTPair> twoPairs {makePair(QStringLiteral("old"), QStringLiteral("旧")),
        makePair(QStringLiteral("new"), QString())};
    QTest::newRow("absent lists") << std::optional<QList<UserCommonWord>>()
                                  << std::optional<QList<UserChatGPTPair>>() << false << false;
    QTest::newRow("empty lists") << std::optional(QList<UserCommonWord>())
                                 << std::optional(QList<UserChatGPTPair>()) << true << false;
    QTest::newRow("filled lists") << std::optional(oneWord) << std::optional(twoPairs) << true
                                  << true;
}

void TstBotListModel::fixedListCardsTellAbsentFromEmpty()
{
    QFETCH(std::optional<QList<UserCommonWord>>, words);
    QFETCH(std::optional<QList<UserChatGPTPair>>, pairs);
    QFETCH(bool, hasPhrases);
    QFETCH(bool, hasExchange);
    Bot bot = makeBot(QStringLiteral("m"));
    bot.commonWords = words;
    bot.conversationPairs = pairs;
    BotListModel model(m_stack.get());
    // Card roles are read here without setCards(true): for a fixed list they come from the bots
    // given, whose optional lists are either absent or present.
    model.setMockBots({bot});
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(role(model, 0, BotListModel::HasPhrasesRole).toBool(), hasPhrases);
    // Absent and empty lists both give no titles; only HasPhrasesRole keeps the two apart.
    QCOMPARE(role(model, 0, BotListModel::PhraseTitlesRole).toStringList().size(),
        words ? words->size() : 0);
    QCOMPARE(role(model, 0, BotListModel::HasExchangeRole).toBool(), hasExchange);
    // The newest exchange is the last one; an empty answer is still an answer.
    if (hasExchange) {
        QCOMPARE(role(model, 0, BotListModel::LastQuestionRole).toString(), QStringLiteral("new"));
        // Compared as QVariant on purpose. An invalid variant, meaning no answer, also turns into
        // an empty string with toString(), so comparing strings would not notice a missing answer.
        QCOMPARE(role(model, 0, BotListModel::LastAnswerRole), QVariant(QString()));
    }
}

void TstBotListModel::cardsShowModelIdAndAvatar()
{
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 1);
    // Without a source for model names the role is an empty text.
    QCOMPARE(role(model, 0, BotListModel::ModelIdRole).toString(), QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The source is called with the bot and its card and returns the text to show. Setting it must
    // refresh the rows already there, and at once: the signal is counted without waiting.
    model.setModelIdSource([](const Bot &bot, const BotCardDetails &) {
        return bot.title.value_or(QString()) + QStringLiteral("-model");
    });
    QCOMPARE(changed.size(), 1);
    QCOMPARE(role(model, 0, BotListModel::ModelIdRole).toString(), QStringLiteral("a-model"));

    // Without the avatar service's host the card shows our own picture.
    ChatConfig::setTokenAvatarHost(QString());
    QCOMPARE(role(model, 0, BotListModel::HasAvatarRole).toBool(), false);
    ChatConfig::setTokenAvatarHost(QStringLiteral("avatars.example"));
    QCOMPARE(role(model, 0, BotListModel::HasAvatarRole).toBool(), true);
    const QUrl avatar = role(model, 0, BotListModel::AvatarRole).toUrl();
    QCOMPARE(avatar, ChatConfig::tokenAvatarURL(model.idAt(0), 60));
    QCOMPARE(avatar.scheme(), QStringLiteral("https"));
    // The host is set through a static call and outlives this test, so it is cleared again for
    // those that run later.
    ChatConfig::setTokenAvatarHost(QString());
}

void TstBotListModel::cardsNameTheRequestsModelWithoutTheRequest_data()
{
    QTest::addColumn<std::optional<QString>>("request");
    QTest::addColumn<QString>("shown");
    // A whole history with a long answer, as the chat engine stores it.
    const QString history = QString(QStringLiteral(R"({"model":"gpt-4","messages":[)"
                                                   R"({"role":"assistant","content":"%1"}]})"))
                                .arg(QString(1 << 20, u'答'));
    // The body is stored as a string inside JSON, so it is JSON within JSON with its quotes
    // escaped. Building it through QJsonObject gets that escaping right; the next row covers the
    // body as a nested object.
    QJsonObject asText {{QStringLiteral("bodyData"), history}};
    QTest::newRow("body as JSON text, long history")
        << std::optional(QString::fromUtf8(QJsonDocument(asText).toJson(QJsonDocument::Compact)))
        << QStringLiteral("gpt-4");
    QTest::newRow("body as an object")
        << std::optional(QStringLiteral(R"({"bodyData":{"model":"gpt-4o","messages":[]}})"))
        << QStringLiteral("gpt-4o");
    // From here on the rows have no model name to find: the field is missing, the body is no JSON
    // text, the request breaks off in the middle, or there is none. The expected result is an
    // empty name, with the card still listed.
    QTest::newRow("body without a model")
        << std::optional(QStringLiteral(R"({"bodyData":"{\"messages\":[]}"})")) << QString();
    QTest::newRow("body of multipart bytes")
        << std::optional(QStringLiteral(R"({"bodyData":"LS1ib3VuZGFyeQ0K"})")) << QString();
    QTest::newRow("request that is no JSON")
        << std::optional(QStringLiteral(R"({"bodyData":"{\"model\":)")) << QString();
    QTest::newRow("no request") << std::optional<QString>() << QString();
}

void TstBotListModel::cardsNameTheRequestsModelWithoutTheRequest()
{
    QFETCH(std::optional<QString>, request);
    QFETCH(QString, shown);
    Bot bot = makeBot(QStringLiteral("a"));
    bot.setStoredRequestEncodeString(request);
    const auto a = m_stack->insertBot(bot, BotType::conversaion());
    QVERIFY(a.ok());
    QVERIFY(
        m_stack->insertChatPair(makePair(QStringLiteral("问"), QStringLiteral("答")), a->id).ok());
    BotListModel model(m_stack.get());
    // Passes on just what the store read out of the request, so the text compared below is that
    // reading with nothing added by the test.
    model.setModelIdSource([](const Bot &, const BotCardDetails &card) {
        return card.requestModel.value_or(QString());
    });
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(role(model, 0, BotListModel::ModelIdRole).toString(), shown);
    // The card keeps what it shows, not the history its request holds.
    QVERIFY(model.bot(0).storedRequestUtf8().isNull());
    QCOMPARE(role(model, 0, BotListModel::LastAnswerRole).toString(), QStringLiteral("答"));
}

void TstBotListModel::cardsModelFollowsARequestChange()
{
    Bot bot = makeBot(QStringLiteral("a"));
    bot.setStoredRequestEncodeString(
        QStringLiteral(R"({"bodyData":"{\"model\":\"gpt-4\",\"messages\":[]}"})"));
    const auto a = m_stack->insertBot(bot, BotType::conversaion());
    QVERIFY(a.ok());
    BotListModel model(m_stack.get());
    model.setModelIdSource([](const Bot &, const BotCardDetails &card) {
        return card.requestModel.value_or(QString());
    });
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    // No row exists yet when this is first evaluated; the check repeats until the first list is in
    // and the name appears.
    QTRY_COMPARE(role(model, 0, BotListModel::ModelIdRole).toString(), QStringLiteral("gpt-4"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Read from the store and not from the model, whose card record lacks the request and other
    // long texts.
    Bot renewed = m_stack->bot(a->id).value();
    renewed.setStoredRequestEncodeString(
        QStringLiteral(R"({"bodyData":"{\"model\":\"gpt-3.5-turbo\",\"messages\":[]}"})"));
    QVERIFY(m_stack->updateBot(renewed).ok());
    // With a single bot there is no row to move, so the new model name must reach views through
    // dataChanged alone.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(role(model, 0, BotListModel::ModelIdRole).toString(), QStringLiteral("gpt-3.5-turbo"));
}

void TstBotListModel::searchTextsMatchTheListsRevisions()
{
    Bot a = makeBot(QStringLiteral("标题"));
    a.setStoredRequestEncodeString(QStringLiteral("{\"path\":\"/v1/chat/completions\"}"));
    auto stored = m_stack->insertBot(a, BotType::conversaion());
    QVERIFY(stored.ok());
    QVERIFY(
        m_stack->insertChatPair(makePair(QStringLiteral("q1"), QStringLiteral("a1")), stored->id)
            .ok());
    QVERIFY(
        m_stack->insertChatPair(makePair(QStringLiteral("q2"), QStringLiteral("a2")), stored->id)
            .ok());
    auto other = m_stack->insertBot(makeBot(QStringLiteral("other")), BotType::conversaion());
    QVERIFY(other.ok());

    BotListModel model(m_stack.get());
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);
    // Looked up by id, because "other" was inserted later and stands above this bot.
    const int row = model.indexOfId(stored->idString());
    auto texts = model.searchTexts({0, 1});
    QVERIFY(texts.ok());
    QCOMPARE(texts->size(), 2);
    // The test does not rely on the order in which the texts come back, so it picks the bot by id.
    const BotSearchTexts &mine = texts->at(0).id == stored->id ? texts->at(0) : texts->at(1);
    QCOMPARE(mine.title, std::optional(QStringLiteral("标题")));
    // The search gets the request whole, unlike a card, which keeps only the model name.
    QCOMPARE(mine.storedRequest, a.storedRequestEncodeString());
    // Question before answer, oldest exchange first.
    QCOMPARE(mine.exchangeTexts,
        (QStringList {QStringLiteral("q1"), QStringLiteral("a1"), QStringLiteral("q2"),
            QStringLiteral("a2")}));
    // What a search keeps is recognised as current by the list's own revision.
    QVERIFY(mine.revision == model.revision(row));

    // Bots that are not stored are left out.
    auto none = m_stack->botSearchTexts({WrappedID::makeUuid()});
    QVERIFY(none.ok());
    QVERIFY(none->isEmpty());
}

void TstBotListModel::longCardListShowsItsFirstScreenfulFirst_data()
{
    QTest::addColumn<bool>("inMemory");
    QTest::addColumn<int>("shownFirst");
    QTest::addColumn<int>("insertions");
    // More than two screenfuls, leaving kFirstScreenful + 5 rows after the first part. If the rest
    // came one screenful at a time, it would show as two insertions and not as the one expected.
    constexpr int kBots = BotListModel::kFirstScreenful * 2 + 5;
    // A file's list is read again whole on a worker; a store in memory has no other connection.
    QTest::newRow("store file") << false << int(BotListModel::kFirstScreenful) << 1;
    QTest::newRow("store in memory") << true << kBots << 0;
}

void TstBotListModel::longCardListShowsItsFirstScreenfulFirst()
{
    QFETCH(bool, inMemory);
    QFETCH(int, shownFirst);
    QFETCH(int, insertions);
    constexpr int kBots = BotListModel::kFirstScreenful * 2 + 5;
    if (inMemory)
        m_stack = std::make_unique<CoreDataStack>(QString());
    for (int i = 0; i < kBots; ++i) {
        auto bot
            = m_stack->insertBot(makeBot(QStringLiteral("bot %1").arg(i)), BotType::conversaion());
        QVERIFY(bot.ok());
        QVERIFY(m_stack
                    ->insertChatPair(
                        makePair(QStringLiteral("问 %1").arg(i), QStringLiteral("答")), bot->id)
                    .ok());
    }
    // A reference read in one go, made before the model exists; the rows put together from two
    // deliveries are compared with it at the end.
    const auto whole = m_stack->fetchBotCards(*m_stack->botFetchRequest(BotType::conversaion()));
    QVERIFY(whole.ok());
    QCOMPARE(whole->size(), kBots);

    BotListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The row count is noted inside the signal, because by the time the waiting check below
    // returns, the remaining rows may already have been added. The -1 would show that the signal
    // never came.
    int rowsWhenLoaded = -1;
    connect(&model, &BotListModel::loadedChanged, this, [&] { rowsWhenLoaded = model.rowCount(); });
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_VERIFY(model.loaded());
    QCOMPARE(rowsWhenLoaded, shownFirst);
    QTRY_COMPARE(model.rowCount(), kBots);
    QCOMPARE(inserts.size(), insertions);
    if (insertions > 0) {
        // The rest follows directly after the first part, from row shownFirst to row kBots - 1, so
        // rows already on screen are not replaced or shifted.
        QCOMPARE(inserts.first().at(1).toInt(), shownFirst);
        QCOMPARE(inserts.first().at(2).toInt(), kBots - 1);
    }
    // The same cards in the same order as the list read whole.
    for (int i = 0; i < kBots; ++i) {
        // Comparing row by row catches a bot repeated or lost at the seam between the two parts,
        // which the total alone could miss.
        QCOMPARE(model.bot(i).id, whole->at(i).bot.id);
        QCOMPARE(
            role(model, i, BotListModel::LastAnswerRole).toString(), *whole->at(i).card.lastAnswer);
    }
}

void TstBotListModel::changesDuringAReadAreReadAgain()
{
    BotListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCards(true);
    model.setBotType(BotType::conversaion());
    QTRY_VERIFY(model.loaded());
    // Changes keep coming while earlier ones are being read: the list ends as the store is.
    for (int i = 0; i < 30; ++i) {
        QVERIFY(m_stack->insertBot(makeBot(QString::number(i)), BotType::conversaion()).ok());
        // Lets the model start a read and take in results between insertions, so that new changes
        // fall into reads already under way. Without this the thirty insertions would be seen as
        // one batch.
        QCoreApplication::processEvents();
    }
    // Newest first, from "29" down to "0". Intermediate lists are not compared, as they depend on
    // timing; the tester above checks that their signals were consistent.
    QStringList expected;
    for (int i = 29; i >= 0; --i)
        expected << QString::number(i);
    QTRY_COMPARE(titles(model), expected);
}

// "Work" and "Wo\u200brk" are two conversations; the list must not show them alike, nor let an
// override reverse the end of a title. The stored titles stay as they are.
void TstBotListModel::lookalikeTitlesShowTheirDifference()
{
    // U+200B is a space of zero width, so this title is drawn just like "Work". In the next one
    // U+202E makes the text after it run from right to left until U+202C ends that.
    const QString twin = u"Wo\u200brk"_qs;
    const QString reversed = u"Work\u200b\u202egnp.exe\u202c"_qs;
    for (const QString &title : {u"Work"_qs, twin, reversed})
        QVERIFY(m_stack->insertBot(makeBot(title), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 3);
    QStringList shown = titles(model);
    shown.sort();
    QCOMPARE(shown,
        (QStringList {u"Wo\\u200brk"_qs, u"Work"_qs, u"Work\\u200b\\u202egnp.exe\\u202c"_qs}));
    // Reads the records past the model: the spelling out must happen only for display, and the
    // special characters must still be in the stored titles.
    const StoreResult<QList<Bot>> bots
        = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()));
    QVERIFY(bots);
    QStringList stored;
    for (const Bot &bot : *bots)
        stored << bot.title.value_or(QString());
    QVERIFY(stored.contains(twin) && stored.contains(reversed));
}

// Supplies main() with the application object that the event loop of the waiting checks needs. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TstBotListModel)
#include "tst_bot_list_model.moc"
