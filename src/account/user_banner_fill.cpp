/*
 * Paints a gradient card with a picture on it into a QImage on the CPU and shows it through a
 * scene graph image node. A change of look, size, window or pixel ratio marks the node's texture
 * stale and, once the item is complete and visible, starts a drawing job on the thread pool. That
 * job works from a Request, a snapshot by value, and updatePaintNode() uses its result if the
 * snapshot still equals the item's present state; otherwise it draws on the spot. Both ways go
 * through the same static functions, which touch no item members and so can run on either thread.
 */
#include "account/user_banner_fill.h"

#include <QImageReader>
#include <QPromise>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <memory>

namespace quillora {

namespace {

// Channels as fractions from 0 to 1, with the colours already multiplied by alpha wherever this
// code passes them on.
struct Rgba
{
    float r, g, b, a;
};

// Premultiplied colours can be blended channel by channel without a transparent end tinting the
// mix. Pure red at alpha 0.5 becomes (0.5, 0, 0, 0.5).
Rgba premultiplied(const QColor &color)
{
    const float a = color.alphaF();
    return {color.redF() * a, color.greenF() * a, color.blueF() * a, a};
}

// Signed distance from a point, measured from the centre, to the outline: negative inside, zero on
// it, positive outside. With half sizes 50 and 20 and radius 10, the point (50, 0) gives qx 10 and
// qy -10, so 10 + 0 - 10 = 0, while the centre gives 0 - 10 - 10 = -20.
float roundedRectDistance(float px, float py, float halfWidth, float halfHeight, float r)
{
    const float qx = std::abs(px) - (halfWidth - r);
    const float qy = std::abs(py) - (halfHeight - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Linear filtering with clamped edges, as a GPU samples a texture.
Rgba sample(const QImage &image, float u, float v)
{
    // Texel centres lie at half positions, hence the shift. In an image 4 wide, u = 0.5 gives x =
    // 1.5, an even mix of texels 1 and 2; u = 0 gives -0.5, whose left neighbour -1 is clamped to
    // texel 0.
    const float x = u * image.width() - 0.5f;
    const float y = v * image.height() - 0.5f;
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const float fx = x - x0;
    const float fy = y - y0;
    const auto texel = [&image](int tx, int ty) {
        tx = std::clamp(tx, 0, image.width() - 1);
        ty = std::clamp(ty, 0, image.height() - 1);
        // Reading the line as QRgb needs a 32-bit format; loadMark() converts to the premultiplied
        // one, so the values blend directly.
        const QRgb c = reinterpret_cast<const QRgb *>(image.constScanLine(ty))[tx];
        return Rgba {qRed(c) / 255.0f, qGreen(c) / 255.0f, qBlue(c) / 255.0f, qAlpha(c) / 255.0f};
    };
    // Already floored, so -0.5 has become -1; a bare conversion to int would cut it to 0 and pick
    // the wrong pair of texels.
    const int ix = int(x0);
    const int iy = int(y0);
    const Rgba a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1),
               d = texel(ix + 1, iy + 1);
    const auto lerp = [](float p, float q, float t) { return p * (1 - t) + q * t; };
    const auto mix2 = [&](float p, float q, float r, float s) {
        return lerp(lerp(p, q, fx), lerp(r, s, fx), fy);
    };
    return {mix2(a.r, b.r, c.r, d.r), mix2(a.g, b.g, c.g, d.g), mix2(a.b, b.b, c.b, d.b),
        mix2(a.a, b.a, c.a, d.a)};
}

int toByte(float v)
{
    return std::clamp(int(std::lround(v * 255.0f)), 0, 255);
}

} // namespace

UserBannerFill::UserBannerFill(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode() for the item.
    setFlag(ItemHasContents);
}

// The flag makes the next updatePaintNode() replace its texture, and update() makes sure that call
// comes. Drawing ahead starts before the signal goes out.
void UserBannerFill::changed()
{
    m_dirty = true;
    update();
    drawAhead();
    emit lookChanged();
}

// Copies all a drawing depends on, so the pool thread never reads the item while its setters run.
// Two equal requests give the same card, which is how a finished picture is matched to the present
// state.
UserBannerFill::Request UserBannerFill::request() const
{
    Request request;
    request.size = size();
    request.radius = m_look.radius;
    request.startColor = m_look.startColor;
    request.endColor = m_look.endColor;
    request.markSource = m_markSource;
    request.markBox = m_markBox;
    request.markOpacity = m_look.markOpacity;
    request.ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    return request;
}

void UserBannerFill::drawAhead()
{
    // Set one by one as the card is made: drawn once it is whole.
    if (!isComponentComplete() || !window() || !isVisible() || width() <= 0 || height() <= 0)
        return;
    const Request wanted = request();
    // The same card is already being drawn or lies ready, so several triggers in a row cost one
    // job.
    if (m_ahead.isValid() && m_aheadFor == wanted)
        return;
    m_aheadFor = wanted;
    // QPromise can only be moved, so a shared pointer lets the job hold it. When a newer request
    // replaces m_ahead, the older job still runs to its end and its picture is dropped with the
    // last reference.
    auto promise = std::make_shared<QPromise<QImage>>();
    m_ahead = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, wanted] {
        promise->addResult(draw(wanted));
        promise->finish();
    });
}

