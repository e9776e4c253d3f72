#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// One row of a ThemedMarkdownView: the item drawing the row's kind (one rich text for a row of
// text blocks), then its pictures, with the space above and below. A row is made for every row
// of the model, so it does in C++ what a QML column of loaders did with bindings: it makes the
// kind's item from the view's component for it, places it and its pictures, and takes the
// height they need. A row that changes kind while it streams (a paragraph becoming a code
// block) swaps its inner item only.
class MarkdownRow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged REQUIRED)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged REQUIRED)
    Q_PROPERTY(QStringList blockTypes READ blockTypes WRITE setBlockTypes NOTIFY blockTypesChanged
            REQUIRED)
    Q_PROPERTY(
        qreal marginAbove READ marginAbove WRITE setMarginAbove NOTIFY marginsChanged REQUIRED)
    Q_PROPERTY(
        qreal marginBelow READ marginBelow WRITE setMarginBelow NOTIFY marginsChanged REQUIRED)
    Q_PROPERTY(QString richText READ richText WRITE setRichText NOTIFY richTextChanged REQUIRED)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged REQUIRED)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged REQUIRED)
    Q_PROPERTY(QVariantList images READ images WRITE setImages NOTIFY imagesChanged REQUIRED)
    Q_PROPERTY(
        QVariantList taskItems READ taskItems WRITE setTaskItems NOTIFY taskItemsChanged REQUIRED)
    // The ThemedMarkdownView: its componentFor(type) makes the items, its textSize is the em.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // The item drawing the block's kind; null for a row of text that has no text yet.
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)
    Q_PROPERTY(qreal topPadding READ topPadding NOTIFY marginsChanged)
    Q_PROPERTY(qreal bottomPadding READ bottomPadding NOTIFY marginsChanged)
    // True from the time the row first comes into or near sight (MarkdownViewport), for what
    // is only worth doing for a row someone sees, such as highlighting code.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit MarkdownRow(QQuickItem *parent = nullptr);
    ~MarkdownRow() override;

    [[nodiscard]] int index() const { return m_index; }
    void setIndex(int index);
    [[nodiscard]] QString type() const { return m_type; }
    void setType(const QString &type);
    [[nodiscard]] QStringList blockTypes() const { return m_blockTypes; }
    void setBlockTypes(const QStringList &types);
    [[nodiscard]] qreal marginAbove() const { return m_marginAbove; }
    void setMarginAbove(qreal margin);
    [[nodiscard]] qreal marginBelow() const { return m_marginBelow; }
    void setMarginBelow(qreal margin);
    [[nodiscard]] QString richText() const { return m_richText; }
    void setRichText(const QString &text);
    [[nodiscard]] QString code() const { return m_code; }
    void setCode(const QString &code);
    [[nodiscard]] QString language() const { return m_language; }
    void setLanguage(const QString &language);
    [[nodiscard]] QVariantList images() const { return m_images; }
    void setImages(const QVariantList &images);
    [[nodiscard]] QVariantList taskItems() const { return m_taskItems; }
    void setTaskItems(const QVariantList &items);
    [[nodiscard]] QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    [[nodiscard]] QQuickItem *item() const { return m_item; }
    [[nodiscard]] qreal topPadding() const { return m_index == 0 ? 0 : m_marginAbove; }
    [[nodiscard]] qreal bottomPadding() const { return m_marginBelow; }
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);

signals:
    void indexChanged();
    void typeChanged();
    void blockTypesChanged();
    void marginsChanged();
    void richTextChanged();
    void codeChanged();
    void languageChanged();
    void imagesChanged();
    void taskItemsChanged();
    void viewChanged();
    void itemChanged();
    void shownChanged();

protected:
    void componentComplete() override;

private:
    // Makes, keeps or drops the kind's item and the pictures for the row's data.
    void rebuild();
    [[nodiscard]] QQuickItem *make(const QString &kind);
    void relayout();
    [[nodiscard]] qreal em() const;

    int m_index = 0;
    QString m_type;
    QStringList m_blockTypes;
    qreal m_marginAbove = 0;
    qreal m_marginBelow = 0;
    QString m_richText;
    QString m_code;
    QString m_language;
    QVariantList m_images;
    QVariantList m_taskItems;
    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_item;
    QString m_itemType; // the kind m_item was made for
    QString m_itemText; // the rich text a row of text has put into m_item
    QPointer<QQuickItem> m_pictures;
    bool m_shown = false;
};

} // namespace quillora
