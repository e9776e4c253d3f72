/*
 * Runs the three list models against a real store file and checks that their rows follow inserts,
 * edits and deletions made through the stack rather than through the model. Every test starts from
 * its own temporary store, attaches a model to it, changes the store and then compares what the
 * model's roles return. Row checks after a change mostly poll, because a model may catch up only
 * once the event loop has run.
 */
#include "store/bot_group_list_model.h"
#include "store/chat_pair_list_model.h"
#include "store/common_word_list_model.h"
#include "store/core_data_stack.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// Usage is left unset, which is why the exchange test expects an invalid total token value. The
// fresh id keeps two pairs with equal text distinct.
UserChatGPTPair makePair(const QString &user)
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = user;
    pair.gpt = QStringLiteral("回答");
    pair.timestamp = QDateTime::currentDateTimeUtc();
    pair.resSuccess = true;
    return pair;
}

// The content is derived from the name, so "翻译" gets "翻译的内容", the text the phrase test expects
// back.
UserCommonWord makeWord(const QString &name)
{
    UserCommonWord word;
    word.id = WrappedID::makeUuid();
    word.displayName = name;
    word.content = name + QStringLiteral("的内容");
    word.timestamp = QDateTime::currentDateTimeUtc();
    return word;
}

// Values come in row order, so comparing the result checks order as well as content. An invalid
// value turns into an empty string here, so a test for a missing value has to call data() itself.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i, 0), role).toString();
    return out;
}

} // namespace

// The groups, exchanges and phrases a screen lists stay live on the store's change signals.
class TstStoreListModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so both botRows
    // cases get a new store.
    void init();
    void cleanup();

    void groupsFollowTheStore();
    void exchangesOfOneBotFollowTheStore();
    void phrasesOfOneBotFollowTheStore();
    void botRows_data();
    void botRows();
    void sameRowsChangeNothing();

private:
    Bot storedBot(const QString &title);

    // Declared before the stack so that it is destroyed after it, the same order cleanup()
    // follows.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstStoreListModels::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
}

void TstStoreListModels::cleanup()
{
    // The stack goes first because its file lives in the directory that QTemporaryDir deletes.
    m_stack.reset();
    m_dir.reset();
}

// Hands back the bot as the store returned it. A failed insert aborts the whole run through
// qFatal, since QVERIFY cannot be used in a function that returns a value.
Bot TstStoreListModels::storedBot(const QString &title)
{
    Bot bot;
    bot.id = WrappedID::makeUuid();
    bot.title = title;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    auto stored = m_stack->insertBot(bot, BotType::conversaion());
    if (!stored)
        qFatal("cannot store a bot: %s", qPrintable(stored.error().message));
    return *stored;
}

void TstStoreListModels::groupsFollowTheStore()
{
    BotGroupListModel model(m_stack.get());
    // The tester checks the model's signals and indexes as rows change and reports a breach as a
    // test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    BotGroup group;
    group.id = WrappedID::makeUuid();
    group.title = QStringLiteral("工作");
    QVERIFY(m_stack->insertGroup(group).ok());
    QTRY_VERIFY(column(model, BotGroupListModel::TitleRole).contains(QStringLiteral("工作")));
    QCOMPARE(model.roleNames().value(BotGroupListModel::TitleRole), QByteArray("title"));
    // The row is looked up by title, so the test does not depend on where the store places the
    // group.
    const int row
        = int(column(model, BotGroupListModel::TitleRole).indexOf(QStringLiteral("工作")));
    QVERIFY(!model.data(model.index(row), BotGroupListModel::IdRole).toString().isEmpty());
}

