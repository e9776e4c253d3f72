#include "markdown/markdown_block_model.h"

#include "chat/markdown_stream_parser.h"
#include "markdown/markdown_theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThreadPool>
#include <QTimer>

namespace quillora {

namespace {

// A row of text blocks ends after this many blocks or bytes of HTML: a longer row would
// cost more to lay out again on each streamed chunk than another item costs to make. Each row's
// text is a batch of its own for the renderer, whose pooled batches keep buffers as large as
// the largest row they have drawn.
constexpr qsizetype kRowBlocks = 16;
constexpr qsizetype kRowHtml = 2048;

constexpr qreal kHeadingSizes[] = {2.5, 1.5, 1.25, 1, 0.875, 0.85};

// Replaced contents may hold this much before the script heap is collected: a collection every
// few updates of a long answer, each far shorter than a frame with the view's heap, and no more
// left over than a short answer's blocks hold.
constexpr qsizetype kReleasedBeforeCollecting = 256 * 1024;

qsizetype heldBy(const MarkdownBlock &block)
{
    return qsizetype(sizeof(MarkdownBlock)) + block.storedHtml().size() + block.sourceUtf8().size()
        + 2 * (block.code.size() + block.language.size());
}

} // namespace

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Level 2 and 6 headings carry theme colours in their rich text.
    connect(&MarkdownTheme::shared(), &MarkdownTheme::changed, this, [this] {
        restyle([this](Span span) {
            for (qsizetype i = span.first; i < span.end(); ++i) {
                const MarkdownBlock &b = m_content.block(i);
                if (b.kind == MarkdownBlock::Kind::Heading && (b.level == 2 || b.level == 6))
                    return true;
            }
            return false;
        });
    });
}

void MarkdownBlockModel::setContent(const MarkdownContent &content)
{

    ++m_generation;
    m_text.clear();
    apply(content);
}

void MarkdownBlockModel::setText(const QString &text)
{
    const quint64 generation = ++m_generation;
    m_text = text;
    if (text.size() <= MarkdownStreamParser::kBackgroundWindow) {
        apply(MarkdownContent::parse(text));
        return;
    }
    // The parse comes back through the application, on its thread, and only to a model that
    // still lives, was given nothing since and whose view is not being torn down: a row may be
    // destroyed while its text parses, its context gone before its objects are.
    QPointer<MarkdownBlockModel> self(this);
    QThreadPool::globalInstance()->start([self, generation, text] {
        MarkdownContent parsed = MarkdownContent::parse(text);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, generation, parsed = std::move(parsed)] {
                if (!self || self->m_generation != generation)
                    return;
                if (const QQmlContext *context = qmlContext(self.data());
                    context && !context->isValid())
                    return;
                self->apply(parsed);
            },
            Qt::QueuedConnection);
    });
}

void MarkdownBlockModel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    restyle([](Span) { return true; });
    emit linkColorChanged();
}

void MarkdownBlockModel::setTextSize(qreal size)
{
    if (qFuzzyCompare(size, m_textSize))
        return;
    m_textSize = size;
    restyle([](Span) { return true; });
    emit textSizeChanged();
}

void MarkdownBlockModel::restyle(const std::function<bool(Span)> &affected)
{
    const QList<int> roles {
        RichTextRole, TableRowsRole, TaskItemsRole, MarginAboveRole, MarginBelowRole};
    for (qsizetype i = 0; i < m_rows.size();) {
        if (!affected(m_rows.at(i))) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < m_rows.size() && affected(m_rows.at(j)))
            ++j;
        emit dataChanged(index(int(i)), index(int(j - 1)), roles);
        i = j;
    }
}

QString MarkdownBlockModel::typeName(MarkdownBlock::Kind kind)
{
    switch (kind) {
    case MarkdownBlock::Kind::Paragraph:
        return QStringLiteral("paragraph");
    case MarkdownBlock::Kind::Heading:
        return QStringLiteral("heading");
    case MarkdownBlock::Kind::CodeBlock:
        return QStringLiteral("code");
    case MarkdownBlock::Kind::BlockQuote:
        return QStringLiteral("quote");
    case MarkdownBlock::Kind::List:
        return QStringLiteral("list");
    case MarkdownBlock::Kind::Table:
        return QStringLiteral("table");
    case MarkdownBlock::Kind::ThematicBreak:
        return QStringLiteral("break");
    case MarkdownBlock::Kind::Other:
        break;
    }
    return QStringLiteral("other");
}

