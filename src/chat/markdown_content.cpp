#include "chat/markdown_content.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// cmark-gfm is named weakly here: a program that never parses Markdown (the command line) does
// not load it. Every other program links markdown_library.cpp, whose references load it.
#pragma weak cmark_find_syntax_extension
#pragma weak cmark_gfm_core_extensions_ensure_registered
#pragma weak cmark_gfm_extensions_get_table_alignments
#pragma weak cmark_gfm_extensions_get_table_columns
#pragma weak cmark_gfm_extensions_get_tasklist_item_checked
#pragma weak cmark_iter_free
#pragma weak cmark_iter_get_node
#pragma weak cmark_iter_new
#pragma weak cmark_iter_next
#pragma weak cmark_node_first_child
#pragma weak cmark_node_free
#pragma weak cmark_node_get_end_line
#pragma weak cmark_node_get_fence_info
#pragma weak cmark_node_get_heading_level
#pragma weak cmark_node_get_literal
#pragma weak cmark_node_get_start_line
#pragma weak cmark_node_get_type
#pragma weak cmark_node_get_type_string
#pragma weak cmark_node_get_url
#pragma weak cmark_node_insert_before
#pragma weak cmark_node_next
#pragma weak cmark_node_unlink
#pragma weak cmark_parser_attach_syntax_extension
#pragma weak cmark_parser_feed
#pragma weak cmark_parser_finish
#pragma weak cmark_parser_free
#pragma weak cmark_parser_get_syntax_extensions
#pragma weak cmark_parser_new
#pragma weak cmark_render_html

