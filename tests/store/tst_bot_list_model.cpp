#include "store/bot_list_model.h"
#include "store/core_data_stack.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

Bot makeBot(const QString &title, bool favorited = false)
{
    Bot bot;
    bot.id = WrappedID::makeUuid();
    bot.title = title;
    bot.favorited = favorited;
    bot.timestamp = QDateTime::currentDateTimeUtc();
    return bot;
}

QStringList titles(const BotListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), BotListModel::TitleRole).toString();
    return out;
}

} // namespace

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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstBotListModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(m_dir->filePath(QStringLiteral("App.sqlite")));
}

void TstBotListModel::cleanup()
{
    m_stack.reset();
    m_dir.reset();
}

void TstBotListModel::passesModelTester()
{
    BotListModel model(m_stack.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setBotType(BotType::conversaion());
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);
    Bot edit = *a;
    edit.title = QStringLiteral("a2");
    QVERIFY(m_stack->updateBot(edit).ok());
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("a2"), QStringLiteral("b")}));
    QVERIFY(m_stack->deleteBot(*b).ok());
    QTRY_COMPARE(model.rowCount(), 1);
    model.setMockBots({makeBot(QStringLiteral("m1")), makeBot(QStringLiteral("m2"))});
    QTRY_COMPARE(model.rowCount(), 2);
}

void TstBotListModel::firstListArrivesOnALaterTurnAsAReset()
{
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setBotType(BotType::conversaion());
    QCOMPARE(model.rowCount(), 0); // not within the call that asked for it
    QTRY_COMPARE(model.rowCount(), 1);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
}

void TstBotListModel::laterChangesMoveInsertAndRemoveRows()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    // A new exchange makes the chat engine update its bot, which moves it to the top.
    QVERIFY(m_stack->updateBot(*a).ok());
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(moves.size(), 1);
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("c")), BotType::conversaion()).ok());
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(inserts.size(), 1);
    QVERIFY(m_stack->deleteBot(*b).ok());
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(removes.size(), 1);
    QCOMPARE(resets.size(), 0);
}

void TstBotListModel::sameBotsInSameOrderAreFiltered()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    model.setBotType(BotType::conversaion());
    QTRY_COMPARE(model.rowCount(), 2);

    QSignalSpy layout(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // A group added changes no bot: the refetched list equals the shown one.
    QVERIFY(m_stack->insertGroup(BotGroup{WrappedID(), QStringLiteral("g")}).ok());
    QTest::qWait(20);
    QCOMPARE(data.size(), 0);
    QCOMPARE(layout.size(), 0);
    QCOMPARE(resets.size(), 0);

    // Renaming the top bot keeps the order: only that row changes.
    Bot top = model.bot(0);
    top.title = QStringLiteral("b2");
    QVERIFY(m_stack->updateBot(top).ok());
    QTRY_COMPARE(data.size(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(layout.size(), 0);
    QCOMPARE(titles(model), (QStringList{QStringLiteral("b2"), QStringLiteral("a")}));
    Q_UNUSED(a);
}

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
    QTest::qWait(5);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_stack->insertBot(makeBot(QString::number(i)), BotType::conversaion()).ok());
    QTRY_COMPARE(model.rowCount(), 5);
    // The first list was the empty one; these five came in one later delivery.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 5);
    QCOMPARE(titles(model).first(), QStringLiteral("4"));
}

void TstBotListModel::listsPerKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("conversaion") << QStringLiteral("conversaion")
                                 << QStringList{QStringLiteral("star"), QStringLiteral("plain")};
    QTest::newRow("templet") << QStringLiteral("templet") << QStringList{QStringLiteral("template")};
    QTest::newRow("star") << QStringLiteral("star") << QStringList{QStringLiteral("star")};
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
    QCOMPARE(keyChanged.size(), 1);
    QTRY_COMPARE(titles(model), expected);
    QCOMPARE(model.property("count").toInt(), expected.size());
    QCOMPARE(model.indexOfId(model.idAt(0)), 0);
}

void TstBotListModel::missingGroupIsReported()
{
    BotListModel model(m_stack.get());
    QSignalSpy failed(&model, &BotListModel::fetchFailed);
    model.setBotType(BotType::fromKey(QStringLiteral("不存在")));
    QCOMPARE(failed.size(), 1);
    QVERIFY(!model.request());
}

void TstBotListModel::mockBotsAreShownWithoutTheStore()
{
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("stored")), BotType::conversaion()).ok());
    BotListModel model(m_stack.get());
    const QList<Bot> mocks{makeBot(QStringLiteral("m1")), makeBot(QStringLiteral("m2"))};
    model.setMockBots(mocks);
    QCOMPARE(model.rowCount(), 0);
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    model.setMockBots(mocks);
    QTest::qWait(10);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(moves.size(), 0);
    // Store changes do not reach a fixed list.
    QVERIFY(m_stack->insertBot(makeBot(QStringLiteral("late")), BotType::conversaion()).ok());
    QTest::qWait(10);
    QCOMPARE(model.rowCount(), 2);
    model.setMockBots({mocks[1], mocks[0]});
    QTRY_COMPARE(titles(model), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));
}

QTEST_GUILESS_MAIN(TstBotListModel)
#include "tst_bot_list_model.moc"