void TstStoreListModels::exchangesOfOneBotFollowTheStore()
{
    const Bot bot = storedBot(QStringLiteral("甲"));
    const Bot other = storedBot(QStringLiteral("乙"));
    ChatPairListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(&model, &ChatPairListModel::countChanged);
    // The bot has no exchanges yet, so the rows expected below must come from the inserts that
    // follow.
    model.setBotId(bot.idString());

    auto first = m_stack->insertChatPair(makePair(QStringLiteral("一")), bot.id);
    QVERIFY(first.ok());
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("二")), bot.id).ok());
    // A model that ignored the bot id would show three rows instead of two.
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("别的")), other.id).ok());
    QTRY_COMPARE(column(model, ChatPairListModel::UserTextRole),
        (QStringList {QStringLiteral("一"), QStringLiteral("二")}));
    QCOMPARE(model.data(model.index(0), ChatPairListModel::GptTextRole).toString(),
        QStringLiteral("回答"));
    QCOMPARE(model.data(model.index(0), ChatPairListModel::ResSuccessRole).toBool(), true);
    QVERIFY(!model.data(model.index(0), ChatPairListModel::TotalTokensRole).isValid());
    // Only a lower bound, so two inserts may reach the model as one change or as several.
    QVERIFY(counts.count() >= 1);

    QVERIFY(m_stack->deleteChatPair(*first).ok());
    QTRY_COMPARE(
        column(model, ChatPairListModel::UserTextRole), QStringList {QStringLiteral("二")});

    // The bot going leaves nothing to show.
    QVERIFY(m_stack->deleteBot(bot).ok());
    QTRY_COMPARE(model.rowCount(), 0);
}

void TstStoreListModels::phrasesOfOneBotFollowTheStore()
{
    const Bot bot = storedBot(QStringLiteral("甲"));
    CommonWordListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setBotId(bot.idString());

    auto word = m_stack->insertCommonWord(makeWord(QStringLiteral("翻译")), bot.id);
    QVERIFY(word.ok());
    QTRY_COMPARE(
        column(model, CommonWordListModel::DisplayNameRole), QStringList {QStringLiteral("翻译")});
    QCOMPARE(model.data(model.index(0), CommonWordListModel::ContentRole).toString(),
        QStringLiteral("翻译的内容"));

    // The copy keeps its id, so the update must replace the row; a second row would fail the
    // comparison.
    UserCommonWord edit = *word;
    edit.displayName = QStringLiteral("润色");
    QVERIFY(m_stack->updateCommonWord(edit).ok());
    QTRY_COMPARE(
        column(model, CommonWordListModel::DisplayNameRole), QStringList {QStringLiteral("润色")});
}

void TstStoreListModels::botRows_data()
{
    QTest::addColumn<bool>("gone");
    QTest::newRow("no bot named gives no rows and no error") << false;
    QTest::newRow("a bot that is gone is reported") << true;
}

void TstStoreListModels::botRows()
{
    QFETCH(bool, gone);
    const Bot bot = storedBot(QStringLiteral("甲"));
    const Bot other = storedBot(QStringLiteral("乙"));
    QVERIFY(m_stack->insertCommonWord(makeWord(QStringLiteral("翻译")), bot.id).ok());
    CommonWordListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy failed(&model, &CommonWordListModel::fetchFailed);
    model.setBotId(bot.idString());
    // Waiting for one row first proves that the later zero comes from switching bots.
    QTRY_COMPARE(model.rowCount(), 1);

    if (gone)
        QVERIFY(m_stack->deleteBot(other).ok());
    // With gone true the model gets the deleted bot's id and must report one failure; with false
    // it gets an empty id and must report none.
    model.setBotId(gone ? other.idString() : QString());
    QTRY_COMPARE(model.rowCount(), 0);
    QCOMPARE(failed.count(), gone ? 1 : 0);
}

void TstStoreListModels::sameRowsChangeNothing()
{
    const Bot bot = storedBot(QStringLiteral("甲"));
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("一")), bot.id).ok());
    ChatPairListModel model(m_stack.get());
    model.setBotId(bot.idString());
    QTRY_COMPARE(model.rowCount(), 1);

    // A change of another bot refetches, but the same rows reset nothing.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    storedBot(QStringLiteral("乙"));
    // Delivers queued change handling before the count is read. Polling for zero would pass at
    // once, as the spy starts there.
    QCoreApplication::processEvents();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.rowCount(), 1);
}

// Supplies a QCoreApplication, which the polling checks and processEvents() need, without
// requiring a display.
QTEST_GUILESS_MAIN(TstStoreListModels)
#include "tst_store_list_models.moc"
