/*
 * Runs readRegularFile() over a table of paths with a cap of 64 bytes and checks the status, bytes
 * and error text it gives back. Each row's `kind` tells the test body what to put on disk, or
 * which resource path to ask for, before the one read that all rows share. What a row makes is
 * named after its tag inside one temporary folder, so rows do not meet. A separate test checks
 * that asideName() avoids a name whose companion file already exists.
 */
#include "platform/regular_file.h"
#include "support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using quillora::test::HostileFile;

// addColumn() and QFETCH carry these enums through the data table by their metatypes.
Q_DECLARE_METATYPE(RegularFileRead::Status)
Q_DECLARE_METATYPE(Overflow)

class TstRegularFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOnlyRegularFilesUnderTheCap_data();
    void readsOnlyRegularFilesUnderTheCap();
    void asideNamesNeverRepeat();

private:
    QTemporaryDir m_dir;
};

// `kind` picks the setup in the test body. For "regular" and "cap", `data` is both what gets
// written and what must come back; elsewhere it is only the expected result.
void TstRegularFile::readsOnlyRegularFilesUnderTheCap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Overflow>("overflow");
    QTest::addColumn<RegularFileRead::Status>("status");
    QTest::addColumn<QByteArray>("data");
    const auto refuse = Overflow::Refuse;
    QTest::newRow("regular") << "regular" << refuse << RegularFileRead::Status::Ok
                             << QByteArray("{\"a\": 1}");
    QTest::newRow("empty") << "empty" << refuse << RegularFileRead::Status::Ok << QByteArray();
    // The body reads with a cap of 64: 64 bytes still fit, 65 do not.
    QTest::newRow("exactly the cap")
        << "cap" << refuse << RegularFileRead::Status::Ok << QByteArray(64, 'x');
    QTest::newRow("one past the cap")
        << "past" << refuse << RegularFileRead::Status::TooLarge << QByteArray();
    // The same 65-byte file as above, but cut to its first 64 bytes and reported as Ok.
    QTest::newRow("header of a larger file")
        << "past" << Overflow::Truncate << RegularFileRead::Status::Ok << QByteArray(64, 'x');
    // No branch of the body matches "missing", so nothing is created at the path.
    QTest::newRow("missing") << "missing" << refuse << RegularFileRead::Status::Missing
                             << QByteArray();
    QTest::newRow("folder") << "folder" << refuse << RegularFileRead::Status::NotRegular
                            << QByteArray();
    QTest::newRow("fifo") << "fifo" << refuse << RegularFileRead::Status::NotRegular
                          << QByteArray();
    QTest::newRow("link to /dev/zero")
        << "zero" << refuse << RegularFileRead::Status::NotRegular << QByteArray();
    // Truncate bounds the size, yet a device stays refused for what it is.
    QTest::newRow("header of /dev/zero")
        << "zero" << Overflow::Truncate << RegularFileRead::Status::NotRegular << QByteArray();
    QTest::newRow("sparse giant") << "giant" << refuse << RegularFileRead::Status::TooLarge
                                  << QByteArray();
    QTest::newRow("below a plain file")
        << "unreadable" << refuse << RegularFileRead::Status::Unreadable << QByteArray();
    QTest::newRow("missing resource")
        << "resource" << refuse << RegularFileRead::Status::Missing << QByteArray();
    // A kind with a dot in it is taken as the name of a compiled-in resource.
    QTest::newRow("resource") << "small.json" << refuse << RegularFileRead::Status::Ok
                              << QByteArray("{\"a\": 1}");
    QTest::newRow("resource past the cap")
        << "past-the-cap.txt" << refuse << RegularFileRead::Status::TooLarge << QByteArray();
    QTest::newRow("header of a larger resource")
        << "past-the-cap.txt" << Overflow::Truncate << RegularFileRead::Status::Ok
        << QByteArray(64, 'x');
}

void TstRegularFile::readsOnlyRegularFilesUnderTheCap()
{
    QFETCH(QString, kind);
    QFETCH(Overflow, overflow);
    QFETCH(RegularFileRead::Status, status);
    QFETCH(QByteArray, data);
    // "link to /dev/zero" becomes "link-to-_dev_zero": a slash left in would point into a folder
    // that does not exist.
    const QString path = m_dir.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u'/', u'_'));
    // The QFile closes when the lambda returns, so the bytes are written out before the read.
    auto write = [&](const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QString target = path;
    if (kind == QLatin1String("regular") || kind == QLatin1String("cap"))
        write(data);
    else if (kind == QLatin1String("empty"))
        write({});
    else if (kind == QLatin1String("past"))
        write(QByteArray(65, 'x'));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(test::makeHostileFile(HostileFile::Fifo, path));
    else if (kind == QLatin1String("zero"))
        QVERIFY(test::makeHostileFile(HostileFile::DevZero, path));
    else if (kind == QLatin1String("giant"))
        QVERIFY(test::makeHostileFile(HostileFile::Oversized, path));
    else if (kind == QLatin1String("unreadable")) {
        // The parent of `child` is a plain file, so the path cannot be opened; this must be told
        // apart from a file that is merely missing.
        write("x");
        target = path + QStringLiteral("/child");
    } else if (kind == QLatin1String("resource"))
        target = QStringLiteral(":/no/such/resource");
    else if (kind.contains(u'.'))
        target = QStringLiteral(":/tst_regular_file/") + kind;

    const RegularFileRead read = readRegularFile(target, 64, overflow);
    QCOMPARE(read.status, status);
    QCOMPARE(read.data, data);
    // An error text is there exactly when the read failed.
    QCOMPARE(read.error.isEmpty(), read.ok());
}

void TstRegularFile::asideNamesNeverRepeat()
{
    const QString path = m_dir.filePath(QStringLiteral("settings.json"));
    const QString first = asideName(path, {"-wal"});
    QVERIFY(first.startsWith(path + QStringLiteral(".unreadable-")));
    // Only the companion is created, not `first` itself, so the suffix passed in is what makes the
    // name count as taken.
    QFile f(first + QStringLiteral("-wal"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString second = asideName(path, {"-wal"});
    QVERIFY(second != first);
    // The second name extends the first one instead of starting over.
    QVERIFY(second.startsWith(first));
}

QTEST_GUILESS_MAIN(TstRegularFile)
#include "tst_regular_file.moc"
