#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <memory>
#include <optional>

namespace quillora {

class AppearancePortal;
}

class QQuickItem;
class QQuickWindow;

namespace quillora {

// The kit's colours: named colours, the 18-colour palette, the five gradients (colour stops,
// spread evenly), the accent colour and the light or dark look. Dark follows the desktop
// portal's colour scheme and, where it has no wish, the lightness of the system palette; every
// change also sets the application palette, so Controls and the HUD follow.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)

    Q_PROPERTY(QColor systemLabel READ systemLabel NOTIFY darkChanged)
    Q_PROPERTY(QColor systemPink READ systemPink NOTIFY darkChanged)
    Q_PROPERTY(QColor systemMint READ systemMint NOTIFY darkChanged)
    Q_PROPERTY(QColor systemRed READ systemRed NOTIFY darkChanged)
    Q_PROPERTY(QColor systemGray READ systemGray NOTIFY darkChanged)
    // Texts under a title (subtitles, descriptions) and the texts of disabled controls.
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY darkChanged)
    Q_PROPERTY(QColor disabledLabel READ disabledLabel NOTIFY darkChanged)
    // A group of controls on a sheet (the settings' sections).
    Q_PROPERTY(QColor sectionBackground READ sectionBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor appBkgColor READ appBkgColor NOTIFY darkChanged)
    Q_PROPERTY(QColor chatListBkgColor READ chatListBkgColor NOTIFY darkChanged)
    Q_PROPERTY(QColor appAccent READ appAccent WRITE setAppAccent NOTIFY appAccentChanged)

    Q_PROPERTY(QColor slate MEMBER m_slate CONSTANT)
    Q_PROPERTY(QColor slateDark MEMBER m_slateDark CONSTANT)
    Q_PROPERTY(QColor alertRed MEMBER m_alertRed CONSTANT)
    Q_PROPERTY(QColor inkNavy MEMBER m_inkNavy CONSTANT)
    Q_PROPERTY(QColor deepNavy MEMBER m_deepNavy CONSTANT)
    Q_PROPERTY(QColor mist MEMBER m_mist CONSTANT)
    Q_PROPERTY(QColor successGreen MEMBER m_successGreen CONSTANT)
    Q_PROPERTY(QColor gold MEMBER m_gold CONSTANT)
    Q_PROPERTY(QColor brandOrange MEMBER m_brandOrange CONSTANT)
    Q_PROPERTY(QColor violet MEMBER m_violet CONSTANT)
    Q_PROPERTY(QColor gray180 MEMBER m_gray180 CONSTANT)
    Q_PROPERTY(QColor gray183 MEMBER m_gray183 CONSTANT)
    Q_PROPERTY(QColor gray244 MEMBER m_gray244 CONSTANT)
    Q_PROPERTY(QColor gray158 MEMBER m_gray158 CONSTANT)
    Q_PROPERTY(QColor gray234 MEMBER m_gray234 CONSTANT)
    Q_PROPERTY(QColor jet MEMBER m_jet CONSTANT)
    Q_PROPERTY(QColor skyBlue MEMBER m_skyBlue CONSTANT)
    Q_PROPERTY(QColor forestGreen MEMBER m_forestGreen CONSTANT)
    Q_PROPERTY(QColor onyx MEMBER m_onyx CONSTANT)

    Q_PROPERTY(QVariantList palette READ paletteList CONSTANT)
    Q_PROPERTY(QVariantList silverGradient MEMBER m_silverGradient NOTIFY gradientsChanged)
    Q_PROPERTY(QVariantList alertGoldGradient MEMBER m_alertGoldGradient NOTIFY gradientsChanged)
    Q_PROPERTY(QVariantList violetBlueGradient MEMBER m_violetBlueGradient NOTIFY gradientsChanged)
    Q_PROPERTY(QVariantList blueGreenGradient MEMBER m_blueGreenGradient NOTIFY gradientsChanged)
    Q_PROPERTY(QVariantList orangeGradient MEMBER m_orangeGradient NOTIFY gradientsChanged)

