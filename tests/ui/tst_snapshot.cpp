/*
 * Builds small pictures with known rows and checks how the snapshot functions trim, stack and
 * compose them, mostly by reading single pixels. uniformBands counts the plain rows at both ends,
 * cropRect turns the counts into a rectangle with a margin, and compose puts the trimmed picture
 * above a footer with icon, text and QR code. A null image means that there is nothing to show,
 * both as input and as result. The QR code comes from a module loaded at run time, whose folder
 * one test changes and must put back.
 */
#include "platform/native_module.h"
#include "ui/snapshot.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// A picture `width` wide: `above` plain rows, `content` rows with a mark, `below` plain rows.
QImage bands(
    int width, int above, int content, int below, QColor plain = Qt::white, QColor mark = Qt::black)
{
    QImage image(width, above + content + below, QImage::Format_RGBA8888_Premultiplied);
    image.fill(plain);
    // One differing pixel is enough to make a row count as content. At width 1 the mark fills the
    // whole row, which is then uniform again.
    for (int y = above; y < above + content; ++y)
        image.setPixelColor(width / 2, y, mark);
    return image;
}

} // namespace

// Trimming a rendered list to its content and composing the shared picture.
class TstSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trim_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QRect>("crop");
        // The picture has 330 rows. Of the 300 above, 50 are kept, so the crop starts at 250; the
        // 20 below are fewer than the margin and all stay, giving 50 + 10 + 20 = 80.
        QTest::newRow("300 above, 20 below: keeps 50 above and all below")
            << bands(20, 300, 10, 20) << 300 << 20 << QRect(0, 250, 20, 80);
        QTest::newRow("wide bands keep the margin")
            << bands(20, 100, 10, 100) << 100 << 100 << QRect(0, 50, 20, 110);
        // There is nothing to keep above, and 50 of the 80 rows below remain: 30 + 50 = 80.
        QTest::newRow("content in the first row: the top stays")
            << bands(20, 0, 30, 80) << 0 << 80 << QRect(0, 0, 20, 80);
        // When no row has content, both counts cover the full height and overlap, so subtracting
        // them from it would go negative. The crop is an empty rectangle instead.
        QTest::newRow("no content row: nothing") << bands(20, 40, 0, 0) << 40 << 40 << QRect();
        QTest::newRow("one pixel wide is always uniform")
            << bands(1, 5, 5, 5) << 15 << 15 << QRect();
        QTest::newRow("no rows") << QImage(20, 0, QImage::Format_RGBA8888_Premultiplied) << 0 << 0
                                 << QRect();
        // In premultiplied form, black at any alpha has the colour bytes 0, 0, 0. Row 3 therefore
        // differs from its surroundings only in alpha, and the top band must still count 10 rows.
        QImage alphaOnly = bands(20, 10, 10, 10, Qt::transparent, Qt::red);
        for (int x = 0; x < 20; x += 2) // premultiplied black at two alphas: same colour bytes
            alphaOnly.setPixelColor(x, 3, QColor(0, 0, 0, 200));
        QTest::newRow("a row differing only in alpha is uniform")
            << alphaOnly << 10 << 10 << QRect(0, 0, 20, 30);
    }
    void trim()
    {
        QFETCH(QImage, picture);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(QRect, crop);
        const snapshot::Trim trim = snapshot::uniformBands(picture);
        QCOMPARE(trim.top, top);
        QCOMPARE(trim.bottom, bottom);
        QCOMPARE(snapshot::cropRect(picture, 50), crop);
    }

    void stitch()
    {
        const QImage joined
            = snapshot::stitch({bands(30, 10, 0, 0, Qt::red), bands(30, 5, 0, 0, Qt::blue)});
        QCOMPARE(joined.size(), QSize(30, 15));
        // Row 9 is the last of the first picture and row 10 the first of the second, so the parts
        // are stacked in list order without gap or overlap.
        QCOMPARE(joined.pixelColor(0, 9), QColor(Qt::red));
        QCOMPARE(joined.pixelColor(0, 10), QColor(Qt::blue));
        QVERIFY(snapshot::stitch({}).isNull());
    }

    // The footer strip is white under its black text, the picture sits above it, and the QR
    // code takes the bottom right corner.
    void compose()
    {
        const QImage picture = bands(600, 300, 40, 300, QColor(240, 240, 240));
        QImage icon(30, 30, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor(254, 93, 35));
        const QImage qr = snapshot::qrCode(QStringLiteral("https://example.org"), 120);
        QVERIFY(!qr.isNull());
        const QImage out = snapshot::compose(snapshot::footerText(), icon, 50, picture, qr, 1.0);
        QVERIFY(!out.isNull());
        QCOMPARE(out.width(), 600);
        // The 640 rows shrink to the 40 with content plus a margin of 50 on each side.
        const int pictureHeight = 40 + 100;
        const int footerHeight = out.height() - pictureHeight;
        QCOMPARE(footerHeight, 50); // 2 × 10 + the icon's 30 (the text is lower)
        // Row 10 lies in the kept margin, above the marks that begin at row 50.
        QCOMPARE(out.pixelColor(300, 10), QColor(240, 240, 240));
        QCOMPARE(out.pixelColor(300, pictureHeight + 2), QColor(Qt::white)); // unfilled footer
        // With a padding of 10 and a size of 30, the icon covers 10 to 39 both ways, so 25 is near
        // its middle.
        QCOMPARE(out.pixelColor(25, pictureHeight + 25), QColor(254, 93, 35)); // the icon
        bool darkText = false;
        // Searches the middle row of the footer for one dark pixel, since the exact place of the
        // strokes depends on the font.
        for (int x = 50; x < 300 && !darkText; ++x)
            darkText = qGray(out.pixel(x, pictureHeight + 25)) < 100;
        QVERIFY(darkText);
        QCOMPARE(out.pixelColor(600 - 40, out.height() - 40),
            QColor(Qt::white)); // the QR code's quiet zone
        int black = 0;
        // The code fills a 30 x 30 square that ends 10 pixels from the right and bottom edges.
        // More than 100 of its 900 pixels must be dark, so a blank square would fail.
        for (int y = out.height() - 40; y < out.height() - 10; ++y)
            for (int x = 600 - 40; x < 600 - 10; ++x)
                black += qGray(out.pixel(x, y)) < 128;
        QVERIFY(black > 100);

        const QImage noCode
            = snapshot::compose(snapshot::footerText(), icon, 50, picture, QImage(), 1.0);
        // Without a code the same square stays footer white, and nothing is drawn in its place.
        for (int y = noCode.height() - 40; y < noCode.height() - 10; ++y)
            for (int x = 600 - 40; x < 600 - 10; ++x)
                QCOMPARE(noCode.pixelColor(x, y), QColor(Qt::white));
    }

    void nothingToShow()
    {
        // The picture has 80 rows but all are plain, so trimming leaves nothing and compose
        // returns a null image, just as for a null picture.
        QVERIFY(snapshot::compose(
            snapshot::footerText(), QImage(), 50, bands(100, 80, 0, 0), QImage(), 1)
                    .isNull());
        QVERIFY(snapshot::compose(snapshot::footerText(), QImage(), 50, QImage(), QImage(), 1)
                    .isNull());
        QVERIFY(snapshot::qrCode(QString(), 60).isNull());
    }

    // Without libqrencode's module the picture is shared without its code (as for no host).
    void withoutTheQrModule()
    {
        QTemporaryDir empty;
        // The folder setting outlives this test, so it is reset below; otherwise later QR codes
        // would fail too. The last check also shows that one failed load does not block later
        // ones.
        native_module::setFolderForTesting(empty.path());
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"the module qrcode did not load"_qs));
        QVERIFY(snapshot::qrCode(QStringLiteral("https://example.org"), 120).isNull());
        native_module::setFolderForTesting({});
        QVERIFY(!snapshot::qrCode(QStringLiteral("https://example.org"), 120).isNull());
    }

    void footerScale()
    {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(30);
        // No icon is given, yet its square is still reserved. At scale 2 the padding of 10 becomes
        // 20 and the icon's 30 becomes 60.
        const QImage footer
            = snapshot::footerImage(snapshot::footerText(), font, Qt::black, QImage(), 2.0);
        QCOMPARE(footer.height(), 100); // 2 × 20 + the 60-pixel icon
        // Left padding, icon, gap and right padding already take 120, so anything above that is
        // the text.
        QVERIFY(footer.width() > 20 + 60 + 20 + 20);
        QCOMPARE(snapshot::footerText(), QStringLiteral("分享自 Quillora Linux 版"));
    }
};

// Provides the application object that Qt needs for fonts when text is painted into an image.
QTEST_MAIN(TstSnapshot)
#include "tst_snapshot.moc"
