/*
 * Checks which row signals MarkdownBlockModel sends when its text changes, and what its roles
 * return. A table of before and after texts covers single updates, and a long answer fed through
 * MarkdownStreamParser covers many small ones. Both attach a QAbstractItemModelTester, which fails
 * the test when the model's signals and its contents disagree.
 */
#include "chat/markdown_stream_parser.h"
#include "ui/markdown/markdown_block_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

class TestMarkdownBlockModel : public QObject
{
    Q_OBJECT

private slots:
    void announcesOnlyChangedBlocks_data();
    void announcesOnlyChangedBlocks();
    void streamingNeverResetsAndLeavesFinishedBlocks();
    void rolesCarryTheBlock();
};

void TestMarkdownBlockModel::announcesOnlyChangedBlocks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The rows in the order dataChanged names them; the two columns after it count rows, not
    // signals.
    QTest::addColumn<QList<int>>("changedRows");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::newRow("same text") << "# a\n\nb"
                               << "# a\n\nb" << QList<int> {} << 0 << 0;
    // The heading is row 0 and the paragraph row 1, so only row 1 may be announced.
    QTest::newRow("last paragraph grows") << "# a\n\nb"
                                          << "# a\n\nbc" << QList<int> {1} << 0 << 0;
    QTest::newRow("new block") << "# a\n\nb"
                               << "# a\n\nb\n\nc" << QList<int> {} << 1 << 0;
    QTest::newRow("middle block changes") << "a\n\nb\n\nc"
                                          << "a\n\nB\n\nc" << QList<int> {1} << 0 << 0;
    // The "===" underline makes "y" a heading. The block changes its kind in place, so a change of
    // row 1 is expected, not a removal and an insertion.
    QTest::newRow("paragraph turns into a heading") << "x\n\ny"
                                                    << "x\n\ny\n===" << QList<int> {1} << 0 << 0;
    // Rows 1 and 2 go, and row 0 must stay silent.
    QTest::newRow("blocks go away") << "a\n\nb\n\nc"
                                    << "a" << QList<int> {} << 0 << 2;
    QTest::newRow("from nothing") << ""
                                  << "a\n\nb" << QList<int> {} << 2 << 0;
    QTest::newRow("to nothing") << "a\n\nb"
                                << "" << QList<int> {} << 0 << 2;
}

void TestMarkdownBlockModel::announcesOnlyChangedBlocks()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, changedRows);
    QFETCH(int, inserted);
    QFETCH(int, removed);

    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setText(before);

    // The spies start after the first setText(), so the rows it inserted are not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    model.setText(after);

    QCOMPARE(reset.count(), 0);
    QList<int> rows;
    for (const auto &args : changed) {
        // The two indexes are the first and last changed row, both included: a signal for 1 to 3
        // adds 1, 2 and 3. A row announced twice would appear twice and fail the comparison.
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
            rows.append(r);
    }
    QCOMPARE(rows, changedRows);
    int insertedRows = 0;
    // The arguments are parent, first and last, so first 2 and last 3 make 3 - 2 + 1 = 2 rows.
    for (const auto &args : insertedSpy)
        insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    int removedRows = 0;
    for (const auto &args : removedSpy)
        removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    QCOMPARE(insertedRows, inserted);
    QCOMPARE(removedRows, removed);
    // Correct signals are not enough: the rows must also match a fresh parse of the new text.
    QCOMPARE(model.rowCount(), int(MarkdownContent::parse(after).blockCount()));
    QCOMPARE(model.text(), after);
}

void TestMarkdownBlockModel::streamingNeverResetsAndLeavesFinishedBlocks()
{
    // A long answer, streamed a few characters at a time, so that finished blocks move into
    // shared segments.
    QString answer;
    // Gives 150 paragraphs, and a code block after numbers 0, 25, 50, 75, 100 and 125: 156 blocks
    // in all.
    for (int i = 0; i < 150; ++i) {
        answer += QStringLiteral("Paragraph %1 with *some* words.\n\n").arg(i);
        if (i % 25 == 0)
            answer += QStringLiteral("```python\nprint(%1)\n```\n\n").arg(i);
    }

    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    MarkdownStreamParser parser;
    int firstChangedOfLastUpdate = -1;
    // Keeps the top row of the latest dataChanged; -1 stands for no signal since the loop last
    // reset it.
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex &top) { firstChangedOfLastUpdate = top.row(); });
    // The limit lies 7 past the end so that the last pass holds the whole answer. With 20
    // characters n would be 7, 14 and 21, and left(21) returns all 20.
    for (qsizetype n = 7; n < answer.size() + 7; n += 7) {
        const QString text = answer.left(n);
        firstChangedOfLastUpdate = -1;
        // Taken before the update, as new rows would move the limit. With 5 rows before, a change
        // in row 4 passes and one in row 3 fails.
        const int rowsBefore = model.rowCount();
        model.setContent(parser.update(text));
        // Only the last block that was there can change; earlier ones keep their delegates.
        if (firstChangedOfLastUpdate >= 0)
            QVERIFY2(firstChangedOfLastUpdate >= rowsBefore - 1, qPrintable(QString::number(n)));
    }
    QCOMPARE(reset.count(), 0);
    // Text that only grows must not make a block disappear again, even when it is cut in the
    // middle of a code fence.
    QCOMPARE(removed.count(), 0);
    // Guards the test itself: without finished blocks the checks above would say nothing about
    // them.
    QVERIFY(model.content().stableBlockCount() > 0);
    // Streaming has to end with the same blocks as parsing the answer in one go.
    QCOMPARE(model.content().blocks(), MarkdownContent::parse(answer).blocks());
}

void TestMarkdownBlockModel::rolesCarryTheBlock()
{
    MarkdownBlockModel model;
    model.setText(QStringLiteral("## Title\n\n```json\n{\"a\": 1}\n```\n\n<b>raw</b> text"));
    QCOMPARE(model.rowCount(), 3);
    const QHash<int, QByteArray> roles = model.roleNames();
    // Looks a role up by its name. An unknown name gives 0, which is Qt::DisplayRole, so a
    // misspelt one shows as a wrong value and not as an error.
    const auto role = [&](const char *name) { return roles.key(name); };
    const QModelIndex heading = model.index(0);
    QCOMPARE(heading.data(role("kind")).value<MarkdownBlock::Kind>(), MarkdownBlock::Kind::Heading);
    QCOMPARE(heading.data(role("level")).toInt(), 2);
    const QModelIndex code = model.index(1);
    QCOMPARE(code.data(role("kind")).value<MarkdownBlock::Kind>(), MarkdownBlock::Kind::CodeBlock);
    QCOMPARE(code.data(role("language")).toString(), QStringLiteral("json"));
    // The code keeps its final newline but not the fences.
    QCOMPARE(code.data(role("code")).toString(), QStringLiteral("{\"a\": 1}\n"));
    const QString html = model.index(2).data(role("html")).toString();
    QVERIFY(html.contains(QLatin1String("text")));
    // The raw tag must not come through as markup, while the words around it stay.
    QVERIFY(!html.contains(QLatin1String("<b>")));
    // Row 3 is one past the end, and reading it has to give an invalid QVariant.
    QCOMPARE(model.index(3).data(role("html")), QVariant());
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMarkdownBlockModel)
#include "tst_markdown_block_model.moc"
