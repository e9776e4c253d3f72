/*
 * Stacks a model's rows in a column, with items only for the rows near what the surrounding
 * scrolling views show and estimated heights for rows not yet made. Each row has a slot in
 * m_slots, and place() turns the slots' heights into m_tops, the positions that updateRows()
 * searches, so place() has to run after the slots change and before updateRows(). Model signals
 * edit the slots, and updateRows() also runs before each frame to make, release and fade rows. A
 * made row reports height changes through rowHeightChanged(), which places the rows again.
 */
#include "markdown/markdown_row_column.h"

#include "markdown/markdown_block_model.h"

#include <QQmlContext>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// Rows within a screenful of what is seen are made; rows beyond three screenfuls go again.
constexpr qreal kMakeScreens = 1;
// The distance between the two limits keeps a row at the edge from being made and released in turn
// on small scrolls: in a view 800 high, rows are made up to 800 beyond it and released past 2400.
constexpr qreal kKeepScreens = 3;

} // namespace

MarkdownRowColumn::MarkdownRowColumn(QQuickItem *parent)
    : QQuickItem(parent)
{
}

MarkdownRowColumn::~MarkdownRowColumn()
{
    for (const Slot &slot : std::as_const(m_slots))
        delete slot.item;
}

void MarkdownRowColumn::setModel(MarkdownBlockModel *model)
{
    if (model == m_model)
        return;
    // Signals of the former model must not edit slots that now stand for the new model's rows.
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { insert(first, last); }),
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { remove(first, last); }),
            connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
                    changed(a.row(), b.row(), roles);
                }),
            connect(model, &QAbstractItemModel::modelReset, this, &MarkdownRowColumn::reset),
        };
    }
    emit modelChanged();
    reset();
}

void MarkdownRowColumn::setDelegate(QQmlComponent *delegate)
{
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    emit delegateChanged();
    reset();
}

void MarkdownRowColumn::setTextSize(qreal size)
{
    if (qFuzzyCompare(size, m_textSize))
        return;
    m_textSize = size;
    emit textSizeChanged();
    for (int row = 0; row < m_slots.size(); ++row) {
        // Only guesses depend directly on the text size; a made row reports its new height itself.
        if (!m_slots.at(row).measured)
            m_slots[row].height = guess(row);
    }
    place();
}

qreal MarkdownRowColumn::lastMarginBelow() const
{
    if (m_slots.isEmpty() || !m_model)
        return 0;
    if (QQuickItem *last = m_slots.last().item)
        return last->property("bottomPadding").toReal();
    // The last row may have no item, so its margin then comes from the model.
    return m_model->rowSize(int(m_slots.size() - 1)).marginBelow;
}

QQuickItem *MarkdownRowColumn::itemAt(int row) const
{
    return row >= 0 && row < m_slots.size() ? m_slots.at(row).item.data() : nullptr;
}

int MarkdownRowColumn::madeCount() const
{
    return int(std::count_if(
        m_slots.cbegin(), m_slots.cend(), [](const Slot &s) { return !s.item.isNull(); }));
}

void MarkdownRowColumn::componentComplete()
{
    QQuickItem::componentComplete();
    reset();
}

void MarkdownRowColumn::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The connection belongs to the window the column has left; without a new window no frame
    // calls updateRows().
    disconnect(m_frames);
    // Before each frame, after the views have moved and before what is drawn is taken.
    if (value.window)
        m_frames = connect(
            value.window, &QQuickWindow::afterAnimating, this, &MarkdownRowColumn::updateRows);
}

void MarkdownRowColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // place() sets the implicit height, which can change the column's own height and lead back
    // here. Only the width matters to the guesses, so other changes stop at this point.
    if (qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        return;
    for (int row = 0; row < m_slots.size(); ++row) {
        if (!m_slots.at(row).measured)
            m_slots[row].height = guess(row);
    }
    place();
}

void MarkdownRowColumn::reset()
{
    for (const Slot &slot : std::as_const(m_slots))
        delete slot.item;
    m_slots.clear();
    // Until the model, the delegate and completion are all there, the column stays empty;
    // setModel(), setDelegate() and componentComplete() each call this again.
    const int rows = m_model && m_delegate && isComponentComplete() ? m_model->rowCount() : 0;
    m_slots.resize(rows);
    for (int row = 0; row < rows; ++row)
        m_slots[row].height = guess(row);
    emit countChanged();
    place();
    updateRows();
}

void MarkdownRowColumn::insert(int first, int last)
{
    if (!m_delegate || !isComponentComplete())
        return;
    // The slots are opened first so that they match the model's rows again. Inserting rows 2 to 3
    // moves the old row 2 to slot 4, which is where reindex() starts.
    m_slots.insert(first, last - first + 1, Slot {});
    for (int row = first; row <= last; ++row)
        m_slots[row].height = guess(row);
    reindex(last + 1);
    // The row before may have lost its place as the last (its space below).
    if (first > 0)
        changed(first - 1, first - 1, {});
    emit countChanged();
    place();
    updateRows();
}

