/*
 * Follows a bundled image from its name to a resource path, a qrc address and decoded pixels, and
 * checks that unknown names give empty results.
 */
#include "foundation/bundled_image.h"
#include "foundation/chat_config.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

using namespace quillora;

class TstBundledImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedImageLoads_data();
    void namedImageLoads();
    void unknownNameIsNoImage();
};

void TstBundledImage::namedImageLoads_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("application icon") << QStringLiteral("quillora_icon");
    QTest::newRow("assistant's avatar") << ChatConfig::assistantAvatarName();
    QTest::newRow("icon as a rounded tile") << QStringLiteral("app_ios_icon");
}

void TstBundledImage::namedImageLoads()
{
    QFETCH(QString, name);
    QVERIFY(bundled_image::names().contains(name));
    const QString path = bundled_image::path(name);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // The address is "qrc" put in front of the path, so a path that begins with ":/" becomes
    // "qrc:/".
    QCOMPARE(bundled_image::url(name), QUrl(QStringLiteral("qrc") + path));
    QImageReader reader(path);
    // The size is set before reading, so the result is 64 by 64 whatever the size of the source.
    reader.setScaledSize(QSize(64, 64));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(64, 64));
    // A drawing, not an empty canvas: the centre is painted.
    QVERIFY(qAlpha(image.pixel(32, 32)) > 0);
}

void TstBundledImage::unknownNameIsNoImage()
{
    QVERIFY(bundled_image::path(QStringLiteral("no_such_image")).isEmpty());
    // A complete web address is not a bundled name either and is not passed through.
    QVERIFY(bundled_image::url(QStringLiteral("https://example.test/a.png")).isEmpty());
    QVERIFY(bundled_image::path(QString()).isEmpty());
}

QTEST_MAIN(TstBundledImage)
#include "tst_bundled_image.moc"
