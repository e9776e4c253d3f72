#include "chat/markdown_content.h"
#include "chat/markdown_stream_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace quillora;

using Kind = MarkdownBlock::Kind;
Q_DECLARE_METATYPE(QList<MarkdownBlock::Kind>)

namespace {

QList<Kind> kinds(const MarkdownContent &c)
{
    QList<Kind> out;
    for (const MarkdownBlock &b : c.blocks())
        out << b.kind;
    return out;
}

// Documents whose block structure changes as later lines arrive: each one puts a block that
// spans the boundary between the final blocks and the re-parsed tail at risk.
const char *const kStreamDocuments[] = {
    "# Title\n\nFirst paragraph\ncontinues here.\n\nSecond paragraph.\n\n- one\n- two\n\n- three, "
    "now loose\n\nAfter the list.\n",
    "Intro.\n\n```python\ndef f(x):\n\n    return x\n\n\n# not a heading\n```\n\nAfter the "
    "code.\n\n~~~\nunclosed fence runs to the end\n\n- not a list\n",
    "Para one.\n\nSetext heading\n===\n\nAnother\n---\n\nText\n-\n\n***\n\nend\n",
    "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n\nheader only\n| x |\n|---|\n\ntext after\n",
    "> quoted\nlazy continuation\n\n> second quote\n\n-not a list item\n\n1. first\n2. second\n\n  "
    " indented continuation\n\n10) other style\n",
    "Text with [a link][ref] and [another].\n\nMore text.\n\n[ref]: "
    "https://example.com/ref\n[another]: https://example.com/other\n",
    "<div>\nraw block\n</div>\n\nInline <b>bold</b> and <script>alert(1)</script> end.\n\n    "
    "indented code\n    more\n\nplain\n",
    "1. item\n\n   ```js\n   let a = 1;\n\n   let b = 2;\n   ```\n2. next\n\n- [ ] task\n- [x] "
    "done\n\n~~struck~~ www.example.com and https://example.org.\n",
    "Windows lines\r\nstill one paragraph\r\n\r\n- a\r\n- b\r\n\r\nend\r\n",
    "中文段落，包含**粗体**和`代码`。\n\n## 二级标题\n\n- 第一项\n- 第二项\n\n```\n代码块\n```\n",
};

using Handed = QList<std::pair<QString, MarkdownContent>>;

// The code of a content's last block as it stood when the content was handed out, with the
// character its storage held after it (a null where that storage ends).
struct HeldCode
{
    qsizetype length = 0; // of the text the content stands for
    QString code; // shares the content's storage
    QString copy;
    QChar after;
};

// Streams an answer as the engine appends it, a chunk at a time: each text with the content
// the parser handed out for it.
Handed streamInChunks(MarkdownStreamParser &parser, const QString &answer, qsizetype chunk,
    QList<HeldCode> *held = nullptr)
{
    Handed handed;
    QString text;
    for (qsizetype at = 0; at < answer.size(); at += chunk) {
        text += QStringView(answer).sliced(at, std::min(chunk, answer.size() - at));
        handed.append({text, parser.extend(text)});
        const MarkdownContent &content = handed.last().second;
        if (!held)
            continue;
        HeldCode h {parser.contentLength(), {}, {}, {}};
        if (content.blockCount() > 0) {
            h.code = content.block(content.blockCount() - 1).code;
            h.copy = QString(h.code.constData(), h.code.size());
            // Storage holds one character more than its text, for the terminating null.
            h.after = h.code.constData()[h.code.size()];
        }
        held->append(h);
    }
    return handed;
}

// Nothing later updates add is written into storage a content handed out shares (a worker may
// be reading it): neither its characters nor the one after them changed.
void verifyHeldCodeUnchanged(const QList<HeldCode> &held)
{
    for (qsizetype i = 0; i < held.size(); ++i) {
        const HeldCode &h = held[i];
        if (h.code.isEmpty())
            continue;
        QVERIFY2(h.code == h.copy, qPrintable(u"update %1"_qs.arg(i)));
        QVERIFY2(h.code.constData()[h.code.size()] == h.after,
            qPrintable(u"update %1: storage written after its %2 characters"_qs.arg(i).arg(
                h.code.size())));
    }
}

// Where the storage a byte array shares ends.
const char *storageEnd(QByteArray bytes)
{
    const QByteArray::DataPointer &data = bytes.data_ptr();
    return data.data() - data.freeSpaceAtBegin() + data.constAllocatedCapacity();
}

} // namespace

class TstMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockKinds_data();
    void blockKinds();
    void codeBlockKeepsLiteralAndLanguage();
    void pastDepthOrLengthShowsAsWritten_data();
    void pastDepthOrLengthShowsAsWritten();
    void pastDepthReadsWhereBlocksEnd_data();
    void pastDepthReadsWhereBlocksEnd();
    void unsafeContentIsDropped_data();
    void unsafeContentIsDropped();
    void streamingEqualsFullParse_data();
    void streamingEqualsFullParse();
    void streamingTrimmedTextEqualsFullParse();
    void streamingGeneratedDocumentsEqualFullParse();
    void textThatDoesNotExtendIsParsedWhole();
    void chunkCostStaysBounded();
    void referenceDefinitionMakesEarlierTextLinks();
    void emptyTextHasNoBlocks();
    void stableBlocksAreSharedAcrossUpdates();
    void tableCellsWithAlignment();
    void picturesAreListedAndLeftOutOfRichText_data();
    void picturesAreListedAndLeftOutOfRichText();
    void taskItemsCarryTheirState_data();
    void taskItemsCarryTheirState();
    void finishedAnswerMakesItsHtmlOnDemand_data();
    void finishedAnswerMakesItsHtmlOnDemand();
    void finishLetsGoOfTheStreamedBlocks();
    void longTailParsesOnTheWorker_data();
    void longTailParsesOnTheWorker();
    void openCodeBlockReadsOnLikeAWholeParse_data();
    void openCodeBlockReadsOnLikeAWholeParse();
    void growingCodeBlockIsNotParsedAgain();
    void growingCodeBlockChangesNoContentHandedOut_data();
    void growingCodeBlockChangesNoContentHandedOut();
    void finishParsesOnlyTextNotYetSeen_data();
    void finishParsesOnlyTextNotYetSeen();
    void growingBlockShownAsWrittenChangesNoContentHandedOut_data();
    void growingBlockShownAsWrittenChangesNoContentHandedOut();
    void finalBlocksOfAnUpdateShareTheirLines();
    void streamedTextKeepsLittleRoom_data();
    void streamedTextKeepsLittleRoom();
};

