#include "markdown/markdown_viewport.h"

#include "markdown/markdown_row.h"

#include <QQuickWindow>
#include <algorithm>

namespace quillora {

namespace {

constexpr int kChunksPerFrame = 4;

} // namespace

std::optional<QRectF> scrolledSight(const QQuickItem *item)
{
    const auto bounds = [](const QQuickItem *i) {
        return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    };
    QRectF seen = bounds(item);
    bool scrolled = false;
    for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (a->inherits("QQuickFlickable")) {
            seen &= bounds(a);
            scrolled = true;
        }
    }
    if (!scrolled)
        return std::nullopt;
    return seen.isEmpty() ? QRectF() : item->mapRectFromScene(seen);
}

MarkdownViewport::MarkdownViewport(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void MarkdownViewport::setRows(QQuickItem *rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

void MarkdownViewport::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    disconnect(m_frames);
    // Before each frame, after the rows have been placed and before what is drawn is taken.
    if (value.window)
        m_frames = connect(
            value.window, &QQuickWindow::afterAnimating, this, &MarkdownViewport::markShownRows);
}

void MarkdownViewport::markShownRows()
{
    QQuickItem *rows = m_rows;
    if (!rows || !rows->window() || !rows->isVisible())
        return;
    // Called as the view is made, before the rows have their places.
    rows->ensurePolished();
    const QRectF seen = scrolledSight(rows).value_or(QRectF(0, 0, rows->width(), rows->height()));
    if (seen.isEmpty())
        return;
    // A screenful either way, so that scrolling rarely meets a row before it is ready.
    const qreal top = seen.top() - seen.height();
    const qreal bottom = seen.bottom() + seen.height();
    // The column's repeater is its last child, at its top and of no size: it would break the
    // order the search needs, and left in, the last rows or chunks in sight were never reached.
    QList<QQuickItem *> children = rows->childItems();
    children.removeIf([](const QQuickItem *child) { return child->height() <= 0; });
    auto it = std::partition_point(children.begin(), children.end(),
        [top](const QQuickItem *child) { return child->y() + child->height() < top; });
    // Rows stay shown; other items (chunks of a long block) are near only while in range, so
    // what they made goes again once they are far out of sight. A few chunks are made each
    // frame, so a block coming into sight whole never holds one frame long.
    QList<QPointer<QQuickItem>> near;
    int made = 0;
    bool more = false;
    // Chunks are laid out whole, every glyph of them held while near: a quarter of a
    // screenful either way is more than a frame scrolls, and holds far less than a screenful.
    const qreal chunkTop = seen.top() - seen.height() / 4;
    const qreal chunkBottom = seen.bottom() + seen.height() / 4;
    for (; it != children.end() && (*it)->y() <= bottom; ++it) {
        if (auto *row = qobject_cast<MarkdownRow *>(*it)) {
            row->setShown(true);
            continue;
        }
        if ((*it)->y() + (*it)->height() < chunkTop || (*it)->y() > chunkBottom)
            continue;
        if (!m_near.contains(*it)) {
            if (made >= kChunksPerFrame) {
                more = true;
                continue;
            }
            ++made;
        }
        near << *it;
        (*it)->setProperty("near", true);
    }
    for (const QPointer<QQuickItem> &item : std::as_const(m_near)) {
        if (item && !near.contains(item))
            item->setProperty("near", false);
    }
    if (more)
        rows->window()->update();
    m_near = std::move(near);
}

} // namespace quillora