namespace quillora {

namespace {

// Safe rendering: without CMARK_OPT_UNSAFE cmark leaves raw HTML out; we also drop the nodes,
// so not even a placeholder comment reaches the view.
constexpr int kParseOptions = CMARK_OPT_DEFAULT | CMARK_OPT_SOURCEPOS;
constexpr int kRenderOptions = CMARK_OPT_DEFAULT;

void ensureExtensions()
{
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

struct Parser
{
    cmark_parser *parser = nullptr;
    cmark_node *document = nullptr;

    explicit Parser(const QByteArray &utf8)
    {
        // A program without the library parses nothing: no document.
        if (!&cmark_parser_new)
            return;
        ensureExtensions();
        parser = cmark_parser_new(kParseOptions);
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, ext);
        }
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        document = cmark_parser_finish(parser);
    }
    ~Parser()
    {
        if (document)
            cmark_node_free(document);
        if (parser)
            cmark_parser_free(parser);
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
};

QString fromCmark(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Moves a node's children to where it stands and removes it: a forbidden link keeps its text,
// a forbidden image its description.
void unwrap(cmark_node *node)
{
    while (cmark_node *child = cmark_node_first_child(node)) {
        cmark_node_unlink(child);
        cmark_node_insert_before(node, child);
    }
    cmark_node_free(node);
}

void sanitize(cmark_node *document)
{
    std::vector<cmark_node *> drop, unwrapped;
    cmark_iter *iter = cmark_iter_new(document);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            drop.push_back(node);
            break;
        case CMARK_NODE_LINK:
            if (!markdown_detail::isAllowedLink(fromCmark(cmark_node_get_url(node))))
                unwrapped.push_back(node);
            break;
        case CMARK_NODE_IMAGE:
            if (!markdown_detail::isAllowedImage(fromCmark(cmark_node_get_url(node))))
                unwrapped.push_back(node);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    for (cmark_node *node : drop)
        cmark_node_free(node);
    for (cmark_node *node : unwrapped)
        unwrap(node);
}

bool isNamed(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

MarkdownBlock::Kind kindOf(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        return MarkdownBlock::Kind::Paragraph;
    case CMARK_NODE_HEADING:
        return MarkdownBlock::Kind::Heading;
    case CMARK_NODE_CODE_BLOCK:
        return MarkdownBlock::Kind::CodeBlock;
    case CMARK_NODE_BLOCK_QUOTE:
        return MarkdownBlock::Kind::BlockQuote;
    case CMARK_NODE_LIST:
        return MarkdownBlock::Kind::List;
    case CMARK_NODE_THEMATIC_BREAK:
        return MarkdownBlock::Kind::ThematicBreak;
    default:
        break;
    }
    if (isNamed(node, "table"))
        return MarkdownBlock::Kind::Table;
    return MarkdownBlock::Kind::Other;
}

// Offsets of the line starts, with cmark's line ends: "\n", "\r\n" or a lone "\r".
QList<qsizetype> lineStarts(const QString &text)
{
    QList<qsizetype> starts {0};
    const QChar *s = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'\n')
            starts << i + 1;
        else if (s[i] == u'\r' && (i + 1 >= n || s[i + 1] != u'\n'))
            starts << i + 1;
    }
    return starts;
}

qsizetype lineEnd(const QString &text, const QList<qsizetype> &starts, int line)
{
    qsizetype end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    while (end > starts[line] && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    return end;
}

// cmark escapes every ">" inside attribute values, so an image element ends at the first one.
QString stripImages(QString html)
{
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"));
    if (html.contains(QLatin1String("<img")))
        html.remove(image);
    return html;
}

QByteArray renderHtml(cmark_node *node, cmark_llist *extensions)
{
    char *html = cmark_render_html(node, kRenderOptions, extensions);
    QByteArray out(html ? html : "");
    std::free(html);
    return out;
}

// The HTML of a node's children, without the node's own element.
QString renderChildren(cmark_node *node, cmark_llist *extensions)
{
    QByteArray out;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        out += renderHtml(child, extensions);
    return stripImages(QString::fromUtf8(out));
}

QString plainText(cmark_node *node)
{
    QString out;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(iter);
        if (ev != CMARK_EVENT_ENTER || n == node)
            continue;
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            out += fromCmark(cmark_node_get_literal(n));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u' ';
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return out;
}

// How deep blocks nest inside a top-level block: quotes, lists and their items.
int nestingDepth(cmark_node *block)
{
    int depth = 0;
    int deepest = 0;
    cmark_iter *iter = cmark_iter_new(block);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(n);
        if (type != CMARK_NODE_BLOCK_QUOTE && type != CMARK_NODE_LIST && type != CMARK_NODE_ITEM)
            continue;
        if (ev == CMARK_EVENT_ENTER)
            deepest = std::max(deepest, ++depth);
        else if (ev == CMARK_EVENT_EXIT)
            --depth;
    }
    cmark_iter_free(iter);
    return deepest;
}

// A block's lines as written, shown as plain text in a block of their own: the view draws
// code in stretches it makes only near sight, whatever its size. Its code is made at its final
// size and its HTML only when asked: such a block is long by nature.
void showAsWritten(MarkdownBlock &b, QStringView lines)
{
    b.kind = MarkdownBlock::Kind::CodeBlock;
    b.asWritten = true;
    b.codeLineOpen = false;
    const qsizetype pairs = lines.count(QLatin1String("\r\n"));
    b.code = QString(lines.size() - pairs + 1, Qt::Uninitialized);
    QChar *out = b.code.data();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == u'\r') {
            *out++ = u'\n';
            if (i + 1 < lines.size() && lines[i + 1] == u'\n')
                ++i;
        } else {
            *out++ = lines[i];
        }
    }
    *out = u'\n';
    b.htmlFromCode = true;
    b.htmlLength = markdown_detail::codeBlockHtmlSize(QString(), b.code);
}

// The same, its code a stretch of the text where the text holds it as is: a growing answer's
// contents then hold one copy of a long block between them, not one each.
void showAsWrittenShared(MarkdownBlock &b, const QString &text)
{
    const QStringView lines = QStringView(text).sliced(b.sourceStart, b.sourceLength);
    const qsizetype end = b.sourceStart + b.sourceLength;
    const bool broken = end < text.size() && text[end] == u'\n';
    if (lines.contains(u'\r') || (!broken && end < text.size()) || lines.isEmpty()) {
        showAsWritten(b, lines);
        return;
    }
    b.kind = MarkdownBlock::Kind::CodeBlock;
    b.asWritten = true;
    b.codeLineOpen = !broken;
    b.code = markdown_detail::sharedSlice(text, b.sourceStart, b.sourceLength + (broken ? 1 : 0));
    b.htmlFromCode = true;
    b.htmlLength = markdown_detail::codeBlockHtmlSize(QString(), b.code) + (b.codeLineOpen ? 1 : 0);
}