void UserBannerFill::componentComplete()
{
    // The base call comes first because it sets the state that isComponentComplete() tests in
    // drawAhead().
    QQuickItem::componentComplete();
    drawAhead();
}

// Like the setters below, this acts on a real change alone, so assigning the same value neither
// redraws nor emits.
void UserBannerFill::setRadius(qreal radius)
{
    if (m_look.radius != radius) {
        m_look.radius = radius;
        changed();
    }
}

void UserBannerFill::setStartColor(const QColor &color)
{
    if (m_look.startColor != color) {
        m_look.startColor = color;
        changed();
    }
}

void UserBannerFill::setEndColor(const QColor &color)
{
    if (m_look.endColor != color) {
        m_look.endColor = color;
        changed();
    }
}

void UserBannerFill::setMarkSource(const QUrl &source)
{
    if (m_markSource != source) {
        m_markSource = source;
        changed();
    }
}

void UserBannerFill::setMarkBox(const QRectF &box)
{
    if (m_markBox != box) {
        m_markBox = box;
        changed();
    }
}

void UserBannerFill::setMarkOpacity(qreal opacity)
{
    if (m_look.markOpacity != opacity) {
        m_look.markOpacity = opacity;
        changed();
    }
}

void UserBannerFill::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Moving the item leaves the picture valid; a new size changes the gradient, the outline and
    // the pixel count.
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
        drawAhead();
    }
}

void UserBannerFill::itemChange(ItemChange change, const ItemChangeData &value)
{
    // A new ratio changes the number of device pixels, and a new window needs a texture of its
    // own. Visibility leaves the picture as it is, so it is handled below by just drawing ahead,
    // which hidden items skip.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        m_dirty = true;
        update();
    }
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange
        || change == ItemVisibleHasChanged)
        drawAhead();
}

