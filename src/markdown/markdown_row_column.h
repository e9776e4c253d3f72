#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quillora {

class MarkdownBlockModel;

// The rows of a ThemedMarkdownView, top to bottom, of which only those within a screenful of
// what the scrolling views around them show are made: a long answer in a list shows a small
// part of its rows, and every row made holds its laid-out text and its share of the scene. A
// row keeps the height it had once it was made; one never made takes a height guessed from its
// size. Outside scrolling views (and out of any window) every row is made. Looked at before each
// frame is drawn, so a row scrolled into sight is made before it is drawn; a row far out of
// sight goes again.
class MarkdownRowColumn : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillora::MarkdownBlockModel *model READ model WRITE setModel NOTIFY modelChanged)
    // Makes a MarkdownRow; its required properties are the model's roles of the same names.
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The space below the last row, which the view leaves out of its height.
    Q_PROPERTY(qreal lastMarginBelow READ lastMarginBelow NOTIFY implicitHeightChanged)
    // The em of the guessed heights.
    Q_PROPERTY(qreal textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)

public:
    explicit MarkdownRowColumn(QQuickItem *parent = nullptr);
    ~MarkdownRowColumn() override;

    [[nodiscard]] MarkdownBlockModel *model() const { return m_model; }
    void setModel(MarkdownBlockModel *model);
    [[nodiscard]] QQmlComponent *delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent *delegate);
    [[nodiscard]] int count() const { return int(m_slots.size()); }
    [[nodiscard]] qreal lastMarginBelow() const;
    [[nodiscard]] qreal textSize() const { return m_textSize; }
    void setTextSize(qreal size);

    // The row's item, or null while it is not made.
    Q_INVOKABLE QQuickItem *itemAt(int row) const;
    // Makes the rows in sight now and lets go of those far from it (also done before each frame).
    Q_INVOKABLE void updateRows();
    // How many rows are made (for checks and measurements).
    [[nodiscard]] Q_INVOKABLE int madeCount() const;

signals:
    void modelChanged();
    void delegateChanged();
    void countChanged();
    void textSizeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    struct Slot
    {
        qreal height = 0;
        bool measured = false;
        QPointer<QQuickItem> item;
    };
    void reset();
    void insert(int first, int last);
    void remove(int first, int last);
    void changed(int first, int last, const QList<int> &roles);
    // The made rows from `from` on learn their new places in the model.
    void reindex(int from);
    [[nodiscard]] qreal guess(int row) const;
    void make(int row);
    void release(int row);
    void rowHeightChanged(QQuickItem *item);
    void place();
    // What the scrolling views around the column show, in its terms (beyond its ends when it is
    // scrolled out of sight), or everything when none holds it; none while it is hidden.
    struct Sight
    {
        bool everything = false;
        QRectF rect;
    };
    [[nodiscard]] std::optional<Sight> sight() const;
    // Only the made rows within sight are drawn.
    void draw(const Sight &sight);

    QPointer<MarkdownBlockModel> m_model;
    QPointer<QQmlComponent> m_delegate;
    QList<Slot> m_slots;
    QList<qreal> m_tops; // each row's top, and the column's height last
    qreal m_textSize = 15;
    bool m_placing = false;
    QMetaObject::Connection m_frames;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace quillora
