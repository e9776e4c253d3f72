// Conversation rows: rebuilt from stored exchanges, compared field by field, and kept in a
// list model whose changes name their row by id.
#include "chat/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// Builds a stored exchange with one question and one answer. The time is fixed and in UTC, so two
// calls give equal timestamps, which rebuiltFromPairs() relies on when it compares a row's time
// with a fresh pair's.
UserChatGPTPair pair(bool success, bool withUsage, std::optional<QStringList> images = std::nullopt)
{
    UserChatGPTPair p;
    p.user = QStringLiteral("问");
    p.gpt = QStringLiteral("答");
    p.userImages = images;
    p.timestamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    p.resSuccess = success;
    // Without usage coreUsage stays unset, and the row then has neither counts nor a model name.
    // The counts 1, 2 and 3 differ, so a swap between fields would show.
    if (withUsage)
        p.coreUsage = UserChatCoreUsage {WrappedID::makeUuid(), 1, 2, 3, QStringLiteral("gpt-4")};
    return p;
}

// The same row every time (fromPair gives each row a new id).
MessageRow sample()
{
    // The static is built on the first call and callers get a copy, so a test may edit its row
    // without changing what later tests compare with.
    static const MessageRow row = MessageRow::fromPair(pair(true, true), QStringLiteral("me"));
    return row;
}

} // namespace

// The data table of equality() holds a MessageRow in a column, and Qt Test passes such values
// through the meta type system.
Q_DECLARE_METATYPE(MessageRow)

class TstMessageRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rebuiltFromPairs();
    void responseTextKeepsItsParse();
    void equality_data();
    void equality();
    void listModel();
};

void TstMessageRows::rebuiltFromPairs()
{
    const MessageRow ok
        = MessageRow::fromPair(pair(true, true, QStringList {"https://i/1"}), QStringLiteral("me"));
    QCOMPARE(ok.responseText, QStringLiteral("答"));
    QVERIFY(!ok.responseError);
    QCOMPARE(ok.returnSuccess, std::optional(true));
    // Rebuilding stores the answer as plain text without parsing it. The parse appears once
    // setResponseText() is called, as the next test shows.
    QVERIFY(!ok.markdownContent);
    QVERIFY(!ok.isInteractingWithChatGPT);
    QCOMPARE(ok.usage, std::optional(Usage {1, 2, 3}));
    QCOMPARE(ok.modelName, std::optional<QString>("gpt-4"));
    QCOMPARE(ok.sendImageURLs, QStringList {"https://i/1"});
    QCOMPARE(ok.sendImage, QStringLiteral("me"));
    QCOMPARE(ok.responseImage, QStringLiteral("openai"));
    QCOMPARE(ok.timeStamp, pair(true, true).timestamp);

    // With no gptError, a failed exchange has its gpt text taken as the error: "答" lands in
    // responseError and responseText stays empty.
    const MessageRow failed = MessageRow::fromPair(pair(false, false), QStringLiteral("me"));
    QCOMPARE(failed.responseText, QString());
    QCOMPARE(failed.responseError, std::optional<QString>("答"));
    QVERIFY(!failed.usage);
    QVERIFY(!failed.modelName);
    // A failure leaves returnSuccess absent rather than false.
    QVERIFY(!failed.returnSuccess);
    // A success without text was never marked when it came.
    UserChatGPTPair empty = pair(true, false);
    empty.gpt.clear();
    QVERIFY(!MessageRow::fromPair(empty, QStringLiteral("me")).returnSuccess);
    QVERIFY(ok.id != MessageRow::fromPair(pair(true, true), QStringLiteral("me")).id);

    // A stopped or cut-off answer keeps what had arrived beside its mark.
    UserChatGPTPair partial = pair(false, false);
    // gptError decides where gpt goes. With it set, gpt stays the answer and gptError becomes the
    // error, unlike the failed row above.
    partial.gptError = QStringLiteral("回复取消");
    const MessageRow stopped = MessageRow::fromPair(partial, QStringLiteral("me"));
    QCOMPARE(stopped.responseText, QStringLiteral("答"));
    QCOMPARE(stopped.responseError, std::optional<QString>("回复取消"));
    QVERIFY(!stopped.returnSuccess);
}

void TstMessageRows::responseTextKeepsItsParse()
{
    MessageRow row = sample();
    row.setResponseText(QString());
    // Even an empty text leaves a parse behind, one with no blocks, so "parsed and empty" can be
    // told from "never parsed".
    QVERIFY(row.markdownContent);
    QVERIFY(row.markdownContent->isEmpty());
    row.setResponseText(QStringLiteral("# 标题\n\n正文"));
    // The heading and the paragraph are one block each.
    QCOMPARE(row.markdownContent->blockCount(), 2);
}

