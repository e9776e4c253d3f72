#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quillora {

// A picture a block names, for a view that shows it as an item of its own.
struct MarkdownImage
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString alt MEMBER alt)

public:
    QString url; // already allowed: https or a raster data: URL
    QString alt; // the description as plain text
    friend bool operator==(const MarkdownImage &, const MarkdownImage &) = default;
};

// One item of a list that holds task items.
struct MarkdownListItem
{
    Q_GADGET
    Q_PROPERTY(QString html MEMBER html)
    Q_PROPERTY(bool task MEMBER task)
    Q_PROPERTY(bool checked MEMBER checked)

public:
    QString html; // the item's content, without its marker or images
    bool task = false; // written with a "[ ]" or "[x]" marker
    bool checked = false;
    friend bool operator==(const MarkdownListItem &, const MarkdownListItem &) = default;
};

// What a view draws itself of a block, which few blocks have. None of these HTML texts holds
// an <img>: the block's pictures are listed in images instead.
struct MarkdownBlockParts : QSharedData
{
    QList<MarkdownImage> images; // every picture of the block, in order
    QList<QStringList> tableRows; // a table's cells as inline HTML; row 0 is the header
    QList<Qt::Alignment> tableAlignments; // per column: left, centre, right, or none given
    QList<MarkdownListItem> taskItems; // a list's items, when one of them is a task item
    friend bool operator==(const MarkdownBlockParts &a, const MarkdownBlockParts &b)
    {
        return a.images == b.images && a.tableRows == b.tableRows
            && a.tableAlignments == b.tableAlignments && a.taskItems == b.taskItems;
    }
};

// One top-level block of a parsed answer, ready for a view: its kind, its safe HTML and, for
// code, the literal text and language a highlighter needs.
struct MarkdownBlock
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(int level MEMBER level)
    Q_PROPERTY(QString html READ htmlText)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString language MEMBER language)

public:
    enum class Kind {
        Paragraph,
        Heading,
        CodeBlock,
        BlockQuote,
        List,
        Table,
        ThematicBreak,
        Other
    };
    Q_ENUM(Kind)

    Kind kind = Kind::Other;
    int level = 0; // heading level 1 to 6, else 0
    // The block rendered: no raw HTML, links only http(s), images http(s) or data. Kept in
    // UTF-8 as the renderer writes it, half the size of a text's characters. Null in blocks
    // that make it again from their lines when asked (parsedText or sourceUtf8).
    [[nodiscard]] const QByteArray &storedHtml() const { return m_linesKept ? none() : m_utf8; }
    void setStoredHtml(QByteArray html)
    {
        m_utf8 = std::move(html);
        m_linesKept = false;
    }
    QString code; // a code block's literal text
    QString language; // a fenced code block's language (the first word of its info text)
    // Where the block's Markdown lines stand in the text it was parsed from: a block keeps no
    // copy of them, so a long answer is not held twice over.
    qsizetype sourceStart = 0;
    qsizetype sourceLength = 0;
    // The text the block was parsed from, shared with the answer, once the answer is complete
    // and the block's HTML is made from its lines on demand: kept for every block, the HTML
    // took more memory than the answer itself. Null while the answer grows.
    QString parsedText;
    // The block's lines in UTF-8, kept instead of its HTML by a block that no further text can
    // change while the answer still grows (the growing text cannot be shared): the lines take
    // less memory than their HTML. Null otherwise. A stretch of the storage that the lines of
    // the blocks made final with it share: no null follows it.
    [[nodiscard]] const QByteArray &sourceUtf8() const { return m_linesKept ? m_utf8 : none(); }
    void setSourceUtf8(QByteArray lines)
    {
        m_utf8 = std::move(lines);
        m_linesKept = true;
    }
    qsizetype htmlLength = 0; // the size of the HTML made on demand
    // Shown as written, past a reading depth or length: its HTML is never made from its lines.
    bool asWritten = false;
    // A code block read on while it grew makes its HTML from its code and language, so the
    // code is not held a second time, escaped.
    bool htmlFromCode = false;
    // The code lacks the line break that follows its last line: it shares the growing
    // answer's code, whose last line is still arriving (codeText() adds the break).
    bool codeLineOpen = false;

