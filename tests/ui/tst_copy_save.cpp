/*
 * Writes images through ImageSaver into temporary folders and passes text through PasteBoard and
 * the application's clipboard, then compares the returned result with what really arrived. A
 * function ending in _data fills a table, and the test of the same name runs once for each row.
 * Saving is judged by reading the file back or listing the folder, so a wrong answer and a wrong
 * file both fail. The clipboard is shared by the whole process, so the clipboard tests put their
 * own content there before reading. Banners are read from a container handler that is connected
 * before the copy.
 */
#include "hud/container_manager.h"
#include "hud/container_queue_handler.h"
#include "hud/hud_message.h"
#include "hud/hud_target.h"
#include "ui/image_saver.h"
#include "ui/paste_board.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillora;

// Writing images where the user chose, and the clipboard.
class TstCopySave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "chat.png" << QByteArray("png");
        QTest::newRow("jpg") << "chat.jpg" << QByteArray("jpeg");
        // The suffix is matched without regard to case, and both spellings end as the one format
        // name that Qt reports, jpeg.
        QTest::newRow("jpeg, upper case") << "chat.JPEG" << QByteArray("jpeg");
    }
    void formatByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        const ImageSaver::Result result = ImageSaver::saveImage(image, path);
        QVERIFY(result.saved);
        // WriteAttempted only says that the writer was reached: the failing rows of failures()
        // return it too. Success has to be read from saved.
        QCOMPARE(result.outcome, ImageSaver::WriteAttempted);
        QImageReader reader(path);
        // Without this the reader may go by the suffix, and a PNG written into chat.jpg could
        // pass. Now the bytes decide.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(40, 30));
    }

    void failures_data()
    {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("name"); // empty: no file chosen
        QTest::addColumn<int>("outcome");
        // The image is missing but a usable name is given, so the outcome can only come from the
        // image check.
        QTest::newRow("no image") << false << "a.png" << int(ImageSaver::NoImage);
        QTest::newRow("no file chosen") << true << "" << int(ImageSaver::NoFileChosen);
        QTest::newRow("format Qt cannot write")
            << true << "a.gif" << int(ImageSaver::WriteAttempted);
        QTest::newRow("unwritable folder")
            << true << "locked/a.png" << int(ImageSaver::WriteAttempted);
        // The parent of a.png is a regular file here, so the path cannot be opened even by root.
        QTest::newRow("folder that is a file")
            << true << "plain-file/a.png" << int(ImageSaver::WriteAttempted);
    }
    void failures()
    {
        QFETCH(bool, withImage);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Mode 0500 lets the owner list and enter the folder but not create files in it. Listing
        // must keep working, since the check for leftovers reads this folder.
        QVERIFY(::chmod(qPrintable(dir.filePath(QStringLiteral("locked"))), 0500) == 0);
        QFile plain(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        QString path = name.isEmpty() ? QString() : dir.filePath(name);
        // Root writes through folder permissions; /proc takes no new file from anybody.
        if (name.startsWith(QLatin1String("locked")) && ::geteuid() == 0)
            path = QStringLiteral("/proc/a.png");
        // Only an attempted write logs a warning. ignoreMessage also fails the test when the
        // expected message does not come, so it must not be set for the two rows that stop before
        // writing.
        if (outcome == ImageSaver::WriteAttempted)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("^Error writing image to disk: ")));
        const ImageSaver::Result result = ImageSaver::saveImage(withImage ? image : QImage(), path);
        QVERIFY(!result.saved);
        QCOMPARE(int(result.outcome), outcome);
        // No file and no half-written temporary is left behind.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("locked")))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                     .size(),
            0);
        // Hidden files are listed as well, so a temporary with a leading dot would be noticed.
        // Only the file made by the test itself may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("plain-file")});
        ::chmod(qPrintable(dir.filePath(QStringLiteral("locked"))), 0700);
    }

    void suggestedName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << ""
                              << "Quillora Snapshot.png";
        QTest::newRow("plain title") << "翻译助手"
                                     << "翻译助手.png";
        // Slashes become underscores, giving .._.._etc_passwd, and the leading dots are dropped,
        // so the title can neither leave the chosen folder nor make a hidden file.
        QTest::newRow("folder parts") << "../../etc/passwd"
                                      << "_.._etc_passwd.png";
        QTest::newRow("hidden file") << ".bashrc"
                                     << "bashrc.png";
        QTest::newRow("keeps an offered extension") << "chat.jpg"
                                                    << "chat.jpg";
        // Stripping dots and spaces leaves nothing, so the default name is used instead of a bare
        // extension.
        QTest::newRow("only dots and spaces") << " . "
                                              << "Quillora Snapshot.png";
        // 255 bytes at most, cut before a character that would not fit whole.
        QTest::newRow("long Chinese title") << QString(100, u'长') << QString(83, u'长') + ".png";
        // The extension is set aside before the cut: 251 letters and the 4 bytes of .jpg make 255.
        // For the Chinese title above, 83 characters of 3 bytes plus 4 make 253, while 84 would
        // make 256.
        QTest::newRow("long title keeps its extension")
            << QString(300, u'a') + ".jpg" << QString(251, u'a') + ".jpg";
        // After 250 letters one byte is left of the 251 before .png. The thumb and its skin tone
        // take 4 bytes each, so the pair is dropped as one and the name ends at 254 bytes.
        QTest::newRow("emoji with a modifier stays whole")
            << QString(250, u'a') + QStringLiteral("👍🏽") << QString(250, u'a') + ".png";
        QTest::newRow("exactly fits") << QString(251, u'a') << QString(251, u'a') + ".png";
    }
    void suggestedName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        const QString suggested = ImageSaver::suggestedFileName(title);
        QCOMPARE(suggested, name);
        // The limit counts UTF-8 bytes, not characters, as Linux file systems commonly do for one
        // name.
        QVERIFY(suggested.toUtf8().size() <= 255);
    }

    // A picture of a conversation (flat colours, some text) is written compressed: a long
    // flat picture takes a small part of its raw size.
    void pngIsCompressed()
    {
        QTemporaryDir dir;
        QImage image(800, 1500, QImage::Format_ARGB32);
        image.fill(Qt::white);
        for (int y = 0; y < image.height(); y += 40)
            for (int x = 40; x < 700; ++x)
                image.setPixelColor(x, y, QColor(30, 30, 30));
        const QString path = dir.filePath(QStringLiteral("chat.png"));
        QVERIFY(ImageSaver::saveImage(image, path).saved);
        // Widened before multiplying. Here 800 × 1500 × 4 gives 4,800,000 bytes, so the file must
        // stay below 240,000.
        const qint64 raw = qint64(image.width()) * image.height() * 4;
        QVERIFY2(QFileInfo(path).size() < raw / 20,
            qPrintable(QStringLiteral("%1 bytes of %2").arg(QFileInfo(path).size()).arg(raw)));
        QCOMPARE(QImage(path).size(), image.size());
    }

    // Another program takes the clipboard at once: the copy is reported as failed, never as
    // done, and the banner says so.
    void copyFailureSaysSo_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("banner");
        QTest::newRow("kept") << false << true << QStringLiteral("拷贝成功");
        QTest::newRow("taken away") << true << false << QStringLiteral("拷贝失败");
    }
    void copyFailureSaysSo()
    {
        QFETCH(bool, taken);
        QFETCH(bool, copied);
        QFETCH(QString, banner);
        // The handler carries the app container's name and is connected before the copy, so the
        // banner has a place to go. Its whole queue is compared below, so a second banner would
        // fail the test as well.
        ContainerQueueHandler app(
            appContainerName(), ContainerManager::shared(), HUDContainerConfiguration());
        app.connect();
        QClipboard *clipboard = QGuiApplication::clipboard();
        // setMimeData in the lambda can raise dataChanged again before it returns. The flag ends
        // that nested call at once.
        bool clearing = false;
        const auto connection = connect(clipboard, &QClipboard::dataChanged, this, [&] {
            if (!taken || clearing || !clipboard->mimeData() || !clipboard->mimeData()->hasText())
                return;
            clearing = true;
            // The clipboard takes ownership of the object, so it is not deleted here. It holds no
            // text type, which makes the copied text disappear while copyToPasteboard is still at
            // work.
            auto *other = new QMimeData;
            other->setData(QStringLiteral("application/x-other"), "x");
            clipboard->setMimeData(other);
            clearing = false;
        });
        QCOMPARE(PasteBoard::copyToPasteboard(QStringLiteral("要拷贝的文字")), copied);
        // The lambda refers to locals of this call, so it is detached before further events run.
        disconnect(connection);
        // Lets pending events run first, so a banner that arrives through the event loop is in the
        // queue when it is read.
        QCoreApplication::processEvents();
        QStringList shown;
        for (const auto &v : app.mainQueue())
            shown.append(v.view.properties.value(QStringLiteral("title")).toString());
        QCOMPARE(shown, QStringList {banner});
    }

    void copy()
    {
        // Non-ASCII text is checked twice, straight from Qt's clipboard and through PasteBoard, so
        // a mistake shared by its writing and reading would still show.
        QVERIFY(PasteBoard::copyToPasteboard(QStringLiteral("你好，Quillora")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("你好，Quillora"));
        QCOMPARE(PasteBoard::readPasteboardString(),
            std::optional<QString>(QStringLiteral("你好，Quillora")));
    }

    void readWithoutText()
    {
        auto *data = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
        // A clipboard with only an image gives no value at all, which callers can tell apart from
        // an empty text.
        QCOMPARE(PasteBoard::readPasteboardString(), std::nullopt);
        QVERIFY(!PasteBoard().read().isValid());
    }
};

// Creates the application object that the clipboard needs before the tests run. The moc include
// below is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstCopySave)
#include "tst_copy_save.moc"
