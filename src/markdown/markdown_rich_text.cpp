/*
 * Fills a text document straight from the narrow HTML the block model writes, and leaves all other
 * HTML to the text item's own import. `parse` matches literal tags and gives up at the first thing
 * it doesn't know, before the document is touched. `build` writes the parsed blocks and runs in
 * one edit, with `space` adding margins and line distances inside it. `show` picks the wrap mode,
 * tries `build`, and on failure sets the `text` property and calls `space` afterwards.
 */
#include "markdown/markdown_rich_text.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <optional>

namespace quillora {

namespace {

struct Run
{
    QString text;
    QTextCharFormat format;
};

// `charFormat` is both the block's own character format and the one its text takes outside any
// inline element.
struct Block
{
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    QList<Run> runs;
};

// The inline elements the block model writes, each exactly as it writes it, and the character
// format the importer gives each.
enum class Inline { Emphasis, Strong, Code, Strike, Link };

struct InlineTag
{
    QLatin1StringView open;
    QLatin1StringView close;
    Inline kind;
};

// Sets only what the element itself changes, so merging it keeps the rest of the surrounding
// format: strong inside emphasis stays italic and underlined and gains weight 900.
QTextCharFormat formatOf(Inline kind)
{
    QTextCharFormat f;
    switch (kind) {
    case Inline::Emphasis:
        f.setProperty(QTextFormat::FontItalic, true);
        f.setProperty(QTextFormat::FontUnderline, true);
        f.setProperty(QTextFormat::TextUnderlineStyle, int(QTextCharFormat::SingleUnderline));
        break;
    case Inline::Strong:
        f.setProperty(QTextFormat::FontWeight, 900);
        break;
    case Inline::Code:
        // The alpha, 0x80, comes last here but first in the `#80fe5d23` of the tag.
        f.setProperty(QTextFormat::BackgroundBrush, QBrush(QColor(0xfe, 0x5d, 0x23, 0x80)));
        f.setProperty(QTextFormat::FontFamilies, QStringList {QStringLiteral("monospace")});
        break;
    case Inline::Strike:
        f.setProperty(QTextFormat::FontStrikeOut, true);
        break;
    // The colour, address and title differ from link to link, so `parse` adds them.
    case Inline::Link:
        f.setProperty(QTextFormat::FontUnderline, true);
        f.setProperty(QTextFormat::TextUnderlineStyle, int(QTextCharFormat::SingleUnderline));
        f.setProperty(QTextFormat::IsAnchor, true);
        break;
    }
    return f;
}

// Compared character for character: a tag with another attribute, order or spacing is not
// recognised and makes `parse` give up. Keep these in step with what the block model writes and
// with `formatOf`.
const InlineTag kInlineTags[] = {
    {QLatin1StringView("<em style=\"text-decoration:underline\">"), QLatin1StringView("</em>"),
        Inline::Emphasis},
    {QLatin1StringView("<strong style=\"font-weight:900\">"), QLatin1StringView("</strong>"),
        Inline::Strong},
    {QLatin1StringView("<code style=\"background-color:#80fe5d23\">"), QLatin1StringView("</code>"),
        Inline::Code},
    {QLatin1StringView("<span style=\"text-decoration:line-through\">"),
        QLatin1StringView("</span>"), Inline::Strike},
};

// The text of an attribute value or of content: the escapes cmark writes, no others.
bool appendDecoded(QString &out, QStringView text, qsizetype &at)
{
    static const std::pair<QLatin1StringView, QChar> named[] = {
        {QLatin1StringView("&amp;"), u'&'},
        {QLatin1StringView("&lt;"), u'<'},
        {QLatin1StringView("&gt;"), u'>'},
        {QLatin1StringView("&quot;"), u'"'},
        {QLatin1StringView("&#39;"), u'\''},
    };
    // Decodes once and moves `at` past the escape: "&amp;lt;" adds "&" and leaves "lt;" to be read
    // as plain text. An unknown escape moves nothing and returns false, on which the callers give
    // up.
    for (const auto &[entity, c] : named) {
        if (text.sliced(at).startsWith(entity)) {
            out += c;
            at += entity.size();
            return true;
        }
    }
    return false;
}

// An attribute value up to its closing quote, decoded.
std::optional<QString> attribute(QStringView html, qsizetype &at)
{
    QString value;
    while (at < html.size() && html.at(at) != u'"') {
        if (html.at(at) == u'<')
            return std::nullopt;
        if (html.at(at) == u'&') {
            if (!appendDecoded(value, html, at))
                return std::nullopt;
            continue;
        }
        value += html.at(at++);
    }
    // The text ran out before a closing quote.
    if (at >= html.size())
        return std::nullopt;
    ++at; // the closing quote
    return value;
}

bool skip(QStringView html, qsizetype &at, QLatin1StringView literal)
{
    // `at` moves only on a match, so callers can try one literal after another from the same
    // place. It may equal the size, where nothing matches, but must not pass it.
    if (!html.sliced(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}

std::optional<QColor> hexColor(QStringView text)
{
    // Takes `#rrggbb` alone: colour names, short forms and colours with alpha are refused.
    if (text.size() != 7 || !text.startsWith(u'#'))
        return std::nullopt;
    const QColor color = QColor::fromString(text);
    return color.isValid() ? std::optional(color) : std::nullopt;
}

std::optional<int> pixels(QStringView text)
{
    if (!text.endsWith(u"px"))
        return std::nullopt;
    bool ok = false;
    // "16px" gives 16; "1.5px" is no whole number and gives nothing.
    const int value = text.chopped(2).toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The style of a row's paragraph: "margin-top:Npx;margin-bottom:0" then, for a heading, its
// size, weight, family and colour.
bool paragraphStyle(QStringView style, Block &block, bool first)
{
    bool hasMargin = false;
    // A trailing semicolon leaves an empty last declaration, which has no colon and so refuses the
    // style.
    for (QStringView declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            return false;
        const QStringView name = declaration.first(colon);
        const QStringView value = declaration.sliced(colon + 1);
        if (name == u"margin-top") {
            const auto top = pixels(value);
            // The importer leaves a zero margin out of the first block only.
            if (!top || (*top == 0 && !first))
                return false;
            // A zero margin is left unset rather than stored as 0, since a property that is
            // present differs from one that is absent.
            if (*top != 0)
                block.format.setProperty(QTextFormat::BlockTopMargin, qreal(*top));
            hasMargin = true;
        } else if (name == u"margin-bottom") {
            if (value != u"0")
                return false;
        } else if (name == u"font-size") {
            const auto size = pixels(value);
            if (!size)
                return false;
            block.charFormat.setProperty(QTextFormat::FontPixelSize, *size);
        } else if (name == u"font-weight") {
            bool ok = false;
            const int weight = value.toInt(&ok);
            if (!ok)
                return false;
            block.charFormat.setProperty(QTextFormat::FontWeight, weight);
        } else if (name == u"font-family") {
            // Expects single quotes around at least one character: `'Inter'` is stored as Inter.
            if (value.size() < 3 || !value.startsWith(u'\'') || !value.endsWith(u'\''))
                return false;
            block.charFormat.setProperty(
                QTextFormat::FontFamilies, QStringList {value.sliced(1).chopped(1).toString()});
        } else if (name == u"color") {
            const auto color = hexColor(value);
            if (!color)
                return false;
            block.charFormat.setProperty(QTextFormat::ForegroundBrush, QBrush(*color));
        } else {
            return false;
        }
    }
    // A style that never names `margin-top` is refused, even if all it holds was understood.
    return hasMargin;
}

// The blocks of the text, or nothing when it holds anything else.
std::optional<QList<Block>> parse(QStringView html)
{
    // One block is there from the start for text outside a paragraph; a paragraph at the very
    // beginning takes its place.
    QList<Block> blocks(1);
    // Open inline elements, innermost last, with the format their text takes.
    QList<std::pair<Inline, QTextCharFormat>> open;
    bool afterSpace = true; // white space collapses, and none starts a line
    bool closed = false; // after a paragraph or divider, only another may follow
    // Returns a reference into `open` or `blocks`, so the callers that add to `open` copy the
    // format first.
    const auto format = [&]() -> const QTextCharFormat & {
        return open.isEmpty() ? blocks.last().charFormat : open.last().second;
    };
    bool newRun = true; // the format changed since the last character
    const auto text = [&]() -> QString & {
        QList<Run> &runs = blocks.last().runs;
        // A run begins when text is asked for, not when a tag is read, so tags with no text
        // between them add none.
        if (newRun || runs.isEmpty())
            runs.append({QString(), format()});
        newRun = false;
        return runs.last().text;
    };
    for (qsizetype at = 0; at < html.size();) {
        const QChar c = html.at(at);
        // Not even white space may stand between two paragraphs.
        if (c != u'<' && closed)
            return std::nullopt;
        if (c != u'<') {
            QString &out = text();
            while (at < html.size() && html.at(at) != u'<') {
                const QChar d = html.at(at);
                if (d == u'&') {
                    if (!appendDecoded(out, html, at))
                        return std::nullopt;
                    afterSpace = false;
                } else if (d == u' ' || d == u'\n' || d == u'\t' || d == u'\r') {
                    // "a \n b" becomes "a b". `afterSpace` outlives the tags, so a space before an
                    // element and another just inside it also give one. A no-break space is not
                    // among these characters and is kept.
                    if (!afterSpace)
                        out += u' ';
                    afterSpace = true;
                    ++at;
                } else {
                    out += d;
                    afterSpace = false;
                    ++at;
                }
            }
            continue;
        }
        const QStringView rest = html.sliced(at);
        bool matched = false;
        // A closing tag must match the innermost open element, so crossed elements are refused.
        // After a paragraph has closed, `open` is empty and a stray closing tag fails here as
        // well.
        for (const InlineTag &tag : kInlineTags) {
            if (!closed && rest.startsWith(tag.open)) {
                // Starts from the format in force, which is how nested elements add up.
                QTextCharFormat f = format();
                f.merge(formatOf(tag.kind));
                open.append({tag.kind, f});
                newRun = true;
                at += tag.open.size();
                matched = true;
                break;
            }
            if (rest.startsWith(tag.close)) {
                if (open.isEmpty() || open.last().first != tag.kind)
                    return std::nullopt;
                open.removeLast();
                newRun = true;
                at += tag.close.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (!closed && skip(html, at, QLatin1StringView("<a style=\"color:"))) {
            const qsizetype end = html.indexOf(u'"', at);
            const auto color = end < 0 ? std::nullopt : hexColor(html.sliced(at, end - at));
            // With no quote found, `end` is -1 and `at` becomes 0, but `color` is then empty and
            // the next check returns before `at` is used.
            at = end + 1;
            if (!color || !skip(html, at, QLatin1StringView(" href=\"")))
                return std::nullopt;
            const auto href = attribute(html, at);
            if (!href)
                return std::nullopt;
            QTextCharFormat f = format();
            f.merge(formatOf(Inline::Link));
            // Set after the merge, so a link in a coloured heading has its own colour.
            f.setProperty(QTextFormat::ForegroundBrush, QBrush(*color));
            f.setProperty(QTextFormat::AnchorHref, *href);
            if (skip(html, at, QLatin1StringView(" title=\""))) {
                const auto title = attribute(html, at);
                if (!title)
                    return std::nullopt;
                f.setProperty(QTextFormat::TextToolTip, *title);
            }
            if (!skip(html, at, QLatin1StringView(">")))
                return std::nullopt;
            open.append({Inline::Link, f});
            newRun = true;
            continue;
        }
        if (skip(html, at, QLatin1StringView("</a>"))) {
            if (open.isEmpty() || open.last().first != Inline::Link)
                return std::nullopt;
            open.removeLast();
            newRun = true;
            continue;
        }
        if (!closed && skip(html, at, QLatin1StringView("<br />"))) {
            // Stays in the same block as a line separator; white space after it is dropped, as at
            // the start of a line.
            text() += QChar::LineSeparator;
            afterSpace = true;
            continue;
        }
        // What follows are block tags, which no inline element may span.
        if (!open.isEmpty())
            return std::nullopt;
        if (skip(html, at, QLatin1StringView("<p style=\""))) {
            const qsizetype end = html.indexOf(u'"', at);
            if (end < 0)
                return std::nullopt;
            // True only if the tag stood at position 0: `at` has just moved past it. A paragraph
            // after loose text is added as a second block and leaves the text in the first.
            const bool first = at == QLatin1StringView("<p style=\"").size();
            Block block;
            if (!paragraphStyle(html.sliced(at, end - at), block, first))
                return std::nullopt;
            at = end + 1;
            if (!skip(html, at, QLatin1StringView(">")))
                return std::nullopt;
            // An empty paragraph takes a format of the importer's own.
            if (html.sliced(at).startsWith(u"</p>"))
                return std::nullopt;
            if (first)
                blocks.last() = block;
            else
                blocks.append(block);
            afterSpace = true;
            closed = false;
            newRun = true;
            continue;
        }
        if (skip(html, at, QLatin1StringView("</p>"))) {
            if (closed)
                return std::nullopt;
            closed = true;
            continue;
        }
        if (skip(html, at,
                QLatin1StringView("<hr style=\"margin-top:0;margin-bottom:0;background-color:"))) {
            const qsizetype end = html.indexOf(u'"', at);
            const auto color = end < 0 ? std::nullopt : hexColor(html.sliced(at, end - at));
            at = end + 1;
            // A divider is taken only after a closed paragraph or another divider, and leaves
            // `closed` set, so text can't follow it directly.
            if (!color || !skip(html, at, QLatin1StringView("/>")) || !closed)
                return std::nullopt;
            Block rule;
            rule.format.setProperty(QTextFormat::BackgroundBrush, QBrush(*color));
            rule.format.setProperty(QTextFormat::BlockTopMargin, qreal(0));
            rule.format.setProperty(QTextFormat::BlockBottomMargin, qreal(0));
            // `space` knows a divider by the presence of this property, whatever its value.
            rule.format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength());
            blocks.append(rule);
            newRun = true;
            continue;
        }
        return std::nullopt;
    }
    if (!open.isEmpty())
        return std::nullopt;
    // An empty text comes out as one empty block, so building from it empties the document.
    return blocks;
}

} // namespace

bool MarkdownRichText::build(QTextDocument &document, QStringView html, qreal em)
{
    // Parsed in full before the document changes, so a false return leaves it as it was.
    const auto blocks = parse(html);
    if (!blocks)
        return false;
    // As the importer fills a document: one edit, nothing to undo.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    document.clear();
    for (qsizetype i = 0; i < blocks->size(); ++i) {
        const Block &block = blocks->at(i);
        // A cleared document still has one block. The first parsed block formats that one;
        // inserting it would leave an empty line at the top.
        if (i == 0) {
            cursor.setBlockFormat(block.format);
            cursor.setBlockCharFormat(block.charFormat);
        } else {
            cursor.insertBlock(block.format, block.charFormat);
        }
        for (const Run &run : block.runs) {
            // Collapsed white space can leave a run without text, as with a lone space in an
            // element that follows a space.
            if (!run.text.isEmpty())
                cursor.insertText(run.text, run.format);
        }
    }
    // In the same edit, so the text is laid out once.
    if (em > 0)
        space(document, em);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    return true;
}

// Margins are added to those already there, so this must run once for each filling of the
// document; a second run would widen the gaps around list items and dividers again.
void MarkdownRichText::space(QTextDocument &document, qreal em)
{
    const auto fontSize = [em](const QTextBlock &block) {
        // Judged by the first stretch of text, or by the block's own format when it is empty.
        // Without a pixel size the text is taken to be `em` high.
        const QTextCharFormat format
            = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        return format.hasProperty(QTextFormat::FontPixelSize)
            ? format.intProperty(QTextFormat::FontPixelSize)
            : em;
    };
    const auto isHeading = [](const QTextBlock &block) {
        const QTextCharFormat format
            = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        // Strong text has weight 900, so a paragraph that opens with it is no heading, while a
        // heading that opens with it is still known by its block format.
        return block.charFormat().fontWeight() == QFont::DemiBold
            || format.fontWeight() == QFont::DemiBold;
    };
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    qreal headingAbove = 0; // the size of a level 2 heading just above, whose divider follows
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            // The divider under a level 2 heading stands 0.3 of the heading's em below it.
            if (headingAbove > 0)
                format.setTopMargin(format.topMargin() + 0.3 * headingAbove);
        } else if (block.textList()) {
            // List items get more room above, 4 pixels for an em of 16, but no line distance.
            format.setTopMargin(format.topMargin() + 0.25 * em);
        } else {
            const bool heading = isHeading(block);
            const qreal size = fontSize(block);
            // This is distance added between lines, not their height: 4 pixels for text of 16, and
            // 3 for a heading of 24.
            format.setLineHeight(
                (heading ? 0.125 : 0.25) * size, QTextBlockFormat::LineDistanceHeight);
        }
        const QTextBlock next = block.next();
        // Nonzero only for a heading directly followed by a divider, and set again for each block,
        // so a divider elsewhere keeps its margin.
        headingAbove = isHeading(block) && next.isValid()
                && next.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
            ? fontSize(block)
            : 0;
        cursor.setPosition(block.position());
        // Replaces the block's whole format; `format` began as a copy of it, so its other
        // properties survive.
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

bool MarkdownRichText::hasEndlessWord(QStringView html)
{
    qsizetype run = 0;
    for (const QChar c : html) {
        // Counts the HTML as it stands, tags, addresses and escapes included, so a long link
        // address can pass the limit even if its visible text is short.
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord)
            return true;
    }
    return false;
}

void MarkdownRichText::show(QQuickItem *edit, const QString &html, qreal em)
{
    if (!edit)
        return;
    // Breaking a line at a word boundary looks through the whole word for one each line, so a
    // word without end takes time that grows with its square: such a text wraps anywhere.
    edit->setProperty("wrapMode",
        hasEndlessWord(html) ? QTextOption::WrapAnywhere
                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto *document = edit->property("textDocument").value<QQuickTextDocument *>();
    // On success the item's `text` property is not set: the document has been filled behind it.
    if (document && document->textDocument() && build(*document->textDocument(), html, em))
        return;
    edit->setProperty("text", html);
    // The import has already finished its own edit, so here the spacing is a second one.
    if (document && document->textDocument() && em > 0)
        space(*document->textDocument(), em);
}

} // namespace quillora