private:
    // The HTML or the lines: a block keeps one of them at most, in one place.
    bool m_linesKept = false;
    QByteArray m_utf8;

public:
    // Structure a view draws itself (see MarkdownBlockParts).
    [[nodiscard]] const QList<MarkdownImage> &images() const { return parts().images; }
    [[nodiscard]] const QList<QStringList> &tableRows() const { return parts().tableRows; }
    [[nodiscard]] const QList<Qt::Alignment> &tableAlignments() const
    {
        return parts().tableAlignments;
    }
    [[nodiscard]] const QList<MarkdownListItem> &taskItems() const { return parts().taskItems; }
    // The block's own parts, to fill in.
    MarkdownBlockParts &editParts();

    [[nodiscard]] QString htmlText() const { return QString::fromUtf8(htmlUtf8()); }
    // The code as a parse of the text gives it, its last line's break included.
    [[nodiscard]] QString codeText() const { return codeLineOpen ? code + u'\n' : code; }
    [[nodiscard]] QByteArray htmlUtf8() const;
    [[nodiscard]] qsizetype htmlSize() const
    {
        return makesHtmlOnDemand() ? htmlLength : storedHtml().size();
    }
    [[nodiscard]] bool makesHtmlOnDemand() const
    {
        return storedHtml().isNull()
            && (!parsedText.isNull() || !sourceUtf8().isNull() || htmlFromCode);
    }
    // The HTML for rich text, which must never fetch: pictures left out.
    [[nodiscard]] QString htmlWithoutImages() const;
    // The block's Markdown lines as written, from the text it was parsed from.
    [[nodiscard]] QString sourceIn(QStringView text) const
    {
        return text.mid(sourceStart, sourceLength).toString();
    }

    // Blocks are equal when they show the same: a block that makes its HTML on demand equals
    // one that keeps the same HTML.
    friend bool operator==(const MarkdownBlock &a, const MarkdownBlock &b);

private:
    [[nodiscard]] static const QByteArray &none();
    [[nodiscard]] const MarkdownBlockParts &parts() const;
    // Held apart and shared by copies: most blocks have none, and a long answer has many.
    QSharedDataPointer<MarkdownBlockParts> m_parts;
};

// The parsed form of a message's Markdown (GitHub flavour: tables, strikethrough, autolinks).
// Parsing cannot fail: any text gives some content, the empty text gives no blocks.
//
// The blocks are held as shared, immutable segments plus a tail, so that the content of a
// streaming answer is copied, updated and compared in steps that do not grow with the answer.
class MarkdownContent
{
    Q_GADGET
    QML_VALUE_TYPE(markdownContent)
    Q_PROPERTY(QList<MarkdownBlock> blocks READ blocks)
    Q_PROPERTY(QString html READ html)
    Q_PROPERTY(int blockCount READ blockCount)
    Q_PROPERTY(int stableBlockCount READ stableBlockCount)

public:
    using Segment = std::shared_ptr<const QList<MarkdownBlock>>;
    static constexpr qsizetype kSegmentSize = 64;

    MarkdownContent() = default;
    explicit MarkdownContent(QList<MarkdownBlock> blocks)
        : m_tail(std::move(blocks))
    {
    }
    MarkdownContent(QList<Segment> segments, QList<MarkdownBlock> tail);

    [[nodiscard]] static MarkdownContent parse(const QString &markdown);

