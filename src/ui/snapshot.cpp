/*
 * Draws the picture to share from grabbed bands and keeps track of the item to grab. SnapshotBands
 * collects the bands, then stitches them and passes the result with icon and QR code to
 * snapshot::compose, which trims the uniform rows at top and bottom and sets a footer beneath.
 * ExportTarget works apart from this: it keeps the candidate items in order and takes the newest
 * living one as target. Footer sizes grow with the screen's pixel ratio, while trimming and its
 * margin count picture pixels.
 */
#include "ui/snapshot.h"

#include "foundation/deployment.h"
#include "ui/qr_encoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <cstring>
#include <memory>
#include <utility>

namespace quillora {

namespace snapshot {

namespace {

// Compares the first three bytes of each four-byte pixel, so the image must have alpha last, as
// premultipliedRgba delivers it.
bool rowUniform(const QImage &image, int y)
{
    const uchar *row = image.constScanLine(y);
    for (int x = 1; x < image.width(); ++x) {
        if (std::memcmp(row, row + 4 * x, 3) != 0)
            return false;
    }
    return true;
}

// Premultiplying turns every fully transparent pixel into 0, 0, 0, so a clear row is uniform
// whatever colour its pixels carried.
QImage premultipliedRgba(const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

QImage loadIcon(const QUrl &url, int side)
{
    // Qt opens resources by a colon path, so "qrc:/icons/a.svg" becomes ":/icons/a.svg".
    const QString path
        = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    // An SVG is rendered at the wanted size; any other picture keeps its own size and is scaled
    // when the footer draws it.
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    return QImage(path);
}

} // namespace

Trim uniformBands(const QImage &picture)
{
    const QImage image = premultipliedRgba(picture);
    const int h = image.height();
    Trim trim;
    while (trim.top < h && rowUniform(image, trim.top))
        ++trim.top;
    // Past this point some row has content, so the scan from below stops there at the latest and
    // the two bands cannot overlap.
    if (trim.top == h)
        return {h, h};
    while (trim.bottom < h && rowUniform(image, h - 1 - trim.bottom))
        ++trim.bottom;
    return trim;
}

QRect cropRect(const QImage &picture, double margin)
{
    const Trim trim = uniformBands(picture);
    // An all-uniform picture of height 100 gives 100 − 100 − 100 = −100, hence the empty
    // rectangle.
    const int content = picture.height() - trim.top - trim.bottom;
    if (content <= 0)
        return {};
    const int m = int(margin);
    // With 400 rows, 80 uniform at the top, 20 at the bottom and a margin of 50, the rectangle
    // starts at row 30 and is 400 tall; the intersection cuts it to rows 30 to 399.
    return QRect(0, trim.top - m, picture.width(), content + 2 * m).intersected(picture.rect());
}

QImage stitch(const QList<QImage> &bands)
{
    int width = 0;
    int height = 0;
    for (const QImage &band : bands) {
        width = std::max(width, band.width());
        height += band.height();
    }
    if (width == 0 || height == 0)
        return {};
    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Source mode copies the band's pixels with their alpha instead of blending them. To the right
    // of a narrower band the canvas stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int y = 0;
    for (const QImage &band : bands) {
        painter.drawImage(0, y, band);
        y += band.height();
    }
    return out;
}

QImage qrCode(const QString &text, int side)
{
    if (text.isEmpty() || side <= 0)
        return {};
    QrEncoder *encoder = QrEncoder::shared();
    const QList<QByteArray> code = encoder ? encoder->encode(text.toUtf8()) : QList<QByteArray>();
    if (code.isEmpty())
        return {};
    const int width = int(code.size());
    const int modules = width + 2; // one module of quiet zone on each side
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // A 21-module code on 230 pixels has 23 modules with the quiet zone, so each is 10 pixels and
    // the first starts at 10. The unit may be fractional.
    const double unit = double(side) / modules;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (code.at(y).at(x))
                painter.drawRect(QRectF((x + 1) * unit, (y + 1) * unit, unit, unit));
        }
    }
    return image;
}

QImage footerImage(const QString &text, const QFont &font, const QColor &textColor,
    const QImage &icon, double scale)
{
    const QFontMetricsF metrics(font);
    const QSizeF textSize = metrics.size(Qt::TextSingleLine, text);
    const double side = 30 * scale;
    const double m = 10 * scale;
    // Margin, icon, margin, text, margin: at scale 2 with text 200 wide this is 20 + 60 + 20 + 200
    // + 20 = 320. The icon's space is kept even when the icon is null.
    const int width = int(m + side + m + textSize.width() + m);
    const int height = int(2 * m + std::max(side, textSize.height()));
    QImage footer(width, height, QImage::Format_RGBA8888_Premultiplied);
    footer.fill(Qt::transparent);
    QPainter painter(&footer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!icon.isNull())
        painter.drawImage(QRectF(m, (height - side) / 2, side, side), icon);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QRectF(m + side + m, (height - textSize.height()) / 2, textSize.width() + 1,
                         textSize.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
    return footer;
}

QImage compose(const QString &text, const QImage &icon, double margin, const QImage &picture,
    const QImage &qr, double scale)
{
    if (picture.isNull())
        return {};
    const QRect crop = cropRect(picture, margin);
    if (crop.isEmpty())
        return {};
    // The conversion keeps the picture's size, so the rectangle measured on the original fits
    // here.
    const QImage cropped = premultipliedRgba(picture).copy(crop);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(qRound(15 * scale));
    font.setWeight(QFont::Medium);
    const QImage footer = footerImage(text, font, Qt::black, icon, scale);
    const int w = cropped.width();
    const int h = cropped.height();
    // White first: the footer is drawn transparent, and black text on an unfilled (black
    // after JPEG) strip would vanish.
    QImage canvas(w, h + footer.height(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, cropped);
    painter.drawImage(0, h, footer);
    if (!qr.isNull()) {
        const double side = 30 * scale;
        // The code keeps 10 × scale from the right and bottom edges. At scale 2 on an 800 × 1100
        // canvas it is 60 pixels square at (720, 1020).
        painter.drawImage(
            QRectF(w - 40 * scale, canvas.height() - 10 * scale - side, side, side), qr);
    }
    return canvas;
}

QString footerText()
{
    return QCoreApplication::translate("Snapshot", "分享自 Quillora Linux 版");
}

} // namespace snapshot

ExportTarget &ExportTarget::shared()
{
    // Allocated once and not deleted, so no destructor runs for it at exit.
    static ExportTarget *target = new ExportTarget;
    return *target;
}

ExportTarget *ExportTarget::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the QML engine could delete the shared object that C++ code still
    // refers to.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void ExportTarget::setTarget(QQuickItem *item)
{
    // Removing before appending keeps one entry per item and makes an item set again the newest. A
    // null item adds nothing, so the target stays with the newest entry.
    m_items.removeAll(item);
    if (item) {
        m_items.append(item);
        // The unique connection keeps a repeated set of the same item from calling update twice
        // when it dies.
        connect(item, &QObject::destroyed, this, &ExportTarget::update, Qt::UniqueConnection);
    }
    update();
}

void ExportTarget::release(QQuickItem *item)
{
    m_items.removeAll(item);
    update();
}

void ExportTarget::update()
{
    // A QPointer already reads null when destroyed is emitted, so a dying item drops out here
    // before the newest is picked.
    m_items.removeIf([](const QPointer<QQuickItem> &p) { return p.isNull(); });
    QQuickItem *newest = m_items.isEmpty() ? nullptr : m_items.last().data();
    if (newest == m_target)
        return;
    m_target = newest;
    Q_EMIT targetChanged();
}

bool SnapshotBands::add(const QImage &band)
{
    if (band.isNull())
        return false;
    m_bands.append(band);
    return true;
}

void SnapshotBands::clear()
{
    m_bands.clear();
}

QImage SnapshotBands::compose(const QUrl &iconUrl)
{
    // The bands leave the member before any drawing, so they are released even when the result is
    // null.
    const QList<QImage> bands = std::exchange(m_bands, {});
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const int side = qRound(30 * scale);
    // The margin of 50 is in picture pixels and does not scale. The QR code is made at four times
    // its footer size, 240 pixels for 60 at scale 2, and shrunk smoothly when drawn.
    return snapshot::compose(snapshot::footerText(), snapshot::loadIcon(iconUrl, side), 50,
        snapshot::stitch(bands), snapshot::qrCode(Deployment::current().staticWebHost, side * 4),
        scale);
}

} // namespace quillora
