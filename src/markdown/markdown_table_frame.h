#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRectF>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// What the rich text engine cannot draw of a table: the fills of the rows on the secondary
// background and the lines between rows and columns, placed from where the laid-out cells
// stand. It sits under the table's text, over a ground in the background colour, with the
// rounded outline drawn over it. One item and a few scene graph nodes per table, where items per
// row and line cost more than the table's text.
class MarkdownTableFrame : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // The top of each row, then the bottom of the last one, in the text item's coordinates.
    Q_PROPERTY(QList<qreal> rowEdges READ rowEdges NOTIFY changed)
    // The left of each column, then the right of the last one.
    Q_PROPERTY(QList<qreal> columnEdges READ columnEdges NOTIFY changed)
    Q_PROPERTY(QRectF frame READ frame NOTIFY changed)
    Q_PROPERTY(qreal line READ line CONSTANT)
    Q_PROPERTY(qreal radius READ radius CONSTANT)

public:
    explicit MarkdownTableFrame(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    [[nodiscard]] QList<qreal> rowEdges() const { return m_rows; }
    [[nodiscard]] QList<qreal> columnEdges() const { return m_columns; }
    [[nodiscard]] QRectF frame() const { return m_frame; }
    [[nodiscard]] static qreal line() { return 2; }
    [[nodiscard]] static qreal radius() { return 10; }

    // The rectangles drawn in one colour: the secondary rows (the last one stepped in along
    // the rounded corners, under the outline) and the lines.
    [[nodiscard]] QList<QRectF> secondaryFills() const;
    [[nodiscard]] QList<QRectF> lines() const;

signals:
    void documentChanged();
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    void measure();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QList<qreal> m_rows;
    QList<qreal> m_columns;
    QRectF m_frame;
};

} // namespace quillora
