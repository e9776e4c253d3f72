/*
 * Checks how a list model turns Markdown into rows of blocks and which signals it sends when its
 * content changes. Text reaches the model in two ways: setText() parses it, on a worker when it is
 * long, and setContent() takes content already parsed, either whole or by a stream parser fed
 * growing prefixes. The tests then read rows through roles and compare them with fixed
 * expectations or with a second model given the whole text at once. Signal spies are attached just
 * before the step under test, so they count that step alone. Results from the worker arrive
 * through the event loop, so those tests must let it run before they look at rows.
 */
#include "chat/markdown_stream_parser.h"
#include "markdown/markdown_block_model.h"
#include "markdown/markdown_theme.h"
#include "ui/theme.h"

#include <QAbstractItemModelTester>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace quillora;

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data is no test
// itself: it fills the table whose rows the slot of the same name then fetches one by one.
class TestMarkdownBlockModel : public QObject
{
    Q_OBJECT

private slots:
    void announcesOnlyChangedBlocks_data();
    void announcesOnlyChangedBlocks();
    void rowsHoldNeighbouringTextBlocks_data();
    void rowsHoldNeighbouringTextBlocks();
    void streamingNeverResetsAndLeavesFinishedBlocks();
    void rolesCarryTheBlock();
    void longTextParsesOffTheWindowThread();
    void longTextParseLeavesAModelGoneOrGivenAnother();
    void replacedContentLeftInTheScriptHeapIsCollected();
    void richTextForOneItem_data();
    void richTextForOneItem();
    void linkColourChangeKeepsRows();
    void tableRowsAlternate();
};

namespace {

// Gives a text just past the parser's background window, whatever that constant is, so that
// setText() takes the worker's path. Each part adds a heading, a paragraph and a code block, which
// makes two rows: the text blocks share one and the code has its own.
QString longAnswer()
{
    QString text;
    // The size is tested before a part is added and equality still goes on, so the text that
    // leaves the loop is strictly longer than the window, by at most one part. arg() fills in all
    // four %1 of a part with the same number.
    for (int i = 0; text.size() <= MarkdownStreamParser::kBackgroundWindow; ++i)
        text
            += u"## Part %1\n\nSome *text* for part %1.\n\n```js\nlet a%1 = %1;\n```\n\n"_qs.arg(i);
    return text;
}

} // namespace

// A long text (a reopened long answer) is parsed on a worker: its rows come once it is done,
// the same as the whole text parsed at once gives; a short one has its rows at once.
void TestMarkdownBlockModel::longTextParsesOffTheWindowThread()
{
    MarkdownBlockModel shortText;
    // The row count is read with no event loop run in between, so the two rows can come only from
    // a parse inside setText(). There are two because the last block has a row of its own and does
    // not join the heading.
    shortText.setText(u"# Title\n\nshort"_qs);
    QCOMPARE(shortText.rowCount(), 2);

    const QString text = longAnswer();
    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model);
    QSignalSpy changed(&model, &MarkdownBlockModel::contentChanged);
    model.setText(text);
    QCOMPARE(model.text(), text);
    // No events have been handled since setText(), so the worker's result cannot have been
    // delivered yet, even if the parse is already done. The text itself is readable at once.
    QCOMPARE(model.rowCount(), 0);
    QTRY_VERIFY(changed.count() > 0);
    MarkdownBlockModel whole;
    whole.setContent(MarkdownContent::parse(text));
    // Guards the sampling below: with more than 100 rows the loop looks at rows 0, 37 and 74 at
    // least. The step is odd and text and code rows take turns in this text, so the samples cover
    // both kinds.
    QVERIFY(whole.rowCount() > 100);
    QCOMPARE(model.rowCount(), whole.rowCount());
    for (int row = 0; row < model.rowCount(); row += 37) {
        for (const int role : model.roleNames().keys())
            QCOMPARE(model.index(row).data(role), whole.index(row).data(role));
    }
}

