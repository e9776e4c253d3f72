#include "ui/markdown/markdown_table_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace quillora {

MarkdownTableLayout::MarkdownTableLayout(QObject *parent)
    : QObject(parent)
{
}

void MarkdownTableLayout::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    if (m_text)
        disconnect(m_text->documentLayout(), nullptr, this, nullptr);
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    // The layout reports each new size; a new text or width lays the table out again.
    if (m_text)
        connect(m_text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MarkdownTableLayout::measure);
    emit documentChanged();
    measure();
}

void MarkdownTableLayout::measure()
{
    QList<qreal> rows, columns;
    QRectF frame;
    QTextTable *table = nullptr;
    if (m_text) {
        for (QTextFrame *child : m_text->rootFrame()->childFrames()) {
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
        frame = QRectF(QPointF(columns.first() - spacing, rows.first() - spacing), layout->frameBoundingRect(table).size());
        rows << frame.bottom() - spacing;
        columns << frame.right() - spacing;
    }
    if (rows == m_rows && columns == m_columns && frame == m_frame)
        return;
    m_rows = rows;
    m_columns = columns;
    m_frame = frame;
    emit changed();
}

} // namespace quillora