QString MarkdownBlockModel::rowType(const MarkdownBlock &block)
{
    if (isText(block))
        return QStringLiteral("text");
    // Lines past the reading depth or length are plain text, never highlighted as code.
    if (block.asWritten)
        return QStringLiteral("plain");
    return typeName(block.kind);
}

bool MarkdownBlockModel::isText(const MarkdownBlock &block)
{
    switch (block.kind) {
    case MarkdownBlock::Kind::Paragraph:
    case MarkdownBlock::Kind::Heading:
        return true;
    case MarkdownBlock::Kind::List:
        return block.taskItems().isEmpty();
    default:
        return false;
    }
}

namespace {

// Drops the element around a block's content: "<p>", "</p>\n" and the like.
void unwrapElement(QString &html, const QString &open, const QString &close)
{
    if (!html.startsWith(open))
        return;
    while (html.endsWith(u'\n'))
        html.chop(1);
    if (!html.endsWith(close))
        return;
    html.chop(close.size());
    html.remove(0, open.size());
}

// Bullets go filled circle, circle, then square with depth; numbered lists count their depth
// too, so a bullet list inside a numbered one is at its second level.
void markBulletsByDepth(QString &html)
{
    if (!html.contains(QLatin1String("<ul>")))
        return;
    static const QLatin1String styles[]
        = {QLatin1String("disc"), QLatin1String("circle"), QLatin1String("square")};
    QString out;
    out.reserve(html.size() + 64);
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        const QStringView tag = QStringView(html).sliced(at);
        if (tag.startsWith(u"<ul>")) {
            out += QStringView(html).sliced(from, at - from);
            out += QStringLiteral("<ul type=\"%1\">").arg(styles[std::min(depth, 2)]);
            from = at + 4;
            ++depth;
        } else if (tag.startsWith(u"<ol")) {
            ++depth;
        } else if (tag.startsWith(u"</ul>") || tag.startsWith(u"</ol>")) {
            depth = std::max(0, depth - 1);
        }
    }
    out += QStringView(html).sliced(from);
    html = out;
}

} // namespace

QString MarkdownBlockModel::richText(
    const QString &source, MarkdownBlock::Kind kind, const QColor &linkColor)
{
    QString html = source;
    switch (kind) {
    case MarkdownBlock::Kind::Paragraph:
        unwrapElement(html, QStringLiteral("<p>"), QStringLiteral("</p>"));
        break;
    case MarkdownBlock::Kind::Heading:
        if (html.size() > 4 && html.startsWith(QLatin1String("<h")) && html.at(3) == u'>')
            unwrapElement(html, html.left(4), QStringLiteral("</h") + html.at(2) + u'>');
        break;
    case MarkdownBlock::Kind::BlockQuote:
        unwrapElement(html, QStringLiteral("<blockquote>\n"), QStringLiteral("</blockquote>"));
        break;
    default:
        break;
    }
    // cmark writes these elements without attributes, so plain replacements find them all.
    html.replace(QLatin1String("<a href="),
        QStringLiteral("<a style=\"color:%1\" href=").arg(linkColor.name(QColor::HexRgb)));
    html.replace(QLatin1String("<em>"), QLatin1String("<em style=\"text-decoration:underline\">"));
    html.replace(QLatin1String("<strong>"), QLatin1String("<strong style=\"font-weight:900\">"));
    html.replace(QLatin1String("<pre><code"), QLatin1String("<pre><tt"));
    html.replace(
        QLatin1String("<code>"), QLatin1String("<code style=\"background-color:#80fe5d23\">"));
    html.replace(QLatin1String("<pre><tt"), QLatin1String("<pre><code"));
    // The rich text engine strikes neither <del> nor <s> by itself.
    html.replace(
        QLatin1String("<del>"), QLatin1String("<span style=\"text-decoration:line-through\">"));
    html.replace(QLatin1String("</del>"), QLatin1String("</span>"));
    markBulletsByDepth(html);
    return html;
}

qreal MarkdownBlockModel::marginAbove(const MarkdownBlock &block) const
{
    switch (block.kind) {
    case MarkdownBlock::Kind::Heading:
        return block.level == 1 ? m_textSize * 2.5 : 24;
    case MarkdownBlock::Kind::ThematicBreak:
        return 24;
    default:
        return 0;
    }
}

