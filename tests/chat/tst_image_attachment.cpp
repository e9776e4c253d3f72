/*
 * Loads a picture file through the coroutine and checks both where the work ran and what came
 * back. Each data row names a kind of file, which the test makes in a temporary directory before
 * it installs a hook that notes the decoding thread. The result is then a PNG of the expected
 * size, a refusal as too large, or an error text.
 */
#include "chat/image_attachment.h"

#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace quillora;

class TstImageAttachment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each row. The hook refers to a local variable of the test, so it
    // must not outlive it.
    void cleanup() { attachment::setDecodeHookForTesting({}); }
    void loadsOffTheCallingThread_data();
    void loadsOffTheCallingThread();

private:
    // Shared by the rows; the file name is made from the kind, so they do not overwrite each
    // other.
    QTemporaryDir m_dir;
};

void TstImageAttachment::loadsOffTheCallingThread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("sent"); // the size of the PNG made; empty: none
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<bool>("readError");
    QTest::newRow("wide picture is scaled") << "wide" << QSize(1024, 512) << false << false;
    QTest::newRow("small picture keeps its size") << "small" << QSize(64, 48) << false << false;
    QTest::newRow("header naming too many pixels is refused unread")
        << "many pixels" << QSize() << true << false;
    QTest::newRow("file over the byte cap is refused unread")
        << "large file" << QSize() << true << false;
    QTest::newRow("missing file says why") << "missing" << QSize() << false << true;
    QTest::newRow("not a picture says why") << "text" << QSize() << false << true;
}

void TstImageAttachment::loadsOffTheCallingThread()
{
    QFETCH(QString, kind);
    QFETCH(QSize, sent);
    QFETCH(bool, tooLarge);
    QFETCH(bool, readError);

    const QString path = m_dir.filePath(
        kind + (kind == u"many pixels" ? QStringLiteral(".ppm") : QStringLiteral(".png")));
    QFile file(path);
    if (kind == u"wide" || kind == u"small") {
        QImage image(kind == u"wide" ? QSize(2048, 1024) : QSize(64, 48), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path, "PNG"));
    } else if (kind == u"many pixels") {
        // A header alone: 20000 × 20000 pixels would take 1.6 GB once decoded.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("P6\n20000 20000\n255\n");
        file.write(QByteArray(64, '\x7f'));
        file.close();
    } else if (kind == u"large file") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the cap, the smallest size that must be refused.
        QVERIFY(file.resize(attachment::kMaxFileBytes + 1)); // sparse: costs no disk
        file.close();
    } else if (kind == u"text") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
    }

    QThread *decodedOn = nullptr;
    attachment::setDecodeHookForTesting([&decodedOn] { decodedOn = QThread::currentThread(); });
    // Waits in an event loop until the coroutine has finished, so the calling thread can still
    // handle events meanwhile.
    const attachment::ScaledPng loaded
        = QCoro::waitFor(attachment::loadScaledPng(QUrl::fromLocalFile(path)));

    // Holds for refused and missing files too: the hook must run in those rows as well.
    QVERIFY(decodedOn);
    QVERIFY(decodedOn != QThread::currentThread());
    QCOMPARE(loaded.tooLarge, tooLarge);
    QCOMPARE(bool(loaded.readError), readError);
    if (readError)
        QVERIFY(!loaded.readError->isEmpty());
    // A PNG comes back exactly when the row names a size, so refusals and errors must carry none.
    QCOMPARE(bool(loaded.png), !sent.isEmpty());
    if (loaded.png) {
        QImage made;
        QVERIFY(made.loadFromData(*loaded.png, "PNG"));
        // The wide picture goes from 2048 × 1024 to 1024 × 512, which keeps its proportions.
        QCOMPARE(made.size(), sent);
    }
}

QTEST_GUILESS_MAIN(TstImageAttachment)
#include "tst_image_attachment.moc"