QImage UserBannerFill::loadMark(const QUrl &source, const QSize &box)
{
    QString path;
    // QImageReader knows resources by a leading colon: "qrc:/a/b.png" becomes ":/a/b.png".
    if (source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + source.path();
    else if (source.isLocalFile())
        path = source.toLocalFile();
    if (path.isEmpty() || box.isEmpty())
        return {};
    QImageReader reader(path);
    // When the format can tell its size in advance, the reader is asked to deliver the scaled size
    // directly: 100 by 50 in a box of 40 by 40 is read as 40 by 20. Formats that can't are scaled
    // after reading.
    const QSize natural = reader.size();
    if (natural.isValid())
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!natural.isValid() && image.size() != box)
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage UserBannerFill::picture(const Look &look, qreal ratio)
{
    // Rounded up so that a fractional size is fully covered, and at least one pixel each way:
    // 100.5 at ratio 1.5 is 150.75 and gives 151.
    const QSize pixels(std::max(1, int(std::ceil(look.size.width() * ratio))),
        std::max(1, int(std::ceil(look.size.height() * ratio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    const float width = float(look.size.width());
    const float height = float(look.size.height());
    // The blend position is the pixel's projection on the diagonal, divided by this squared
    // length. On a card of 200 by 100 the centre gives (100 * 200 + 50 * 100) / 50000 = 0.5. The
    // lower bound keeps an empty size from dividing by zero.
    const float lengthSquared = std::max(width * width + height * height, 0.001f);
    const Rgba start = premultiplied(look.startColor);
    const Rgba end = premultiplied(look.endColor);
    const float halfWidth = width / 2;
    const float halfHeight = height / 2;
    // A radius above half the shorter side is cut to it, giving a pill shape;
    // roundedRectDistance() relies on this limit.
    const float r = std::min(float(look.radius), std::min(halfWidth, halfHeight));
    const QRectF &mr = look.markRect;
    const float markWidth = std::max(float(mr.width()), 0.001f);
    const float markHeight = std::max(float(mr.height()), 0.001f);
    const float markOpacity = float(look.markOpacity);
    for (int j = 0; j < pixels.height(); ++j) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(j));
        // Pixel centres in item units, in which the sizes, the radius and the mark's place are
        // given; at ratio 2 the first one lies at 0.25.
        const float py = float((j + 0.5) / ratio);
        for (int i = 0; i < pixels.width(); ++i) {
            const float px = float((i + 0.5) / ratio);
            const float t = std::clamp((px * width + py * height) / lengthSquared, 0.0f, 1.0f);
            Rgba c {start.r * (1 - t) + end.r * t, start.g * (1 - t) + end.g * t,
                start.b * (1 - t) + end.b * t, start.a * (1 - t) + end.a * t};
            const float mx = (px - float(mr.x())) / markWidth;
            const float my = (py - float(mr.y())) / markHeight;
            if (!look.mark.isNull() && mx >= 0 && my >= 0 && mx <= 1 && my <= 1) {
                Rgba over = sample(look.mark, mx, my);
                over = {over.r * markOpacity, over.g * markOpacity, over.b * markOpacity,
                    over.a * markOpacity};
                // Source-over for premultiplied colours: the card shows through by what the mark's
                // alpha leaves, after the mark was scaled by its opacity in all four channels.
                c = {over.r + c.r * (1 - over.a), over.g + c.g * (1 - over.a),
                    over.b + c.b * (1 - over.a), over.a + c.a * (1 - over.a)};
            }
            // A distance of -0.5 or less counts as fully covered, 0 as half and 0.5 or more as
            // nothing. Distances are in item units, so at ratio 2 the soft edge spans two device
            // pixels.
            const float coverage = std::clamp(0.5f
                    - roundedRectDistance(
                        px - halfWidth, py - halfHeight, halfWidth, halfHeight, r),
                0.0f, 1.0f);
            line[i] = qRgba(toByte(c.r * coverage), toByte(c.g * coverage), toByte(c.b * coverage),
                toByte(c.a * coverage));
        }
    }
    return image;
}

QImage UserBannerFill::draw(const Request &request)
{
    Look look;
    look.size = request.size;
    look.radius = request.radius;
    look.startColor = request.startColor;
    look.endColor = request.endColor;
    look.markOpacity = request.markOpacity;
    // The picture fitted into its box as an Image with that source size shows it.
    const QSize box = (request.markBox.size() * request.ratio).toSize();
    // A box of 40 by 20 at ratio 2 asks for 80 by 40 device pixels; a square mark comes back as 40
    // by 40, is shown 20 by 20 and starts 10 from the box's left edge. A mark that can't be read
    // leaves a null image, which picture() skips.
    look.mark = loadMark(request.markSource, box);
    const QSizeF shown = look.mark.isNull() ? QSizeF() : QSizeF(look.mark.size()) / request.ratio;
    look.markRect = QRectF(request.markBox.x() + (request.markBox.width() - shown.width()) / 2,
        request.markBox.y() + (request.markBox.height() - shown.height()) / 2, shown.width(),
        shown.height());
    return picture(look, request.ratio);
}

QSGNode *UserBannerFill::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!window() || width() <= 0 || height() <= 0) {
        // The old node is this function's to delete when it returns none; a later call then starts
        // without a node and draws afresh.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node || m_dirty) {
        // The window's thread waits while this runs: the picture drawn ahead is taken when
        // it is of the card as it stands (waiting for it if it is not finished yet).
        const Request wanted = request();
        const QImage image
            = m_ahead.isValid() && m_aheadFor == wanted ? m_ahead.result() : draw(wanted);
        // The finished picture is released here, as the local image keeps what the texture is made
        // from.
        m_ahead = {};
        // In the atlas the icons are drawn from: the card adds no texture state of its own.
        QSGTexture *texture = window()->createTextureFromImage(image,
            QQuickWindow::CreateTextureOptions(QQuickWindow::TextureCanUseAtlas)
                | QQuickWindow::TextureHasAlphaChannel);
        if (!node) {
            node = window()->createImageNode();
            // The node frees its texture, so nothing else here has to keep track of it.
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        node->setTexture(texture);
        m_dirty = false;
    }
    // Set on each call, even when the texture is kept. The source rectangle is in texture pixels
    // and covers the whole card.
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), node->texture()->textureSize()));
    return node;
}

} // namespace quillora
