#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quillora {

// What the scrolling views holding an item show of it, in its coordinates: none when no
// scrolling view holds it (all of it can be seen); an empty rectangle when they show nothing.
std::optional<QRectF> scrolledSight(const QQuickItem *item);

// Marks the rows of a ThemedMarkdownView shown once they come into or near sight: within a
// screenful of what the scrolling views around them show, or anywhere while no scrolling view
// holds them, once they are in a window and visible. Looked at before each frame is drawn, so a
// row scrolled into sight is marked before it is drawn. A long answer in a list shows a small
// part of its rows; work such as highlighting code waits for the rows someone may see.
// Children that are not rows (the chunks of a long code block) have a `near` property instead,
// true only while they are within a quarter of a screenful of what is shown.
class MarkdownViewport : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The column of MarkdownRows, top to bottom.
    Q_PROPERTY(QQuickItem *rows READ rows WRITE setRows NOTIFY rowsChanged)

public:
    explicit MarkdownViewport(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *rows() const { return m_rows; }
    void setRows(QQuickItem *rows);

    // Marks the rows in sight now (also done before each frame).
    Q_INVOKABLE void markShownRows();

signals:
    void rowsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QPointer<QQuickItem> m_rows;
    QMetaObject::Connection m_frames;
    QList<QPointer<QQuickItem>> m_near;
};

} // namespace quillora