// A row destroyed while its text parses gets nothing; a model given another text or content
// meanwhile keeps that one.
void TestMarkdownBlockModel::longTextParseLeavesAModelGoneOrGivenAnother()
{
    const QString text = longAnswer();
    {
        // Made with new so that it can be destroyed while its parse is still under way. Nothing is
        // compared afterwards: the check is that the late result does not touch the deleted model.
        auto *gone = new MarkdownBlockModel;
        gone->setText(text);
        delete gone;
    }
    MarkdownBlockModel retexted;
    retexted.setText(text);
    // The short text gets its row at once, while the long parse started a line earlier is still
    // out. When that older result comes back it has to be dropped, or the model would end with
    // hundreds of rows instead of one.
    retexted.setText(u"later"_qs);
    MarkdownBlockModel recontented;
    recontented.setText(text);
    recontented.setContent(MarkdownContent::parse(u"- a\n- b"_qs));
    MarkdownBlockModel witness;
    QSignalSpy parsed(&witness, &MarkdownBlockModel::contentChanged);
    // Started after the others on purpose: its arrival is the sign that their results have had
    // their turn too.
    witness.setText(text);
    // The worker runs the parses in turn: once the last is back, the others came too.
    QTRY_VERIFY(parsed.count() > 0);
    // Waiting for the pool ends the work but does not deliver it: a result posted to this thread
    // stays in the event queue until processEvents() runs. Both steps, in this order, are needed
    // before the models can be said to have kept their content.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(retexted.rowCount(), 1);
    QCOMPARE(retexted.index(0).data(MarkdownBlockModel::RichTextRole).toString(), u"later"_qs);
    QCOMPARE(recontented.rowCount(), 1);
    QCOMPARE(recontented.index(0).data(MarkdownBlockModel::TypeRole).toString(), u"text"_qs);
}

// A streamed answer handed over through script values leaves each content in the script heap;
// once a content that replaces every segment of the streamed one comes (the answer parsed
// anew, as a row read back from the store is), the model asks for a collection, so the streamed
// blocks do not stay beside the new ones. The finished answer itself holds the streamed
// segments, changed in place.
void TestMarkdownBlockModel::replacedContentLeftInTheScriptHeapIsCollected()
{
    QQmlEngine engine;
    MarkdownBlockModel model;
    // A model made in C++ belongs to no QML context. Without this one it would have no way to find
    // the engine whose heap it asks to collect. The engine is declared first, so it outlives the
    // model.
    QQmlEngine::setContextForObject(&model, engine.rootContext());
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += u"Paragraph %1 of a long answer, *with* some `code`.\n\n"_qs.arg(i);
    // Watches the first segment without keeping it alive. A shared pointer here would itself
    // prevent the release that the last check waits for.
    std::weak_ptr<const QList<MarkdownBlock>> streamedSegment;
    MarkdownStreamParser parser;
    {
        // In steps, as it streams: each parse is short, and what no text can change is kept.
        for (qsizetype at = 4096; at < text.size(); at += 4096)
            parser.extend(text.first(at));
        // The loop above stops short of the full size, so this call hands over the remaining tail
        // and gives the content of the whole text.
        const MarkdownContent streamed = parser.extend(text);
        QVERIFY(streamed.segments().size() > 10);
        streamedSegment = streamed.segments().first();
        // As a view's property keeps it: a script value, garbage once replaced.
        QJSValue held = engine.toScriptValue(QVariant::fromValue(streamed));
        QVERIFY(!held.isUndefined());
        // At the end of this scope the local content and the handle to the script value are gone.
        // The script object itself stays in the engine's heap, still holding the segments, until a
        // collection runs.
        model.setContent(streamed);
    }
    model.setContent(parser.finish(text));
    // The finished answer must reuse the streamed segment itself, not an equal copy: the two
    // pointers are compared. This also shows that the segment is still alive before the content is
    // replaced.
    QCOMPARE(model.content().segments().first(), streamedSegment.lock());
    // Drops the parser's state, so that the parser cannot be what keeps the streamed segments
    // alive. Once the model takes the new content, the object in the script heap is the holder
    // left to deal with.
    parser.reset();
    const MarkdownContent reread = MarkdownContent::parse(text);
    model.setContent(reread);
    QCOMPARE(model.content(), reread);
    // Retries while the event loop runs, because the collection need not happen inside
    // setContent().
    QTRY_VERIFY(streamedSegment.expired());
}

