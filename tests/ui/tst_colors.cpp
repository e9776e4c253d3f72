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
        QTest::newRow("short digits x17") << "#0F8" << QColor(0, 255, 136);
        QTest::newRow("palette 1") << "FF8D29" << QColor(255, 141, 41);
        QTest::newRow("alpha first") << "80FF0000" << QColor(255, 0, 0, 128);
        QTest::newRow("0x prefix counts as eight characters") << "0x00FF00" << QColor(0, 255, 0, 0);
        QTest::newRow("prefix scan stops at a dash") << "FF-88-00" << QColor(0, 0, 255, 0);
        QTest::newRow("wrong length is the opaque marker") << "12345" << QColor(1, 1, 0);
        QTest::newRow("empty is the marker") << "" << QColor(1, 1, 0);
        QTest::newRow("trimmed, lower case") << "  #ff8d29 " << QColor(255, 141, 41);
        QTest::newRow("no digit, six characters") << "zzzzzz" << QColor(0, 0, 0);
        QTest::newRow("no digit, eight characters") << "zzzzzzzz" << QColor(0, 0, 0, 0);
        QTest::newRow("twenty digits, too long for 64 bits, are the marker") << "#FFFFFFFFFFFFFFFFFFFF" << QColor(1, 1, 0);
    }
    void readHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor read = colorFromHex(text);
        QCOMPARE(read.rgba(), expected.rgba());
    }

    void writeHex_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("palette 1") << Theme::paletteColor(1) << "FF8D29";
        QTest::newRow("half red, alpha first") << QColor::fromRgbF(1, 0, 0, 0.5) << "80FF0000";
        QTest::newRow("gray183 prints B7") << QColor::fromRgbF(0.716488f, 0.716488f, 0.7164882f) << "B7B7B7";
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
        QCOMPARE(theme.property("violetBlueGradient").toList().at(1).value<QColor>(), Theme::paletteColor(7));
        QCOMPARE(theme.appAccent(), QColor(78, 86, 115)); // slate until start-up sets it
        Theme::setAccent(QColor(254, 93, 35)); // what start-up does
        QCOMPARE(theme.appAccent(), QColor(254, 93, 35));
    }

    void darkChoice_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        QTest::newRow("portal prefers dark over a light palette") << 1 << QColor(Qt::white) << true;
        QTest::newRow("portal prefers light over a dark palette") << 2 << QColor(30, 30, 30) << false;
        QTest::newRow("no wish: dark palette") << 0 << QColor(30, 30, 30) << true;
        QTest::newRow("no wish: light palette") << 0 << QColor(240, 240, 240) << false;
        QTest::newRow("no portal: dark palette") << -1 << QColor(30, 30, 30) << true;
    }
    void darkChoice()
    {
        QFETCH(int, scheme);
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        QCOMPARE(Theme::isDark(scheme, QPalette(window)), dark);
    }

    // The application palette follows the look, so plain Controls and the HUD do too.
    void applicationPalette()
    {
        Theme &theme = Theme::shared();
        theme.setDark(true);
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
        QVERIFY(QGuiApplication::palette().color(QPalette::WindowText).lightness() > 128);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), theme.appBkgColor());
        theme.setDark(false);
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);
    }
};

QTEST_MAIN(TstColors)
#include "tst_colors.moc"