public:
    static Theme &shared();
    // The accent for the theme now or once it is made (start-up runs before any view, also
    // on the command line where no theme is ever made).
    static void setAccent(const QColor &color);
    static Theme *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] static const QList<QColor> &palette();
    [[nodiscard]] static QColor paletteColor(qint64 index);
    [[nodiscard]] static QColor slateColor() { return QColor(78, 86, 115); }

    [[nodiscard]] bool dark() const { return m_dark; }
    [[nodiscard]] static QString fontFamily();
    // The family of a text that is an emoji alone (a catalogue's tile). Qt picks a font per
    // character, and the interface font and the fallbacks before the colour font have
    // monochrome or boxed glyphs for many emoji and split their sequences; the colour font
    // first keeps every emoji whole and in colour.
    [[nodiscard]] static QString emojiFontFamily();
    [[nodiscard]] QColor systemLabel() const;
    [[nodiscard]] QColor systemPink() const;
    [[nodiscard]] QColor systemMint() const;
    [[nodiscard]] QColor systemRed() const;
    [[nodiscard]] QColor systemGray() const;
    [[nodiscard]] QColor secondaryLabel() const { return secondaryLabel(m_dark); }
    [[nodiscard]] QColor disabledLabel() const { return disabledLabel(m_dark); }
    [[nodiscard]] QColor sectionBackground() const { return sectionBackground(m_dark); }
    [[nodiscard]] static QColor secondaryLabel(bool dark);
    [[nodiscard]] static QColor sectionBackground(bool dark);
    [[nodiscard]] static QColor disabledLabel(bool dark);
    [[nodiscard]] static QColor appBkgColor(bool dark);
    [[nodiscard]] static QColor chatListBkgColor(bool dark);
    [[nodiscard]] static QColor systemLabel(bool dark);

    // The controls' palette, light or dark, with its own disabled group: a colour set for a
    // role alone lands in every group, and disabled controls then look enabled.
    [[nodiscard]] static QPalette controlPalette(bool dark, const QPalette &systemPalette = {});
    // The WCAG contrast of a text or mark over a background; a translucent foreground is
    // first laid over the background.
    [[nodiscard]] static qreal contrastRatio(const QColor &foreground, const QColor &background);
    // Near-black or white, whichever reads better on this background (never below 4.5:1).
    Q_INVOKABLE static QColor textOn(const QColor &background);
    [[nodiscard]] QColor appBkgColor() const;
    [[nodiscard]] QColor chatListBkgColor() const;
    [[nodiscard]] QColor appAccent() const { return m_appAccent; }
    void setAppAccent(const QColor &color);

    // Follows this portal from its first answer on.
    void followPortal(AppearancePortal *portal);
    // Follows the desktop portal on the session bus; the first QML use does this once.
    void followDesktop();
    // The portal's scheme (see AppearancePortal) decides; no wish falls back to the palette.
    [[nodiscard]] static bool isDark(int portalScheme, const QPalette &systemPalette);

    // Forces the look until the portal next speaks (screenshots, tests).
    void setDark(bool dark);

    // Gives an item (a window, a root view) the controls' palette, every group of it, and keeps
    // it so as the look changes. Qt Quick's controls take their palette from their item tree,
    // not from the application's.
    Q_INVOKABLE void dress(QObject *item);

    Q_INVOKABLE QColor fromHex(const QString &hex) const;
    Q_INVOKABLE QString hexString(const QColor &color) const;
    Q_INVOKABLE QColor paletteAt(qint64 index) const { return paletteColor(index); }

Q_SIGNALS:
    void darkChanged();
    void appAccentChanged();
    void gradientsChanged();

private:
    Theme();
    void applyPalette();
    void dressAll();
    void mendDialogs(QQuickWindow *window);
    // An item outside every window that holds the current palette, whole.
    QObject *paletteCarrier();
    [[nodiscard]] QVariantList paletteList() const;

    QPalette m_systemPalette;
    QList<QPointer<QObject>> m_dressed;
    QList<QPointer<QObject>> m_mendedOverlays;
    QQuickItem *m_paletteCarrier = nullptr;
    std::optional<bool> m_carrierDark;
    int m_portalScheme = -1;
    bool m_dark = false;
    QColor m_appAccent;
    QColor m_slate = slateColor();
    QColor m_slateDark {49, 57, 81};
    QColor m_alertRed {239, 58, 58};
    QColor m_inkNavy {1, 29, 42};
    QColor m_deepNavy {11, 46, 66};
    QColor m_mist {238, 243, 248};
    QColor m_successGreen {35, 171, 1};
    QColor m_gold {255, 215, 0};
    QColor m_brandOrange {254, 93, 35};
    QColor m_violet {116, 62, 227};
    QColor m_gray180 {180, 180, 180};
    QColor m_gray183 = QColor::fromRgbF(0.716488f, 0.716488f, 0.7164882f);
    QColor m_gray244 {244, 244, 244};
    QColor m_gray158 {158, 158, 158};
    QColor m_gray234 {234, 234, 234};
    QColor m_jet {0, 0, 0};
    QColor m_skyBlue {90, 200, 250};
    QColor m_forestGreen {29, 65, 0};
    QColor m_onyx {0, 0, 0};
    QVariantList m_silverGradient;
    QVariantList m_alertGoldGradient;
    QVariantList m_violetBlueGradient;
    QVariantList m_blueGreenGradient;
    QVariantList m_orangeGradient;
};

} // namespace quillora
