/*
 * Finds the struck-out stretches of a text edit's document and paints a rectangle over each.
 * Signals from the document's layout and the edit's width mark the cached rectangles dirty; the
 * measuring waits until the list is read or a frame is painted, whichever comes first. The
 * rectangles are kept in the document's own coordinates, and painting shifts them by the edit's
 * padding and place.
 */
#include "markdown/markdown_strike_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace quillora {

MarkdownStrikeLines::MarkdownStrikeLines(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MarkdownStrikeLines::setEdit(QQuickItem *edit)
{
    if (edit == m_edit)
        return;
    // Without this, the document of the former edit would go on marking the lines dirty.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_edit = edit;
    m_document = nullptr;
    if (edit) {
        if (auto *document = edit->property("textDocument").value<QQuickTextDocument *>())
            m_document = document->textDocument();
    }
    if (m_document) {
        // A change of text or width lays the text out again.
        m_connections << connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::update,
            this, &MarkdownStrikeLines::invalidate);
        m_connections << connect(m_document->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MarkdownStrikeLines::invalidate);
        m_connections << connect(
            edit, &QQuickItem::widthChanged, this, &MarkdownStrikeLines::invalidate);
    }
    emit editChanged();
    invalidate();
}

void MarkdownStrikeLines::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    // The colour plays no part in the measured rectangles, so a repaint is enough and they stay
    // valid.
    m_color = color;
    emit colorChanged();
    update();
}

void MarkdownStrikeLines::invalidate()
{
    // Several layout signals before the next read or frame cost one measurement, as they just set
    // the flag again.
    m_dirty = true;
    update();
    emit linesChanged();
}

QVariantList MarkdownStrikeLines::lines()
{
    measure();
    QVariantList out;
    for (const QRectF &r : std::as_const(m_lines))
        out << r;
    return out;
}

void MarkdownStrikeLines::measure()
{
    if (!m_dirty)
        return;
    // Cleared before the document is looked at: with no document the list stays empty until the
    // next invalidate().
    m_dirty = false;
    m_lines.clear();
    if (!m_document)
        return;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *text = block.layout();
        if (!text)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.fontStrikeOut())
                continue;
            const QFontMetricsF metrics(format.font());
            // A fragment's position counts from the start of the document, a text line's from the
            // start of its block, so both ends are made relative to the block.
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                // The part of the fragment on this line. A fragment from 5 to 20 over lines of 12
                // characters gives 5 to 12, then 12 to 20; a line it misses gives b <= a.
                const int a = std::max(from, line.textStart());
                const int b = std::min(to, line.textStart() + line.textLength());
                if (b <= a)
                    continue;
                const qreal left = line.cursorToX(a);
                const qreal right = line.cursorToX(b);
                // Whole pixels, so the line is drawn in its colour, not blended at its edges.
                const qreal thickness = std::ceil(std::max<qreal>(1, metrics.lineWidth())) + 2;
                // The baseline, less the strike's height above it, less half the thickness. With a
                // line width of 1.2 the thickness is 4; a line at 20 with ascent 12 and strike
                // position 4 then gives 26.
                const qreal y = std::round(
                    origin.y() + line.y() + line.ascent() - metrics.strikeOutPos() - thickness / 2);
                // In right-to-left text the later position lies further left, hence the minimum
                // and the absolute width.
                m_lines << QRectF(
                    origin.x() + std::min(left, right), y, std::abs(right - left), thickness);
            }
        }
    }
}

QSGNode *MarkdownStrikeLines::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    measure();
    // The nodes are built anew each time; deleting the root takes its rectangles with it, so
    // returning null below leaves nothing behind.
    delete old;
    if (m_lines.isEmpty() || !window())
        return nullptr;
    auto *root = new QSGNode;
    // The document lies inside the edit's padding.
    const QPointF padding = m_edit
        ? QPointF(m_edit->property("leftPadding").toReal(), m_edit->property("topPadding").toReal())
        : QPointF();
    QPointF offset = m_edit ? mapFromItem(m_edit, padding) : QPointF();
    offset.setY(std::round(offset.y()));
    for (const QRectF &r : std::as_const(m_lines)) {
        QSGRectangleNode *node = window()->createRectangleNode();
        node->setRect(r.translated(offset));
        node->setColor(m_color);
        root->appendChildNode(node);
    }
    return root;
}

} // namespace quillora
