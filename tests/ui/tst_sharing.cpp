#include "fake_desktop_services.h"
#include "ui/sharing_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

QStringList titles(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &entry : entries)
        out.append(entry.toMap().value(QStringLiteral("title")).toString());
    return out;
}

} // namespace

// The sharing menus against fake desktop services on the test's private bus.
class TstSharing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("对话.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
        m_file = QUrl::fromLocalFile(file.fileName());
    }

    void listed_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("fileManager");
        QTest::addColumn<QStringList>("forFile");
        QTest::addColumn<QStringList>("forText");
        const QString mail = QStringLiteral("邮件");
        const QString folder = QStringLiteral("在文件夹中显示");
        QTest::newRow("nothing answers") << false << false << QStringList() << QStringList();
        QTest::newRow("portal only") << true << false << QStringList{mail} << QStringList{mail};
        QTest::newRow("file manager only") << false << true << QStringList{folder} << QStringList();
        QTest::newRow("both") << true << true << QStringList{mail, folder} << QStringList{mail};
    }
    void listed()
    {
        QFETCH(bool, portal);
        QFETCH(bool, fileManager);
        QFETCH(QStringList, forFile);
        QFETCH(QStringList, forText);
        FakeDesktopServices fake(QStringLiteral("fake-share-list"));
        if (portal)
            QVERIFY(fake.startPortal());
        if (fileManager)
            QVERIFY(fake.startFileManager());
        const SharingServices services;
        QCOMPARE(titles(services.servicesForFile(m_file)), forFile);
        QCOMPARE(titles(services.servicesForText(QStringLiteral("https://example.org/bot"))), forText);
        // A file address as text offers what a file does.
        QCOMPARE(titles(services.servicesForText(m_file.toString())), forFile);
    }

    void mailAttachesTheFile()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-mail"));
        QVERIFY(fake.startPortal());
        const SharingServices services;
        QVERIFY(services.shareFile(SharingServices::Email, m_file));
        QTRY_COMPARE(fake.email.requests.size(), 1);
        QCOMPARE(fake.email.requests.first().value(QStringLiteral("attachment_fds")).toInt(), 1);
        QCOMPARE(fake.email.attachments, QList<QByteArray>{QByteArray("picture bytes")});
    }

    void mailCarriesText()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-text"));
        QVERIFY(fake.startPortal());
        const SharingServices services;
        QVERIFY(services.shareText(SharingServices::Email, QStringLiteral("https://example.org/bot")));
        QTRY_COMPARE(fake.email.requests.size(), 1);
        QCOMPARE(fake.email.requests.first().value(QStringLiteral("body")).toString(),
                 QStringLiteral("https://example.org/bot"));
        QVERIFY(!services.shareText(SharingServices::ShowInFolder, QStringLiteral("plain text")));
    }

    void showInFolder()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-folder"));
        QVERIFY(fake.startFileManager());
        const SharingServices services;
        QVERIFY(services.shareFile(SharingServices::ShowInFolder, m_file));
        QTRY_COMPARE(fake.fileManager.shown.size(), 1);
        QCOMPARE(fake.fileManager.shown.first(), QStringList{m_file.toString(QUrl::FullyEncoded)});
        QVERIFY(!services.shareFile(SharingServices::ShowInFolder, QUrl(QStringLiteral("https://example.org/a.png"))));
    }

private:
    QTemporaryDir m_dir;
    QUrl m_file;
};

QTEST_MAIN(TstSharing)
#include "tst_sharing.moc"
