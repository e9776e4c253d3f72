/*
 * Compares two ways of filling a text document from a row's HTML: MarkdownRichText::build(), which
 * writes it directly, and QTextDocument::setHtml(), the importer. Markdown goes through
 * MarkdownBlockModel to get the HTML, build() either fills the document or returns false, and
 * where it succeeds the result must match the importer's in text, blocks and formats. Where it
 * returns false the document must be untouched, so that a caller can fall back to setHtml(). The
 * last test allows for that fallback and then checks the spacing that space() adds afterwards.
 */
#include "markdown/markdown_block_model.h"
#include "markdown/markdown_rich_text.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace quillora;

class TestMarkdownRichText : public QObject
{
    Q_OBJECT

private slots:
    void rowsGetTheImportersDocument_data();
    void rowsGetTheImportersDocument();
    void otherMarkupIsLeftToTheImporter_data();
    void otherMarkupIsLeftToTheImporter();
    void rowsTakeTheirSpacing();
};

namespace {

// Everything a view reads of a document: blocks, their formats, and each run with its format.
QStringList describe(const QTextDocument &document)
{
    const auto properties = [](const QTextFormat &format) {
        QStringList out;
        // QMap sorts by property id, so two equal formats print the same text whatever order their
        // properties were set in.
        const QMap<int, QVariant> map = format.properties();
        for (auto it = map.begin(); it != map.end(); ++it) {
            QString value;
            // QDebug can print values such as brushes and lengths, for which QVariant's toString()
            // gives nothing. The temporary stream has written to value by the end of the
            // statement.
            QDebug(&value) << it.value();
            out << QString::number(it.key()) + u'=' + value;
        }
        return out.join(u", ");
    };
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out << u"block {"_qs + properties(block.blockFormat()) + u"} {"_qs
                + properties(block.charFormat()) + u'}';
        // A fragment is a run of characters with one format, so a run split differently shows up
        // here even if the text is the same.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << u"  \""_qs + it.fragment().text() + u"\" {"_qs
                    + properties(it.fragment().charFormat()) + u'}';
    }
    return out;
}

} // namespace

void TestMarkdownRichText::rowsGetTheImportersDocument_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("inline styles")
        << u"Step *why* and **strong** with `code` and ~~gone~~ text."_qs;
    QTest::newRow("nested") << u"*a **b `c`** d* [`x` *y*](https://e.org/a?b=1&c=2 \"A & B\")"_qs;
    QTest::newRow("breaks") << u"one\ntwo  \nthree\\\nfour"_qs;
    QTest::newRow("escapes") << u"a &amp; b < c > d \"q\" 'r' &copy;"_qs;
    QTest::newRow("white space") << u"  lead *x* \t tab `a  b` end"_qs;
    QTest::newRow("chinese") << u"中文段落，*强调*与[链接](https://example.org/文档)。"_qs;
    QTest::newRow("paragraphs") << u"first\n\nsecond *e*\n\nthird [l](https://e.org)"_qs;
    QTest::newRow("headings")
        << u"# 一级 *e*\n\n## 二级\n\ntext\n\n### three\n\n#### four\n\n##### five\n\n###### six\n\nlast"_qs;
    QTest::newRow("heading after text") << u"text\n\n## 二级 `c`\n\nmore"_qs;
}

// The rows of paragraphs and headings get the very document the rich text importer makes.
void TestMarkdownRichText::rowsGetTheImportersDocument()
{
    QFETCH(QString, markdown);
    MarkdownBlockModel model;
    // A final block that ends the row before it, as an answer's last block has its own row.
    model.setText(markdown + u"\n\n```\nend\n```"_qs);
    int checked = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (index.data(MarkdownBlockModel::TypeRole).toString() != u"text")
            continue;
        const QString html = index.data(MarkdownBlockModel::RichTextRole).toString();
        QTextDocument imported, built;
        imported.setHtml(html);
        // build() has to replace what the document holds; text added to the old content would fail
        // the comparison with the importer's.
        built.setPlainText(u"earlier text"_qs);
        QVERIFY2(MarkdownRichText::build(built, html), qPrintable(html));
        QCOMPARE(describe(built), describe(imported));
        QCOMPARE(built.toPlainText(), imported.toPlainText());
        QCOMPARE(built.isUndoAvailable(), false);
        ++checked;
    }
    QVERIFY(checked > 0);
}

