#include "ui/theme.h"

#include "foundation/color_hex.h"
#include "platform/appearance_portal.h"

#include <QFont>
#include <QGuiApplication>

namespace quillora {

namespace {

QVariantList stops(std::initializer_list<QColor> colors)
{
    QVariantList list;
    for (const QColor &c : colors)
        list.append(c);
    return list;
}

QColor grey(float level) { return QColor::fromRgbF(level, level, level); }

QColor &pendingAccent()
{
    static QColor accent = Theme::slateColor();
    return accent;
}

bool &themeMade()
{
    static bool made = false;
    return made;
}

} // namespace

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
    pendingAccent() = color;
    if (themeMade())
        shared().setAppAccent(color);
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    shared().followDesktop();
    return &shared();
}

const QList<QColor> &Theme::palette()
{
    static const QList<QColor> colors{
        {34, 44, 49},   {255, 141, 41}, {254, 79, 45},  {110, 75, 65},  {85, 114, 127}, {145, 41, 163},
        {92, 55, 170},  {55, 74, 168},  {30, 141, 236}, {10, 160, 237}, {11, 179, 203}, {10, 138, 125},
        {68, 164, 77},  {128, 186, 76}, {255, 184, 49}, {255, 141, 41}, {255, 82, 48},  {255, 141, 41},
    };
    return colors;
}

QColor Theme::paletteColor(qint64 index)
{
    const qint64 count = palette().size();
    return palette()[int(((index % count) + count) % count)];
}

QString Theme::fontFamily() { return QStringLiteral("Noto Sans CJK SC"); }
QString Theme::emojiFontFamily() { return QStringLiteral("Noto Color Emoji"); }

QColor Theme::systemLabel() const { return m_dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); }
QColor Theme::systemPink() const { return m_dark ? QColor(255, 55, 95) : QColor(255, 45, 85); }
QColor Theme::systemMint() const { return m_dark ? QColor(99, 230, 226) : QColor(0, 199, 190); }
QColor Theme::systemRed() const { return m_dark ? QColor(255, 69, 58) : QColor(255, 59, 48); }
QColor Theme::systemGray() const { return m_dark ? QColor(152, 152, 157) : QColor(142, 142, 147); }
QColor Theme::appBkgColor() const { return m_dark ? QColor(0x1E, 0x1F, 0x22) : QColor(0xF7, 0xF8, 0xFA); }
QColor Theme::chatListBkgColor() const { return m_dark ? QColor(0x26, 0x27, 0x2B) : QColor(0xFF, 0xFF, 0xFF); }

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
    return systemPalette.color(QPalette::Window).lightness() < 128;
}

void Theme::followPortal(AppearancePortal *portal)
{
    const auto take = [this](int scheme) {
        m_portalScheme = scheme;
        setDark(isDark(m_portalScheme, m_systemPalette));
    };
    connect(portal, &AppearancePortal::colorSchemeChanged, this, take);
    if (portal->answered())
        take(portal->colorScheme());
}

void Theme::followDesktop()
{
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
    m_dark = dark;
    applyPalette();
    Q_EMIT darkChanged();
}

void Theme::applyPalette()
{
    if (!qGuiApp)
        return;
    if (!m_dark) {
        QPalette light = m_systemPalette;
        if (light.color(QPalette::Window).lightness() < 128)
            light = QPalette(QColor(0xEF, 0xEF, 0xEF));
        light.setColor(QPalette::Window, appBkgColor());
        light.setColor(QPalette::Highlight, m_brandOrange);
        QGuiApplication::setPalette(light);
        return;
    }
    QPalette dark;
    dark.setColor(QPalette::Window, appBkgColor());
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x2B, 0x2C, 0x30));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x34, 0x38));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x8B, 0x90));
    dark.setColor(QPalette::Button, QColor(0x3A, 0x3B, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x4A, 0x4B, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x42, 0x43, 0x48));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x31, 0x35));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1B));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3B, 0x40));
    dark.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Highlight, m_brandOrange);
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x5A, 0xC8, 0xFA));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x7A));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x7A));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x7A));
    QGuiApplication::setPalette(dark);
}

QVariantList Theme::paletteList() const
{
    QVariantList list;
    for (const QColor &c : palette())
        list.append(c);
    return list;
}

QColor Theme::fromHex(const QString &hex) const { return colorFromHex(hex); }
QString Theme::hexString(const QColor &color) const { return quillora::hexString(color); }

} // namespace quillora
