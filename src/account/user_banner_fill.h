#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The banner's card: a diagonal blend of two colours with a picture laid over it, cut to a
// rounded rectangle with a one-pixel soft edge. Drawn once into a picture the scene graph
// places in its shared texture atlas, so the card is drawn as the icons are: a shader of its
// own cost the software GL rasteriser a compile of its own before the window's first frame.
// The picture is drawn on a pool thread as soon as the card knows its look, size and window,
// while the window is still being made: drawn when the scene graph asks for it, it held the
// render thread, and the window's thread waiting on it, before the first frame.
class UserBannerFill : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY lookChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY lookChanged)
    // The picture, fitted into markBox (item pixels) keeping its shape, at markOpacity.
    Q_PROPERTY(QUrl markSource READ markSource WRITE setMarkSource NOTIFY lookChanged)
    Q_PROPERTY(QRectF markBox READ markBox WRITE setMarkBox NOTIFY lookChanged)
    Q_PROPERTY(qreal markOpacity READ markOpacity WRITE setMarkOpacity NOTIFY lookChanged)

public:
    struct Look
    {
        QSizeF size;
        qreal radius = 0;
        QColor startColor;
        QColor endColor;
        QImage mark; // premultiplied, at the device pixels of markRect
        QRectF markRect;
        qreal markOpacity = 1;
    };

    explicit UserBannerFill(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_look.radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor startColor() const { return m_look.startColor; }
    void setStartColor(const QColor &color);
    [[nodiscard]] QColor endColor() const { return m_look.endColor; }
    void setEndColor(const QColor &color);
    [[nodiscard]] QUrl markSource() const { return m_markSource; }
    void setMarkSource(const QUrl &source);
    [[nodiscard]] QRectF markBox() const { return m_markBox; }
    void setMarkBox(const QRectF &box);
    [[nodiscard]] qreal markOpacity() const { return m_look.markOpacity; }
    void setMarkOpacity(qreal opacity);

    // The card at `ratio` device pixels per item pixel, premultiplied.
    [[nodiscard]] static QImage picture(const Look &look, qreal ratio);
    // The picture at `source` fitted into `box` device pixels keeping its shape; null when it
    // is not a local or resource file or cannot be read.
    [[nodiscard]] static QImage loadMark(const QUrl &source, const QSize &box);

    // What the card is drawn from: its look as set, its size and the window's pixel ratio.
    struct Request
    {
        QSizeF size;
        qreal radius = 0;
        QColor startColor;
        QColor endColor;
        QUrl markSource;
        QRectF markBox;
        qreal markOpacity = 1;
        qreal ratio = 1;
        bool operator==(const Request &) const = default;
    };
    // The card for `request`, its picture read and fitted into its box.
    [[nodiscard]] static QImage draw(const Request &request);
    // The picture being drawn ahead for the card as it stands; not valid when none is.
    [[nodiscard]] QFuture<QImage> pictureAhead() const { return m_ahead; }

signals:
    void lookChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void changed();
    void drawAhead();
    [[nodiscard]] Request request() const;

    Look m_look;
    QUrl m_markSource;
    QRectF m_markBox;
    bool m_dirty = true;
    QFuture<QImage> m_ahead;
    Request m_aheadFor;
};

} // namespace quillora
