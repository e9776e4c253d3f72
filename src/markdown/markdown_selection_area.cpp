#include "markdown/markdown_selection_area.h"

#include "markdown/markdown_plain_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickTextDocument>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

namespace quillora {

namespace {

bool isText(const QQuickItem *item)
{
    return (item->inherits("QQuickTextEdit") || qobject_cast<const MarkdownPlainText *>(item))
        && item->isVisible();
}

// Items in reading order: top to bottom, then left to right, as the view shows them.
void collect(QQuickItem *item, QQuickItem *view, QList<QQuickItem *> &out)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [view](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToItem(view, QPointF());
        const QPointF pb = b->mapToItem(view, QPointF());
        return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
    });
    for (QQuickItem *child : std::as_const(children)) {
        if (!child->isVisible())
            continue;
        if (isText(child))
            out << child;
        else
            collect(child, view, out);
    }
}

// Calls an item's method of no arguments where it has one.
QVariant ask(QQuickItem *item, const char *signature)
{
    const QMetaObject *meta = item->metaObject();
    const int index = meta->indexOfMethod(signature);
    if (index < 0)
        return {};
    const QMetaMethod method = meta->method(index);
    QVariant out(method.returnMetaType());
    if (!method.invoke(item, QGenericReturnArgument(method.returnMetaType().name(), out.data())))
        return {};
    return out;
}

QTextDocument *documentOf(const QQuickItem *text)
{
    const auto *handle = text->property("textDocument").value<QQuickTextDocument *>();
    return handle ? handle->textDocument() : nullptr;
}

// A text edit's selection that reaches into the cells of a table, as a spreadsheet takes it: a
// tab between the cells of a row, a line break between rows and paragraphs. Its selected text
// would mark the cells with the characters the document opens and closes frames with.
QString cellsText(const QQuickItem *text)
{
    const QTextDocument *document = documentOf(text);
    if (!document)
        return {};
    const int start = text->property("selectionStart").toInt();
    const int end = text->property("selectionEnd").toInt();
    QString out;
    bool any = false;
    int row = -1;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int from = std::max(start, block.position());
        const int to = std::min(end, block.position() + block.length() - 1);
        const QString part = block.text().mid(from - block.position(), std::max(0, to - from));
        const QTextTable *table = QTextCursor(block).currentTable();
        const QTextTableCell cell = table ? table->cellAt(block.position()) : QTextTableCell();
        // An empty cell still stands in its row; an empty line outside the table does not.
        if (part.isEmpty() && !cell.isValid())
            continue;
        if (any)
            out += cell.isValid() && cell.row() == row && cell.firstPosition() == block.position()
                ? u'\t'
                : u'\n';
        out += part;
        any = true;
        row = cell.isValid() ? cell.row() : -1;
    }
    return out.replace(QChar::LineSeparator, u'\n');
}

bool startsInCell(const QQuickItem *text)
{
    QTextDocument *document = documentOf(text);
    if (!document)
        return false;
    QTextCursor cursor(document);
    cursor.setPosition(text->property("selectionStart").toInt());
    return cursor.currentTable() != nullptr;
}

// What a copy of an item's selection gives. Lines the view cuts (a code block's, those shown
// as written) are copied as written, by the item; a text edit's, as it holds them, its
// paragraph breaks marked with U+2029.
QString copiedText(QQuickItem *text)
{
    if (const QVariant copied = ask(text, "copiedText()"); copied.isValid())
        return copied.toString();
    const QString selected = text->property("selectedText").toString();
    // The marks of a frame's beginning and end: the cells of a table. A selection that starts
    // in a cell has no mark before it, and its text runs the cells together.
    if (selected.contains(u'\xfdd0') || selected.contains(u'\xfdd1') || startsInCell(text))
        return cellsText(text);
    return QString(selected)
        .replace(QChar::ParagraphSeparator, u'\n')
        .replace(QChar::LineSeparator, u'\n');
}

} // namespace

MarkdownSelectionArea::MarkdownSelectionArea(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(false);
}