QList<MarkdownImage> imagesOf(cmark_node *block)
{
    QList<MarkdownImage> out;
    cmark_iter *iter = cmark_iter_new(block);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(iter);
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_IMAGE)
            out << MarkdownImage {fromCmark(cmark_node_get_url(n)), plainText(n)};
    }
    cmark_iter_free(iter);
    return out;
}

void readTable(cmark_node *table, cmark_llist *extensions, MarkdownBlock &block)
{
    MarkdownBlockParts &b = block.editParts();
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
    const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(table);
    for (uint16_t c = 0; c < columns; ++c) {
        const uint8_t a = alignments ? alignments[c] : 0;
        b.tableAlignments << (a == 'l' ? Qt::AlignLeft
                : a == 'c'             ? Qt::AlignHCenter
                : a == 'r'             ? Qt::AlignRight
                                       : Qt::Alignment());
    }
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        QStringList cells;
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
            cells << renderChildren(cell, extensions);
        b.tableRows << cells;
    }
}

void readTaskItems(cmark_node *list, cmark_llist *extensions, MarkdownBlock &b)
{
    bool anyTask = false;
    for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item))
        anyTask = anyTask || isNamed(item, "tasklist");
    if (!anyTask)
        return;
    MarkdownBlockParts &parts = b.editParts();
    for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
        MarkdownListItem entry;
        entry.html = renderChildren(item, extensions);
        entry.task = isNamed(item, "tasklist");
        entry.checked = entry.task && cmark_gfm_extensions_get_tasklist_item_checked(item);
        parts.taskItems << entry;
    }
}

// The HTML of a block made from its own lines (in UTF-8), as parseBlocks() makes it; null
// when they do not make one block.
QByteArray blockHtmlOfUtf8(const QByteArray &lines)
{
    if (lines.isEmpty())
        return {};
    Parser p(lines);
    if (!p.document)
        return {};
    sanitize(p.document);
    cmark_node *node = cmark_node_first_child(p.document);
    if (!node || cmark_node_next(node))
        return {};
    return renderHtml(node, cmark_parser_get_syntax_extensions(p.parser));
}

QByteArray blockHtml(QStringView lines)
{
    return blockHtmlOfUtf8(lines.toUtf8());
}

QStringView linesOf(const MarkdownBlock &block, const QString &text)
{
    return QStringView(text).mid(block.sourceStart, block.sourceLength);
}

// The lines a block that makes its HTML on demand makes it from.
QAnyStringView onDemandLines(const MarkdownBlock &block)
{
    if (block.parsedText.isNull())
        return QUtf8StringView(block.sourceUtf8());
    return linesOf(block, block.parsedText);
}

} // namespace

QByteArray MarkdownBlock::htmlUtf8() const
{
    if (!makesHtmlOnDemand())
        return storedHtml();
    if (htmlFromCode)
        return markdown_detail::codeBlockHtml(language, codeText());
    return parsedText.isNull() ? blockHtmlOfUtf8(sourceUtf8())
                               : blockHtml(linesOf(*this, parsedText));
}

namespace {

// The same code, whichever of the two leaves its last line's break out.
bool sameCode(const MarkdownBlock &a, const MarkdownBlock &b)
{
    if (a.codeLineOpen == b.codeLineOpen)
        return a.code == b.code;
    const MarkdownBlock &open = a.codeLineOpen ? a : b;
    const MarkdownBlock &closed = a.codeLineOpen ? b : a;
    return closed.code.size() == open.code.size() + 1 && closed.code.endsWith(u'\n')
        && QStringView(closed.code).chopped(1) == open.code;
}

} // namespace

bool operator==(const MarkdownBlock &a, const MarkdownBlock &b)
{
    if (!(a.kind == b.kind && a.asWritten == b.asWritten && a.level == b.level && sameCode(a, b)
            && a.language == b.language && a.sourceStart == b.sourceStart
            && a.sourceLength == b.sourceLength && a.parts() == b.parts()
            && a.htmlSize() == b.htmlSize()))
        return false;
    // Code blocks that make their HTML from the same code and opening make the same HTML.
    if (a.htmlFromCode && b.htmlFromCode)
        return true;
    // Blocks that make their HTML from the same lines make the same HTML.
    if (a.makesHtmlOnDemand() && b.makesHtmlOnDemand() && !a.htmlFromCode && !b.htmlFromCode)
        return QAnyStringView::equal(onDemandLines(a), onDemandLines(b));
    if (!a.makesHtmlOnDemand() && !b.makesHtmlOnDemand())
        return a.storedHtml() == b.storedHtml();
    return a.htmlUtf8() == b.htmlUtf8();
}

