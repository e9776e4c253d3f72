/*
 * Draws the inside of a table held in a text document: a second background on alternate rows and
 * the rules between rows and columns. measure() reads the row and column edges from the document's
 * layout and signals when they differ from those held. secondaryFills() and lines() turn these
 * edges into rectangles, which updatePaintNode() puts into scene graph nodes with the theme's
 * current colours.
 */
#include "markdown/markdown_table_frame.h"

#include "markdown/markdown_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTextFrame>
#include <QTextTable>
#include <cmath>

namespace quillora {

MarkdownTableFrame::MarkdownTableFrame(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    // The theme's colours are read at each paint, so a repaint is all a change of theme needs.
    connect(&MarkdownTheme::shared(), &MarkdownTheme::changed, this, &QQuickItem::update);
}

void MarkdownTableFrame::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // Drops every connection from the former document's layout to this item, so its size changes
    // no longer trigger measuring.
    if (m_text)
        disconnect(m_text->documentLayout(), nullptr, this, nullptr);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    // The layout reports each new size; a new text or width lays the table out again.
    if (m_text)
        connect(m_text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MarkdownTableFrame::measure);
    emit documentChanged();
    measure();
}

// Leaves m_rows with the top of each row and then the bottom of the last, one entry more than
// there are rows, and m_columns likewise from left to right. Without a table both are empty and
// the frame is null.
void MarkdownTableFrame::measure()
{
    QList<qreal> rows, columns;
    QRectF frame;
    QTextTable *table = nullptr;
    if (m_text) {
        for (QTextFrame *child : m_text->rootFrame()->childFrames()) {
            // Takes the first table directly under the root frame. A child of another kind sets
            // the pointer back to null, so it is null after the loop when there is no table.
            if ((table = qobject_cast<QTextTable *>(child)))
                break;
        }
    }
    if (table && table->rows() > 0 && table->columns() > 0) {
        QAbstractTextDocumentLayout *layout = m_text->documentLayout();
        const qreal spacing = table->format().cellSpacing();
        // A cell's first block starts inside the cell's padding.
        const auto cellCorner = [&](int r, int c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            const QRectF block = layout->blockBoundingRect(cell.firstCursorPosition().block());
            return QPointF(block.left() - format.leftPadding(), block.top() - format.topPadding());
        };
        for (int r = 0; r < table->rows(); ++r)
            rows << cellCorner(r, 0).y();
        for (int c = 0; c < table->columns(); ++c)
            columns << cellCorner(0, c).x();
        // The frame's size is the table's; its place is not reported, but the first cell sits
        // one spacing in from the frame's corner.
        frame = QRectF(QPointF(columns.first() - spacing, rows.first() - spacing),
            layout->frameBoundingRect(table).size());
        // The closing edge that makes every row a pair of neighbouring entries. With spacing 1,
        // row tops at 1 and 21 and a frame 41 high, the frame starts at 0 and the entries become
        // 1, 21, 40.
        rows << frame.bottom() - spacing;
        columns << frame.right() - spacing;
    }
    // A layout may report a size that moves no edge; stopping here spares the signal and the
    // repaint.
    if (rows == m_rows && columns == m_columns && frame == m_frame)
        return;
    m_rows = rows;
    m_columns = columns;
    m_frame = frame;
    emit changed();
    update();
}

// Fills every second row from index 2 on, so of five rows those at 2 and 4. With no table count is
// -1 and the loop does not run.
QList<QRectF> MarkdownTableFrame::secondaryFills() const
{
    QList<QRectF> out;
    const qsizetype count = m_rows.size() - 1;
    const qreal left = m_frame.left() + line();
    const qreal width = std::max(0.0, m_frame.width() - 2 * line());
    for (qsizetype r = 2; r < count; r += 2) {
        const bool last = r == count - 1;
        const qreal top = m_rows.at(r);
        // Stops short of the rule that lines() puts just above the next row; the last row has no
        // rule under it.
        const qreal bottom = m_rows.at(r + 1) - (last ? 0 : line());
        if (!last) {
            out << QRectF(left, top, width, bottom - top);
            continue;
        }
        // The last row follows the outline's rounded corners in one-pixel steps; each step
        // reaches no further than the outline drawn over it.
        const qreal inner = radius() - line();
        // Where the corners begin to curve; a last row lower than the curve is stepped from its
        // top.
        const qreal straight = std::max(top, bottom - inner);
        out << QRectF(left, top, width, straight - top);
        for (int k = 0; straight + k < bottom; ++k) {
            // The last step may be less than a pixel: 7.5 pixels of curve give seven whole steps
            // and one of 0.5.
            const qreal step = std::min(1.0, bottom - straight - k);
            // How far the circle has drawn in from the side k pixels below the start of the curve,
            // rounded down. With an inner radius of 8, the inset is 0 at k = 0, 1 at k = 4 and 4
            // at k = 7.
            const qreal inset
                = std::floor(inner - std::sqrt(std::max(0.0, inner * inner - qreal(k) * k)));
            out << QRectF(left + inset, straight + k, std::max(0.0, width - 2 * inset), step);
        }
    }
    return out;
}

QList<QRectF> MarkdownTableFrame::lines() const
{
    QList<QRectF> out;
    const qreal left = m_frame.left() + line();
    const qreal width = std::max(0.0, m_frame.width() - 2 * line());
    // The first and last entries are the table's outer edges and get no rule. Three rows have four
    // entries, which gives rules above rows 1 and 2.
    for (qsizetype r = 1; r + 1 < m_rows.size(); ++r)
        out << QRectF(left, m_rows.at(r) - line(), width, line());
    const qreal top = m_frame.top() + line();
    const qreal height = std::max(0.0, m_frame.height() - 2 * line());
    for (qsizetype c = 1; c + 1 < m_columns.size(); ++c)
        out << QRectF(m_columns.at(c) - line(), top, line(), height);
    return out;
}

QSGNode *MarkdownTableFrame::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    if (!node)
        node = new QSGNode;
    const QColor secondary = MarkdownTheme::shared().secondaryBackground();
    const QColor border = MarkdownTheme::shared().border();
    // The order is the painting order: later nodes are drawn over earlier ones, so the rules come
    // after the fills.
    QList<std::pair<QRectF, QColor>> pieces;
    for (const QRectF &fill : secondaryFills())
        pieces.emplace_back(fill, secondary);
    for (const QRectF &rule : lines())
        pieces.emplace_back(rule, border);
    // The nodes are kept and given new places and colours; only the count changes.
    QSGNode *child = node->firstChild();
    for (const auto &[rect, color] : pieces) {
        // The cast holds because nothing but rectangle nodes is ever appended to this root. Nodes
        // are matched by place in the list, so one that drew a rule may draw a fill next time, and
        // both rectangle and colour must be set.
        auto *rectangle = static_cast<QSGRectangleNode *>(child);
        if (!rectangle) {
            rectangle = window()->createRectangleNode();
            node->appendChildNode(rectangle);
        }
        rectangle->setRect(rect);
        rectangle->setColor(color);
        child = rectangle->nextSibling();
    }
    // Nodes left over when there are fewer pieces than before: going from seven to five removes
    // two. The next sibling is read first, since the child is gone after the delete.
    while (child) {
        QSGNode *next = child->nextSibling();
        node->removeChildNode(child);
        delete child;
        child = next;
    }
    return node;
}

} // namespace quillora