void TstMarkdown::blockKinds_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QList<Kind>>("expected");
    QTest::newRow("paragraphs") << QStringLiteral("a\n\nb")
                                << QList<Kind> {Kind::Paragraph, Kind::Paragraph};
    QTest::newRow("heading then list")
        << QStringLiteral("## H\n- a\n- b") << QList<Kind> {Kind::Heading, Kind::List};
    QTest::newRow("fenced code") << QStringLiteral("```\nx\n```") << QList<Kind> {Kind::CodeBlock};
    QTest::newRow("table") << QStringLiteral("|a|b|\n|-|-|\n|1|2|") << QList<Kind> {Kind::Table};
    QTest::newRow("quote and rule")
        << QStringLiteral("> q\n\n---") << QList<Kind> {Kind::BlockQuote, Kind::ThematicBreak};
    QTest::newRow("raw HTML block leaves nothing")
        << QStringLiteral("<div>x</div>\n\ntext") << QList<Kind> {Kind::Paragraph};
}

void TstMarkdown::blockKinds()
{
    QFETCH(QString, markdown);
    QFETCH(QList<Kind>, expected);
    QCOMPARE(kinds(MarkdownContent::parse(markdown)), expected);
}

void TstMarkdown::codeBlockKeepsLiteralAndLanguage()
{
    const QString markdown
        = QStringLiteral("## 标题\n\n```cpp linenos\nint main() { return 1 < 2; }\n```\n");
    const MarkdownContent c = MarkdownContent::parse(markdown);
    QCOMPARE(c.blockCount(), 2);
    QCOMPARE(c.block(0).level, 2);
    QCOMPARE(c.block(0).sourceIn(markdown), QStringLiteral("## 标题"));
    const MarkdownBlock &code = c.block(1);
    QCOMPARE(code.language, QStringLiteral("cpp"));
    QCOMPARE(code.code, QStringLiteral("int main() { return 1 < 2; }\n"));
    QVERIFY(code.htmlText().contains(QStringLiteral("1 &lt; 2")));
    QCOMPARE(code.sourceIn(markdown),
        QStringLiteral("```cpp linenos\nint main() { return 1 < 2; }\n```"));
}

// Past a reading depth or length a block shows its lines as written, as plain text.
void TstMarkdown::pastDepthOrLengthShowsAsWritten_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("htmlHolds");
    const int deepest = markdown_detail::kMaxNesting;
    QTest::newRow("quotes at the reading depth stay quotes") << QString(deepest, u'>')
            + QStringLiteral(" deep") << Kind::BlockQuote << QStringLiteral("<blockquote>");
    QTest::newRow("one quote deeper shows its lines")
        << QString(deepest + 1, u'>') + QStringLiteral(" <b>deep</b>\nnext") << Kind::CodeBlock
        << QStringLiteral("<pre><code>") + QString(deepest + 1, u'>').toHtmlEscaped()
            + QStringLiteral(" &lt;b&gt;deep&lt;/b&gt;\nnext\n</code></pre>");
    QTest::newRow("line ends of every kind become line feeds")
        << QString(deepest + 1, u'>') + QStringLiteral(" a & \"b\"\r\nc\rd\r\ne") << Kind::CodeBlock
        << QStringLiteral(" a &amp; &quot;b&quot;\nc\nd\ne\n</code></pre>");
    QTest::newRow("a hundred thousand quotes show their lines")
        << QString(100'000, u'>') + QStringLiteral(" x") << Kind::CodeBlock
        << QStringLiteral("&gt;&gt;&gt; x\n</code></pre>");
    QTest::newRow("a hundred thousand quotes on a line that ends")
        << QString(100'000, u'>') + QStringLiteral(" x\n") << Kind::CodeBlock
        << QStringLiteral("&gt;&gt;&gt; x\n</code></pre>");
    QTest::newRow("a hundred thousand list markers on a line show their line")
        << QStringLiteral("- ").repeated(100'000) + QStringLiteral("x") << Kind::CodeBlock
        << QStringLiteral("- - x\n</code></pre>");
    QString list;
    for (int level = 0; level < deepest; ++level)
        list += QString(level * 2, u' ') + QStringLiteral("- item\n");
    QTest::newRow("lists nested past the depth show their lines")
        << list << Kind::CodeBlock << QStringLiteral("\n  - item\n");
    // Longer than the length, so that its first kMaxParagraph characters are all text.
    const QString paragraph
        = QStringLiteral("*word* ").repeated(markdown_detail::kMaxParagraph / 7 + 1);
    QTest::newRow("a paragraph at the length keeps its look") << paragraph.first(
        markdown_detail::kMaxParagraph) << Kind::Paragraph << QStringLiteral("<em>word</em>");
    QTest::newRow("a longer paragraph shows its lines")
        << paragraph + QStringLiteral("*word*") << Kind::CodeBlock
        << QStringLiteral("<pre><code>*word* *word*");
}

void TstMarkdown::pastDepthOrLengthShowsAsWritten()
{
    QFETCH(QString, markdown);
    QFETCH(Kind, kind);
    QFETCH(QString, htmlHolds);
    const MarkdownContent c = MarkdownContent::parse(markdown);
    QCOMPARE(c.blockCount(), 1);
    QCOMPARE(c.block(0).kind, kind);
    QVERIFY2(
        c.block(0).htmlText().contains(htmlHolds), qPrintable(c.block(0).htmlText().left(300)));
    if (kind == Kind::CodeBlock) {
        const MarkdownBlock &b = c.block(0);
        QString lines = b.sourceIn(markdown);
        lines.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
        QCOMPARE(b.code, lines + u'\n');
        // A long block holds its code once, at its size, and makes its escaped HTML when asked.
        QCOMPARE(b.code.capacity(), b.code.size());
        QVERIFY(b.storedHtml().isNull());
        QCOMPARE(b.htmlSize(), b.htmlUtf8().size());
        QCOMPARE(b.htmlText(), u"<pre><code>"_qs + b.code.toHtmlEscaped() + u"</code></pre>\n"_qs);
    }
    // The stream gives the same, and so does the finished answer making its HTML on demand.
    MarkdownStreamParser parser;
    for (qsizetype at = 0; at < markdown.size(); at += 4096)
        parser.extend(markdown.left(at));
    const MarkdownContent done = parser.finish(markdown);
    QVERIFY(done == c);
    QCOMPARE(parser.content().block(0).htmlText(), c.block(0).htmlText());
    if (kind == Kind::CodeBlock) {
        // Where the finished text holds the code as it stands, the block reads it there.
        const MarkdownBlock &b = done.block(0);
        const bool asIs = QStringView(markdown).mid(b.sourceStart, b.code.size()) == b.code;
        QCOMPARE(b.code.constData() == markdown.constData() + b.sourceStart, asIs);
    }
}

void TstMarkdown::unsafeContentIsDropped_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("script block") << QStringLiteral("<script>alert(1)</script>\n\nok")
                                  << QStringList {u"<p>ok</p>"_qs}
                                  << QStringList {u"script"_qs, u"<!--"_qs};
    QTest::newRow("inline tags") << QStringLiteral("a <img src=x onerror=alert(1)> <b>b</b>")
                                 << QStringList {u"a "_qs, u"b"_qs}
                                 << QStringList {u"<img"_qs, u"<b>"_qs, u"onerror"_qs};
    QTest::newRow("https link kept")
        << QStringLiteral("[x](https://example.com/a)")
        << QStringList {u"<a href=\"https://example.com/a\">x</a>"_qs} << QStringList {};
    QTest::newRow("javascript link keeps only its text")
        << QStringLiteral("[click](javascript:alert(1))") << QStringList {u"click"_qs}
        << QStringList {u"<a"_qs, u"javascript"_qs};
    QTest::newRow("own URL scheme is not a link")
        << QStringLiteral("[login](quillora://login?token=x)") << QStringList {u"login"_qs}
        << QStringList {u"<a"_qs, u"quillora:"_qs};
    QTest::newRow("mail and relative links are text")
        << QStringLiteral("[m](mailto:a@b.c) [r](../etc/passwd) a@b.c")
        << QStringList {u"m"_qs, u"r"_qs} << QStringList {u"<a"_qs};
    QTest::newRow("bare web address becomes an http link")
        << QStringLiteral("see www.example.com now")
        << QStringList {u"href=\"http://www.example.com\""_qs} << QStringList {};
    QTest::newRow("https image kept")
        << QStringLiteral("![cat](https://example.com/c.png)")
        << QStringList {u"<img src=\"https://example.com/c.png\" alt=\"cat\""_qs} << QStringList {};
    QTest::newRow("data image kept")
        << QStringLiteral("![dot](data:image/png;base64,iVBORw0KGgo=)")
        << QStringList {u"src=\"data:image/png;base64,iVBORw0KGgo=\""_qs} << QStringList {};
    QTest::newRow("SVG data image keeps its description only")
        << QStringLiteral("![vector](data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=)")
        << QStringList {u"vector"_qs} << QStringList {u"<img"_qs, u"svg"_qs};
    QTest::newRow("file image keeps its description only")
        << QStringLiteral("![secret](file:///etc/passwd)") << QStringList {u"secret"_qs}
        << QStringList {u"<img"_qs, u"file:"_qs};
    QTest::newRow("image inside a forbidden link stays")
        << QStringLiteral("[![i](https://example.com/i.png)](ftp://example.com)")
        << QStringList {u"<img src=\"https://example.com/i.png\""_qs}
        << QStringList {u"<a"_qs, u"ftp:"_qs};
}

void TstMarkdown::unsafeContentIsDropped()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString html = MarkdownContent::parse(markdown).html();
    for (const QString &s : present)
        QVERIFY2(html.contains(s), qPrintable(html));
    for (const QString &s : absent)
        QVERIFY2(!html.contains(s, Qt::CaseInsensitive), qPrintable(html));
}

