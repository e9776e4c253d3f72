#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace quillora {

// The picture of a message list for sharing: the rendered rows trimmed of their empty bands,
// a footer with the icon and the credit, and a QR code of the maker's web host.
namespace snapshot {

struct Trim
{
    int top = 0; // uniform rows from the top down to the first row with content
    int bottom = 0; // uniform rows from the bottom up
};

// A row is uniform when every pixel has the colour (premultiplied RGB, alpha ignored) of its
// first pixel. Every row uniform gives top = bottom = height.
[[nodiscard]] Trim uniformBands(const QImage &picture);
// The rows kept: the content with `margin` rows of the bands above and below, cut to the
// picture; empty when no row has content.
[[nodiscard]] QRect cropRect(const QImage &picture, double margin);
// Bands grabbed one below the other, in order.
[[nodiscard]] QImage stitch(const QList<QImage> &bands);
// A black-on-white QR code of `text`, `side` pixels square; null for empty text.
[[nodiscard]] QImage qrCode(const QString &text, int side);
// Icon at 30 × scale, margins of 10 × scale, the text vertically centred to its right.
[[nodiscard]] QImage footerImage(const QString &text, const QFont &font, const QColor &textColor,
    const QImage &icon, double scale);
// The shared picture; null when the picture has no content row.
[[nodiscard]] QImage compose(const QString &footerText, const QImage &icon, double margin,
    const QImage &picture, const QImage &qrCode, double scale);
[[nodiscard]] QString footerText();

} // namespace snapshot

// The list that a snapshot is taken of: the last exportable copy made. When it goes the one
// made before it (if still there) takes its place, so the target never dangles.
class ExportTarget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    static ExportTarget &shared();
    static ExportTarget *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *item);
    // Forgets this copy; the target falls back to the newest one still there.
    Q_INVOKABLE void release(QQuickItem *item);

Q_SIGNALS:
    void targetChanged();

private:
    ExportTarget() = default;
    void update();
    QList<QPointer<QQuickItem>> m_items; // oldest first
    QPointer<QQuickItem> m_target;
};

// The bands of one snapshot, taken over as each is grabbed. A picture held by JavaScript is a
// scarce resource: the engine lets go of it when any binding evaluation ends, so a list of
// grabbed pictures kept in script turned empty as soon as the copy's layout changed.
class SnapshotBands : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // False, and nothing kept, for a null picture.
    Q_INVOKABLE bool add(const QImage &band);
    Q_INVOKABLE void clear();
    // Stitches the bands and composes the picture with the icon at iconUrl (qrc: or file:) and
    // the QR code of the deployment's static web host; null without bands. The bands are let go.
    Q_INVOKABLE QImage compose(const QUrl &iconUrl);

private:
    QList<QImage> m_bands;
};

} // namespace quillora