void MarkdownSelectionArea::setRows(QQuickItem *rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

QList<QQuickItem *> MarkdownSelectionArea::texts() const
{
    QList<QQuickItem *> out;
    if (m_rows)
        collect(m_rows, m_rows, out);
    return out;
}

QQuickItem *MarkdownSelectionArea::textAt(
    const QList<QQuickItem *> &all, QPointF point, bool nearest) const
{
    QQuickItem *above = nullptr;
    for (QQuickItem *text : all) {
        const QRectF r = text->mapRectToItem(this, QRectF(0, 0, text->width(), text->height()));
        if (r.contains(point))
            return text;
        if (r.top() <= point.y())
            above = text;
    }
    return nearest ? above : nullptr;
}

int MarkdownSelectionArea::positionIn(QQuickItem *text, QPointF point, QQuickItem *from)
{
    const QPointF local = from->mapToItem(text, point);
    int position = 0;
    QMetaObject::invokeMethod(text, "positionAt", Q_RETURN_ARG(int, position),
        Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
    return position;
}

void MarkdownSelectionArea::clear()
{
    for (const Selected &selected : std::as_const(m_selected)) {
        if (selected.text)
            QMetaObject::invokeMethod(selected.text, "deselect");
    }
    const bool had = !m_selected.isEmpty();
    m_selected.clear();
    if (had)
        emit selectionChanged();
}

void MarkdownSelectionArea::mousePressEvent(QMouseEvent *event)
{
    const QList<QQuickItem *> all = texts();
    QQuickItem *text = textAt(all, event->position(), false);
    if (!text) {
        // Not on a text: what lies under it takes the press.
        event->ignore();
        return;
    }
    clear();
    setFocus(true);
    forceActiveFocus(Qt::MouseFocusReason);
    m_anchorItem = text;
    m_anchor = positionIn(text, event->position(), this);
    m_pressed = event->position();
    m_dragging = false;
    event->accept();
}

void MarkdownSelectionArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_anchorItem)
        return;
    if (!m_dragging
        && (event->position() - m_pressed).manhattanLength()
            < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_dragging = true;
    setKeepMouseGrab(true);
    select(event->position());
}

void MarkdownSelectionArea::mouseReleaseEvent(QMouseEvent *event)
{
    setKeepMouseGrab(false);
    if (m_anchorItem && !m_dragging) {
        // A click: a link under it opens.
        const QPointF local = mapToItem(m_anchorItem, event->position());
        QString link;
        QMetaObject::invokeMethod(m_anchorItem, "linkAt", Q_RETURN_ARG(QString, link),
            Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
        if (!link.isEmpty())
            QMetaObject::invokeMethod(m_anchorItem, "linkActivated", Q_ARG(QString, link));
    }
    if (m_dragging)
        keepCopies();
    m_dragging = false;
}

void MarkdownSelectionArea::select(QPointF to)
{
    const QList<QQuickItem *> all = texts();
    QQuickItem *end = textAt(all, to, true);
    const qsizetype a = all.indexOf(m_anchorItem.data());
    if (a < 0)
        return;
    qsizetype b = end ? all.indexOf(end) : 0;
    int endPosition = end ? positionIn(end, to, this) : 0;
    if (!end)
        end = all.first();
    for (const Selected &selected : std::as_const(m_selected)) {
        if (selected.text)
            QMetaObject::invokeMethod(selected.text, "deselect");
    }
    m_selected.clear();
    const qsizetype first = std::min(a, b);
    const qsizetype last = std::max(a, b);
    for (qsizetype i = first; i <= last; ++i) {
        QQuickItem *text = all.at(i);
        const int length = text->property("length").toInt();
        int from = 0;
        int until = length;
        if (i == a && i == b) {
            from = std::min(m_anchor, endPosition);
            until = std::max(m_anchor, endPosition);
        } else if (i == a) {
            from = a < b ? m_anchor : 0;
            until = a < b ? length : m_anchor;
        } else if (i == b) {
            from = b < a ? endPosition : 0;
            until = b < a ? length : endPosition;
        }
        QMetaObject::invokeMethod(text, "select", Q_ARG(int, from), Q_ARG(int, until));
        m_selected << Selected {text, {}, false};
    }
    emit selectionChanged();
}

namespace {

// A chunk selected from its start that goes on with the line the chunk before it ends in
// follows that chunk's part without a break: the view cut the line there.
bool goesOn(QQuickItem *text)
{
    return text->property("selectionStart").toInt() == 0 && ask(text, "continuesLine()").toBool();
}

} // namespace

void MarkdownSelectionArea::keepCopies()
{
    for (Selected &selected : m_selected) {
        if (selected.text) {
            selected.copied = copiedText(selected.text);
            selected.goesOn = goesOn(selected.text);
        }
    }
}

QString MarkdownSelectionArea::selectedText() const
{
    QString out;
    bool any = false;
    for (const Selected &selected : m_selected) {
        const QString part = selected.text ? copiedText(selected.text) : selected.copied;
        if (part.isEmpty())
            continue;
        if (any && !(selected.text ? goesOn(selected.text) : selected.goesOn))
            out += u'\n';
        out += part;
        any = true;
    }
    return out;
}

void MarkdownSelectionArea::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void MarkdownSelectionArea::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && !m_selected.isEmpty()) {
        copy();
        event->accept();
        return;
    }
    event->ignore();
}

// One selection in the window, as in any text: the keys going elsewhere (a press on another
// answer, Tab) let go of it. The window losing the keys, or a menu taking them, keeps it.
void MarkdownSelectionArea::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        clear();
    QQuickItem::focusOutEvent(event);
}

} // namespace quillora
