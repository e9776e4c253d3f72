#include "account/account_session.h"
#include "account/profile_editor.h"
#include "support/heif_sample.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// How the profile editor reads a picked picture before it is sent.
class TstProfileEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString picture(int width, int height, const char *name)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 220));
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        image.save(path);
        return path;
    }

private Q_SLOTS:
    void readPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("failure");
        QTest::newRow("large landscape JPEG") << picture(6000, 4000, "large.jpg") << QSize(1024, 682) << "";
        QTest::newRow("tall PNG") << picture(800, 1200, "tall.png") << QSize(682, 1024) << "";
        QTest::newRow("small stays as it is") << picture(300, 200, "small.png") << QSize(300, 200) << "";
        QTest::newRow("exactly the limit") << picture(1024, 1024, "edge.png") << QSize(1024, 1024) << "";
        QFile text(m_dir.filePath(QStringLiteral("text.png")));
        text.open(QIODevice::WriteOnly);
        text.write("plain text");
        text.close();
        QTest::newRow("not a picture") << text.fileName() << QSize() << "不支持的图片格式";
        QTest::newRow("no such file") << m_dir.filePath(QStringLiteral("gone.png")) << QSize() << "找不到文件";
    }
    void readPicture()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(QString, failure);
        const ProfileEditor::Picture read = ProfileEditor::readPicture(path);
        QCOMPARE(read.image.size(), size.isValid() ? size : QSize(0, 0));
        QCOMPARE(read.failure, failure);
        if (size.isValid()) {
            const auto png = ProfileEditor::encodePicture(read.image);
            QVERIFY(png && png->startsWith("\x89PNG"));
            QCOMPARE(QImage::fromData(*png, "PNG").size(), size);
        }
    }

    void nullPictureDoesNotEncode() { QCOMPARE(ProfileEditor::encodePicture(QImage()), std::nullopt); }

    // HEIC and HEIF are shown and sent as PNG; a damaged one is the picker's error.
    void heifPictures()
    {
        QImage source(40, 30, QImage::Format_RGBA8888);
        source.fill(QColor(200, 40, 40));
        const QString heic = m_dir.filePath(QStringLiteral("photo.heic"));
        if (!test::writeHeifSample(source, heic))
            QSKIP("this libheif has no encoder to make a sample file");
        ProfileEditor editor;
        editor.pick(QUrl::fromLocalFile(heic));
        QVERIFY(editor.picture().toLocalFile().endsWith(QLatin1String(".png")));
        QCOMPARE(editor.avatarUrl(), editor.picture());
        QCOMPARE(ProfileEditor::readPicture(editor.picture().toLocalFile()).image.size(), QSize(40, 30));

        QFile whole(heic);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile broken(m_dir.filePath(QStringLiteral("broken.heic")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(whole.read(60));
        broken.close();
        QSignalSpy banners(&AccountSession::shared(), &AccountSession::bannerShown);
        editor.pick(QUrl::fromLocalFile(broken.fileName()));
        QCOMPARE(editor.picture(), QUrl());
        QCOMPARE(banners.size(), 1);
        QVERIFY(banners.first().first().toString().startsWith(QStringLiteral("❌相册发生错误：")));
    }
};

QTEST_MAIN(TstProfileEditor)
#include "tst_profile_editor.moc"