void TestMarkdownBlockModel::announcesOnlyChangedBlocks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QList<int>>("changedRows");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("rows");
    // The blank lines on both sides keep the fence apart from the text around it, so "# a" + code
    // + "b" gives three rows: heading, code and last paragraph.
    const QString code = u"\n\n```\nc\n```\n\n"_qs;
    QTest::newRow("same text") << "# a" + code + "b"
                               << "# a" + code + "b" << QList<int> {} << 0 << 0 << 3;
    QTest::newRow("last paragraph grows") << "# a" + code + "b"
                                          << "# a" + code + "bc" << QList<int> {2} << 0 << 0 << 3;
    // The paragraph b cannot join the row before it, which is code, so it stays as it is in row 2,
    // and c, now last, is inserted as row 3.
    QTest::newRow("a new text block comes in a row of its own")
        << "# a" + code + "b"
        << "# a" + code + "b\n\nc" << QList<int> {} << 1 << 0 << 4;
    // Before, the rows are [a] and [b], as the last block stands alone. Afterwards they are [a b]
    // and [c]: the count stays at two, and both rows change in place with nothing inserted or
    // removed.
    QTest::newRow("a block no longer last joins the row before")
        << "a\n\nb"
        << "a\n\nb\n\nc" << QList<int> {0, 1} << 0 << 0 << 2;
    QTest::newRow("new code block") << "a"
                                    << "a" + code << QList<int> {} << 1 << 0 << 2;
    QTest::newRow("middle block changes")
        << "a\n\n```\nb\n```\n\nc"
        << "a\n\n```\nB\n```\n\nc" << QList<int> {1} << 0 << 0 << 3;
    // The line of equals signs turns y into a heading after the fact, as happens while text
    // streams in. The row is announced as changed, not replaced.
    QTest::newRow("paragraph turns into a heading")
        << "x\n\ny"
        << "x\n\ny\n===" << QList<int> {1} << 0 << 0 << 2;
    // The fence is still open, so the code block runs to the end of the text. Even a change of row
    // type from text to code is a plain data change of the same row.
    QTest::newRow("paragraph turns into code") << "x\n\ny"
                                               << "x\n\n```\ny" << QList<int> {1} << 0 << 0 << 2;
    QTest::newRow("rows go away") << "a\n\n---\n\nc"
                                  << "a" << QList<int> {} << 0 << 2 << 1;
    QTest::newRow("from nothing") << ""
                                  << "a\n\n---" << QList<int> {} << 2 << 0 << 2;
    QTest::newRow("to nothing") << "a\n\n---"
                                << "" << QList<int> {} << 0 << 2 << 0;
}

void TestMarkdownBlockModel::announcesOnlyChangedBlocks()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, changedRows);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, rows);

    MarkdownBlockModel model;
    // In this mode the tester reports a broken model contract, such as row signals that do not
    // match the row count, as a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setText(before);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    model.setText(after);

    // A reset would make a view throw away its delegates, so updates have to be told as changes,
    // insertions and removals.
    QCOMPARE(reset.count(), 0);
    QList<int> changedSeen;
    for (const auto &args : changed) {
        // Spreads each announced range into single rows, so one signal for rows 0 to 1 and two
        // signals for one row each both give {0, 1}. Order and repeats count: a row announced
        // twice fails the comparison.
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
            changedSeen.append(r);
    }
    QCOMPARE(changedSeen, changedRows);
    int insertedRows = 0;
    for (const auto &args : insertedSpy)
        insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    int removedRows = 0;
    for (const auto &args : removedSpy)
        removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    QCOMPARE(insertedRows, inserted);
    QCOMPARE(removedRows, removed);
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.text(), after);
}