qreal MarkdownBlockModel::marginBelow(const MarkdownBlock &block) const
{
    switch (block.kind) {
    case MarkdownBlock::Kind::Heading:
        return block.level == 1 ? m_textSize * 2.5 : 16;
    case MarkdownBlock::Kind::ThematicBreak:
        return 24;
    case MarkdownBlock::Kind::Other:
        return 0;
    default:
        return 16;
    }
}

// Rows from block `from` on. The last block has a row of its own: an answer grows at its end,
// so each chunk lays out that one block again, and the block joins the row before it once
// another follows it. Otherwise a row's blocks depend only on those blocks and the one after
// them, so the rows before a changed block stay as they were.
QList<MarkdownBlockModel::Span> MarkdownBlockModel::spans(
    const MarkdownContent &content, qsizetype from)
{
    QList<Span> out;
    const qsizetype n = content.blockCount();
    for (qsizetype i = from; i < n;) {
        Span span {i, 1};
        if (isText(content.block(i))) {
            qsizetype html = content.block(i).htmlSize();
            while (span.end() < n - 1 && span.count < kRowBlocks && html < kRowHtml
                && content.block(span.end() - 1).images().isEmpty()
                && isText(content.block(span.end()))) {
                html += content.block(span.end()).htmlSize();
                ++span.count;
            }
        }
        out << span;
        i = span.end();
    }
    return out;
}

namespace {

// Whole pixels: the rich text engine ignores a fractional font size.
QString pixels(qreal value)
{
    return QString::number(qRound(value)) + QLatin1String("px");
}

// Puts a style on a block's first element ("<ul type=…>", "<ol start=…>").
QString withStyle(const QString &html, const QString &style)
{
    const qsizetype end = html.indexOf(u'>');
    if (!html.startsWith(u'<') || end < 0)
        return html;
    const qsizetype at = html.at(end - 1) == u'/' ? end - 1 : end;
    return html.first(at) + QStringLiteral(" style=\"%1\"").arg(style) + html.sliced(at);
}

} // namespace

// One rich text for the row's blocks: the first block as it would stand alone, each later one
// as its own paragraph with the space above it (the rich text engine collapses neighbouring
// margins, so all of the space goes above), headings sized, weighted and coloured as the
// items used to draw them.
QString MarkdownBlockModel::rowRichText(Span span) const
{
    QString out;
    for (qsizetype i = span.first; i < span.end(); ++i) {
        const MarkdownBlock &block = m_content.block(i);
        const QString inner = richText(block.htmlWithoutImages(), block.kind, m_linkColor);
        const qreal above
            = i == span.first ? 0 : marginBelow(m_content.block(i - 1)) + marginAbove(block);
        QString style = QStringLiteral("margin-top:%1;margin-bottom:0").arg(pixels(above));
        switch (block.kind) {
        case MarkdownBlock::Kind::Heading: {
            const int level = std::clamp(block.level, 1, 6);
            style += QStringLiteral(";font-size:%1;font-weight:%2")
                         .arg(pixels(m_textSize * kHeadingSizes[level - 1]))
                         .arg(level == 1 ? 700 : 600);
            if (level == 1)
                style += u";font-family:'Trebuchet MS'"_qs;
            if (level == 6)
                style
                    += u";color:"_qs + MarkdownTheme::shared().tertiaryText().name(QColor::HexRgb);
            out += QStringLiteral("<p style=\"%1\">%2</p>").arg(style, inner);
            // Level 2 stands over a one-pixel divider.
            if (level == 2)
                out += QStringLiteral(
                    "<hr style=\"margin-top:0;margin-bottom:0;background-color:%1\"/>")
                           .arg(MarkdownTheme::shared().divider().name(QColor::HexRgb));
            break;
        }
        case MarkdownBlock::Kind::List:
            out += i == span.first ? inner : withStyle(inner, style);
            break;
        default:
            if (i == span.first)
                out += inner;
            else if (!inner.isEmpty())
                out += QStringLiteral("<p style=\"%1\">%2</p>").arg(style, inner);
            break;
        }
    }
    return out;
}