void TestMarkdownRichText::otherMarkupIsLeftToTheImporter_data()
{
    QTest::addColumn<QString>("html");
    const auto rowOf = [](const QString &markdown) {
        MarkdownBlockModel model;
        model.setText(markdown);
        return model.index(0).data(MarkdownBlockModel::RichTextRole).toString();
    };
    QTest::newRow("list") << rowOf(u"- a\n- b"_qs);
    QTest::newRow("numbered list") << rowOf(u"1. a\n2. b"_qs);
    QTest::newRow("quote") << rowOf(u"> a\n>\n> b"_qs);
    QTest::newRow("table") << rowOf(u"| a | b |\n|---|---|\n| 1 | 2 |"_qs);
    QTest::newRow("plain element") << u"<p>a</p>"_qs;
    QTest::newRow("unknown element") << u"a <sup>1</sup>"_qs;
    QTest::newRow("picture") << u"a <img src=\"https://e.org/p.png\" />"_qs;
    QTest::newRow("other escape") << u"a &nbsp; b"_qs;
    QTest::newRow("unclosed") << u"<em style=\"text-decoration:underline\">a"_qs;
    QTest::newRow("crossed")
        << u"<em style=\"text-decoration:underline\"><strong style=\"font-weight:900\">a</em></strong>"_qs;
    QTest::newRow("empty paragraph") << u"a<p style=\"margin-top:16px;margin-bottom:0\"></p>"_qs;
    QTest::newRow("text after a paragraph")
        << u"<p style=\"margin-top:0px;margin-bottom:0\">a</p>b"_qs;
    // Only the bottom margin, 4px instead of 0, sets this style apart from the one in the empty
    // paragraph row, so build() must check values and not just property names.
    QTest::newRow("other style") << u"a<p style=\"margin-top:16px;margin-bottom:4px\">b</p>"_qs;
}

// Whatever is not written directly stays for the importer, and the document is left as it was.
void TestMarkdownRichText::otherMarkupIsLeftToTheImporter()
{
    QFETCH(QString, html);
    QTextDocument document;
    // Some rows, such as the unclosed element, only turn out wrong at their end, and even then
    // none of the text read before may be left in the document.
    document.setPlainText(u"kept"_qs);
    QVERIFY(!MarkdownRichText::build(document, html));
    QCOMPARE(document.toPlainText(), u"kept"_qs);
}

QTEST_MAIN(TestMarkdownRichText)
#include "tst_markdown_rich_text.moc"

// Lines of paragraphs 0.25 em apart, of headings 0.125 of their size; list items 0.25 em below
// what comes before; the divider under a level 2 heading 0.3 of the heading's size below it.
void TestMarkdownRichText::rowsTakeTheirSpacing()
{
    MarkdownBlockModel model;
    // The last block has a row of its own.
    model.setText(QStringLiteral("## 标题\n\n一段话\n\n- 一\n- 二\n\n### 小标题\n\n结尾"));
    QCOMPARE(model.rowCount(), 2);
    QTextDocument document;
    const QString html = model.data(model.index(0), MarkdownBlockModel::RichTextRole).toString();
    // As the list rows above show, build() declines lists, so the importer fills this document;
    // space() has to come after either one.
    if (!MarkdownRichText::build(document, html))
        document.setHtml(html);
    MarkdownRichText::space(document, 15);
    QList<QTextBlock> blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        blocks << b;
    // Heading, divider, paragraph, two list items and the smaller heading, in that order; the
    // indexes below rely on it.
    QCOMPARE(blocks.size(), 6);
    // -1 stands for a block with another line height type, and cannot equal any of the positive
    // distances expected.
    const auto lineSpacing = [](const QTextBlock &b) {
        return b.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight
            ? b.blockFormat().lineHeight()
            : -1;
    };
    const auto size = [](const QTextBlock &b) {
        return b.begin().fragment().charFormat().intProperty(QTextFormat::FontPixelSize);
    };
    // 1.5 * 15 is 22.5, which rounds to 23. The distances that follow use the rounded size: 0.125
    // * 23 = 2.875 between lines and 0.3 * 23 = 6.9 above the divider.
    QCOMPARE(size(blocks[0]), qRound(1.5 * 15));
    QCOMPARE(lineSpacing(blocks[0]), 0.125 * size(blocks[0]));
    QVERIFY(blocks[1].blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    QCOMPARE(blocks[1].blockFormat().topMargin(), 0.3 * size(blocks[0]));
    QCOMPARE(lineSpacing(blocks[2]), 0.25 * 15);
    const qreal listTop = blocks[4].blockFormat().topMargin();
    QVERIFY(blocks[3].textList() && blocks[4].textList());
    QCOMPARE(listTop, 0.25 * 15);
    QCOMPARE(lineSpacing(blocks[5]), 0.125 * size(blocks[5]));
}