void TestMarkdownBlockModel::rowsHoldNeighbouringTextBlocks_data()
{
    QTest::addColumn<QString>("markdown");
    // Per row: its type, then the kinds of its blocks.
    QTest::addColumn<QStringList>("rows");
    // The closing break is there to be the last block. Without it the numbered list would be last
    // and would get its own row.
    QTest::newRow("headings, paragraphs and lists share")
        << "# h\n\np\n\n- a\n- b\n\n1. c\n\n---"
        << QStringList {"text: heading paragraph list list", "break: break"};
    QTest::newRow("the last block has a row of its own")
        << "a\n\nb" << QStringList {"text: paragraph", "text: paragraph"};
    QTest::newRow("code between text")
        << "p\n\n```\nc\n```\n\nq"
        << QStringList {"text: paragraph", "code: code", "text: paragraph"};
    // Lines shown as written are plain text in a row of their own, not code to highlight.
    QTest::newRow("quotes past the reading depth are plain lines")
        << "p\n\n" + QString(">").repeated(40) + " deep\n\nq"
        << QStringList {"text: paragraph", "plain: code", "text: paragraph"};
    QTest::newRow("a paragraph past its length is plain lines")
        << QString("word ").repeated(5000) << QStringList {"plain: code"};
    QTest::newRow("a task list stands alone")
        << "p\n\n- [ ] t\n\nq" << QStringList {"text: paragraph", "list: list", "text: paragraph"};
    QTest::newRow("a quote stands alone")
        << "p\n\n> q\n\nr" << QStringList {"text: paragraph", "quote: quote", "text: paragraph"};
    QTest::newRow("a break stands alone")
        << "p\n\n---\n\nr" << QStringList {"text: paragraph", "break: break", "text: paragraph"};
    // The paragraph with the picture closes its row, so q starts a new one and shares it with r,
    // while s stands alone as the last block.
    QTest::newRow("pictures end their row")
        << "p ![i](https://example.org/i.png)\n\nq\n\nr\n\ns"
        << QStringList {"text: paragraph", "text: paragraph paragraph", "text: paragraph"};
    QString many;
    for (int i = 0; i < 20; ++i)
        many += QStringLiteral("p%1\n\n").arg(i);
    // Twenty paragraphs split as 16 + 3 + 1: a full row, then p16 to p18, then p19 alone because
    // it is last.
    QTest::newRow("a row holds at most sixteen blocks")
        << many
        << QStringList {"text:" + QString(" paragraph").repeated(16),
               "text:" + QString(" paragraph").repeated(3), "text: paragraph"};
    // The size is looked at before a block is added, so a row may run over: 1200 is below two
    // thousand and y still joins, and at 2400 the row is closed and w starts the next one.
    QTest::newRow("a row takes blocks until it holds two thousand characters")
        << QString("x").repeated(1200) + "\n\n" + QString("y").repeated(1200) + "\n\n"
            + QString("w").repeated(1200) + "\n\nz"
        << QStringList {"text: paragraph paragraph", "text: paragraph", "text: paragraph"};
    QTest::newRow("a block past two thousand characters has a row of its own")
        << QString("x").repeated(3000) + "\n\n" + QString("y").repeated(3000) + "\n\nz"
        << QStringList {"text: paragraph", "text: paragraph", "text: paragraph"};
}