    [[nodiscard]] qsizetype blockCount() const { return m_headCount + m_tail.size(); }
    [[nodiscard]] const MarkdownBlock &block(qsizetype i) const;
    [[nodiscard]] bool isEmpty() const { return blockCount() == 0; }
    // The blocks a growing answer can no longer change: the next content of the same stream
    // holds them in the very same segments, so a view keeps what it made of them and only
    // looks at the blocks after them.
    [[nodiscard]] qsizetype stableBlockCount() const { return m_headCount; }
    // One block by value, for a view that reads block by block; an empty one out of range.
    Q_INVOKABLE quillora::MarkdownBlock blockAt(qsizetype i) const;
    [[nodiscard]] const QList<Segment> &segments() const { return m_segments; }
    [[nodiscard]] const QList<MarkdownBlock> &tail() const { return m_tail; }
    // A copy of every block in order (for views and tests).
    [[nodiscard]] QList<MarkdownBlock> blocks() const;
    // All blocks' HTML in order, for a view that shows one rich text.
    [[nodiscard]] QString html() const;

    friend bool operator==(const MarkdownContent &a, const MarkdownContent &b);

private:
    QList<Segment> m_segments; // each full (kSegmentSize blocks) but maybe the last
    qsizetype m_headCount = 0;
    QList<MarkdownBlock> m_tail;
};

namespace markdown_detail {

// The top-level blocks of a text, each with the offset of the line it starts on.
struct ParsedBlock
{
    MarkdownBlock block;
    qsizetype startOffset = 0;
};
// With `shareText`, the code of a block shown as written is a stretch of `text` where the text
// holds it as it stands (the line break after its last line left out while that line is still
// arriving): for a text whose storage is only ever written past its end.
QList<ParsedBlock> parseBlocks(const QString &text, bool shareText = false);

// Quotes and lists nested deeper than this inside one block, and paragraphs longer than this
// (in characters), show their lines as written, as plain text.
inline constexpr int kMaxNesting = 32;
inline constexpr qsizetype kMaxParagraph = 20000;
// How many characters of the text parseBlocks hands cmark: of lines past the reading depth it
// reads only what says where their blocks end.
qsizetype readingLength(QStringView text);

// Lets blocks that keep their HTML make it from their lines instead, keeping them in UTF-8,
// where their lines alone give the very same HTML; `text` is what their offsets stand in. The
// lines of all of them share one storage, not one a block.
void keepLinesForHtml(QList<MarkdownBlock> &blocks, QStringView text);

// Lets a block make its HTML from the complete text it was parsed from (which must not change
// from now on), sharing it, where its lines alone give the very same HTML; else it is left as
// it is. A block shown as written takes its code from the text where the text holds it as is.
void shareText(MarkdownBlock &block, const QString &text);

// The HTML of a code block from its language and code, as the renderer writes it.
QByteArray codeBlockHtml(const QString &language, QStringView code);
// Its size in UTF-8, without making it.
qsizetype codeBlockHtmlSize(const QString &language, QStringView code);
// What the code takes of it, escaped: the sum of its characters' shares, so code that grows at
// its end is counted by its new characters alone.
qsizetype escapedHtmlSize(QStringView code);

// A stretch of `text` that shares its storage instead of copying it: the whole of that storage
// lives as long as the stretch does.
QString sharedSlice(const QString &text, qsizetype from, qsizetype length);
QByteArray sharedSlice(const QByteArray &bytes, qsizetype from, qsizetype length);

// True when the text holds a line that may be a link reference definition: such a line can
// change links anywhere in the document, so nothing parsed before it stays final.
bool mayDefineReference(QStringView text);
// What one line (without its line break) is to that: a line that may be a definition
// (Defines); one that more text on it can never make one (Never); one that stays none while
// only blanks and quote markers follow (OnlyMarkers); or one that more text may make one (May).
enum class ReferenceLine { Defines, Never, OnlyMarkers, May };
ReferenceLine referenceLine(QStringView line);

// Links and images whose address may be followed or loaded.
bool isAllowedLink(const QString &url);
bool isAllowedImage(const QString &url);

} // namespace markdown_detail

} // namespace quillora

Q_DECLARE_METATYPE(quillora::MarkdownContent)