void MarkdownRowColumn::remove(int first, int last)
{
    if (!m_delegate || !isComponentComplete())
        return;
    for (int row = first; row <= last && row < m_slots.size(); ++row)
        delete m_slots.at(row).item;
    m_slots.remove(first, std::min<qsizetype>(last - first + 1, m_slots.size() - first));
    reindex(first);
    emit countChanged();
    place();
    updateRows();
}

// Must follow each shift of the slots, since rowHeightChanged() finds a row's slot through the
// item's index property and ignores an item whose slot holds another.
void MarkdownRowColumn::reindex(int from)
{
    for (int row = from; row < m_slots.size(); ++row) {
        if (QQuickItem *item = m_slots.at(row).item)
            item->setProperty("index", row);
    }
}

void MarkdownRowColumn::changed(int first, int last, const QList<int> &roles)
{
    if (!m_model || first < 0 || last >= m_slots.size())
        return;
    const QHash<int, QByteArray> names = m_model->roleNames();
    for (int row = first; row <= last; ++row) {
        QQuickItem *item = m_slots.at(row).item;
        if (!item) {
            // A height measured for the old data no longer counts, so the row goes back to a guess
            // until it is made.
            m_slots[row].measured = false;
            m_slots[row].height = guess(row);
            continue;
        }
        const QModelIndex index = m_model->index(row);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            // An empty role list means that every role may have changed. Roles the item has no
            // property for are skipped, as setProperty() would add them as dynamic properties.
            if ((!roles.isEmpty() && !roles.contains(it.key()))
                || item->metaObject()->indexOfProperty(it.value().constData()) < 0)
                continue;
            item->setProperty(it.value().constData(), m_model->data(index, it.key()));
        }
    }
    place();
}

// Estimates the height of a row without making it. With an em of 15 and a width of 600, one
// written line of 200 characters takes 200 * 15 * 0.66 / 600 = 3.3, so 4 lines, or 87 in height;
// ten lines of code take 16 + 10 * 18 + 16 + 27 = 239. Margins come on top, with none above row 0,
// as in MarkdownRow::topPadding().
qreal MarkdownRowColumn::guess(int row) const
{
    if (!m_model)
        return 0;
    const MarkdownBlockModel::RowSize size = m_model->rowSize(row);
    const qreal em = m_textSize;
    // A column that has no width yet counts as 10 em wide, which keeps the division below from
    // using a width of 0.
    const qreal lineWidth = std::max<qreal>(width(), 10 * em);
    qreal height = 0;
    if (size.type == u"code" || size.type == u"plain") {
        height = 16 + size.lines * std::ceil(em * 0.85 * 1.4) + 16 + 27;
    } else if (size.type == u"table") {
        height = size.lines * (em * 1.4 + 12);
    } else if (size.type == u"break") {
        height = em * 0.25;
    } else {
        // Written lines of mixed Latin and Chinese text, about two thirds of an em a character.
        const qreal lines = std::ceil(size.characters * em * 0.66 / lineWidth) + size.lines - 1;
        height = std::max<qreal>(1, lines) * em * 1.45;
    }
    if (size.images > 0)
        height += em * 3.2 + 240;
    return height + (row > 0 ? size.marginAbove : 0) + size.marginBelow;
}

void MarkdownRowColumn::make(int row)
{
    Slot &slot = m_slots[row];
    if (slot.item || !m_delegate || !m_model)
        return;
    QQmlContext *context = m_delegate->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject *object = m_delegate->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return;
    }
    // Required properties have to be given between beginCreate() and completeCreate(), so the
    // index and the roles the item knows are gathered here.
    QVariantMap properties {{QStringLiteral("index"), row}};
    const QModelIndex index = m_model->index(row);
    const QHash<int, QByteArray> names = m_model->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (item->metaObject()->indexOfProperty(it.value().constData()) >= 0)
            properties.insert(QString::fromLatin1(it.value()), m_model->data(index, it.key()));
    }
    m_delegate->setInitialProperties(object, properties);
    item->setParent(this);
    item->setParentItem(this);
    m_delegate->completeCreate();
    // A row is made only near sight: what waits for a row to be seen can start.
    item->setProperty("shown", true);
    m_slots[row].item = item;
    m_slots[row].height = item->height();
    m_slots[row].measured = true;
    // Connected once the slot holds the item and its height, because rowHeightChanged() drops
    // reports from an item that is not in its slot.
    connect(item, &QQuickItem::heightChanged, this, [this, item] { rowHeightChanged(item); });
}

void MarkdownRowColumn::release(int row)
{
    Slot &slot = m_slots[row];
    if (!slot.item)
        return;
    // The slot keeps the last true height and stays measured, so the rows below don't move when
    // the item goes.
    slot.height = slot.item->height();
    slot.item->deleteLater();
    // deleteLater() leaves the item alive until the event loop runs, so it is hidden at once.
    slot.item->setVisible(false);
    slot.item = nullptr;
}