void TestMarkdownBlockModel::rowsHoldNeighbouringTextBlocks()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, rows);
    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setText(markdown);
    QStringList seen;
    int block = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex row = model.index(r);
        const QStringList blocks = row.data(MarkdownBlockModel::BlockTypesRole).toStringList();
        seen << row.data(MarkdownBlockModel::TypeRole).toString() + u": "_qs + blocks.join(u' ');
        QCOMPARE(row.data(MarkdownBlockModel::FirstBlockRole).toInt(), block);
        // Runs along as the number of blocks in the rows so far, which is what the first-block
        // role of the next row has to give. Its final value is compared with the parse, so no
        // block is lost or shown twice.
        block += int(blocks.size());
    }
    QCOMPARE(seen, rows);
    QCOMPARE(block, int(MarkdownContent::parse(markdown).blockCount()));
}

void TestMarkdownBlockModel::streamingNeverResetsAndLeavesFinishedBlocks()
{
    // A long answer, streamed a few characters at a time, so that finished blocks move into
    // shared segments.
    QString answer;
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
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex &top) { firstChangedOfLastUpdate = top.row(); });
    // The bound is the size plus one step, so the last round takes in the whole text: with 20
    // characters n is 7, 14 and 21, and left() cuts 21 down to 20.
    for (qsizetype n = 7; n < answer.size() + 7; n += 7) {
        const QString text = answer.left(n);
        firstChangedOfLastUpdate = -1;
        // Taken before the update, since the update can add rows. With 10 rows beforehand, a
        // change may start at row 8 or 9 but not at row 7.
        const int rowsBefore = model.rowCount();
        model.setContent(parser.update(text));
        // Only the last row that was there can change, and the row before it when it takes in
        // the block that was last; earlier rows keep their delegates.
        if (firstChangedOfLastUpdate >= 0)
            QVERIFY2(firstChangedOfLastUpdate >= rowsBefore - 2, qPrintable(QString::number(n)));
    }
    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), 0);
    // Makes sure the answer was long enough for blocks to have become stable; otherwise the test
    // would not have covered segments.
    QVERIFY(model.content().stableBlockCount() > 0);
    QCOMPARE(model.content().blocks(), MarkdownContent::parse(answer).blocks());

    // The finished answer's blocks make their HTML when asked: the rows stay as they are and
    // show what the whole text parsed at once shows.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    firstChangedOfLastUpdate = -1;
    model.setContent(parser.finish(answer));
    // Still -1 means that finishing announced no changed row at all.
    QCOMPARE(firstChangedOfLastUpdate, -1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    MarkdownBlockModel whole;
    whole.setContent(MarkdownContent::parse(answer));
    QCOMPARE(model.rowCount(), whole.rowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
        for (const int role : model.roleNames().keys())
            QCOMPARE(model.index(row).data(role), whole.index(row).data(role));
    }
}

void TestMarkdownBlockModel::rolesCarryTheBlock()
{
    MarkdownBlockModel model;
    model.setText(QStringLiteral("## Title\n\n```json\n{\"a\": 1}\n```\n\n<b>raw</b> text"));
    QCOMPARE(model.rowCount(), 3);
    const QHash<int, QByteArray> roles = model.roleNames();
    // Looks roles up by the names that QML delegates use, so a renamed role shows up here as well.
    const auto role = [&](const char *name) { return roles.key(name); };
    const QModelIndex heading = model.index(0);
    QCOMPARE(heading.data(role("kind")).value<MarkdownBlock::Kind>(), MarkdownBlock::Kind::Heading);
    QCOMPARE(heading.data(role("level")).toInt(), 2);
    const QModelIndex code = model.index(1);
    QCOMPARE(code.data(role("kind")).value<MarkdownBlock::Kind>(), MarkdownBlock::Kind::CodeBlock);
    QCOMPARE(code.data(role("language")).toString(), QStringLiteral("json"));
    QCOMPARE(code.data(role("code")).toString(), QStringLiteral("{\"a\": 1}\n"));
    const QString html = model.index(2).data(role("html")).toString();
    QVERIFY(html.contains(QLatin1String("text")));
    QVERIFY(!html.contains(QLatin1String("<b>")));
    // Row 3 is one past the end, so the index is invalid and asking it for data gives an empty
    // QVariant.
    QCOMPARE(model.index(3).data(role("html")), QVariant());
}