// A table as one rich text: its cells with their padding, 2 pixels apart and from the edge,
// where the view draws the lines; the header row semibold.
QString MarkdownBlockModel::tableRichText(const MarkdownBlock &table) const
{
    QString out = QStringLiteral("<table border=\"0\" cellspacing=\"2\" cellpadding=\"0\">");
    for (qsizetype r = 0; r < table.tableRows().size(); ++r) {
        out += QStringLiteral("<tr>");
        const QStringList &cells = table.tableRows().at(r);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const Qt::Alignment a = table.tableAlignments().value(c);
            out += a == Qt::AlignHCenter ? QStringLiteral("<td align=\"center\"")
                : a == Qt::AlignRight    ? QStringLiteral("<td align=\"right\"")
                                         : QStringLiteral("<td");
            out += r == 0 ? QStringLiteral(" style=\"padding:6px 13px;font-weight:600\">")
                          : QStringLiteral(" style=\"padding:6px 13px\">");
            out += richText(cells.at(c), MarkdownBlock::Kind::Other, m_linkColor)
                + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>");
    }
    return out + QStringLiteral("</table>");
}

void MarkdownBlockModel::apply(const MarkdownContent &content)
{
    const qsizetype oldBlocks = m_content.blockCount();
    const qsizetype newBlocks = content.blockCount();

    // Blocks in segments both contents share are the same blocks; only the rest is compared.
    qsizetype changed = 0;
    const auto &oldSegments = m_content.segments();
    const auto &newSegments = content.segments();
    for (qsizetype i = 0; i < oldSegments.size() && i < newSegments.size(); ++i) {
        if (oldSegments.at(i) != newSegments.at(i))
            break;
        changed += oldSegments.at(i)->size();
    }
    const qsizetype common = std::min(oldBlocks, newBlocks);
    while (changed < common && m_content.block(changed) == content.block(changed))
        ++changed;

    // Rows are made again from the one holding the block two before the first change: the row
    // of the block before it may now take in more blocks, or fewer, and so may the row before
    // that once its last block is no longer the last.
    qsizetype keep = m_rows.size();
    while (keep > 0 && m_rows.at(keep - 1).end() >= changed - 1)
        --keep;
    QList<Span> rows = m_rows.first(keep);
    rows << spans(content, keep > 0 ? m_rows.at(keep - 1).end() : 0);

    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    // The rows that stay show their new data before rows come, and their old data until rows
    // have gone, so no row changes inside an insertion or removal.
    if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_rows.resize(newCount);
        endRemoveRows();
    }
    // Changed rows, neighbours announced as one range. A row changes with its blocks, which
    // are compared (from the first changed one) before the old content goes.
    QList<bool> blockChanged(newBlocks - changed, true);
    for (qsizetype i = changed; i < common; ++i)
        blockChanged[i - changed] = !(m_content.block(i) == content.block(i));
    release(m_content, content);
    m_content = content;
    const qsizetype staying = std::min(oldCount, newCount);
    const auto differs = [&](qsizetype r) {
        const Span span = rows.at(r);
        if (!(m_rows.at(r) == span))
            return true;
        for (qsizetype i = std::max(span.first, changed); i < span.end(); ++i) {
            if (blockChanged.at(i - changed))
                return true;
        }
        return false;
    };
    for (qsizetype i = keep; i < staying;) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < staying && differs(j))
            ++j;
        for (qsizetype r = i; r < j; ++r)
            m_rows[r] = rows.at(r);
        emit dataChanged(index(int(i)), index(int(j - 1)));
        i = j;
    }
    if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_rows = rows;
        endInsertRows();
    }
    emit contentChanged();
}

void MarkdownBlockModel::release(const MarkdownContent &old, const MarkdownContent &replacement)
{
    // What the old content holds alone: its tail, and a last segment the new one does not share.
    // A growing code block's code is a stretch of the same storage in both, held once.
    QList<const QChar *> sharedCode;
    for (const MarkdownBlock &block : replacement.tail()) {
        if (!block.code.isEmpty())
            sharedCode << block.code.constData();
    }
    for (const MarkdownBlock &block : old.tail()) {
        m_released += heldBy(block);
        if (!block.code.isEmpty() && sharedCode.contains(block.code.constData()))
            m_released -= 2 * block.code.size();
    }
    // Every segment the new content does not hold: while an answer streams only its last one,
    // all of them when another text's blocks replace the answer's.
    const auto &segments = old.segments();
    const auto &kept = replacement.segments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const MarkdownContent::Segment &segment = segments.at(i);
        if ((i < kept.size() && kept.at(i) == segment) || kept.contains(segment))
            continue;
        for (const MarkdownBlock &block : *segment)
            m_released += heldBy(block);
    }
    if (m_released < kReleasedBeforeCollecting || m_collecting)
        return;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    // After the change is shown, not inside it.
    m_collecting = true;
    QTimer::singleShot(0, this, [this, engine = QPointer<QQmlEngine>(engine)] {
        m_collecting = false;
        m_released = 0;
        if (engine)
            engine->collectGarbage();
    });
}

