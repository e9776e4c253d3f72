/*
 * Takes a row's data through its setters and turns it into an inner item with pictures beneath it.
 * The index and spacing setters end in relayout(), while a new kind, text, image list or view goes
 * through rebuild(), which makes or drops the inner items with make() and then lays them out.
 * Nothing is built before the component is complete and a view is set, so the setters may come in
 * any order until then.
 */
#include "markdown/markdown_row.h"

#include "markdown/markdown_rich_text.h"

#include <QQmlComponent>
#include <QQmlContext>

namespace quillora {

MarkdownRow::MarkdownRow(QQuickItem *parent)
    : QQuickItem(parent)
{
}

MarkdownRow::~MarkdownRow() = default;

namespace {

// Sets a member; true when it changed.
template<typename T> bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void MarkdownRow::setIndex(int index)
{
    if (!assign(m_index, index))
        return;
    setObjectName(QStringLiteral("block-%1").arg(index));
    emit indexChanged();
    // The space above depends on the index too: a row with a margin of 12 that moves from index 0
    // to 1 goes from no space above to 12.
    emit marginsChanged();
    relayout();
}

void MarkdownRow::setType(const QString &type)
{
    if (!assign(m_type, type))
        return;
    emit typeChanged();
    rebuild();
}

void MarkdownRow::setBlockTypes(const QStringList &types)
{
    if (assign(m_blockTypes, types))
        emit blockTypesChanged();
}

void MarkdownRow::setMarginAbove(qreal margin)
{
    if (!assign(m_marginAbove, margin))
        return;
    emit marginsChanged();
    relayout();
}

void MarkdownRow::setMarginBelow(qreal margin)
{
    if (!assign(m_marginBelow, margin))
        return;
    emit marginsChanged();
    relayout();
}

void MarkdownRow::setRichText(const QString &text)
{
    if (!assign(m_richText, text))
        return;
    emit richTextChanged();
    rebuild();
}

void MarkdownRow::setCode(const QString &code)
{
    if (!assign(m_code, code))
        return;
    emit codeChanged();
    // Code that arrives before a code item exists is handed over by rebuild() instead.
    if (m_item && (m_itemType == u"code" || m_itemType == u"plain"))
        m_item->setProperty("code", m_code);
}

void MarkdownRow::setLanguage(const QString &language)
{
    if (assign(m_language, language))
        emit languageChanged();
}

void MarkdownRow::setImages(const QVariantList &images)
{
    if (!assign(m_images, images))
        return;
    emit imagesChanged();
    rebuild();
}

void MarkdownRow::setTaskItems(const QVariantList &items)
{
    if (assign(m_taskItems, items))
        emit taskItemsChanged();
}

void MarkdownRow::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
    rebuild();
}

void MarkdownRow::setShown(bool shown)
{
    if (assign(m_shown, shown))
        emit shownChanged();
}

void MarkdownRow::componentComplete()
{
    QQuickItem::componentComplete();
    // Index 0 equals the member's default, so setIndex(0) returns early on a new row and the name
    // has to be set here.
    setObjectName(QStringLiteral("block-%1").arg(m_index));
    rebuild();
}

qreal MarkdownRow::em() const
{
    return m_view ? m_view->property("textSize").toReal() : 15;
}

QQuickItem *MarkdownRow::make(const QString &kind)
{
    QVariant made;
    // A failure returns null, which leaves the pointer in rebuild() empty, so the next rebuild()
    // tries again.
    if (!m_view
        || !QMetaObject::invokeMethod(
            m_view, "componentFor", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, kind)))
        return nullptr;
    auto *component = qobject_cast<QQmlComponent *>(made.value<QObject *>());
    if (!component)
        return nullptr;
    // The item reads its row through its parent, so the parent is set before its bindings run.
    QObject *object = component->beginCreate(component->creationContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    item->setParent(this);
    item->setParentItem(this);
    component->completeCreate();
    connect(item, &QQuickItem::heightChanged, this, &MarkdownRow::relayout);
    return item;
}

void MarkdownRow::rebuild()
{
    if (!isComponentComplete() || !m_view)
        return;
    // A row of text without text yet draws nothing.
    const QString kind = m_type == u"text" && m_richText.isEmpty() ? QString() : m_type;
    if (kind != m_itemType || (!kind.isEmpty() && !m_item)) {
        delete m_item;
        m_itemType = kind;
        m_item = kind.isEmpty() ? nullptr : make(kind);
        // The new item has no text yet. With the old record kept, an unchanged rich text would
        // compare equal below and not be shown.
        m_itemText.clear();
        emit itemChanged();
    }
    // A row of text hands its text to its item itself: through a binding, each long text
    // would be copied into the script engine and back.
    if (m_item && kind == u"text" && m_itemText != m_richText) {
        MarkdownRichText::show(m_item, m_richText, em());
        m_itemText = m_richText;
    }
    // Code too: the script engine would keep each version of a long block it was handed until
    // it collects.
    if (m_item && (kind == u"code" || kind == u"plain")
        && m_item->property("code").toString() != m_code)
        m_item->setProperty("code", m_code);
    // True only when there are images without an item for them, or an item without images; going
    // from two images to three keeps the item.
    if (m_images.isEmpty() != !m_pictures) {
        delete m_pictures;
        m_pictures = m_images.isEmpty() ? nullptr : make(QStringLiteral("pictures"));
    }
    relayout();
}

// For example, with 8 above, an item 40 high, an em of 15, pictures 100 high and 4 below, the
// pictures start at 8 + 40 + 24 = 72 and the row is 176 high. Without rich text the 24 is left
// out.
void MarkdownRow::relayout()
{
    qreal y = topPadding();
    if (m_item) {
        m_item->setY(y);
        y += m_item->height();
    }
    if (m_pictures) {
        if (!m_richText.isEmpty())
            y += em() * 1.6;
        m_pictures->setY(y);
        y += m_pictures->height();
    }
    setImplicitHeight(y + bottomPadding());
}

} // namespace quillora