void TestMarkdownBlockModel::richTextForOneItem_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("richText");
    QTest::newRow("paragraph loses its element")
        << "a *b* **c**"
        << "text"
        << R"(a <em style="text-decoration:underline">b</em> <strong style="font-weight:900">c</strong>)";
    QTest::newRow("heading sized and weighted")
        << "### 三级"
        << "text"
        << R"(<p style="margin-top:0px;margin-bottom:0;font-size:19px;font-weight:600">三级</p>)";
    QTest::newRow("first heading in its typeface, bold")
        << "# 一级"
        << "text"
        << R"(<p style="margin-top:0px;margin-bottom:0;font-size:38px;font-weight:700;font-family:'Trebuchet MS'">一级</p>)";
    // Between blocks: the space below the one before plus the space above the next.
    QTest::newRow("paragraphs of one row")
        << "a\n\nb\n\n---"
        << "text"
        << R"(a<p style="margin-top:16px;margin-bottom:0">b</p>)";
    QTest::newRow("a heading after a paragraph")
        << "a\n\n#### h\n\n---"
        << "text"
        << R"(a<p style="margin-top:40px;margin-bottom:0;font-size:15px;font-weight:600">h</p>)";
    QTest::newRow("a list after a paragraph")
        << "a\n\n1. b\n\n---"
        << "text"
        << "a<ol style=\"margin-top:16px;margin-bottom:0\">\n<li>b</li>\n</ol>\n";
    QTest::newRow("quote keeps its paragraphs") << "> q"
                                                << "quote"
                                                << "<p>q</p>\n";
    QTest::newRow("link in the link colour")
        << "[x](https://example.org)"
        << "text"
        << R"(<a style="color:#00c7be" href="https://example.org">x</a>)";
    // Qt writes colours with alpha first: 80 is the alpha, 128 of 255 or about half, and fe5d23
    // the colour. The less-than sign has to stay escaped, or the rich text would read it as a tag.
    QTest::newRow("inline code on its ground")
        << "`a<b`"
        << "text"
        << R"(<code style="background-color:#80fe5d23">a&lt;b</code>)";
    QTest::newRow("strike the engine understands")
        << "~~x~~"
        << "text"
        << R"(<span style="text-decoration:line-through">x</span>)";
    // The marks go disc, circle, square by depth, and the fourth level stays at square.
    QTest::newRow("bullets by depth")
        << "- a\n  - b\n    - c\n      - d"
        << "text"
        << "<ul type=\"disc\">\n<li>a\n<ul type=\"circle\">\n<li>b\n<ul type=\"square\">\n<li>c\n"
           "<ul type=\"square\">\n<li>d</li>\n</ul>\n</li>\n</ul>\n</li>\n</ul>\n</li>\n</ul>\n";
    // Numbered lists count towards the depth: the bullets here are at the second level and get
    // circles, though they are the first bullet list.
    QTest::newRow("bullets inside numbers")
        << "1. a\n   - b"
        << "text"
        << "<ol>\n<li>a\n<ul type=\"circle\">\n<li>b</li>\n</ul>\n</li>\n</ol>\n";
    // The picture leaves no trace in the text, but the spaces on either side of it stay, hence the
    // two between a and b.
    QTest::newRow("no picture") << "a ![p](https://example.org/p.png) b"
                                << "text"
                                << "a  b";
    // The six spaces are two for the item's own indent and four that make an indented code block.
    // The blank line makes the list loose, which is why x keeps its paragraph element.
    QTest::newRow("code inside a list stays code")
        << "- x\n\n      y"
        << "text"
        << "<ul type=\"disc\">\n<li>\n<p>x</p>\n<pre><code>y\n</code></pre>\n</li>\n</ul>\n";
    QTest::newRow("thematic break") << "---"
                                    << "break"
                                    << "<hr />\n";
    // The view draws the lines and fills in the spacing around the cells.
    QTest::newRow("a table in one rich text")
        << "| a | *b* |\n|:-:|--:|\n| 1 | 2 |"
        << "table"
        << R"(<table border="0" cellspacing="2" cellpadding="0"><tr>)"
           R"(<td align="center" style="padding:6px 13px;font-weight:600">a</td>)"
           R"(<td align="right" style="padding:6px 13px;font-weight:600"><em style="text-decoration:underline">b</em></td></tr><tr>)"
           R"(<td align="center" style="padding:6px 13px">1</td><td align="right" style="padding:6px 13px">2</td></tr></table>)";
}

