/*
 * Keeps one process-wide set of interface colours and moves it between a light and a dark look. A
 * snapshot of the system palette, taken at construction, and the portal's scheme feed isDark;
 * setDark then stores the result, replaces the application palette, redresses the registered items
 * and only then signals. An accent set before the theme exists waits in a static and is taken up
 * by the constructor. The colours chosen by controlPalette are the common source for the
 * application, the dressed items and the path bars in file dialogs. The contrast helpers stand
 * apart from this state.
 */
#include "ui/theme.h"

#include "foundation/color_hex.h"
#include "platform/appearance_portal.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

QVariantList stops(std::initializer_list<QColor> colors)
{
    QVariantList list;
    for (const QColor &c : colors)
        list.append(c);
    return list;
}

QColor grey(float level)
{
    return QColor::fromRgbF(level, level, level);
}

// As a function-local static it is initialised on first use, so start-up code may set the accent
// at any time before a theme exists.
QColor &pendingAccent()
{
    static QColor accent = Theme::slateColor();
    return accent;
}

// Lets setAccent ask whether a theme exists without calling shared(), which would make one.
bool &themeMade()
{
    static bool made = false;
    return made;
}

} // namespace

// The system palette is copied before applyPalette replaces the application's own; read later,
// isDark would judge the theme's colours instead of the desktop's.
Theme::Theme()
    : m_systemPalette(qGuiApp ? QGuiApplication::palette() : QPalette(Qt::white))
    , m_appAccent(pendingAccent())
{
    const auto &p = palette();
    m_silverGradient = stops({grey(0.8893557f), grey(0.5324461f)});
    m_alertGoldGradient = stops({m_alertRed, systemPink(), m_gold});
    m_violetBlueGradient = stops({p[5], p[7], p[9]});
    m_blueGreenGradient = stops({p[9], p[11], p[13]});
    m_orangeGradient = stops({p[15], p[16], p[17]});
    // The portal has not answered yet and its scheme is still -1, so the system palette alone
    // decides the first look.
    m_dark = isDark(m_portalScheme, m_systemPalette);
    if (!qGuiApp)
        return; // the command line has no views to dress
    // What the interface font lacks (most emoji) comes from the colour emoji font before the
    // system's other fallbacks, which draw many emoji monochrome or split their sequences.
    QFont::insertSubstitution(fontFamily(), emojiFontFamily());
    QFont font = QGuiApplication::font();
    font.setFamilies({fontFamily()});
    QGuiApplication::setFont(font);
    applyPalette();
}

Theme &Theme::shared()
{
    static Theme *theme = [] {
        themeMade() = true;
        return new Theme; // lives as long as the process; QML gets the same one
    }();
    return *theme;
}

void Theme::setAccent(const QColor &color)
{
    // Stored in either case: a theme made later reads it in its constructor.
    pendingAccent() = color;
    if (themeMade())
        shared().setAppAccent(color);
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own what a singleton's create returns and delete it when it goes,
    // while shared() still hands it out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    shared().followDesktop();
    return &shared();
}

const QList<QColor> &Theme::palette()
{
    static const QList<QColor> colors {
        {34, 44, 49},
        {255, 141, 41},
        {254, 79, 45},
        {110, 75, 65},
        {85, 114, 127},
        {145, 41, 163},
        {92, 55, 170},
        {55, 74, 168},
        {30, 141, 236},
        {10, 160, 237},
        {11, 179, 203},
        {10, 138, 125},
        {68, 164, 77},
        {128, 186, 76},
        {255, 184, 49},
        {255, 141, 41},
        {255, 82, 48},
        {255, 141, 41},
    };
    return colors;
}

QColor Theme::paletteColor(qint64 index)
{
    const qint64 count = palette().size();
    // The remainder takes the sign of the index, so the count is added and the remainder taken
    // again: with 18 colours, -1 gives -1, then 17, and 18 gives 0.
    return palette()[int(((index % count) + count) % count)];
}

QString Theme::fontFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}
QString Theme::emojiFontFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QColor Theme::systemLabel() const
{
    return systemLabel(m_dark);
}
QColor Theme::systemLabel(bool dark)
{
    return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}
QColor Theme::secondaryLabel(bool dark)
{
    return dark ? QColor(0xA8, 0xA9, 0xB0) : QColor(0x5C, 0x5C, 0x63);
}
QColor Theme::sectionBackground(bool dark)
{
    return dark ? QColor(0x2B, 0x2C, 0x2F) : QColor(0xEE, 0xEF, 0xF1);
}
QColor Theme::disabledLabel(bool dark)
{
    return dark ? QColor(0x66, 0x67, 0x6D) : QColor(0xAE, 0xAE, 0xB2);
}
QColor Theme::systemPink() const
{
    return m_dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
}
QColor Theme::systemMint() const
{
    return m_dark ? QColor(99, 230, 226) : QColor(0, 199, 190);
}
QColor Theme::systemRed() const
{
    return m_dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}