void TstMarkdown::streamingEqualsFullParse_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("seed");
    int i = 0;
    for (const char *doc : kStreamDocuments) {
        ++i;
        QTest::addRow("document %d, one character at a time", i) << QString::fromUtf8(doc) << 0;
        QTest::addRow("document %d, random chunks", i) << QString::fromUtf8(doc) << i;
    }
}

void TstMarkdown::streamingEqualsFullParse()
{
    QFETCH(QString, document);
    QFETCH(int, seed);
    QRandomGenerator rng {quint32(seed)};
    MarkdownStreamParser parser;
    // A caller that only appends may say so; the result is the same.
    MarkdownStreamParser appending;
    qsizetype at = 0;
    while (at < document.size()) {
        at = qMin(document.size(), at + (seed == 0 ? 1 : 1 + rng.bounded(12)));
        const QString prefix = document.left(at);
        const MarkdownContent &streamed = parser.update(prefix);
        const MarkdownContent full = MarkdownContent::parse(prefix);
        QVERIFY2(appending.extend(prefix) == full,
            qPrintable(QStringLiteral("extended to %1 characters").arg(at)));
        if (!(streamed == full)) {
            qWarning().noquote() << "prefix:" << prefix;
            qWarning().noquote() << "streamed:" << streamed.html();
            qWarning().noquote() << "full:" << full.html();
        }
        QVERIFY2(streamed == full, qPrintable(QStringLiteral("after %1 characters").arg(at)));
    }
}

// The answer row shows its text trimmed at both ends, so the parser sees the trailing blank
// lines only once more text follows them.
void TstMarkdown::streamingTrimmedTextEqualsFullParse()
{
    for (const char *doc : kStreamDocuments) {
        const QString document = QString::fromUtf8(doc);
        MarkdownStreamParser parser;
        for (qsizetype at = 1; at <= document.size(); ++at) {
            const QString shown = document.left(at).trimmed();
            QVERIFY2(parser.update(shown) == MarkdownContent::parse(shown), qPrintable(shown));
        }
    }
}

// Documents stitched from lines that open, continue and close blocks in every order, streamed
// in random chunks: a cut in the wrong place shows up as a difference from the full parse.
void TstMarkdown::streamingGeneratedDocumentsEqualFullParse()
{
    static const char *const lines[] = {
        "",
        "",
        "",
        "text line",
        "more **bold** text",
        "- item",
        "* other item",
        "1. first",
        "2) second",
        "   indented continuation",
        "    code by indent",
        "```",
        "```python",
        "~~~",
        "> quoted",
        ">",
        "# heading",
        "===",
        "---",
        "***",
        "| a | b |",
        "|---|---|",
        "| 1 | 2 |",
        "<div>",
        "</div>",
        "[x]: https://example.com",
        "see [x] and www.example.com",
        "~~gone~~",
        "\t- nested",
        "  - nested item",
        "- [ ] task",
    };
    QRandomGenerator rng(20261221);
    for (int doc = 0; doc < 300; ++doc) {
        QString text;
        const int count = 4 + rng.bounded(16);
        for (int i = 0; i < count; ++i) {
            text += QString::fromUtf8(lines[rng.bounded(int(std::size(lines)))])
                        .replace(u"\\t"_qs, u"\t"_qs);
            text += u'\n';
        }
        MarkdownStreamParser parser;
        MarkdownStreamParser appending;
        qsizetype at = 0;
        while (at < text.size()) {
            at = qMin(text.size(), at + 1 + rng.bounded(9));
            const QString prefix = text.left(at);
            const MarkdownContent full = MarkdownContent::parse(prefix);
            if (!(parser.update(prefix) == full) || !(appending.extend(prefix) == full))
                QFAIL(qPrintable(
                    u"document %1 differs after %2 characters:\n"_qs.arg(doc).arg(at) + prefix));
        }
    }
}

