#include "account/user_banner_fill.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

UserBannerFill::Look look(const QImage &mark = {}, const QRectF &markRect = {})
{
    UserBannerFill::Look look;
    look.size = QSizeF(200, 80);
    look.radius = 10;
    look.startColor = QColor(40, 60, 90);
    look.endColor = QColor(10, 20, 50);
    look.mark = mark;
    look.markRect = markRect;
    look.markOpacity = 0.5;
    return look;
}

// The diagonal blend at an item point, as the card shows it with nothing over it.
QColor blend(const UserBannerFill::Look &look, QPointF p)
{
    const qreal w = look.size.width(), h = look.size.height();
    const qreal t = (p.x() * w + p.y() * h) / (w * w + h * h);
    const auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(mix(look.startColor.red(), look.endColor.red()),
        mix(look.startColor.green(), look.endColor.green()),
        mix(look.startColor.blue(), look.endColor.blue()));
}

bool near(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) <= 1 && qAbs(qGreen(a) - b.green()) <= 1
        && qAbs(qBlue(a) - b.blue()) <= 1 && qAlpha(a) == b.alpha();
}

} // namespace

class TestUserBannerFill : public QObject
{
    Q_OBJECT

private slots:
    // At any device pixel ratio: the blend inside, the corners cut away with a soft edge, the
    // picture laid over the blend at its opacity.
    void picture_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
        QTest::newRow("1.5x") << 1.5;
    }
    void picture()
    {
        QFETCH(qreal, ratio);
        QImage red(qRound(20 * ratio), qRound(20 * ratio), QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        const UserBannerFill::Look card = look(red, QRectF(150, 30, 20, 20));
        const QImage image = UserBannerFill::picture(card, ratio);
        QCOMPARE(image.size(), (card.size * ratio).toSize());
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        const auto at
            = [&](qreal x, qreal y) { return image.pixel(int(x * ratio), int(y * ratio)); };

        for (const QPointF p : {QPointF(20, 40), QPointF(100, 10), QPointF(190, 70)})
            QVERIFY2(near(at(p.x(), p.y()), blend(card, p)),
                qPrintable(QString::number(at(p.x(), p.y()), 16)));
        // Half red at 0.5 over the blend.
        const QColor under = blend(card, QPointF(160, 40));
        const QColor over(qRound(127.5 + under.red() * 0.5), qRound(under.green() * 0.5),
            qRound(under.blue() * 0.5));
        QVERIFY(near(at(160, 40), over));
        // The corners are cut away by the rounding, the edges kept.
        QCOMPARE(qAlpha(at(0, 0)), 0);
        QCOMPARE(qAlpha(at(1.5, 1.5)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        QCOMPARE(qAlpha(at(5, 5)), 255);
        QCOMPARE(qAlpha(at(100, 1)), 255);
    }

    // Without a picture the card is the blend alone.
    void pictureWithoutMark()
    {
        const UserBannerFill::Look card = look();
        const QImage image = UserBannerFill::picture(card, 1);
        QVERIFY(near(image.pixel(160, 40), blend(card, QPointF(160.5, 40.5))));
    }

    // The picture is read at its box's size keeping its shape, from files and resources only.
    void loadMark_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("loaded");
        QTest::newRow("square") << QSize(40, 40) << QSize(120, 120) << QSize(120, 120);
        QTest::newRow("wide") << QSize(40, 20) << QSize(120, 120) << QSize(120, 60);
        QTest::newRow("tall, at 2x") << QSize(10, 40) << QSize(240, 240) << QSize(60, 240);
    }
    void loadMark()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, box);
        QFETCH(QSize, loaded);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage source(natural, QImage::Format_ARGB32);
        source.fill(QColor(255, 0, 0, 128));
        const QString path = dir.filePath(QStringLiteral("mark.png"));
        QVERIFY(source.save(path));
        const QImage mark = UserBannerFill::loadMark(QUrl::fromLocalFile(path), box);
        QCOMPARE(mark.size(), loaded);
        QCOMPARE(mark.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(mark.pixel(loaded.width() / 2, loaded.height() / 2)), 128);
    }
    // The card is drawn on a pool thread once it has its look, size and window, before any
    // frame asks for it, and again as the look changes; the picture is the card's.
    void drawnAheadOfTheFirstFrame_data()
    {
        QTest::addColumn<bool>("withMark");
        QTest::newRow("with its picture") << true;
        QTest::newRow("without a picture") << false;
    }
    void drawnAheadOfTheFirstFrame()
    {
        QFETCH(bool, withMark);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage source(40, 40, QImage::Format_ARGB32);
        source.fill(QColor(255, 0, 0, 200));
        const QString path = dir.filePath(QStringLiteral("mark.png"));
        QVERIFY(source.save(path));
        const QRectF markBox(150, 20, 40, 40);

        QQuickWindow window; // never shown: no frame is drawn
        UserBannerFill fill(window.contentItem());
        const UserBannerFill::Look card = look();
        fill.setRadius(card.radius);
        fill.setStartColor(card.startColor);
        fill.setEndColor(card.endColor);
        fill.setMarkOpacity(card.markOpacity);
        if (withMark) {
            fill.setMarkSource(QUrl::fromLocalFile(path));
            fill.setMarkBox(markBox);
        }
        QVERIFY(!fill.pictureAhead().isValid()); // no size yet: nothing to draw
        fill.setSize(card.size);
        const qreal ratio = window.effectiveDevicePixelRatio();
        const auto expected = [&](const UserBannerFill::Look &shown) {
            UserBannerFill::Look drawn = shown;
            if (withMark) {
                drawn.mark = UserBannerFill::loadMark(
                    QUrl::fromLocalFile(path), (markBox.size() * ratio).toSize());
                drawn.markRect = markBox;
            }
            return UserBannerFill::picture(drawn, ratio);
        };
        QFuture<QImage> ahead = fill.pictureAhead();
        QVERIFY(ahead.isValid());
        QTRY_VERIFY(ahead.isFinished());
        QCOMPARE(ahead.result(), expected(card));

        UserBannerFill::Look night = card;
        night.endColor = QColor(0, 0, 20);
        fill.setEndColor(night.endColor);
        ahead = fill.pictureAhead();
        QVERIFY(ahead.isValid());
        QTRY_VERIFY(ahead.isFinished());
        QCOMPARE(ahead.result(), expected(night));
    }
    // Hidden, the card is not drawn: the software renderer shows another one in its place.
    void hiddenCardIsNotDrawnAhead()
    {
        QQuickWindow window;
        UserBannerFill fill(window.contentItem());
        fill.setVisible(false);
        fill.setSize(QSizeF(200, 80));
        fill.setStartColor(Qt::red);
        QVERIFY(!fill.pictureAhead().isValid());
        fill.setVisible(true);
        QVERIFY(fill.pictureAhead().isValid());
    }
    void loadMarkRefusesWhatIsNotLocal()
    {
        QVERIFY(UserBannerFill::loadMark(
            QUrl(QStringLiteral("https://example.invalid/mark.png")), QSize(120, 120))
                    .isNull());
        QVERIFY(UserBannerFill::loadMark(QUrl(), QSize(120, 120)).isNull());
        QVERIFY(UserBannerFill::loadMark(
            QUrl::fromLocalFile(QStringLiteral("/nonexistent/mark.png")), QSize(120, 120))
                    .isNull());
    }
};

QTEST_MAIN(TestUserBannerFill)
#include "tst_user_banner_fill.moc"