QString MarkdownBlock::htmlWithoutImages() const
{
    return images().isEmpty() ? htmlText() : stripImages(htmlText());
}

const QByteArray &MarkdownBlock::none()
{
    static const QByteArray null;
    return null;
}

const MarkdownBlockParts &MarkdownBlock::parts() const
{
    static const MarkdownBlockParts none;
    return m_parts ? *m_parts.constData() : none;
}

MarkdownBlockParts &MarkdownBlock::editParts()
{
    if (!m_parts)
        m_parts = new MarkdownBlockParts;
    return *m_parts;
}

namespace markdown_detail {

bool isAllowedLink(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

bool isAllowedImage(const QString &url)
{
    // Raster data only: an SVG document can carry script and links of its own.
    static const QRegularExpression dataImage(
        QStringLiteral("^data:image/(png|jpeg|jpg|gif|webp|bmp)[;,]"),
        QRegularExpression::CaseInsensitiveOption);
    constexpr qsizetype kMaxDataUrl = 8 * 1024 * 1024; // the size cap of an inline picture
    if (url.startsWith(u"data:", Qt::CaseInsensitive))
        return url.size() <= kMaxDataUrl && dataImage.match(url).hasMatch();
    return isAllowedLink(url);
}

namespace {

QByteArray codeHtmlStart(const QString &language)
{
    if (language.isEmpty())
        return "<pre><code>";
    return "<pre><code class=\"language-" + language.toHtmlEscaped().toUtf8() + "\">";
}

} // namespace

QByteArray codeBlockHtml(const QString &language, QStringView code)
{
    return codeHtmlStart(language) + code.toString().toHtmlEscaped().toUtf8() + "</code></pre>\n";
}

namespace {

template<typename Text> Text sliceSharing(const Text &text, qsizetype from, qsizetype length)
{
    if (length <= 0)
        return Text();
    Text held = text; // QByteArray gives its data pointer to a changeable array only
    typename Text::DataPointer data = held.data_ptr(); // takes a hold on the storage
    // Text over outside memory is not owned, so a stretch of it could outlive it.
    if (!data.d_ptr())
        return text.sliced(from, length);
    data.ptr += from;
    data.size = length;
    return Text(std::move(data));
}

} // namespace

QString sharedSlice(const QString &text, qsizetype from, qsizetype length)
{
    return sliceSharing(text, from, length);
}

QByteArray sharedSlice(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    return sliceSharing(bytes, from, length);
}

qsizetype codeBlockHtmlSize(const QString &language, QStringView code)
{
    return codeHtmlStart(language).size() + qsizetype(sizeof("</code></pre>\n") - 1)
        + escapedHtmlSize(code);
}

qsizetype escapedHtmlSize(QStringView code)
{
    qsizetype size = 0;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u == u'&')
            size += 5;
        else if (u == u'<' || u == u'>')
            size += 4;
        else if (u == u'"')
            size += 6;
        else if (u < 0x80)
            size += 1;
        else if (u < 0x800 || QChar::isSurrogate(u))
            size += 2; // a surrogate pair takes four bytes
        else
            size += 3;
    }
    return size;
}

void keepLinesForHtml(QList<MarkdownBlock> &blocks, QStringView text)
{
    // The lines of the blocks that keep them, one after another; each block's start in them.
    QByteArray store;
    QList<std::pair<qsizetype, qsizetype>> kept;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MarkdownBlock &block = blocks[i];
        if (block.storedHtml().isNull() || block.makesHtmlOnDemand() || block.asWritten)
            continue;
        const QByteArray utf8 = text.mid(block.sourceStart, block.sourceLength).toUtf8();
        if (utf8.isEmpty() || blockHtmlOfUtf8(utf8) != block.storedHtml())
            continue;
        kept.append({i, store.size()});
        store += utf8;
    }
    // Written no more once the blocks share it, and held no longer than their lines are.
    store.squeeze();
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const auto [i, at] = kept[k];
        const qsizetype end = k + 1 < kept.size() ? kept[k + 1].second : store.size();
        MarkdownBlock &block = blocks[i];
        block.htmlLength = block.storedHtml().size();
        block.setSourceUtf8(sharedSlice(store, at, end - at));
    }
}