void MarkdownRowColumn::rowHeightChanged(QQuickItem *item)
{
    const int row = item->property("index").toInt();
    if (row < 0 || row >= m_slots.size() || m_slots.at(row).item != item)
        return;
    m_slots[row].height = item->height();
    m_slots[row].measured = true;
    place();
}

void MarkdownRowColumn::place()
{
    // Moving items and setting the implicit height can run bindings that change a height and call
    // this again; the nested call returns here.
    if (m_placing)
        return;
    m_placing = true;
    // One entry more than there are rows, so m_tops[row + 1] is a row's bottom: heights 40, 25 and
    // 60 give 0, 40, 65, 125.
    m_tops.resize(m_slots.size() + 1);
    qreal y = 0;
    for (int row = 0; row < m_slots.size(); ++row) {
        m_tops[row] = y;
        if (QQuickItem *item = m_slots.at(row).item)
            item->setY(y);
        y += m_slots.at(row).height;
    }
    m_tops[m_slots.size()] = y;
    setImplicitHeight(y);
    m_placing = false;
}

// Gives the area to fill with rows: everything without a window or a scrolling view, a rectangle
// in the column's coordinates otherwise, and no value when the rows should stay as they are.
std::optional<MarkdownRowColumn::Sight> MarkdownRowColumn::sight() const
{
    if (!window())
        return Sight {true, {}};
    if (!isVisible())
        return std::nullopt;
    // What the scrolling views show, in the column's terms, also where it lies beyond the
    // column: an answer scrolled far out of sight lets go of the rows it showed last.
    QRectF shown;
    bool first = true;
    for (const QQuickItem *a = parentItem(); a; a = a->parentItem()) {
        if (!a->inherits("QQuickFlickable"))
            continue;
        const QRectF bounds = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
        // Nested views show only what they have in common: spans of 0 to 800 and 500 to 1200 leave
        // 500 to 800.
        shown = first ? bounds : shown & bounds;
        first = false;
    }
    if (first)
        return Sight {true, {}};
    // Views that show nothing: what is made stays, nothing more is made.
    if (shown.isEmpty())
        return std::nullopt;
    return Sight {false, mapRectFromScene(shown)};
}

void MarkdownRowColumn::updateRows()
{
    if (!m_model || !m_delegate || !isComponentComplete() || m_slots.isEmpty())
        return;
    // Made rows take their true heights, which moves the rows after them: a few rounds.
    for (int round = 0; round < 4; ++round) {
        const std::optional<Sight> s = sight();
        if (!s)
            return;
        const qreal screen = s->rect.height();
        const qreal top = s->everything ? -1 : s->rect.top() - kMakeScreens * screen;
        const qreal bottom
            = s->everything ? m_tops.last() + 1 : s->rect.bottom() + kMakeScreens * screen;
        const qreal keepTop = s->rect.top() - kKeepScreens * screen;
        const qreal keepBottom = s->rect.bottom() + kKeepScreens * screen;
        bool made = false;
        // Finds the last row that starts at or above top: with tops 0, 40, 65, 125 and top at 50,
        // the search stops at 65 and one step back gives row 1. A top of -1 gives -1, which the
        // loop raises to 0.
        const qsizetype first
            = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, top) - m_tops.cbegin() - 1;
        for (qsizetype row = std::max<qsizetype>(0, first);
             row < m_slots.size() && m_tops.at(row) <= bottom; ++row) {
            if (!m_slots.at(row).item && m_tops.at(row + 1) >= top) {
                // The true height counts only after place() below. If it is smaller than the
                // guess, later rows move up into range and are made in the next round.
                make(int(row));
                made = true;
            }
        }
        if (!s->everything) {
            for (int row = 0; row < m_slots.size(); ++row) {
                if (m_slots.at(row).item
                    && (m_tops.at(row + 1) < keepTop || m_tops.at(row) > keepBottom))
                    release(row);
            }
        }
        place();
        // Fading waits for the last round, when the positions no longer change within this call.
        if (!made || round == 3)
            draw(*s);
        if (!made)
            break;
    }
}

void MarkdownRowColumn::draw(const Sight &sight)
{
    // A row made near sight but out of it stays out of the scene: the renderer would upload
    // its glyphs each time the scene changes (every streamed chunk) and keep buffers for them.
    // Opacity rather than visibility, so a row out of sight keeps its focus and selection.
    for (int row = 0; row < m_slots.size(); ++row) {
        if (QQuickItem *item = m_slots.at(row).item) {
            // Touching an edge is not enough: with 400 to 1200 in sight, a row from 300 to 400 is
            // faded out and one from 390 to 420 is drawn.
            const bool inSight = sight.everything
                || (m_tops.at(row + 1) > sight.rect.top() && m_tops.at(row) < sight.rect.bottom());
            item->setOpacity(inSight ? 1 : 0);
        }
    }
}

} // namespace quillora