MarkdownBlockModel::RowSize MarkdownBlockModel::rowSize(int row) const
{
    RowSize size;
    if (row < 0 || row >= m_rows.size())
        return size;
    const Span span = m_rows.at(row);
    const MarkdownBlock &block = m_content.block(span.first);
    const MarkdownBlock &last = m_content.block(span.end() - 1);
    size.type = rowType(block);
    for (qsizetype i = span.first; i < span.end(); ++i)
        size.characters += m_content.block(i).sourceLength;
    if (block.kind == MarkdownBlock::Kind::CodeBlock)
        size.lines = block.code.count(u'\n') + (block.codeLineOpen ? 2 : 1);
    else if (block.kind == MarkdownBlock::Kind::Table)
        size.lines = block.tableRows().size();
    else
        size.lines = span.count;
    size.images = last.images().size();
    size.marginAbove = marginAbove(block);
    size.marginBelow = marginBelow(last);
    return size;
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Span span = m_rows.at(index.row());
    const MarkdownBlock &block = m_content.block(span.first);
    // A row of text shows the pictures of its last block, the only one that may have any.
    const MarkdownBlock &last = m_content.block(span.end() - 1);
    switch (role) {
    case KindRole:
        return QVariant::fromValue(block.kind);
    case LevelRole:
        return block.level;
    case Qt::DisplayRole:
    case HtmlRole: {
        QString html;
        for (qsizetype i = span.first; i < span.end(); ++i)
            html += m_content.block(i).htmlText();
        return html;
    }
    case CodeRole:
        return block.code;
    case LanguageRole:
        return block.language;
    case TypeRole:
        return rowType(block);
    case RichTextRole:
        if (isText(block))
            return rowRichText(span);
        if (block.kind == MarkdownBlock::Kind::Table)
            return tableRichText(block);
        // A code block is drawn from its code; its HTML would only be styled to be dropped.
        if (block.kind == MarkdownBlock::Kind::CodeBlock)
            return QString();
        return richText(block.htmlWithoutImages(), block.kind, m_linkColor);
    case ImagesRole: {
        QVariantList images;
        for (const MarkdownImage &image : last.images())
            images << QVariantMap {
                {QStringLiteral("url"), image.url}, {QStringLiteral("alt"), image.alt}};
        return images;
    }
    case TableRowsRole: {
        QVariantList rows;
        for (const QStringList &row : block.tableRows()) {
            QStringList cells;
            for (const QString &cell : row)
                cells << richText(cell, MarkdownBlock::Kind::Other, m_linkColor);
            rows << QVariant(cells);
        }
        return rows;
    }
    case TableAlignmentsRole: {
        QVariantList alignments;
        for (Qt::Alignment a : block.tableAlignments())
            alignments << int(a ? a : Qt::AlignLeft);
        return alignments;
    }
    case TaskItemsRole: {
        QVariantList items;
        for (const MarkdownListItem &item : block.taskItems())
            items << QVariantMap {{QStringLiteral("richText"),
                                      richText(item.html, MarkdownBlock::Kind::Other, m_linkColor)},
                {QStringLiteral("task"), item.task}, {QStringLiteral("checked"), item.checked}};
        return items;
    }
    case BlockTypesRole: {
        QStringList types;
        for (qsizetype i = span.first; i < span.end(); ++i)
            types << typeName(m_content.block(i).kind);
        return types;
    }
    case FirstBlockRole:
        return int(span.first);
    case MarginAboveRole:
        return marginAbove(block);
    case MarginBelowRole:
        return marginBelow(last);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"}, {LevelRole, "level"}, {HtmlRole, "html"}, {CodeRole, "code"},
        {LanguageRole, "language"}, {TypeRole, "type"}, {RichTextRole, "richText"},
        {ImagesRole, "images"}, {TableRowsRole, "tableRows"},
        {TableAlignmentsRole, "tableAlignments"}, {TaskItemsRole, "taskItems"},
        {BlockTypesRole, "blockTypes"}, {FirstBlockRole, "firstBlock"},
        {MarginAboveRole, "marginAbove"}, {MarginBelowRole, "marginBelow"}};
}

} // namespace quillora