void TstMarkdown::textThatDoesNotExtendIsParsedWhole()
{
    MarkdownStreamParser parser;
    QString text;
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("paragraph %1\n\n").arg(i);
    parser.update(text);
    const QString edited = QStringLiteral("# replaced\n\n") + text.sliced(12);
    QCOMPARE(parser.update(edited), MarkdownContent::parse(edited));
    QCOMPARE(parser.lastParsedLength(), edited.size());
    QCOMPARE(parser.update(u"short"_qs), MarkdownContent::parse(u"short"_qs));
}

void TstMarkdown::chunkCostStaysBounded()
{
    // A long answer of paragraphs, lists and code arrives in small chunks; each update parses
    // only the tail, however long the answer has grown.
    QString answer;
    for (int i = 0; i < 200; ++i) {
        answer += QStringLiteral("Paragraph %1 with some **bold** words and `code`.\n\n").arg(i);
        if (i % 10 == 0)
            answer += QStringLiteral("```\nline one\n\nline two\n```\n\n- a\n- b\n\n");
    }
    MarkdownStreamParser parser;
    qsizetype longest = 0;
    for (qsizetype at = 7; at <= answer.size(); at += 7) {
        parser.update(answer.left(at));
        if (at > answer.size() / 2)
            longest = qMax(longest, parser.lastParsedLength());
    }
    QVERIFY2(longest < 200, qPrintable(QString::number(longest)));
    QCOMPARE(parser.update(answer), MarkdownContent::parse(answer));
}

void TstMarkdown::referenceDefinitionMakesEarlierTextLinks()
{
    MarkdownStreamParser parser;
    QString text = QStringLiteral("See [docs].\n\nOne.\n\nTwo.\n\nThree.\n\n");
    parser.update(text);
    QVERIFY(!parser.content().html().contains(u"<a"_qs));
    text += QStringLiteral("[docs]: https://example.com/docs\n");
    QVERIFY(
        parser.update(text).html().contains(u"<a href=\"https://example.com/docs\">docs</a>"_qs));
}

void TstMarkdown::emptyTextHasNoBlocks()
{
    MarkdownStreamParser parser;
    QVERIFY(parser.update(QString()).isEmpty());
    QVERIFY(MarkdownContent::parse(QString()).isEmpty());
    QVERIFY(MarkdownContent::parse(u"   \n\n"_qs).isEmpty());
    // Present-but-empty differs from absent for the row; both are still equal as content.
    QCOMPARE(MarkdownContent::parse(QString()), MarkdownContent());
}

void TstMarkdown::stableBlocksAreSharedAcrossUpdates()
{
    QString answer;
    for (int i = 0; i < 300; ++i)
        answer += QStringLiteral("Paragraph %1 with **bold** words.\n\n").arg(i);
    MarkdownStreamParser parser;
    MarkdownContent previous;
    for (qsizetype at = 11; at <= answer.size(); at += 11) {
        const MarkdownContent current = parser.extend(answer.left(at));
        // What was stable stays so, held in the very same segments: a view keeps those blocks.
        QVERIFY(current.stableBlockCount() >= previous.stableBlockCount());
        for (qsizetype s = 0; s < previous.segments().size(); ++s) {
            if (previous.segments().at(s)->size() == MarkdownContent::kSegmentSize)
                QCOMPARE(current.segments().at(s).get(), previous.segments().at(s).get());
        }
        QCOMPARE(current.stableBlockCount() + current.tail().size(), current.blockCount());
        previous = current;
    }
    QVERIFY(previous.stableBlockCount() > 4 * MarkdownContent::kSegmentSize);
    QVERIFY(previous.tail().size() <= 3);
    QCOMPARE(previous.blockAt(0).htmlText(),
        QStringLiteral("<p>Paragraph 0 with <strong>bold</strong> words.</p>\n"));
    QCOMPARE(previous.blockAt(previous.blockCount()), MarkdownBlock());
    QCOMPARE(previous.blockAt(-1), MarkdownBlock());
}

void TstMarkdown::tableCellsWithAlignment()
{
    const MarkdownContent content = MarkdownContent::parse(QStringLiteral(
        "| 名称 | 数量 | 说明 | x |\n|:---|:---:|---:|---|\n| *苹果* | 1 | "
        "[红](https://example.org/r) |\n| 香蕉 | 2 | ![p](https://example.org/p.png) 黄 | y |\n"));
    QCOMPARE(content.blockCount(), 1);
    const MarkdownBlock table = content.block(0);
    QCOMPARE(table.kind, Kind::Table);
    QCOMPARE(table.tableAlignments(),
        (QList<Qt::Alignment> {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::Alignment()}));
    QCOMPARE(table.tableRows().size(), 3);
    QCOMPARE(table.tableRows().at(0), (QStringList {u"名称"_qs, u"数量"_qs, u"说明"_qs, u"x"_qs}));
    // A short row is filled up to the header's width; cells hold inline HTML only.
    QCOMPARE(table.tableRows().at(1),
        (QStringList {u"<em>苹果</em>"_qs, u"1"_qs, u"<a href=\"https://example.org/r\">红</a>"_qs,
            QString()}));
    QCOMPARE(table.tableRows().at(2).at(2), u" 黄"_qs);
    QCOMPARE(table.images(), (QList<MarkdownImage> {{u"https://example.org/p.png"_qs, u"p"_qs}}));
}

void TstMarkdown::picturesAreListedAndLeftOutOfRichText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("alts");
    QTest::newRow("paragraph with two")
        << u"看 ![一只 **猫**](https://example.org/c.png) 和 ![](data:image/png;base64,AAAA) 。"_qs
        << QStringList {u"https://example.org/c.png"_qs, u"data:image/png;base64,AAAA"_qs}
        << QStringList {u"一只 猫"_qs, QString()};
    QTest::newRow("inside a link")
        << u"[![logo](https://example.org/l.png)](https://example.org)"_qs
        << QStringList {u"https://example.org/l.png"_qs} << QStringList {u"logo"_qs};
    QTest::newRow("in a quote") << u"> ![q](https://example.org/q.png)"_qs
                                << QStringList {u"https://example.org/q.png"_qs}
                                << QStringList {u"q"_qs};
    QTest::newRow("refused address keeps only its text")
        << u"![秘密](file:///etc/passwd)"_qs << QStringList {} << QStringList {};
    QTest::newRow("no pictures") << u"plain *text*"_qs << QStringList {} << QStringList {};
}

