#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QRectF>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// Where the cells of a rich text table stand once it is laid out, so the view draws the fills,
// lines and rounded outline the rich text engine cannot draw: the edges of the rows and of the
// columns and the table's frame, in the text item's coordinates.
class MarkdownTableLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // The top of each row, then the bottom of the last one.
    Q_PROPERTY(QList<qreal> rowEdges READ rowEdges NOTIFY changed)
    // The left of each column, then the right of the last one.
    Q_PROPERTY(QList<qreal> columnEdges READ columnEdges NOTIFY changed)
    Q_PROPERTY(QRectF frame READ frame NOTIFY changed)

public:
    explicit MarkdownTableLayout(QObject *parent = nullptr);

    [[nodiscard]] QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    [[nodiscard]] QList<qreal> rowEdges() const { return m_rows; }
    [[nodiscard]] QList<qreal> columnEdges() const { return m_columns; }
    [[nodiscard]] QRectF frame() const { return m_frame; }

signals:
    void documentChanged();
    void changed();

private:
    void measure();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QList<qreal> m_rows;
    QList<qreal> m_columns;
    QRectF m_frame;
};

} // namespace quillora