void TestMarkdownBlockModel::richTextForOneItem()
{
    QFETCH(QString, markdown);
    QFETCH(QString, type);
    QFETCH(QString, richText);
    MarkdownBlockModel model;
    model.setText(markdown);
    // A break after a row of several blocks keeps the last of them from standing alone.
    QCOMPARE(model.rowCount(), markdown.endsWith(u"\n\n---"_qs) ? 2 : 1);
    QCOMPARE(model.index(0).data(MarkdownBlockModel::TypeRole).toString(), type);
    QCOMPARE(model.index(0).data(MarkdownBlockModel::RichTextRole).toString(), richText);
}

void TestMarkdownBlockModel::linkColourChangeKeepsRows()
{
    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setText(
        QStringLiteral("[a](https://example.org)\n\n| [b](https://example.org) |\n|---|\n"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setLinkColor(QColor(99, 230, 226));
    // One signal is enough for both rows, the paragraph and the table, whose texts are checked
    // next. The colour 99, 230, 226 is 63, e6, e2 in hexadecimal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(removed.count(), 0);
    QVERIFY(
        model.index(0).data(MarkdownBlockModel::RichTextRole).toString().contains(u"#63e6e2"_qs));
    const QVariantList rows = model.index(1).data(MarkdownBlockModel::TableRowsRole).toList();
    QVERIFY(rows.at(0).toStringList().at(0).contains(u"#63e6e2"_qs));
    // Setting the colour it already has must announce nothing, so the count stays at 1 and
    // delegates are not refreshed for no reason.
    model.setLinkColor(QColor(99, 230, 226));
    QCOMPARE(changed.count(), 1);
}

void TestMarkdownBlockModel::tableRowsAlternate()
{
    for (const bool dark : {false, true}) {
        Theme::shared().setDark(dark);
        const MarkdownTheme &theme = MarkdownTheme::shared();
        const QColor background = MarkdownTheme::background(dark);
        const QColor secondary = MarkdownTheme::secondaryBackground(dark);
        // Rows 0 and 1 both have the plain background. From there on even rows get the secondary
        // one and odd rows the plain one, so row 0 is the exception to the even rule.
        QCOMPARE(theme.rowBackground(0), background);
        QCOMPARE(theme.rowBackground(1), background);
        QCOMPARE(theme.rowBackground(2), secondary);
        QCOMPARE(theme.rowBackground(3), background);
        QCOMPARE(theme.rowBackground(4), secondary);
        QCOMPARE(
            theme.plainText().rgba(), dark ? qRgba(0xFB, 0xFB, 0xFC, 204) : qRgba(6, 6, 6, 204));
    }
    // The theme is shared by the whole process, so it is put back to light for whatever runs
    // later.
    Theme::shared().setDark(false);
}

// The test class is declared in this source file, so the generated meta-object code has to be
// included below it, where the class is already known.
QTEST_MAIN(TestMarkdownBlockModel)
#include "tst_markdown_block_model.moc"
