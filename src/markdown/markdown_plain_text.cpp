/*
 * Keeps a block's text cut into chunks and shows each chunk through a Text item that holds just
 * the lines near sight. `fill` gives an item its source and text; `setText` then finds the line
 * starts, on which the shown range, hit testing and selection rectangles all rest.
 * `showLinesInSight` runs after such changes and again before each frame of the window, and
 * returns early while the range is the same. Selection positions count characters of the chunk's
 * shown text, and `copiedText` goes back through the lines object for the text as written.
 */
#include "markdown/markdown_plain_text.h"

#include "markdown/markdown_viewport.h"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTextLayout>
#include <algorithm>

namespace quillora {

void MarkdownPlainLines::setCode(const QString &code)
{
    if (code == m_code)
        return;
    // A streamed block only grows: the lines cut before are kept.
    const bool grown = code.startsWith(m_code);
    // Compared before this assignment, since the old text is needed; an empty old text counts as a
    // beginning too.
    m_code = code;
    // Shown as a code block shows it: the closing line break is no line, tabs take four cells.
    const qsizetype length = code.endsWith(u'\n') ? code.size() - 1 : code.size();
    if (code.contains(u'\t')) {
        m_shown = code.first(length);
        // Each tab becomes the same four spaces, so an earlier text's shown form is still the
        // beginning of the new one and `grown` holds here too.
        m_shown.replace(u'\t', QLatin1String("    "));
        m_chunks.setCode(m_shown, m_shown.size(), grown);
    } else {
        m_shown.clear();
        m_chunks.setCode(m_code, length, grown);
    }
    emit codeChanged();
}

void MarkdownPlainLines::fill(MarkdownPlainText *item, int chunk) const
{
    if (item && chunk >= 0 && chunk < m_chunks.rowCount()) {
        // The source goes first: `setText` emits `textChanged`, and a handler that asks for
        // `continuesLine` or `copiedText` must find the new chunk.
        item->setSource(this, chunk);
        item->setText(m_chunks.text(chunk));
    }
}

QString MarkdownPlainLines::copiedText(int chunk, int from, int to) const
{
    return m_chunks.copiedText(chunk, from, to, m_code);
}

MarkdownPlainText::MarkdownPlainText(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MarkdownPlainText::setTextItem(QQuickItem *item)
{
    if (item == m_textItem)
        return;
    m_textItem = item;
    // No real range ends at -1, so `showLinesInSight` can't return early and the new item gets its
    // text and position.
    m_shownEnd = -1;
    showLinesInSight();
    emit textItemChanged();
}

void MarkdownPlainText::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    // Line height is fixed by `m_lineStep`, so a new font changes the widths of the selection but
    // not which lines are in sight.
    placeSelection();
    emit fontChanged();
}

void MarkdownPlainText::setLineStep(qreal step)
{
    if (qFuzzyCompare(step, m_lineStep))
        return;
    m_lineStep = step;
    m_shownEnd = -1;
    showLinesInSight();
    placeSelection();
    emit lineStepChanged();
}

void MarkdownPlainText::setSelectionColor(const QColor &color)
{
    if (color == m_selectionColor)
        return;
    m_selectionColor = color;
    update();
    emit selectionColorChanged();
}

void MarkdownPlainText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // "ab\n\nc" gives the starts 0, 3 and 4. A text that ends in a line break gets a last, empty
    // line starting at its size.
    m_lineStarts = {0};
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (m_text.at(i) == u'\n')
            m_lineStarts << i + 1;
    }
    m_shownEnd = -1;
    showLinesInSight();
    // The selection is kept across a change of text and cut to the new length. It is announced
    // even if its range stays, as the characters in it may differ.
    const bool hadSelection = m_start != m_end;
    m_start = std::min<int>(m_start, length());
    m_end = std::min<int>(m_end, length());
    placeSelection();
    emit textChanged();
    if (hadSelection)
        emit selectionChanged();
}

QString MarkdownPlainText::selectedText() const
{
    // Relies on 0 <= m_start <= m_end <= length(), which `select` and `setText` keep.
    return m_text.sliced(m_start, m_end - m_start);
}

void MarkdownPlainText::setSource(const MarkdownPlainLines *lines, int chunk)
{
    m_lines = lines;
    m_chunk = chunk;
}

QString MarkdownPlainText::copiedText() const
{
    // `m_lines` turns null when the lines object is destroyed; the copy is then the text as shown.
    return m_lines ? m_lines->copiedText(m_chunk, m_start, m_end) : selectedText();
}

bool MarkdownPlainText::continuesLine() const
{
    return m_lines && m_lines->continuesLine(m_chunk);
}

QStringView MarkdownPlainText::line(qsizetype index) const
{
    const qsizetype from = m_lineStarts.at(index);
    const qsizetype to
        = index + 1 < m_lineStarts.size() ? m_lineStarts.at(index + 1) - 1 : m_text.size();
    return QStringView(m_text).sliced(from, to - from);
}

namespace {

// One shown line laid out in the font, as the Text item lays it out, for a moment only.
struct LineLayout
{
    QTextLayout layout;
    QTextLine line;