// The rows are edits of sample(), so they share its id unless a row changes it, and a difference
// comes from the edited field alone.
void TstMessageRows::equality_data()
{
    QTest::addColumn<MessageRow>("other");
    QTest::addColumn<bool>("equal");
    const MessageRow base = sample();
    QTest::newRow("a copy") << base << true;
    MessageRow r = base;
    r.id = QUuid::createUuid();
    QTest::newRow("only the id differs") << r << false;
    r = base;
    r.responseText += u'!';
    QTest::newRow("same id, other answer") << r << false;
    r = base;
    r.usage = Usage {};
    MessageRow none = base;
    none.usage.reset();
    // Usage {} is present but differs from the sample's 1, 2, 3, while the next row has no usage
    // at all. Both must count as different.
    QTest::newRow("zero usage against other counts") << r << false;
    QTest::newRow("no usage against counts") << none << false;
    r = base;
    r.returnSuccess = false;
    QTest::newRow("absent against false") << r << false;
    r = base;
    // The text stays the same, but setting it fills markdownContent, which the sample lacks.
    // Equality therefore covers the parse as well as the text.
    r.setResponseText(r.responseText);
    QTest::newRow("parsed against not parsed") << r << false;
}

void TstMessageRows::equality()
{
    QFETCH(MessageRow, other);
    QFETCH(bool, equal);
    QCOMPARE(sample() == other, equal);
}

void TstMessageRows::listModel()
{
    MessageListModel model;
    // The tester listens to the model's signals and checks that they agree with its rows, failing
    // the test on a mismatch. It is declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &MessageListModel::countChanged);
    MessageRow a = sample();
    MessageRow b = sample();
    // Two copies of the sample share one id, and update() and remove() look rows up by id, so b
    // needs its own.
    b.id = QUuid::createUuid();
    QVERIFY(a.id != b.id);
    b.responseText = QStringLiteral("B");
    b.returnSuccess.reset();
    model.setRows({a});
    model.append(b);
    QCOMPARE(model.rowCount(), 2);
    // One signal comes from setRows() and one from append().
    QCOMPARE(count.count(), 2);
    QCOMPARE(model.data(model.index(1), MessageListModel::ResponseTextRole).toString(),
        QStringLiteral("B"));
    QCOMPARE(model.data(model.index(0), MessageListModel::UsageRole)
                 .toMap()
                 .value("totalTokens")
                 .toInt(),
        3);
    QCOMPARE(model.data(model.index(0), MessageListModel::ReturnSuccessRole), QVariant(true));
    // An absent returnSuccess is given out as an invalid QVariant, not as false.
    QVERIFY(!model.data(model.index(1), MessageListModel::ReturnSuccessRole).isValid());
    QCOMPARE(model.roleNames().value(MessageListModel::StreamingRole),
        QByteArray("isInteractingWithChatGPT"));

    QVERIFY(model.update(a.id, [](MessageRow &r) { r.responseText = QStringLiteral("A2"); }));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toModelIndex().row(), 0);
    QCOMPARE(model.rows().at(1).responseText, QStringLiteral("B"));
    // An unknown id returns false, changes no row and sends no signal.
    QVERIFY(!model.update(
        QUuid::createUuid(), [](MessageRow &r) { r.responseText = QStringLiteral("lost"); }));
    QCOMPARE(changed.count(), 1);

    // An edit names only the roles whose values it changed, and none means no signal.
    const std::function<void(RowEdit &)> edit = [](RowEdit &r) {
        // This writes back the value already there, so SendTextRole must not appear in the signal.
        r.set(&MessageRow::sendText, r.row().sendText, MessageListModel::SendTextRole);
        r.set(&MessageRow::modelName, std::optional<QString>("gpt-4o"),
            MessageListModel::ModelNameRole);
        // touch() names a role and hands back the row for writing in place, here to append to the
        // answer.
        r.touch(MessageListModel::ResponseTextRole).responseText += u'!';
    };
    QVERIFY(model.update(b.id, edit));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    // ModelNameRole and ResponseTextRole were changed by the edit. Qt::DisplayRole is listed too
    // although the edit did not name it, so views using the default role are refreshed.
    QCOMPARE(changed.last().at(2).value<QList<int>>(),
        (QList<int> {
            MessageListModel::ModelNameRole, MessageListModel::ResponseTextRole, Qt::DisplayRole}));
    QCOMPARE(model.rows().at(1).responseText, QStringLiteral("B!"));
    // The row is found, so update() returns true, but "B!" over "B!" is no change and the signal
    // count stays at 2.
    QVERIFY(model.update(b.id, std::function<void(RowEdit &)>([](RowEdit &r) {
        r.set(&MessageRow::responseText, QStringLiteral("B!"), MessageListModel::ResponseTextRole);
    })));
    QCOMPARE(changed.count(), 2);

    model.removeEqual(a); // a has changed since: nothing equal to it is left
    QCOMPARE(model.rowCount(), 2);
    // Taken fresh from the model, the row carries the text "A2" and matches, so this time it goes.
    model.removeEqual(model.rows().at(0));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.remove(b.id));
    // The id is gone after the first removal, so a second one reports false.
    QVERIFY(!model.remove(b.id));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TstMessageRows)
#include "tst_message_rows.moc"