void shareText(MarkdownBlock &block, const QString &text)
{
    if (block.asWritten) {
        // Lines with no carriage return are their code as they stand in the text, their
        // line end included: a stretch of the text takes the copy's place.
        const qsizetype length = block.code.size();
        if (block.sourceStart >= 0 && length > 0 && block.sourceStart + length <= text.size()
            && block.code.constData() != text.constData() + block.sourceStart
            && QStringView(text).sliced(block.sourceStart, length) == block.code)
            block.code = sharedSlice(text, block.sourceStart, length);
        return;
    }
    if (block.sourceStart < 0 || block.sourceLength < 0
        || block.sourceStart + block.sourceLength > text.size())
        return;
    if (!block.sourceUtf8().isNull()) {
        // Its lines were checked when they were kept: the text they stand in takes their place.
        if (QAnyStringView::equal(linesOf(block, text), QUtf8StringView(block.sourceUtf8()))) {
            block.setSourceUtf8(QByteArray());
            block.parsedText = text;
        }
    } else if (!block.storedHtml().isNull()
        && blockHtml(linesOf(block, text)) == block.storedHtml()) {
        block.htmlLength = block.storedHtml().size();
        block.setStoredHtml(QByteArray());
        block.parsedText = text;
    }
}

ReferenceLine referenceLine(QStringView line)
{
    // Skip indentation, block-quote markers and a list marker: a definition may sit in any
    // container. Then it reads "[label]:".
    const qsizetype n = line.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < n && (line[p] == u' ' || line[p] == u'\t'))
            ++p;
    };
    skipBlanks();
    while (p < n && line[p] == u'>') {
        ++p;
        skipBlanks();
    }
    if (p == n)
        return ReferenceLine::OnlyMarkers;
    if (line[p] == u'-' || line[p] == u'*' || line[p] == u'+') {
        ++p;
        skipBlanks();
    } else {
        qsizetype d = p;
        while (d < n && line[d].isDigit())
            ++d;
        if (d == n)
            return ReferenceLine::May;
        if (d > p && (line[d] == u'.' || line[d] == u')')) {
            p = d + 1;
            skipBlanks();
        }
    }
    if (p == n)
        return ReferenceLine::May;
    if (line[p] != u'[')
        return ReferenceLine::Never;
    // The first closing bracket decides, once the character after it has come.
    for (qsizetype q = p + 1; q + 1 < n; ++q) {
        if (line[q] == u'\\') {
            ++q;
            continue;
        }
        if (line[q] == u']')
            return line[q + 1] == u':' ? ReferenceLine::Defines : ReferenceLine::Never;
    }
    return ReferenceLine::May;
}

bool mayDefineReference(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        if (referenceLine(text.sliced(i, end - i)) == ReferenceLine::Defines)
            return true;
        i = end + 1;
    }
    return false;
}