void TstMarkdown::picturesAreListedAndLeftOutOfRichText()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, alts);
    const MarkdownBlock block = MarkdownContent::parse(markdown).block(0);
    QStringList gotUrls, gotAlts;
    for (const MarkdownImage &image : block.images()) {
        gotUrls << image.url;
        gotAlts << image.alt;
    }
    QCOMPARE(gotUrls, urls);
    QCOMPARE(gotAlts, alts);
    QCOMPARE(block.htmlText().contains(u"<img"_qs), !urls.isEmpty());
    QVERIFY2(
        !block.htmlWithoutImages().contains(u"<img"_qs), qPrintable(block.htmlWithoutImages()));
}

void TstMarkdown::taskItemsCarryTheirState_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("items"); // "x text" done, "o text" open, "- text" no task
    QTest::newRow("done and open")
        << u"- [x] 已完成\n- [ ] 未完成\n"_qs << QStringList {u"x 已完成"_qs, u"o 未完成"_qs};
    QTest::newRow("upper-case mark, numbered")
        << u"1. [X] one\n2. [ ] two\n"_qs << QStringList {u"x one"_qs, u"o two"_qs};
    QTest::newRow("mixed with a plain item")
        << u"- [ ] task\n- plain\n"_qs << QStringList {u"o task"_qs, u"- plain"_qs};
    QTest::newRow("plain list has none") << u"- a\n- b\n"_qs << QStringList {};
    QTest::newRow("brackets in text are no marker") << u"- a [x] b\n"_qs << QStringList {};
}

void TstMarkdown::taskItemsCarryTheirState()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, items);
    const MarkdownBlock list = MarkdownContent::parse(markdown).block(0);
    QCOMPARE(list.kind, Kind::List);
    QStringList got;
    for (const MarkdownListItem &item : list.taskItems()) {
        QVERIFY2(!item.html.contains(u"<input"_qs), qPrintable(item.html));
        const QString mark = !item.task ? u"-"_qs : item.checked ? u"x"_qs : u"o"_qs;
        got << mark + u' '
                + QString(item.html).remove(QRegularExpression(u"<[^>]*>|\\n"_qs)).trimmed();
    }
    QCOMPARE(got, items);
}

QTEST_GUILESS_MAIN(TstMarkdown)
#include "tst_markdown.moc"

void TstMarkdown::finishedAnswerMakesItsHtmlOnDemand_data()
{
    QTest::addColumn<QString>("document");
    int i = 0;
    for (const char *doc : kStreamDocuments)
        QTest::addRow("document %d", ++i) << QString::fromUtf8(doc);
    QTest::newRow("links to a definition further down")
        << QStringLiteral("See [docs][d].\n\nplain\n\n[d]: https://example.com/docs\n");
}

// A complete answer's blocks make their HTML from their own lines, and show exactly what the
// whole text parsed at once shows; a block whose lines alone would show something else (a link
// to a definition elsewhere) keeps its HTML.
void TstMarkdown::finishedAnswerMakesItsHtmlOnDemand()
{
    QFETCH(QString, document);
    MarkdownStreamParser parser;
    for (qsizetype at = 1; at < document.size(); at += 7)
        parser.extend(document.left(at));
    const MarkdownContent finished = parser.finish(document);
    const MarkdownContent full = MarkdownContent::parse(document);

    QVERIFY(finished == full);
    QCOMPARE(finished.html(), full.html());
    qsizetype onDemand = 0;
    for (qsizetype i = 0; i < finished.blockCount(); ++i) {
        const MarkdownBlock &block = finished.block(i);
        QCOMPARE(block.htmlText(), full.block(i).htmlText());
        QCOMPARE(block.htmlSize(), full.block(i).htmlSize());
        QCOMPARE(block.htmlWithoutImages(), full.block(i).htmlWithoutImages());
        if (block.makesHtmlOnDemand()) {
            ++onDemand;
            QVERIFY(block.storedHtml().isNull());
        } else {
            QCOMPARE(block.storedHtml(), full.block(i).storedHtml());
        }
        const bool linksElsewhere = block.sourceIn(document).contains(u"]["_qs)
            || block.sourceIn(document).contains(u"[another]"_qs);
        QCOMPARE(block.makesHtmlOnDemand(), !linksElsewhere);
    }
    QVERIFY(onDemand > 0);
}

void TstMarkdown::pastDepthReadsWhereBlocksEnd_data()
{
    QTest::addColumn<QString>("markdown");
    // Each block's kind, first line and line count.
    QTest::addColumn<QList<Kind>>("kinds");
    QTest::addColumn<QList<int>>("firstLines");
    QTest::addColumn<QList<int>>("lineCounts");
    const QString deep = QString(markdown_detail::kMaxNesting + 8, u'>');
    const QString atDepth = QString(markdown_detail::kMaxNesting, u'>');
    // A long cell, past the window a worker would parse.
    const QString cell = u" a"_qs + QString(MarkdownStreamParser::kBackgroundWindow + 4000, u'c');
    QTest::newRow("a hundred thousand quotes on a line")
        << QString(100'000, u'>') + u" deep\n"_qs << QList<Kind> {Kind::CodeBlock} << QList<int> {0}
        << QList<int> {1};
    // A table is no paragraph: the line after it is not one of its lines. A head whose cells
    // the delimiter row does not match leaves a paragraph that takes it.
    const auto headed = [&](const char *name, const QString &head, const QString &delimiter,
                            bool table) {
        QTest::newRow(name) << deep + cell + head + u'\n' + atDepth + delimiter + u"\nlazy\n"_qs
                            << (table ? QList<Kind> {Kind::CodeBlock, Kind::Paragraph}
                                      : QList<Kind> {Kind::CodeBlock})
                            << (table ? QList<int> {0, 2} : QList<int> {0})
                            << (table ? QList<int> {2, 1} : QList<int> {3});
    };
    headed("a table's head past the depth ends its quote", u" | b"_qs, u" |---|---|"_qs, true);
    headed(
        "an escaped pipe leaves a paragraph that goes on", u" \\| b"_qs, u" |---|---|"_qs, false);
    headed("a run of pipes counts every cell", u" ||||| b"_qs, u" |-|-|-|-|-|-|"_qs, true);
    headed("a run of pipes one cell short of the delimiter row", u" |||| b"_qs,
        u" |-|-|-|-|-|-|"_qs, false);
}

// Of a line past the reading depth only what says where its block ends is read, so a long one
// costs no parse to wait for, while its block ends where a whole reading ends it.
void TstMarkdown::pastDepthReadsWhereBlocksEnd()
{
    QFETCH(QString, markdown);
    QFETCH(QList<Kind>, kinds);
    QFETCH(QList<int>, firstLines);
    QFETCH(QList<int>, lineCounts);
    const MarkdownContent c = MarkdownContent::parse(markdown);
    QCOMPARE(c.blockCount(), kinds.size());
    const QStringList lines = markdown.split(u'\n');
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const MarkdownBlock &b = c.block(i);
        QCOMPARE(b.kind, kinds[i]);
        QCOMPARE(b.asWritten, i == 0);
        const QString expected = lines.mid(firstLines[i], lineCounts[i]).join(u'\n');
        QCOMPARE(b.sourceStart, markdown.indexOf(expected));
        QCOMPARE(b.sourceIn(markdown), expected);
    }
    MarkdownStreamParser parser;
    parser.extend(markdown.first(10));
    QVERIFY(parser.extend(markdown) == c);
    QVERIFY(!parser.parsing());
    QCOMPARE(parser.contentLength(), markdown.size());
}