    LineLayout(QStringView text, const QFont &font)
        : layout(text.toString(), font)
    {
        layout.setCacheEnabled(false);
        layout.beginLayout();
        // No width is set, so the single line takes the whole text unwrapped. `line` refers into
        // `layout` and is of use only while that lives.
        line = layout.createLine();
        layout.endLayout();
    }
};

} // namespace

qreal MarkdownPlainText::xOf(QStringView text, int position) const
{
    if (position <= 0 || text.isEmpty())
        return 0;
    const LineLayout laid(text, m_font);
    return laid.line.cursorToX(position);
}

int MarkdownPlainText::positionAt(qreal x, qreal y) const
{
    if (m_text.isEmpty() || m_lineStep <= 0)
        return 0;
    const qsizetype index
        = std::clamp<qsizetype>(qsizetype(y / m_lineStep), 0, m_lineStarts.size() - 1);
    if (y < 0)
        return 0;
    if (y >= m_lineStarts.size() * m_lineStep)
        return length();
    const QStringView text = line(index);
    if (text.isEmpty())
        return int(m_lineStarts.at(index));
    const LineLayout laid(text, m_font);
    return int(m_lineStarts.at(index)) + laid.line.xToCursor(x);
}

void MarkdownPlainText::select(int start, int end)
{
    start = std::clamp(start, 0, length());
    end = std::clamp(end, 0, length());
    // A drag backwards arrives reversed: 9, 4 is stored as 4, 9.
    if (start > end)
        std::swap(start, end);
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    placeSelection();
    emit selectionChanged();
}

void MarkdownPlainText::deselect()
{
    select(0, 0);
}

QString MarkdownPlainText::linkAt(qreal, qreal) const
{
    return {};
}

void MarkdownPlainText::placeSelection()
{
    m_selection.clear();
    if (m_start < m_end) {
        // A selected line break shows as a space's width past the line's end.
        const qreal lineEnd = QFontMetricsF(m_font).horizontalAdvance(u' ');
        for (qsizetype i = 0; i < m_lineStarts.size(); ++i) {
            const qsizetype from = m_lineStarts.at(i);
            const QStringView text = line(i);
            const qsizetype to = from + text.size();
            if (to < m_start || from > m_end || (from == m_end && from > m_start))
                continue;
            const int a = int(std::max<qsizetype>(m_start, from) - from);
            const int b = int(std::min<qsizetype>(m_end, to) - from);
            const qreal left = xOf(text, a);
            qreal right = a == b ? left : xOf(text, b);
            if (m_end > to)
                right += lineEnd;
            if (right > left)
                m_selection << QRectF(left, qreal(i) * m_lineStep, right - left, m_lineStep);
        }
    }
    update();
}

void MarkdownPlainText::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // Without this, the window the item has left would go on calling `showLinesInSight`.
    disconnect(m_frames);
    // Before each frame, after the views have scrolled and before what is drawn is taken.
    if (value.window)
        m_frames = connect(value.window, &QQuickWindow::afterAnimating, this,
            &MarkdownPlainText::showLinesInSight);
}

void MarkdownPlainText::showLinesInSight()
{
    if (!m_textItem)
        return;
    const qsizetype lines = m_lineStarts.size();
    qsizetype first = 0;
    qsizetype end = lines;
    if (const std::optional<QRectF> seen = scrolledSight(this); seen && m_lineStep > 0) {
        // In steps of a few lines, with a step to spare either way: a scroll of a few pixels
        // lays nothing out again.
        constexpr qsizetype kStep = 4;
        // Nothing in sight leaves the text item empty, while no rectangle at all leaves every line
        // shown.
        if (seen->isEmpty()) {
            end = first;
        } else {
            // With a step of 16 and sight from 200 to 500, the lines in sight are 12 to 31: first
            // is (3 - 1) * 4 = 8 and end is (7 + 2) * 4 = 36.
            first = (qsizetype(seen->top() / m_lineStep) / kStep - 1) * kStep;
            end = (qsizetype(seen->bottom() / m_lineStep) / kStep + 2) * kStep;
        }
        first = std::clamp<qsizetype>(first, 0, lines);
        end = std::clamp<qsizetype>(end, first, lines);
    }
    if (first == m_shownFirst && end == m_shownEnd)
        return;
    m_shownFirst = first;
    m_shownEnd = end;
    QString shown;
    if (first == 0 && end == lines)
        shown = m_text;
    else if (end > first)
        shown = m_text.sliced(m_lineStarts.at(first),
            (end < lines ? m_lineStarts.at(end) - 1 : m_text.size()) - m_lineStarts.at(first));
    // The text item holds only the slice, so it is moved down by the lines left out above it to
    // keep each line at its fixed place.
    m_textItem->setY(qreal(first) * m_lineStep);
    m_textItem->setProperty("text", shown);
}

QSGNode *MarkdownPlainText::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    if (m_selection.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new QSGNode;
    // The rectangles are made anew on each call, as their number changes with the selection.
    while (QSGNode *child = node->firstChild()) {
        node->removeChildNode(child);
        delete child;
    }
    for (const QRectF &rect : std::as_const(m_selection)) {
        QSGRectangleNode *part = window()->createRectangleNode();
        part->setRect(rect);
        part->setColor(m_selectionColor);
        part->setFlag(QSGNode::OwnedByParent);
        node->appendChildNode(part);
    }
    return node;
}

} // namespace quillora
