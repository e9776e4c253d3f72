#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace quillora {

// The strike lines of a rich text, drawn in a colour of their own over the ones the text draws
// in its text colour (the rich text engine strikes only in the text's colour). Each struck
// stretch of each laid-out line gets a line where the font puts its strike, a little thicker so
// it covers the text's own.
class MarkdownStrikeLines : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The TextEdit whose struck text is drawn over; this item lies over it.
    Q_PROPERTY(QQuickItem *edit READ edit WRITE setEdit NOTIFY editChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The lines, in the edit's coordinates (for checks).
    Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)

public:
    explicit MarkdownStrikeLines(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *edit() const { return m_edit; }
    void setEdit(QQuickItem *edit);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] QVariantList lines();

signals:
    void editChanged();
    void colorChanged();
    void linesChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void invalidate();
    void measure();

    QPointer<QQuickItem> m_edit;
    QPointer<QTextDocument> m_document;
    QColor m_color;
    QList<QRectF> m_lines;
    bool m_dirty = true;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quillora
