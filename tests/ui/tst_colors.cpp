/*
 * Checks the conversion between colours and hex text, then the Theme's fixed colours, its light or
 * dark choice and the contrast of the pairs that are drawn together. The contrast tests rest on
 * Theme::contrastRatio, which has its own test with known ratios. Theme::shared() and the
 * application palette outlive each test, so those that switch to dark go back to light at the end.
 * The accent is not put back, so its starting value has to be read before it is set.
 */
#include "foundation/color_hex.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QTest>

using namespace quillora;

// Colour text both ways, the palette and the light or dark choice.
class TstColors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("short with hash") << "#FFF" << QColor(255, 255, 255);
        QTest::newRow("short bare") << "FFF" << QColor(255, 255, 255);
        // Each short digit is doubled, which is the same as times 17: F gives FF = 255 and 8 gives
        // 88 = 136.
        QTest::newRow("short digits x17") << "#0F8" << QColor(0, 255, 136);
        QTest::newRow("palette 1") << "FF8D29" << QColor(255, 141, 41);
        // Eight digits put alpha in front: 80 is alpha 128, then FF, 00, 00 for red, green and
        // blue.
        QTest::newRow("alpha first") << "80FF0000" << QColor(255, 0, 0, 128);
        // The prefix is counted in the length but adds nothing to the value, so 00FF00 is read as
        // eight digits with alpha 0: green, but fully clear.
        QTest::newRow("0x prefix counts as eight characters") << "0x00FF00" << QColor(0, 255, 0, 0);
        // Eight characters, but only the FF before the dash is read. The value 255 fills the
        // lowest byte, so blue is 255 while alpha, red and green are 0.
        QTest::newRow("prefix scan stops at a dash") << "FF-88-00" << QColor(0, 0, 255, 0);
        // Five characters fit none of the accepted lengths. The marker (1, 1, 0) differs from the
        // real black that six characters without a digit give below.
        QTest::newRow("wrong length is the opaque marker") << "12345" << QColor(1, 1, 0);
        QTest::newRow("empty is the marker") << "" << QColor(1, 1, 0);
        QTest::newRow("trimmed, lower case") << "  #ff8d29 " << QColor(255, 141, 41);
        // The length alone picks the layout, and no digits means the value 0. Six characters give
        // opaque black; eight also take alpha from that 0 and give a clear one.
        QTest::newRow("no digit, six characters") << "zzzzzz" << QColor(0, 0, 0);
        QTest::newRow("no digit, eight characters") << "zzzzzzzz" << QColor(0, 0, 0, 0);
        QTest::newRow("twenty digits, too long for 64 bits, are the marker")
            << "#FFFFFFFFFFFFFFFFFFFF" << QColor(1, 1, 0);
    }
    void readHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor read = colorFromHex(text);
        // Compared as 8-bit channels, because QColor's own equality also looks at the colour model
        // and at finer channel values.
        QCOMPARE(read.rgba(), expected.rgba());
    }

    void writeHex_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("palette 1") << Theme::paletteColor(1) << "FF8D29";
        // Alpha is printed only when the colour is not opaque, and it comes first: one half
        // becomes 128, hex 80.
        QTest::newRow("half red, alpha first") << QColor::fromRgbF(1, 0, 0, 0.5) << "80FF0000";
        // 0.716488 * 255 is 182.7, which has to come out as 183, hex B7. Cutting off the fraction
        // would print B6.
        QTest::newRow("gray183 prints B7")
            << QColor::fromRgbF(0.716488f, 0.716488f, 0.7164882f) << "B7B7B7";
        QTest::newRow("transparent") << QColor(0, 0, 0, 0) << "00000000";
    }
    void writeHex()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(hexString(color), text);
    }

    // What the writer prints the reader reads back, translucent colours included.
    void roundTrip_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("opaque") << QColor(1, 29, 42);
        QTest::newRow("translucent red") << QColor(255, 0, 0, 128);
        // Alpha 1 must be printed with its leading zero, as 010A141E. Seven characters would be
        // read back as the marker.
        QTest::newRow("nearly clear") << QColor(10, 20, 30, 1);
    }
    void roundTrip()
    {
        QFETCH(QColor, color);
        QCOMPARE(colorFromHex(hexString(color)).rgba(), color.rgba());
    }

    void palette()
    {
        const auto &palette = Theme::palette();
        QCOMPARE(palette.size(), 18);
        QCOMPARE(palette[1], palette[15]);
        QCOMPARE(palette[1], palette[17]);
        QCOMPARE(hexString(palette[0]), QStringLiteral("222C31"));
        QCOMPARE(hexString(palette[16]), QStringLiteral("FF5230"));
        // Indexes past the end wrap round the 18 entries: 18 % 18 = 0 and 100 % 18 = 10.
        QCOMPARE(Theme::paletteColor(18), palette[0]);
        QCOMPARE(Theme::paletteColor(100), palette[10]);
    }

    void namedColours()
    {
        Theme &theme = Theme::shared();
        QCOMPARE(theme.property("slate").value<QColor>(), QColor(78, 86, 115));
        QCOMPARE(theme.property("brandOrange").value<QColor>(), QColor(254, 93, 35));
        QCOMPARE(hexString(theme.property("gray183").value<QColor>()), QStringLiteral("B7B7B7"));
        QCOMPARE(theme.property("orangeGradient").toList().size(), 3);
        QCOMPARE(theme.property("violetBlueGradient").toList().at(1).value<QColor>(),
            Theme::paletteColor(7));
        // This has to run before setAccent below, since the shared Theme keeps the accent for the
        // rest of the process.
        QCOMPARE(theme.appAccent(), QColor(78, 86, 115)); // slate until start-up sets it
        Theme::setAccent(QColor(254, 93, 35)); // what start-up does
        QCOMPARE(theme.appAccent(), QColor(254, 93, 35));
    }

    void darkChoice_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        // The first two rows set the portal's wish against the palette, so a choice made from the
        // window colour alone would fail both.
        QTest::newRow("portal prefers dark over a light palette") << 1 << QColor(Qt::white) << true;
        QTest::newRow("portal prefers light over a dark palette")
            << 2 << QColor(30, 30, 30) << false;
        QTest::newRow("no wish: dark palette") << 0 << QColor(30, 30, 30) << true;
        QTest::newRow("no wish: light palette") << 0 << QColor(240, 240, 240) << false;
        // -1 is handled like 0: without a wish from the portal the window colour decides.
        QTest::newRow("no portal: dark palette") << -1 << QColor(30, 30, 30) << true;
    }
    void darkChoice()
    {
        QFETCH(int, scheme);
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        QCOMPARE(Theme::isDark(scheme, QPalette(window)), dark);
    }

    // Every text and mark the kit draws, over what it is drawn on, light and dark: 4.5:1 for
    // text, 3:1 for outlines, focus marks and the fill that shows a control's state.
    void contrast_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("minimum");
        for (const bool dark : {false, true}) {
            // Both looks are taken straight from the Theme by flag, so the rows can be built
            // without switching the application palette.
            const QPalette p = Theme::controlPalette(dark);
            const auto c
                = [&p](QPalette::ColorRole role) { return p.color(QPalette::Active, role); };
            const QColor window = Theme::appBkgColor(dark);
            const QColor list = Theme::chatListBkgColor(dark);
            const QColor section = Theme::sectionBackground(dark);
            const QByteArray look = dark ? "dark: " : "light: ";
            // The look goes in front of the name so that the light and dark rows stay apart in the
            // results.
            const auto row = [&look](const char *name) -> QTestData & {
                return QTest::newRow((look + name).constData());
            };
            // The same label colour is used on three backgrounds, and each pair has to reach the
            // minimum by itself.
            row("label on the window") << Theme::systemLabel(dark) << window << 4.5;
            row("label on the conversation") << Theme::systemLabel(dark) << list << 4.5;
            row("label on a section") << Theme::systemLabel(dark) << section << 4.5;
            row("subtitle on the window") << Theme::secondaryLabel(dark) << window << 4.5;
            row("subtitle on a section") << Theme::secondaryLabel(dark) << section << 4.5;
            row("subtitle on the conversation") << Theme::secondaryLabel(dark) << list << 4.5;
            row("window text") << c(QPalette::WindowText) << c(QPalette::Window) << 4.5;
            row("field text on its field") << c(QPalette::Text) << c(QPalette::Base) << 4.5;
            row("placeholder on its field")
                << c(QPalette::PlaceholderText) << c(QPalette::Base) << 4.5;
            row("field outline on a section") << c(QPalette::Mid) << section << 3.0;
            row("field outline on the window") << c(QPalette::Mid) << window << 3.0;
            row("focus mark on a section") << c(QPalette::Highlight) << section << 3.0;
            row("button text on its button")
                << c(QPalette::ButtonText) << c(QPalette::Button) << 4.5;
            // This palette uses the Dark role as the fill of highlighted and switched-on controls,
            // not as a shadow shade. It therefore needs 4.5 under its text and 3 against the
            // surfaces around it in the rows below.
            row("highlighted button's text on its fill")
                << c(QPalette::BrightText) << c(QPalette::Dark) << 4.5;
            row("slider fill, switch on, spinner on a section")
                << c(QPalette::Dark) << section << 3.0;
            row("slider fill, switch on, spinner on the window")
                << c(QPalette::Dark) << window << 3.0;
            row("handle outline on the groove") << c(QPalette::Mid) << c(QPalette::Midlight) << 3.0;
            row("selected text") << c(QPalette::HighlightedText) << c(QPalette::Highlight) << 4.5;
            row("link on the conversation") << c(QPalette::Link) << list << 4.5;
            row("tool tip") << c(QPalette::ToolTipText) << c(QPalette::ToolTipBase) << 4.5;
            // Qt's own dialogs (the file dialog's frame), a highlighted menu item.
            row("window text on the light fill")
                << c(QPalette::WindowText) << c(QPalette::Light) << 4.5;
            // The entry the keys are on in a menu or a drop-down list stands out from the rest,
            // as the desktop's own menus mark it.
            row("highlighted menu entry on its menu")
                << c(QPalette::Light) << c(QPalette::Window) << 1.2;
        }
        // A character card's texts on its colour and on the prompt's lighter patch.
        for (int i = 0; i < Theme::palette().size(); ++i) {
            const QColor card = Theme::paletteColor(i);
            // The patch is the card with 40% white laid over it: a channel at 0 rises to 0.4, or
            // 102 of 255, and one at 1 stays at 1. Lightening can change which text colour is
            // readable, so textOn is asked again for the patch.
            const QColor patch = QColor::fromRgbF(
                card.redF() * 0.6 + 0.4, card.greenF() * 0.6 + 0.4, card.blueF() * 0.6 + 0.4);
            QTest::addRow("card text on palette colour %d", i)
                << Theme::textOn(card) << card << 4.5;
            QTest::addRow("prompt text on palette colour %d's patch", i)
                << Theme::textOn(patch) << patch << 4.5;
        }
    }
    void contrast()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(qreal, minimum);
        const qreal ratio = Theme::contrastRatio(foreground, background);
        // The foreground is printed with its alpha, as a translucent text is blended with the
        // background before it is measured. The message rounds to two decimals, so a failing 4.496
        // is shown as 4.50.
        QVERIFY2(ratio >= minimum,
            qPrintable(QStringLiteral("%1 on %2: %3:1")
                           .arg(foreground.name(QColor::HexArgb), background.name())
                           .arg(ratio, 0, 'f', 2)));
    }

    // A disabled control looks disabled: its text and marks move visibly from the enabled ones.
    void disabledDiffers_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("role");
        for (const bool dark : {false, true}) {
            const QByteArray look = dark ? "dark " : "light ";
            for (const auto &[name, role] : {std::pair {"window text", QPalette::WindowText},
                     std::pair {"field text", QPalette::Text},
                     std::pair {"button text", QPalette::ButtonText},
                     std::pair {"fill", QPalette::Dark}, std::pair {"outline", QPalette::Mid},
                     std::pair {"focus", QPalette::Highlight}})
                QTest::newRow((look + name).constData()) << dark << int(role);
        }
    }
    void disabledDiffers()
    {
        QFETCH(bool, dark);
        QFETCH(int, role);
        const QPalette p = Theme::controlPalette(dark);
        const auto r = QPalette::ColorRole(role);
        // The ratio serves here as a distance between two states of one role. Equal colours give
        // 1, so 1.5 demands a difference that can be seen.
        const qreal apart
            = Theme::contrastRatio(p.color(QPalette::Disabled, r), p.color(QPalette::Active, r));
        QVERIFY2(apart >= 1.5, qPrintable(QString::number(apart)));
        // And the application palette is this one, disabled group included.
        Theme::shared().setDark(dark);
        // Disabled is compared apart from Active, because a palette can be right in one group and
        // still hold other colours in the other.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Disabled, r),
            p.color(QPalette::Disabled, r));
        QCOMPARE(
            QGuiApplication::palette().color(QPalette::Active, r), p.color(QPalette::Active, r));
        // The look is shared by the whole process, so the next row and the next tests start from
        // light again.
        Theme::shared().setDark(false);
    }

    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("ratio");
        // The lightest over the darkest is the top of the scale: (1 + 0.05) / (0 + 0.05) = 21. Two
        // equal colours give the bottom, 1.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        // Just under the 4.5 asked of text, so a small error in the formula would show at the
        // limit that matters.
        QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        // Alpha 128 over white leaves 255 - 128 = 127, a middle grey with a luminance of about
        // 0.212: 1.05 / 0.262 = 4.0. Ignoring alpha would give 21.
        QTest::newRow("half black is laid over white first")
            << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    }
    void contrastRatio()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(qreal, ratio);
        // The expected ratios are written with two decimals at most, hence the small tolerance.
        QVERIFY2(qAbs(Theme::contrastRatio(foreground, background) - ratio) < 0.02,
            qPrintable(QString::number(Theme::contrastRatio(foreground, background))));
    }

    // The application palette follows the look, so plain Controls and the HUD do too.
    void applicationPalette()
    {
        Theme &theme = Theme::shared();
        theme.setDark(true);
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
        QVERIFY(QGuiApplication::palette().color(QPalette::WindowText).lightness() > 128);
        // Without an argument appBkgColor() answers for the current look, so this compares the
        // palette's window with the dark background set above.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), theme.appBkgColor());
        // Checks the way back as well, and leaves the light look behind.
        theme.setDark(false);
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);
    }
};

// Needs a QGuiApplication, because the tests read and change the application palette.
QTEST_MAIN(TstColors)
#include "tst_colors.moc"