// While the answer grows, the blocks no further text can change keep their lines in UTF-8
// rather than their HTML (which is larger) and show what the whole text parsed at once shows.
// After the last update the parser holds no block of its own, so what the streamed blocks kept
// is freed with the row's earlier content; the finished blocks share the answer's text.
void TstMarkdown::longTailParsesOnTheWorker_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("background");
    // The second half only reads on in a code block whose fence is open: no parse to wait for.
    QTest::addColumn<bool>("openFence");
    const QString code
        = QStringLiteral("```js\n") + QString(200'000, u'x') + QStringLiteral("\n```\n");
    QTest::newRow("long code block")
        << QStringLiteral("Intro.\n\n") + code + QStringLiteral("\nAfter.\n\nEnd.\n") << true
        << true;
    // Of quotes past the reading depth only where their block ends is read: no parse to wait
    // for. List markers past it are read whole.
    QTest::newRow("long nested quotes are read at once")
        << QString(150'000, u'>') + QStringLiteral(" deep\n") << false << false;
    QTest::newRow("long nested list markers")
        << QStringLiteral("- ").repeated(75'000) + QStringLiteral("deep\n") << true << false;
    QTest::newRow("short answer stays at once")
        << QStringLiteral("# Title\n\nA *short* answer.\n") << false << false;
}

// A long tail goes to the worker: the content answered meanwhile is that of an earlier text,
// the worker's blocks come with a later call, and what comes in the end equals the whole text
// parsed at once.
void TstMarkdown::longTailParsesOnTheWorker()
{
    QFETCH(QString, document);
    QFETCH(bool, background);
    QFETCH(bool, openFence);
    const MarkdownContent full = MarkdownContent::parse(document);
    const qsizetype half = document.size() / 2;
    MarkdownStreamParser parser;
    parser.extend(document.first(8));
    const MarkdownContent early = parser.extend(document.first(half));
    QCOMPARE(parser.parsing(), background);
    if (background) {
        QVERIFY(parser.contentLength() < half);
        QVERIFY(early == MarkdownContent::parse(document.first(8)));
        QTRY_COMPARE((parser.extend(document.first(half)), parser.contentLength()), half);
        QVERIFY(parser.content() == MarkdownContent::parse(document.first(half)));
    }
    parser.extend(document);
    QCOMPARE(parser.parsing(), background && !openFence);
    QTRY_VERIFY(parser.extend(document) == full);
    QCOMPARE(parser.contentLength(), document.size());

    // The end waits for a worker that is still busy.
    MarkdownStreamParser ending;
    ending.extend(document);
    const MarkdownContent finished = ending.finish(document);
    QVERIFY(!ending.parsing());
    QVERIFY(finished == full);
    QCOMPARE(finished.html(), full.html());
}

void TstMarkdown::openCodeBlockReadsOnLikeAWholeParse_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("closed mid-stream, text after")
        << u"Intro.\n\n```js\nlet a = \"<b>\" & 1;\n\n  ``` not a fence\n````\n```\n\nAfter **it**.\n"_qs;
    QTest::newRow("longer fence, shorter inside")
        << u"````md\n```\ninner\n```\n   ````  \n# Heading\n"_qs;
    QTest::newRow("tildes, backticks inside") << u"~~~\n```\n~~\n~~~x\n~~~\ntext\n"_qs;
    QTest::newRow("fence at the end grows into code") << u"```\na\n```x\nb\n```"_qs;
    QTest::newRow("never closed") << u"- item\n\n```python\ndef f():\n\treturn 1\n\n\n"_qs;
    QTest::newRow("indented fence") << u"  ```\n  a\n b\nc\n  ```\nd\n"_qs;
    QTest::newRow("inside a list") << u"1. x\n\n   ```\n   a\n\n   b\n   ```\nend\n"_qs;
    QTest::newRow("carriage returns") << u"```\r\na\r\nb\n```\r\nc\r\n"_qs;
    QTest::newRow("wide characters") << u"```\n代码 😀\n```\n中文\n"_qs;
    QTest::newRow("one line growing, then closed") << u"```js\nvar a=1;var b=2;\n```\nafter\n"_qs;
}

// However the text is split into two updates, and one character at a time, the streamed
// content shows what the whole text parsed at once shows.
void TstMarkdown::openCodeBlockReadsOnLikeAWholeParse()
{
    QFETCH(QString, document);
    const MarkdownContent full = MarkdownContent::parse(document);
    for (qsizetype split = 1; split < document.size(); ++split) {
        MarkdownStreamParser parser;
        const QString first = document.first(split);
        const MarkdownContent early = MarkdownContent::parse(first);
        QVERIFY2(parser.extend(first) == early, qPrintable(first));
        QCOMPARE(parser.content().html(), early.html());
        for (qsizetype more = split + 1; more <= document.size(); ++more) {
            const QString prefix = document.first(more);
            const MarkdownContent whole = MarkdownContent::parse(prefix);
            QVERIFY2(parser.extend(prefix) == whole,
                qPrintable(u"%1 then %2 characters"_qs.arg(split).arg(more)));
            QCOMPARE(parser.content().html(), whole.html());
        }
        QVERIFY(parser.content() == full);
        const MarkdownContent finished = parser.finish(document);
        QVERIFY(finished == full);
        QCOMPARE(finished.html(), full.html());
    }
}

// A long code block still arriving costs each update its new text, not the block's size.
void TstMarkdown::growingCodeBlockIsNotParsedAgain()
{
    QString answer = u"Intro.\n\n```cpp\n"_qs;
    for (int i = 0; i < 3000; ++i)
        answer += u"int value%1 = %1;\n"_qs.arg(i);
    const qsizetype codeEnd = answer.size();
    answer += u"```\n\nDone.\n"_qs;
    MarkdownStreamParser parser;
    constexpr qsizetype kChunk = 100;
    for (qsizetype at = kChunk; at < codeEnd; at += kChunk) {
        parser.extend(answer.first(at));
        QVERIFY2(parser.lastParsedLength() <= 2 * kChunk,
            qPrintable(u"%1 read at %2"_qs.arg(parser.lastParsedLength()).arg(at)));
    }
    QVERIFY(parser.extend(answer) == MarkdownContent::parse(answer));
    QVERIFY(!parser.parsing());
    QCOMPARE(parser.finish(answer).html(), MarkdownContent::parse(answer).html());
}

void TstMarkdown::growingCodeBlockChangesNoContentHandedOut_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<qsizetype>("chunk");
    QString line;
    for (int i = 0; line.size() < 40000; ++i)
        line += u"var a%1=function(b){return b+\"x%1\"/2;};"_qs.arg(i);
    QTest::newRow("one long line") << line << qsizetype(1000);
    QString lines;
    for (int i = 0; lines.size() < 40000; ++i)
        lines += u"int value%1 = %1;\n"_qs.arg(i);
    QTest::newRow("many lines, cut mid-line") << lines << qsizetype(777);
}

