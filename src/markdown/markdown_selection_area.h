#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// Selection over all the texts of one answer: a drag that starts on a text (a paragraph, a
// table, a line of code) selects from there to where it is, across the blocks between, and the
// copy key copies the selected texts in order. A press elsewhere (a copy button, a picture)
// goes to what is under it; a click on a link opens it. A drag that selects keeps the mouse,
// so the conversation does not scroll under it.
class MarkdownSelectionArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The column of rows whose texts are selected.
    Q_PROPERTY(QQuickItem *rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)

public:
    explicit MarkdownSelectionArea(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *rows() const { return m_rows; }
    void setRows(QQuickItem *rows);
    // The selected texts, in order, one a line; lines the view cut as they were written.
    [[nodiscard]] QString selectedText() const;
    Q_INVOKABLE void copy() const;
    Q_INVOKABLE void clear();

signals:
    void rowsChanged();
    void selectionChanged();
    void linkActivated(const QString &link);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Every text item of the rows, top to bottom.
    [[nodiscard]] QList<QQuickItem *> texts() const;
    // The text item at a point (in this item), or the last one above it.
    [[nodiscard]] QQuickItem *textAt(
        const QList<QQuickItem *> &all, QPointF point, bool nearest) const;
    [[nodiscard]] static int positionIn(QQuickItem *text, QPointF point, QQuickItem *from);
    void select(QPointF to);
    // Reads what each selected text copies, for when its item is gone.
    void keepCopies();

    QPointer<QQuickItem> m_rows;
    QPointer<QQuickItem> m_anchorItem;
    int m_anchor = 0;
    QPointF m_pressed;
    bool m_dragging = false;
    struct Selected
    {
        QPointer<QQuickItem> text;
        // What it copies, read as the drag ends: a long block lets go of its chunks far out of
        // sight, and the selection must still copy them.
        QString copied;
        bool goesOn = false;
    };
    QList<Selected> m_selected;
};

} // namespace quillora