QColor Theme::systemGray() const
{
    return m_dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}
QColor Theme::appBkgColor() const
{
    return appBkgColor(m_dark);
}
QColor Theme::chatListBkgColor() const
{
    return chatListBkgColor(m_dark);
}
QColor Theme::appBkgColor(bool dark)
{
    return dark ? QColor(0x1E, 0x1F, 0x22) : QColor(0xF7, 0xF8, 0xFA);
}
QColor Theme::chatListBkgColor(bool dark)
{
    return dark ? QColor(0x26, 0x27, 0x2B) : QColor(0xFF, 0xFF, 0xFF);
}

namespace {

qreal channel(qreal c)
{
    // Undoes the sRGB transfer curve, as luminance must be summed over linear light; the small
    // values use the curve's straight part.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor &c)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor over(const QColor &top, const QColor &below)
{
    // Plain source-over mixing, with the lower colour taken as opaque: black at alpha 217 over
    // white leaves each channel at about 0.15. The result is opaque.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
        top.greenF() * a + below.greenF() * (1 - a), top.blueF() * a + below.blueF() * (1 - a));
}

} // namespace

qreal Theme::contrastRatio(const QColor &foreground, const QColor &background)
{
    // Luminance ignores alpha, so a translucent background is first laid over white, even in the
    // dark look.
    const QColor back = background.alpha() == 255 ? background : over(background, Qt::white);
    const qreal a = luminance(over(foreground, back));
    const qreal b = luminance(back);
    // Taking the lighter one on top makes the order of the colours irrelevant and the ratio at
    // least 1; black on white gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Theme::textOn(const QColor &background)
{
    const QColor ink(Qt::black);
    // For one background the two ratios multiply to 21, so the larger is at least the root of 21,
    // about 4.58. A tie goes to black.
    return contrastRatio(ink, background) >= contrastRatio(Qt::white, background)
        ? ink
        : QColor(Qt::white);
}

QPalette Theme::controlPalette(bool dark, const QPalette &systemPalette)
{
    struct Role
    {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    // Fields are recessed from their sections and outlined; the "dark" role fills sliders,
    // checked switches, highlighted buttons and spinners, so it stands out from the page and
    // carries the bright text.
    const QList<Role> roles = dark
        ? QList<Role>{
            {QPalette::Window, appBkgColor(true), appBkgColor(true)},
            {QPalette::WindowText, QColor(0xEB, 0xEB, 0xF0), disabledLabel(true)},
            {QPalette::Base, QColor(0x18, 0x19, 0x1C), QColor(0x22, 0x23, 0x26)},
            {QPalette::AlternateBase, QColor(0x33, 0x34, 0x38), QColor(0x2A, 0x2B, 0x2E)},
            {QPalette::Text, QColor(0xEB, 0xEB, 0xF0), disabledLabel(true)},
            {QPalette::PlaceholderText, QColor(0x9A, 0x9B, 0xA2), QColor(0x55, 0x56, 0x5C)},
            {QPalette::Button, QColor(0x3A, 0x3B, 0x40), QColor(0x2C, 0x2D, 0x31)},
            {QPalette::ButtonText, QColor(0xEB, 0xEB, 0xF0), disabledLabel(true)},
            {QPalette::BrightText, QColor(0x11, 0x11, 0x14), QColor(0x3A, 0x3B, 0x40)},
            {QPalette::Light, QColor(0x5E, 0x5F, 0x65), QColor(0x3A, 0x3B, 0x40)},
            {QPalette::Midlight, QColor(0x3F, 0x40, 0x45), QColor(0x33, 0x34, 0x38)},
            {QPalette::Mid, QColor(0x90, 0x91, 0x98), QColor(0x4A, 0x4B, 0x50)},
            {QPalette::Dark, QColor(0xAE, 0xAE, 0xB2), QColor(0x4A, 0x4B, 0x50)},
            {QPalette::Shadow, Qt::black, Qt::black},
            {QPalette::Highlight, QColor(254, 93, 35), QColor(0x55, 0x56, 0x5C)},
            {QPalette::HighlightedText, Qt::black, disabledLabel(true)},
            {QPalette::Link, QColor(0x5A, 0xC8, 0xFA), QColor(0x4A, 0x6A, 0x7A)},
            {QPalette::ToolTipBase, QColor(0x3A, 0x3B, 0x40), QColor(0x3A, 0x3B, 0x40)},
            {QPalette::ToolTipText, QColor(0xEB, 0xEB, 0xF0), QColor(0xEB, 0xEB, 0xF0)},
        }
        : QList<Role>{
            {QPalette::Window, appBkgColor(false), appBkgColor(false)},
            {QPalette::WindowText, QColor(0x1C, 0x1C, 0x1E), disabledLabel(false)},
            {QPalette::Base, Qt::white, QColor(0xF2, 0xF2, 0xF5)},
            {QPalette::AlternateBase, QColor(0xF2, 0xF2, 0xF7), QColor(0xF2, 0xF2, 0xF7)},
            {QPalette::Text, QColor(0x1C, 0x1C, 0x1E), disabledLabel(false)},
            {QPalette::PlaceholderText, QColor(0x6E, 0x6E, 0x73), QColor(0xC7, 0xC7, 0xCC)},
            {QPalette::Button, QColor(0xE5, 0xE5, 0xEA), QColor(0xEF, 0xEF, 0xF2)},
            {QPalette::ButtonText, QColor(0x1C, 0x1C, 0x1E), disabledLabel(false)},
            {QPalette::BrightText, Qt::white, QColor(0xF2, 0xF2, 0xF5)},
            // Qt's controls fill a highlighted menu or list entry with it: white vanished on
            // the window's near white.
            {QPalette::Light, QColor(0xE0, 0xE0, 0xE5), Qt::white},
            {QPalette::Midlight, QColor(0xDC, 0xDC, 0xE0), QColor(0xEA, 0xEA, 0xED)},
            {QPalette::Mid, QColor(0x74, 0x74, 0x79), QColor(0xC7, 0xC7, 0xCC)},
            {QPalette::Dark, QColor(0x3A, 0x3A, 0x3C), QColor(0xC7, 0xC7, 0xCC)},
            {QPalette::Shadow, Qt::black, Qt::black},
            {QPalette::Highlight, QColor(0xD9, 0x48, 0x0F), QColor(0xC7, 0xC7, 0xCC)},
            {QPalette::HighlightedText, Qt::black, disabledLabel(false)},
            {QPalette::Link, QColor(0x00, 0x66, 0xCC), QColor(0x8A, 0xA8, 0xC8)},
            {QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C), QColor(0x3A, 0x3A, 0x3C)},
            {QPalette::ToolTipText, Qt::white, Qt::white},
        };
    // Roles missing from the table, such as visited links, keep the system palette's colours.
    QPalette palette = systemPalette;
    for (const Role &r : roles) {
        palette.setColor(QPalette::Active, r.role, r.active);
        // Inactive takes the active colours, so controls keep their look when their window loses
        // focus.
        palette.setColor(QPalette::Inactive, r.role, r.active);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

void Theme::setAppAccent(const QColor &color)
{
    if (color == m_appAccent)
        return;
    m_appAccent = color;
    Q_EMIT appAccentChanged();
}

bool Theme::isDark(int portalScheme, const QPalette &systemPalette)
{
    if (portalScheme == 1)
        return true;
    if (portalScheme == 2)
        return false;
    // Any other scheme, the initial -1 included, falls to the window colour: lightness runs from 0
    // to 255 and the lower half counts as dark.
    return systemPalette.color(QPalette::Window).lightness() < 128;
}

void Theme::followPortal(AppearancePortal *portal)
{
    const auto take = [this](int scheme) {
        m_portalScheme = scheme;
        setDark(isDark(m_portalScheme, m_systemPalette));
    };
    connect(portal, &AppearancePortal::colorSchemeChanged, this, take);
    // The portal may have answered before the connection was made, and that signal is gone, so its
    // stored scheme is taken now. Without an answer the look stays as it is until the signal
    // comes.
    if (portal->answered())
        take(portal->colorScheme());
}

void Theme::followDesktop()
{
    // Each QML engine calls create, so the flag keeps a second one from adding another portal.
    static bool following = false;
    if (following)
        return;
    following = true;
    followPortal(new AppearancePortal(QDBusConnection::sessionBus(), this));
}

void Theme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    // The order matters: applyPalette and dressAll both read m_dark, and the signal comes last so
    // that its receivers find the palettes already switched.
    m_dark = dark;
    applyPalette();
    dressAll();
    Q_EMIT darkChanged();
}

void Theme::applyPalette()
{
    if (!qGuiApp)
        return;
    QGuiApplication::setPalette(controlPalette(m_dark, m_systemPalette));
}

void Theme::dress(QObject *item)
{
    if (!item)
        return;
    // Items deleted since the last call have become null pointers and are dropped here; the check
    // below keeps an item that dressAll passes in again from being listed twice.
    m_dressed.removeAll(nullptr);
    if (!m_dressed.contains(item))
        m_dressed.append(item);
    if (auto *window = qobject_cast<QQuickWindow *>(item))
        mendDialogs(window);
    // Objects without a palette object stay registered but take no colours.
    if (!item->property("palette").value<QObject *>())
        return;
    // Each colour written to an item's palette spreads through its whole tree at once, so the
    // colours are gathered on a lone item first and the item takes them in one assignment.
    item->setProperty("palette", paletteCarrier()->property("palette"));
}

QObject *Theme::paletteCarrier()
{
    if (!m_paletteCarrier) {
        m_paletteCarrier = new QQuickItem;
        m_paletteCarrier->setParent(this);
    }
    // Empty before the first call, m_carrierDark equals neither look, so the colours are always
    // filled in once; afterwards only a switch of the look fills them again.
    if (m_carrierDark == m_dark)
        return m_paletteCarrier;
    m_carrierDark = m_dark;
    static const std::pair<const char *, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"placeholderText", QPalette::PlaceholderText},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
    };
    auto *palette = m_paletteCarrier->property("palette").value<QObject *>();
    const QPalette colors = controlPalette(m_dark, m_systemPalette);
    for (const auto &[name, group] :
        {std::pair {"active", QPalette::Active}, std::pair {"inactive", QPalette::Inactive},
            std::pair {"disabled", QPalette::Disabled}}) {
        auto *target = palette->property(name).value<QObject *>();
        if (!target)
            continue;
        for (const auto &[roleName, role] : roles)
            target->setProperty(roleName, colors.color(group, role));
    }
    return m_paletteCarrier;
}