// While the block grows, what later updates add changes none of the contents handed out
// before, nor storage they share: each still shows its own text, its unfinished last line as a
// parse of that text ends it. The fence closing it keeps the same code.
void TstMarkdown::growingCodeBlockChangesNoContentHandedOut()
{
    QFETCH(QString, code);
    QFETCH(qsizetype, chunk);
    const QString answer = u"Intro.\n\n```js\n"_qs + code + u"\n```\n\nAfter.\n"_qs;
    const qsizetype codeEnd = answer.indexOf(u"\n```\n\n") + 1;
    MarkdownStreamParser parser;
    QList<HeldCode> held;
    const Handed handed = streamInChunks(parser, answer, chunk, &held);
    qsizetype updates = 0;
    for (const auto &[text, content] : handed) {
        if (text.size() <= answer.indexOf(u"```js\n"_qs) + 6 + 2 * chunk || text.size() > codeEnd)
            continue;
        QCOMPARE(content.block(content.blockCount() - 1).kind, Kind::CodeBlock);
        ++updates;
    }
    QVERIFY(updates > 20);
    for (const auto &[prefix, content] : handed) {
        const MarkdownContent whole = MarkdownContent::parse(prefix);
        QVERIFY2(content == whole, qPrintable(u"at %1"_qs.arg(prefix.size())));
        QCOMPARE(content.html(), whole.html());
    }
    const MarkdownContent finished = parser.finish(answer);
    QVERIFY(finished == MarkdownContent::parse(answer));
    QCOMPARE(finished.block(1).code, code + u'\n');
    verifyHeldCodeUnchanged(held);
}

void TstMarkdown::finishParsesOnlyTextNotYetSeen_data()
{
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("finished");
    QTest::addColumn<bool>("parses");
    const QString code
        = QStringLiteral("Intro.\n\n```js\n") + QString(5000, u'x') + QStringLiteral("\n```\n");
    QTest::newRow("the last update saw all of it") << code << code << false;
    QTest::newRow("text came after the last update") << code.chopped(4) << code << true;
}

// A long last block is not parsed once more at the end when the last update saw all of it.
void TstMarkdown::finishParsesOnlyTextNotYetSeen()
{
    QFETCH(QString, seen);
    QFETCH(QString, finished);
    QFETCH(bool, parses);
    MarkdownStreamParser parser;
    parser.extend(seen.first(seen.size() / 2));
    parser.extend(seen);
    const MarkdownContent done = parser.finish(finished);
    QCOMPARE(parser.lastParsedLength() > 0, parses);
    QVERIFY(done == MarkdownContent::parse(finished));
    QCOMPARE(done.html(), MarkdownContent::parse(finished).html());
}

void TstMarkdown::finishLetsGoOfTheStreamedBlocks()
{
    QString document;
    for (int i = 0; i < 3 * MarkdownContent::kSegmentSize; ++i)
        document
            += QStringLiteral("Paragraph %1 with **bold** text, `代码` and 🙂.\n\n").arg(i);
    MarkdownStreamParser parser;
    for (qsizetype at = 100; at < document.size(); at += 100)
        parser.extend(document.left(at));
    const MarkdownContent streamed = parser.extend(document);
    QVERIFY(!streamed.segments().isEmpty());
    QVERIFY(streamed.segments().first().use_count() > 1);
    // Segments hold no room to grow: a long answer has thousands of them.
    for (const MarkdownContent::Segment &segment : streamed.segments())
        QCOMPARE(segment->capacity(), segment->size());
    const MarkdownContent full = MarkdownContent::parse(document);
    QVERIFY(streamed.stableBlockCount() > MarkdownContent::kSegmentSize);
    for (qsizetype i = 0; i < streamed.stableBlockCount(); ++i) {
        const MarkdownBlock &block = streamed.block(i);
        QVERIFY(block.storedHtml().isNull());
        QCOMPARE(block.sourceUtf8(), block.sourceIn(document).toUtf8());
        // No room either: a block's lines end where the next block's start in the storage
        // they share, or where that storage ends.
        const QByteArray &lines = block.sourceUtf8();
        const bool followed = i + 1 < streamed.stableBlockCount()
            && streamed.block(i + 1).sourceUtf8().constData() == lines.constData() + lines.size();
        QVERIFY(followed || lines.constData() + lines.size() == storageEnd(lines));
        QCOMPARE(block.htmlText(), full.block(i).htmlText());
        QCOMPARE(block.htmlSize(), full.block(i).htmlSize());
    }
    QVERIFY(streamed == full);

    const QList<MarkdownBlock> streamedBlocks = streamed.blocks();
    const MarkdownContent finished = parser.finish(document);
    // The finished content holds the very segments the streamed one does, now sharing the
    // text: a row that keeps its equal streamed content keeps no lines and no second set of
    // blocks. Only the two of them hold the segments.
    QCOMPARE(finished.segments(), streamed.segments());
    for (const MarkdownContent::Segment &segment : streamed.segments())
        QCOMPARE(segment.use_count(), 2);
    QCOMPARE(finished.blockCount(), streamed.blockCount());
    for (qsizetype i = 0; i < finished.blockCount(); ++i) {
        QVERIFY(finished.block(i).makesHtmlOnDemand());
        QVERIFY(finished.block(i).sourceUtf8().isNull());
        QCOMPARE(finished.block(i).parsedText.constData(), document.constData());
        QCOMPARE(finished.block(i).htmlText(), full.block(i).htmlText());
    }
    for (qsizetype i = 0; i < streamed.stableBlockCount(); ++i)
        QVERIFY(streamed.block(i).sourceUtf8().isNull());
    // A copy taken of the blocks before keeps what it holds.
    QCOMPARE(
        streamedBlocks.first().sourceUtf8(), streamedBlocks.first().sourceIn(document).toUtf8());
    QVERIFY(finished == streamed);
    QVERIFY(finished == full);
    QCOMPARE(finished.blockAt(5).htmlText(), streamed.block(5).htmlText());
}