namespace {

// A line's depth of quote and list markers, read up to past the reading depth: where the
// marker past it stands, or -1 when the line stays within it. `end` is where the line's
// text ends, before its line break.
qsizetype markerPastDepth(QStringView text, qsizetype from, qsizetype end)
{
    const QChar *s = text.data();
    qsizetype p = from;
    int depth = 0;
    while (p < end) {
        while (p < end && (s[p] == u' ' || s[p] == u'\t'))
            ++p;
        const qsizetype marker = p;
        if (p < end && s[p] == u'>') {
            ++p;
        } else if (p + 1 < end && (s[p] == u'-' || s[p] == u'*' || s[p] == u'+')
            && (s[p + 1] == u' ' || s[p + 1] == u'\t')) {
            ++p;
        } else {
            qsizetype d = p;
            while (d < end && d - p < 9 && s[d].isDigit())
                ++d;
            if (d == p || d + 1 >= end || (s[d] != u'.' && s[d] != u')')
                || (s[d + 1] != u' ' && s[d + 1] != u'\t'))
                return -1;
            p = d + 1;
        }
        if (++depth > kMaxNesting)
            return marker;
    }
    return -1;
}

// Where the text's line that starts at `from` ends, before its line break ("\n", "\r\n" or
// "\r"), and where the next one starts.
std::pair<qsizetype, qsizetype> lineEndAt(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype end = from;
    while (end < n && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
        return {end, end + 2};
    return {end, std::min(end + 1, n)};
}

// Past the marker of a line too deep, a run of one character is read as at most this many:
// the text there only says where its block ends (it shows as written), and nothing that can
// end a block, a table row's cells or an HTML block repeats a character more than twice.
// Pipes and backslashes, which cells and escapes count, are read whole.
constexpr qsizetype kReadRun = 4;

template<typename Read>
void readLine(QStringView text, qsizetype from, qsizetype marker, qsizetype end, Read read)
{
    read(text.sliced(from, marker - from));
    read(QStringView(u"x"));
    for (qsizetype i = marker + 1; i < end;) {
        qsizetype run = i + 1;
        while (run < end && text[run] == text[i])
            ++run;
        const bool whole = text[i] == u'|' || text[i] == u'\\';
        read(text.sliced(i, whole ? run - i : std::min(run - i, kReadRun)));
        i = run;
    }
}

// The text as cmark reads it, or null when no line is too deep; the lines too deep are listed.
QString readingText(QStringView text, QList<int> *cappedLines)
{
    QString out;
    const auto append = [&out](QStringView part) { out += part; };
    int line = 0;
    for (qsizetype i = 0; i < text.size(); ++line) {
        const auto [end, next] = lineEndAt(text, i);
        const qsizetype marker = markerPastDepth(text, i, end);
        if (marker >= 0) {
            if (out.isNull())
                out = text.first(i).toString();
            readLine(text, i, marker, end, append);
            out += text.sliced(end, next - end);
            if (cappedLines)
                *cappedLines << line;
        } else if (!out.isNull()) {
            out += text.sliced(i, next - i);
        }
        i = next;
    }
    return out;
}

} // namespace

qsizetype readingLength(QStringView text)
{
    qsizetype length = 0;
    const auto count = [&length](QStringView part) { length += part.size(); };
    for (qsizetype i = 0; i < text.size();) {
        const auto [end, next] = lineEndAt(text, i);
        const qsizetype marker = markerPastDepth(text, i, end);
        if (marker < 0)
            length += end - i;
        else
            readLine(text, i, marker, end, count);
        length += next - end;
        i = next;
    }
    return length;
}

QList<ParsedBlock> parseBlocks(const QString &text, bool shareText)
{
    QList<ParsedBlock> out;
    if (text.isEmpty())
        return out;
    // Lines that open quotes and lists past the reading depth: cmark would build every level
    // before a block could be found too deep, so it reads them with the marker past the depth
    // taken as text, and their blocks show as written (see readingText). Every line stays a
    // line, so the blocks' lines are found in the text by cmark's line numbers.
    QList<int> cappedLines;
    const QString capped = readingText(text, &cappedLines);
    Parser p(capped.isNull() ? text.toUtf8() : capped.toUtf8());
    if (!p.document)
        return out;
    sanitize(p.document);
    cmark_llist *extensions = cmark_parser_get_syntax_extensions(p.parser);
    const QList<qsizetype> starts = lineStarts(text);
    const int lastLine = int(starts.size()) - 1;

    // cmark's line numbers of top-level blocks, mended where the table extension leaves them
    // wrong: a table that takes the last line of a paragraph as its header reports the
    // paragraph's first line, and what is left of the paragraph reports line 0.
    std::vector<cmark_node *> nodes;
    std::vector<int> first, last;
    for (cmark_node *node = cmark_node_first_child(p.document); node;
         node = cmark_node_next(node)) {
        nodes.push_back(node);
        int start = cmark_node_get_start_line(node) - 1;
        const int end = cmark_node_get_end_line(node) - 1;
        if (kindOf(node) == MarkdownBlock::Kind::Table && end >= 0) {
            int rows = 0;
            for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row))
                ++rows;
            start = qMax(0, end - rows); // the rows and the delimiter line
        }
        first.push_back(start);
        last.push_back(end);
    }
    auto isBlank = [&](int line) {
        return QStringView(text)
            .sliced(starts[line], lineEnd(text, starts, line) - starts[line])
            .trimmed()
            .isEmpty();
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (first[i] >= 0 && last[i] >= first[i])
            continue;
        int start = i > 0 ? last[i - 1] + 1 : 0;
        while (start < lastLine && isBlank(start))
            ++start;
        int end = i + 1 < nodes.size() ? first[i + 1] - 1 : lastLine;
        while (end > start && isBlank(end))
            --end;
        first[i] = start;
        last[i] = end;
    }

    for (size_t i = 0; i < nodes.size(); ++i) {
        cmark_node *node = nodes[i];
        ParsedBlock parsed;
        MarkdownBlock &b = parsed.block;
        const int from = qBound(0, first[i], lastLine);
        const int to = qBound(from, last[i], lastLine);
        parsed.startOffset = starts[from];
        b.sourceStart = starts[from];
        b.sourceLength = lineEnd(text, starts, to) - starts[from];
        // Quotes and lists nested without end, and paragraphs without end, cost the rich text
        // engine far more than their size: past a reading depth or length the block shows its
        // lines as they were written.
        const auto cappedLine = std::lower_bound(cappedLines.cbegin(), cappedLines.cend(), from);
        if ((cappedLine != cappedLines.cend() && *cappedLine <= to)
            || nestingDepth(node) > markdown_detail::kMaxNesting
            || (kindOf(node) == MarkdownBlock::Kind::Paragraph
                && b.sourceLength > markdown_detail::kMaxParagraph)) {
            if (shareText)
                showAsWrittenShared(b, text);
            else
                showAsWritten(b, QStringView(text).sliced(b.sourceStart, b.sourceLength));
            out << parsed;
            continue;
        }
        b.kind = kindOf(node);
        if (b.kind == MarkdownBlock::Kind::Heading)
            b.level = cmark_node_get_heading_level(node);
        if (b.kind == MarkdownBlock::Kind::CodeBlock) {
            b.code = fromCmark(cmark_node_get_literal(node));
            const QString info = fromCmark(cmark_node_get_fence_info(node)).trimmed();
            b.language = info.section(u' ', 0, 0, QString::SectionSkipEmpty);
        }
        b.setStoredHtml(renderHtml(node, extensions));
        if (QList<MarkdownImage> images = imagesOf(node); !images.isEmpty())
            b.editParts().images = std::move(images);
        if (b.kind == MarkdownBlock::Kind::Table)
            readTable(node, extensions, b);
        else if (b.kind == MarkdownBlock::Kind::List)
            readTaskItems(node, extensions, b);
        out << parsed;
    }
    return out;
}

} // namespace markdown_detail

