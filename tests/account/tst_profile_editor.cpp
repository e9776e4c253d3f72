/*
 * Checks how ProfileEditor turns a picked file into a picture: the scaling and failure texts of
 * readPicture(), the PNG encoding, and the asynchronous way of pick() for HEIF files. The tests
 * write their own sample files into a temporary directory. heifPictures() is one long sequence in
 * which later steps reuse the sample and the paths of earlier ones, so its order matters. One slot
 * apart from these pins the debug lines of UserViewMonitor.
 */
#include "account/account_session.h"
#include "account/profile_editor.h"
#include "account/user_view_monitor.h"
#include "support/heif_sample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <memory>

using namespace quillora;

// How the profile editor reads a picked picture before it is sent.
class TstProfileEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // QImage::save() picks the format from the suffix of the name, so "large.jpg" becomes a JPEG
    // and "tall.png" a PNG. A name used twice overwrites the earlier file.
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
        // The longer side is brought down to 1024 and the other follows with its fraction dropped:
        // 4000 * 1024 / 6000 = 682.67 gives 682. The tall PNG gets the same 682 from 800 * 1024 /
        // 1200.
        QTest::newRow("large landscape JPEG")
            << picture(6000, 4000, "large.jpg") << QSize(1024, 682) << "";
        QTest::newRow("tall PNG") << picture(800, 1200, "tall.png") << QSize(682, 1024) << "";
        // Pictures below the limit are not enlarged, and in the next row a side of exactly 1024 is
        // still left alone.
        QTest::newRow("small stays as it is")
            << picture(300, 200, "small.png") << QSize(300, 200) << "";
        QTest::newRow("exactly the limit")
            << picture(1024, 1024, "edge.png") << QSize(1024, 1024) << "";
        // The .png suffix is deliberate: the content has to decide, not the name. Closing the file
        // flushes the text to disk before the test slot reads it.
        QFile text(m_dir.filePath(QStringLiteral("text.png")));
        text.open(QIODevice::WriteOnly);
        text.write("plain text");
        text.close();
        QTest::newRow("not a picture") << text.fileName() << QSize() << "不支持的图片格式";
        QTest::newRow("no such file")
            << m_dir.filePath(QStringLiteral("gone.png")) << QSize() << "找不到文件";
    }
    void readPicture()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(QString, failure);
        const ProfileEditor::Picture read = ProfileEditor::readPicture(path);
        // A null QImage reports 0 x 0, whereas the QSize() that marks failing rows is -1 x -1, so
        // the expected value is translated first.
        QCOMPARE(read.image.size(), size.isValid() ? size : QSize(0, 0));
        QCOMPARE(read.failure, failure);
        if (size.isValid()) {
            const auto png = ProfileEditor::encodePicture(read.image);
            // The first test is on the optional, the second on the PNG signature. Decoding the
            // bytes again then shows that the size survived the encoding.
            QVERIFY(png && png->startsWith("\x89PNG"));
            QCOMPARE(QImage::fromData(*png, "PNG").size(), size);
        }
    }

    // The profile panel says in the debug log when it and its state object come and go.
    void panelLifetimeLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillora.foundation.debug=true"));
        // ignoreMessage() also fails the test when the message does not come, so these lines are
        // expectations. Each must be set before the statement that logs it; the id varies, hence
        // the patterns.
        QTest::ignoreMessage(QtDebugMsg, "UserView init");
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^type:StateObject id:\\d+ init$")));
        auto monitor = std::make_unique<UserViewMonitor>();
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^type:StateObject id:\\d+ deinit$")));
        QTest::ignoreMessage(QtDebugMsg, "UserView deinit");
        monitor.reset();
        // The filter rules are global to the process; emptying them keeps later slots from running
        // with the debug category on.
        QLoggingCategory::setFilterRules({});
    }

    void nullPictureDoesNotEncode()
    {
        QCOMPARE(ProfileEditor::encodePicture(QImage()), std::nullopt);
    }

    // HEIC and HEIF are shown and sent as PNG; a damaged one is the picker's error.
    void heifPictures()
    {
        QImage source(40, 30, QImage::Format_RGBA8888);
        source.fill(QColor(200, 40, 40));
        const QString heic = m_dir.filePath(QStringLiteral("photo.heic"));
        if (!test::writeHeifSample(source, heic))
            QSKIP("this libheif has no encoder to make a sample file");
        auto editor = std::make_unique<ProfileEditor>();
        // Counts the pictures over the whole sequence: one for the first HEIC, one for the plain
        // PNG, one for the second HEIC, which gives the 3 awaited below.
        QSignalSpy picked(editor.get(), &ProfileEditor::pictureChanged);
        // Decoded off the window's thread: the pick returns at once and "保存" waits meanwhile.
        editor->pick(QUrl::fromLocalFile(heic));
        QCOMPARE(picked.size(), 0);
        QVERIFY(editor->saving());
        QTRY_COMPARE(picked.size(), 1);
        QVERIFY(!editor->saving());
        const QString made = editor->picture().toLocalFile();
        QVERIFY(made.endsWith(QLatin1String(".png")));
        QCOMPARE(editor->avatarUrl(), editor->picture());
        QCOMPARE(ProfileEditor::readPicture(made).image.size(), QSize(40, 30));

        // The made PNG leaves the cache when another picture replaces it, and with the editor.
        editor->pick(QUrl::fromLocalFile(picture(10, 10, "plain.png")));
        // Checked without waiting, because a plain PNG replaces the picture inside pick() itself;
        // only HEIF goes through the background decoding.
        QVERIFY(!QFile::exists(made));
        editor->pick(QUrl::fromLocalFile(heic));
        QTRY_COMPARE(picked.size(), 3);
        const QString second = editor->picture().toLocalFile();
        QVERIFY(QFile::exists(second));
        editor.reset();
        QVERIFY(!QFile::exists(second));

        // A pick overtaken by a later one while it decodes leaves nothing behind either.
        ProfileEditor overtaken;
        QSignalSpy overtakenPicks(&overtaken, &ProfileEditor::pictureChanged);
        overtaken.pick(QUrl::fromLocalFile(heic));
        overtaken.pick(QUrl::fromLocalFile(picture(10, 10, "later.png")));
        // Only the later PNG has reported so far. The overtaken decode is still to finish and must
        // not take its place.
        QCOMPARE(overtakenPicks.size(), 1);
        // Without this wait the check for an empty cache could pass before the decoder had written
        // its PNG. The polling after it leaves time for the result to be delivered and cleaned up.
        QThreadPool::globalInstance()->waitForDone();
        // The file is already deleted, but its path still tells where the cache directory is.
        const QDir cache(QFileInfo(second).absolutePath());
        QTRY_VERIFY(cache.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
        QVERIFY(overtaken.picture().toLocalFile().endsWith(QLatin1String("later.png")));

        ProfileEditor brokenEditor;

        QFile whole(heic);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile broken(m_dir.filePath(QStringLiteral("broken.heic")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Keeps only the first 60 bytes of the sample, so the file has a genuine beginning and
        // then breaks off.
        broken.write(whole.read(60));
        broken.close();
        QSignalSpy banners(&AccountSession::shared(), &AccountSession::bannerShown);
        brokenEditor.pick(QUrl::fromLocalFile(broken.fileName()));
        QTRY_COMPARE(banners.size(), 1);
        QCOMPARE(brokenEditor.picture(), QUrl());
        QVERIFY(!brokenEditor.saving());
        QVERIFY(banners.first().first().toString().startsWith(QStringLiteral("❌相册发生错误：")));
    }
};

QTEST_MAIN(TstProfileEditor)
#include "tst_profile_editor.moc"