namespace {

// Lists the visual children depth first, each item before its own children and without the
// starting item.
QList<QQuickItem *> descendants(QQuickItem *item)
{
    QList<QQuickItem *> all;
    for (QQuickItem *child : item->childItems()) {
        all.append(child);
        all.append(descendants(child));
    }
    return all;
}

// Qt's own file dialog draws its path bar on a plain white rectangle whatever the palette, so its
// folder names (the palette's window text) vanish in dark mode: the bar takes the field colour.
void mendPathBars(QQuickItem *overlay, const QColor &fill)
{
    for (QQuickItem *item : descendants(overlay)) {
        // The bar's class is private to Qt, so it is recognised by its name.
        if (!item->inherits("QQuickFolderBreadcrumbBar"))
            continue;
        if (auto *background = item->property("background").value<QQuickItem *>())
            background->setProperty("color", fill);
    }
}

} // namespace

void Theme::mendDialogs(QQuickWindow *window)
{
    const QColor fill
        = controlPalette(m_dark, m_systemPalette).color(QPalette::Active, QPalette::Base);
    for (QQuickItem *top : window->contentItem()->childItems()) {
        if (!top->inherits("QQuickOverlay"))
            continue;
        mendPathBars(top, fill);
        // A dressed window comes back here on each change of the look; the list keeps the same
        // overlay from being connected again, while the repaint above runs each time.
        if (!m_mendedOverlays.contains(top)) {
            m_mendedOverlays.append(top);
            // A dialog's items come when it first opens.
            connect(top, &QQuickItem::childrenChanged, this,
                [this, overlay = QPointer<QQuickItem>(top)] {
                    // The fill is worked out when the signal fires, so a dialog opened after a
                    // switch gets the colour of the new look.
                    if (overlay)
                        mendPathBars(overlay,
                            controlPalette(m_dark, m_systemPalette)
                                .color(QPalette::Active, QPalette::Base));
                });
        }
    }
}

void Theme::dressAll()
{
    // Iterates over a copy because dress removes null entries from m_dressed, which would upset a
    // loop over the list itself.
    const auto items = m_dressed;
    for (const QPointer<QObject> &item : items) {
        if (item)
            dress(item);
    }
}

QVariantList Theme::paletteList() const
{
    QVariantList list;
    for (const QColor &c : palette())
        list.append(c);
    return list;
}

QColor Theme::fromHex(const QString &hex) const
{
    return colorFromHex(hex);
}
QString Theme::hexString(const QColor &color) const
{
    // The namespace is spelled out because the bare name would find this method and call itself
    // without end.
    return quillora::hexString(color);
}

} // namespace quillora
