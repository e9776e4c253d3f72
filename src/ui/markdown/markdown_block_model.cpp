/*
 * Presents the blocks of a parsed message as a flat list model and updates it with the fewest row
 * signals it can. Both setters end in apply(), which finds the changed rows, replaces the content
 * and announces removals, changes and insertions in an order that keeps row count and data
 * consistent. Rich text is not stored: data() derives it on each read from the block's HTML and
 * the current link colour.
 */
#include "ui/markdown/markdown_block_model.h"

namespace quillora {

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MarkdownBlockModel::setContent(const MarkdownContent &content)
{
    // The text property holds only what setText() was given, so content set directly leaves it
    // empty.
    m_text.clear();
    apply(content);
}

void MarkdownBlockModel::setText(const QString &text)
{
    m_text = text;
    apply(MarkdownContent::parse(text));
}

void MarkdownBlockModel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    // An empty model has no valid index to announce. The roles listed are those whose values
    // contain the link colour; a view gets the new one simply by reading them again.
    if (m_rows > 0)
        emit dataChanged(index(0), index(int(m_rows - 1)),
            {RichTextRole, TableRowsRole, TaskItemsRole});
    emit linkColorChanged();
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

namespace {

// Drops the element around a block's content: "<p>", "</p>\n" and the like.
void unwrapElement(QString &html, const QString &open, const QString &close)
{
    if (!html.startsWith(open))
        return;
    // The newlines after the closing tag must go first, or the test for that tag would fail.
    // "<p>Hi</p>\n" becomes "<p>Hi</p>" and then "Hi".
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
    static const QLatin1String styles[] = {QLatin1String("disc"), QLatin1String("circle"), QLatin1String("square")};
    QString out;
    out.reserve(html.size() + 64);
    int depth = 0;
    qsizetype from = 0;
    // Visits each tag and copies text only when a "<ul>" has to be rewritten; from marks the start
    // of what has not been copied yet.
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        const QStringView tag = QStringView(html).sliced(at);
        if (tag.startsWith(u"<ul>")) {
            out += QStringView(html).sliced(from, at - from);
            // The depth is that of the lists around this one: 0 gives a disc, 1 a circle, 2 and
            // deeper a square. A bullet list directly inside a numbered one finds depth 1 and gets
            // circles.
            out += QStringLiteral("<ul type=\"%1\">").arg(styles[std::min(depth, 2)]);
            from = at + 4;
            ++depth;
        } else if (tag.startsWith(u"<ol")) {
            // Matched without the closing bracket, because a numbered list that does not begin at
            // 1 carries a start attribute. The tag itself is copied unchanged.
            ++depth;
        } else if (tag.startsWith(u"</ul>") || tag.startsWith(u"</ol>")) {
            // Never below 0, so an unmatched closing tag cannot lead to a negative index into the
            // styles.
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
        // For "<h2>" the character at 2 is the level, which also builds the closing "</h2>". The
        // size is tested first so that reading the character at 3 stays in range.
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
    // Block code is renamed for a moment so that the next replacement gives the background to
    // inline code only. A fence without a language starts with "<pre><code>" and would otherwise
    // match as well; the name is put back right after.
    html.replace(QLatin1String("<pre><code"), QLatin1String("<pre><tt"));
    html.replace(QLatin1String("<code>"),
        QLatin1String("<code style=\"background-color:#80fe5d23\">"));
    html.replace(QLatin1String("<pre><tt"), QLatin1String("<pre><code"));
    // The rich text engine strikes neither <del> nor <s> by itself.
    html.replace(QLatin1String("<del>"), QLatin1String("<span style=\"text-decoration:line-through\">"));
    html.replace(QLatin1String("</del>"), QLatin1String("</span>"));
    markBulletsByDepth(html);
    return html;
}

void MarkdownBlockModel::apply(const MarkdownContent &content)
{
    const qsizetype oldCount = m_rows;
    const qsizetype newCount = content.blockCount();

    // Blocks in segments both contents share are the same blocks; only the rest is compared.
    qsizetype first = 0;
    const auto &oldSegments = m_content.segments();
    const auto &newSegments = content.segments();
    for (qsizetype i = 0; i < oldSegments.size() && i < newSegments.size(); ++i) {
        // Stops at the first difference, because blocks after it may stand at other positions.
        // With two shared segments of 4 and 3 blocks, the comparison below starts at row 7.
        if (oldSegments.at(i) != newSegments.at(i))
            break;
        first += oldSegments.at(i)->size();
    }

    QList<qsizetype> changed;
    const qsizetype common = std::min(oldCount, newCount);
    for (qsizetype i = first; i < common; ++i) {
        // Has to run before m_content is replaced, as it needs the old and the new blocks side by
        // side.
        if (!(m_content.block(i) == content.block(i)))
            changed.append(i);
    }

    // The rows that stay show their new data before rows come, and their old data until rows
    // have gone, so no row changes inside an insertion or removal.
    if (newCount < oldCount) {
        // Going from 5 rows to 3 removes rows 3 to 4. The content is still the old one here, so
        // views can read the remaining rows during the removal.
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_rows = newCount;
        endRemoveRows();
    }
    // When the message grows, the content now holds more blocks than m_rows admits. The extra ones
    // stay out of reach until the insertion below raises the count.
    m_content = content;
    // Neighbouring changed rows are announced as one range.
    for (qsizetype i = 0; i < changed.size();) {
        // Changed rows 2, 3 and 5 are announced as 2 to 3 and then 5. No roles are named, which
        // tells views to reread all of them.
        qsizetype j = i;
        while (j + 1 < changed.size() && changed.at(j + 1) == changed.at(j) + 1)
            ++j;
        emit dataChanged(index(int(changed.at(i))), index(int(changed.at(j))));
        i = j + 1;
    }
    if (newCount > oldCount) {
        // Going from 3 rows to 5 inserts rows 3 to 4, whose blocks are already in place when views
        // ask for them.
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_rows = newCount;
        endInsertRows();
    }
    emit contentChanged();
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows);
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    // The check goes by rowCount(), so an index past the announced rows gets an invalid value and
    // never reaches the content.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownBlock &block = m_content.block(index.row());
    switch (role) {
    case KindRole:
        return QVariant::fromValue(block.kind);
    case LevelRole:
        return block.level;
    case Qt::DisplayRole:
    case HtmlRole:
        return block.html;
    case CodeRole:
        return block.code;
    case LanguageRole:
        return block.language;
    case SourceRole:
        return block.source;
    case TypeRole:
        return typeName(block.kind);
    case RichTextRole:
        return richText(block.htmlWithoutImages(), block.kind, m_linkColor);
    case ImagesRole: {
        QVariantList images;
        for (const MarkdownImage &image : block.images)
            images << QVariantMap{{QStringLiteral("url"), image.url}, {QStringLiteral("alt"), image.alt}};
        return images;
    }
    case TableRowsRole: {
        QVariantList rows;
        for (const QStringList &row : block.tableRows) {
            QStringList cells;
            // The kind Other has no outer element to strip, so a cell gets only the inline styles
            // and the link colour. Task items are treated the same way.
            for (const QString &cell : row)
                cells << richText(cell, MarkdownBlock::Kind::Other, m_linkColor);
            rows << QVariant(cells);
        }
        return rows;
    }
    case TableAlignmentsRole: {
        QVariantList alignments;
        // A column without an alignment of its own holds 0 and is reported as left, so the view
        // always gets a usable flag.
        for (Qt::Alignment a : block.tableAlignments)
            alignments << int(a ? a : Qt::AlignLeft);
        return alignments;
    }
    case TaskItemsRole: {
        QVariantList items;
        for (const MarkdownListItem &item : block.taskItems)
            items << QVariantMap{
                {QStringLiteral("richText"), richText(item.html, MarkdownBlock::Kind::Other, m_linkColor)},
                {QStringLiteral("task"), item.task}, {QStringLiteral("checked"), item.checked}};
        return items;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    // These are the names delegates use. They replace the default set, so DisplayRole, which gives
    // the same value as HtmlRole, has no name of its own here.
    return {{KindRole, "kind"}, {LevelRole, "level"}, {HtmlRole, "html"}, {CodeRole, "code"},
        {LanguageRole, "language"}, {SourceRole, "source"}, {TypeRole, "type"},
        {RichTextRole, "richText"}, {ImagesRole, "images"}, {TableRowsRole, "tableRows"},
        {TableAlignmentsRole, "tableAlignments"}, {TaskItemsRole, "taskItems"}};
}

} // namespace quillora