void TstMarkdown::growingBlockShownAsWrittenChangesNoContentHandedOut_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qsizetype>("chunk");
    QTest::newRow("quotes past the depth on one line")
        << QString(60'000, u'>') + u" deep\n"_qs << qsizetype(500);
    // Past the worker's window: the worker reads the storage while more text arrives.
    QTest::newRow("list markers past the depth, parsed on the worker")
        << u"- "_qs.repeated((MarkdownStreamParser::kBackgroundWindow + 40'000) / 2) + u"deep\n"_qs
        << qsizetype(2048);
    QTest::newRow("quotes past the depth, past the worker's window")
        << QString(MarkdownStreamParser::kBackgroundWindow + 40'000, u'>') + u" deep\n"_qs
        << qsizetype(2048);
    QTest::newRow("quotes past the depth, line by line")
        << (QString(40, u'>') + u" line\n"_qs).repeated(1200) << qsizetype(613);
    QTest::newRow("a paragraph past the length")
        << u"word *word* word\n"_qs.repeated(3000) << qsizetype(777);
    // Carriage returns become line feeds in the block's code, which so is a copy of its own.
    QTest::newRow("quotes past the depth with carriage returns")
        << (QString(40, u'>') + u" line\r\n"_qs).repeated(1000) << qsizetype(613);
}

// While a long block shown as written grows, what later updates add changes none of the
// contents handed out before, nor storage they share.
void TstMarkdown::growingBlockShownAsWrittenChangesNoContentHandedOut()
{
    QFETCH(QString, answer);
    QFETCH(qsizetype, chunk);
    MarkdownStreamParser parser;
    QList<HeldCode> held;
    const Handed handed = streamInChunks(parser, answer, chunk, &held);
    qsizetype updates = 0;
    for (qsizetype i = 0; i < handed.size(); ++i) {
        const auto &[text, content] = handed[i];
        // A content the worker has not caught up with yet stands for an earlier text.
        const MarkdownContent whole = MarkdownContent::parse(text.first(held[i].length));
        QVERIFY2(content == whole, qPrintable(u"at %1"_qs.arg(text.size())));
        if (content.blockCount() == 0 || !content.block(content.blockCount() - 1).asWritten)
            continue;
        ++updates;
        const MarkdownBlock &block = content.block(content.blockCount() - 1);
        QCOMPARE(block.codeText(), whole.block(whole.blockCount() - 1).code);
        QCOMPARE(block.htmlText(), whole.block(whole.blockCount() - 1).htmlText());
    }
    QVERIFY(updates > 40);
    const MarkdownContent finished = parser.finish(answer);
    QVERIFY(finished == MarkdownContent::parse(answer));
    verifyHeldCodeUnchanged(held);
}

void TstMarkdown::streamedTextKeepsLittleRoom_data()
{
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<bool>("shared"); // another copy holds the text before each append
    QTest::newRow("one character at a time") << qsizetype(1) << false;
    QTest::newRow("odd pieces") << qsizetype(4093) << false;
    QTest::newRow("pieces of the engine's step") << qsizetype(16 * 1024) << false;
    QTest::newRow("pieces larger than an eighth") << qsizetype(700'000) << false;
    QTest::newRow("a copy shares the text at each append") << qsizetype(16 * 1024) << true;
}

// A long answer's text holds at most an eighth more room than it fills, however it comes, in
// few moves (appending stays amortised constant), and never writes into a copy's storage.
void TstMarkdown::streamedTextKeepsLittleRoom()
{
    QFETCH(qsizetype, piece);
    QFETCH(bool, shared);
    constexpr qsizetype kLength = 5 * kSteadyGrowthFrom;
    QString answer(kLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < kLength; ++i)
        answer[i] = QChar(char16_t(u'a' + i % 26));
    QString text;
    int moves = 0;
    for (qsizetype at = 0; at < kLength; at += piece) {
        const QString copy = shared ? text : QString();
        const QChar *before = text.constData();
        appendStreamed(text, QStringView(answer).sliced(at, std::min(piece, kLength - at)));
        moves += text.constData() != before;
        if (shared) {
            QCOMPARE(copy.size(), at);
            QVERIFY(copy == QStringView(answer).first(at));
        }
        if (text.size() > kSteadyGrowthFrom)
            QVERIFY2(text.capacity() <= text.size() + text.size() / 8 + 8,
                qPrintable(u"%1 held for %2"_qs.arg(text.capacity()).arg(text.size())));
    }
    QCOMPARE(text, answer);
    // From the threshold on, a move at most each eighth the text grows: 1.125^14 > 5.
    if (!shared)
        QVERIFY2(moves <= 40, qPrintable(QString::number(moves)));
}

// The blocks one update makes final keep their lines in one storage, one after another, not
// in one allocation each: a long answer has a hundred thousand blocks.
void TstMarkdown::finalBlocksOfAnUpdateShareTheirLines()
{
    QString document;
    for (int i = 0; i < 40; ++i)
        document
            += QStringLiteral("Step %1 with *stress*, `代码` and 🙂.\n\n- a\n- b\n\n"
                              "| x | y |\n|---|---|\n| %1 | 2 |\n\n```js\nlet a = %1;\n```\n\n")
                   .arg(i);
    MarkdownStreamParser parser;
    parser.extend(document.first(10));
    parser.extend(document);
    // The blocks that update made final are the next one's stable blocks.
    document += QStringLiteral("More.\n");
    const MarkdownContent streamed = parser.extend(document);
    const qsizetype stable = streamed.stableBlockCount();
    QVERIFY2(stable > 100, qPrintable(QString::number(stable)));
    qsizetype kept = 0;
    const MarkdownBlock *previous = nullptr;
    for (qsizetype i = 0; i < stable; ++i) {
        const MarkdownBlock &block = streamed.block(i);
        if (block.sourceUtf8().isNull())
            continue;
        ++kept;
        QCOMPARE(block.sourceUtf8(), block.sourceIn(document).toUtf8());
        if (previous) {
            const QByteArray &before = previous->sourceUtf8();
            QVERIFY2(block.sourceUtf8().constData() == before.constData() + before.size(),
                qPrintable(u"block %1"_qs.arg(i)));
        }
        previous = &block;
    }
    QVERIFY(kept > stable / 2);
    const QByteArray &last = previous->sourceUtf8();
    QCOMPARE(last.constData() + last.size(), storageEnd(last));
    QVERIFY(streamed == MarkdownContent::parse(document));
    const MarkdownContent finished = parser.finish(document);
    QVERIFY(finished == MarkdownContent::parse(document));
    QCOMPARE(finished.html(), MarkdownContent::parse(document).html());
}