MarkdownContent::MarkdownContent(QList<Segment> segments, QList<MarkdownBlock> tail)
    : m_segments(std::move(segments))
    , m_tail(std::move(tail))
{
    for (const Segment &s : m_segments)
        m_headCount += s->size();
}

MarkdownContent MarkdownContent::parse(const QString &markdown)
{
    QList<MarkdownBlock> blocks;
    for (markdown_detail::ParsedBlock &p : markdown_detail::parseBlocks(markdown))
        blocks << std::move(p.block);
    return MarkdownContent(std::move(blocks));
}

const MarkdownBlock &MarkdownContent::block(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < blockCount());
    if (i >= m_headCount)
        return m_tail[i - m_headCount];
    // Every segment but the last is full.
    return (*m_segments[i / kSegmentSize])[i % kSegmentSize];
}

MarkdownBlock MarkdownContent::blockAt(qsizetype i) const
{
    return i >= 0 && i < blockCount() ? block(i) : MarkdownBlock();
}

QList<MarkdownBlock> MarkdownContent::blocks() const
{
    QList<MarkdownBlock> out;
    out.reserve(blockCount());
    for (const Segment &s : m_segments)
        out << *s;
    out << m_tail;
    return out;
}

QString MarkdownContent::html() const
{
    QString out;
    for (qsizetype i = 0; i < blockCount(); ++i)
        out += block(i).htmlText();
    return out;
}

bool operator==(const MarkdownContent &a, const MarkdownContent &b)
{
    if (a.blockCount() != b.blockCount())
        return false;
    qsizetype i = 0;
    // Segments shared by two contents of one stream are equal without a look inside: comparing
    // block by block would make all of their HTML again.
    for (qsizetype s = 0; s < a.m_segments.size() && s < b.m_segments.size(); ++s) {
        if (a.m_segments[s] != b.m_segments[s]
            || a.m_segments[s]->size() != MarkdownContent::kSegmentSize)
            break;
        i += MarkdownContent::kSegmentSize;
    }
    for (; i < a.blockCount(); ++i) {
        if (!(a.block(i) == b.block(i)))
            return false;
    }
    return true;
}

} // namespace quillora
