/*
 * Shares a file or a text through SharingServices while fake desktop services stand in for the
 * mail portal and the file manager. Each test starts only the services it needs, makes the call,
 * and then looks at what the fake received, at the shareFinished signal or at the banners in a
 * connected container handler. Replies come over the bus, so results are awaited with QTRY macros
 * instead of being read at once. The picture file is made once before the first test and shared by
 * the others.
 */
#include "fake_desktop_services.h"
#include "hud/container_manager.h"
#include "hud/container_queue_handler.h"
#include "hud/hud_message.h"
#include "hud/hud_target.h"
#include "ui/sharing_services.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// Takes the titles in queue order, so comparing with a list checks both which banners there are
// and how many.
QStringList banners(const ContainerQueueHandler &handler)
{
    QStringList out;
    for (const auto &v : handler.mainQueue())
        out.append(v.view.properties.value(QStringLiteral("title")).toString());
    return out;
}

// Reduces the menu entries to their titles and keeps their order, so the tests also fix the order
// in which services are offered.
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
    // Qt Test runs this once before the other tests, and a failure here skips them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The Chinese name makes encoding matter: showInFolder() compares the address in its
        // percent-encoded form.
        QFile file(m_dir.filePath(QStringLiteral("对话.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes reach the disk at the latest when the QFile closes at the end of this
        // function, before a test reads them.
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
        // Mail depends on the portal alone and is offered for files and texts alike.
        QTest::newRow("portal only") << true << false << QStringList {mail} << QStringList {mail};
        // Showing in a folder needs a file, so an ordinary text gets no entry even though the file
        // manager answers.
        QTest::newRow("file manager only")
            << false << true << QStringList {folder} << QStringList();
        QTest::newRow("both") << true << true << QStringList {mail, folder} << QStringList {mail};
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
        // Made after the fakes have started, so it finds them whether it looks for them now or
        // when a list is asked for.
        const SharingServices services;
        QCOMPARE(titles(services.servicesForFile(m_file)), forFile);
        QCOMPARE(
            titles(services.servicesForText(QStringLiteral("https://example.org/bot"))), forText);
        // A file address as text offers what a file does.
        QCOMPARE(titles(services.servicesForText(m_file.toString())), forFile);
    }

    void mailAttachesTheFile()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-mail"));
        QVERIFY(fake.startPortal());
        SharingServices services;
        QVERIFY(services.shareFile(SharingServices::Email, m_file));
        // shareFile returning true only means that the request was sent; the fake records it
        // later.
        QTRY_COMPARE(fake.email.requests.size(), 1);
        // The portal is handed an open file descriptor instead of a path. Comparing the bytes next
        // shows that the descriptor is open for reading and stands at the start of the file.
        QCOMPARE(fake.email.requests.first().value(QStringLiteral("attachment_fds")).toInt(), 1);
        QCOMPARE(fake.email.attachments, QList<QByteArray> {QByteArray("picture bytes")});
    }

    void mailCarriesText()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-text"));
        QVERIFY(fake.startPortal());
        SharingServices services;
        QVERIFY(
            services.shareText(SharingServices::Email, QStringLiteral("https://example.org/bot")));
        QTRY_COMPARE(fake.email.requests.size(), 1);
        // A shared text travels as the body of the mail.
        QCOMPARE(fake.email.requests.first().value(QStringLiteral("body")).toString(),
            QStringLiteral("https://example.org/bot"));
        // A plain text names no file, so there is no folder to show and the call answers false.
        QVERIFY(!services.shareText(SharingServices::ShowInFolder, QStringLiteral("plain text")));
    }

    void showInFolder()
    {
        FakeDesktopServices fake(QStringLiteral("fake-share-folder"));
        QVERIFY(fake.startFileManager());
        SharingServices services;
        QVERIFY(services.shareFile(SharingServices::ShowInFolder, m_file));
        QTRY_COMPARE(fake.fileManager.shown.size(), 1);
        // The file manager gets a fully encoded URI, in which the Chinese characters are
        // percent-encoded.
        QCOMPARE(fake.fileManager.shown.first(), QStringList {m_file.toString(QUrl::FullyEncoded)});
        // The file manager is running here, so the refusal is due to the address, which is not a
        // local file.
        QVERIFY(!services.shareFile(
            SharingServices::ShowInFolder, QUrl(QStringLiteral("https://example.org/a.png"))));
    }

    // The outcome is read from the service's reply (and the portal's answer to a mail
    // request); a failure, never a cancel, shows the banner.
    void outcome_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<bool>("asFile");
        // The portal's response code: 0 for done, 1 for cancelled by the user, 2 for ended in
        // another way. In the refusing rows the call itself fails, so this number plays no part.
        QTest::addColumn<int>("portalAnswer");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("banner");
        const int mail = SharingServices::Email;
        const int folder = SharingServices::ShowInFolder;
        QTest::newRow("mail composed") << mail << false << 0 << false << true << false;
        QTest::newRow("file mailed") << mail << true << 0 << false << true << false;
        // A cancel is neither a success nor an error: shared is false, yet no banner appears. This
        // is why the table keeps the two in separate columns.
        QTest::newRow("mail cancelled by the user")
            << mail << false << 1 << false << false << false;
        QTest::newRow("portal could not compose") << mail << false << 2 << false << false << true;
        QTest::newRow("file mail failed") << mail << true << 2 << false << false << true;
        QTest::newRow("portal refuses the call") << mail << false << 0 << true << false << true;
        QTest::newRow("folder shown") << folder << true << 0 << false << true << false;
        QTest::newRow("file manager refuses") << folder << true << 0 << true << false << true;
    }
    void outcome()
    {
        QFETCH(int, service);
        QFETCH(bool, asFile);
        QFETCH(int, portalAnswer);
        QFETCH(bool, refuse);
        QFETCH(bool, shared);
        QFETCH(bool, banner);
        FakeDesktopServices fake(QStringLiteral("fake-share-outcome"));
        QVERIFY(fake.startPortal());
        QVERIFY(fake.startFileManager());
        // The fakes are set up before the share starts, as their answer may come as soon as events
        // run.
        fake.email.responseCode = uint(portalAnswer);
        fake.email.refuse = refuse;
        fake.fileManager.refuse = refuse;
        ContainerQueueHandler app(
            appContainerName(), ContainerManager::shared(), HUDContainerConfiguration());
        app.connect();
        SharingServices services;
        // Watching starts before the share, because shareFinished can be emitted during the call
        // itself, as unsendable() shows.
        QSignalSpy finished(&services, &SharingServices::shareFinished);
        // Expected to be true even in rows that end in failure: the return value covers the
        // sending, the signal covers the outcome.
        QVERIFY(asFile ? services.shareFile(service, m_file)
                       : services.shareText(service, QStringLiteral("https://example.org/bot")));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toInt(), service);
        QCOMPARE(finished.first().at(1).toBool(), shared);
        QCoreApplication::processEvents();
        // The full list is compared, so a cancelled or successful share that left any banner would
        // fail.
        QCOMPARE(banners(app), banner ? QStringList {QStringLiteral("分享失败")} : QStringList());
    }

    // A share that cannot even be sent says so at once.
    void unsendable()
    {
        ContainerQueueHandler app(
            appContainerName(), ContainerManager::shared(), HUDContainerConfiguration());
        app.connect();
        SharingServices services;
        QSignalSpy finished(&services, &SharingServices::shareFinished);
        // The file was never created and no fake portal is started in this test, so nothing can be
        // sent.
        QVERIFY(!services.shareFile(SharingServices::Email,
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("没有.png")))));
        // Read without waiting: the signal must have been emitted before shareFile returned, so a
        // caller gets the false result and the signal together.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCoreApplication::processEvents();
        QCOMPARE(banners(app), QStringList {QStringLiteral("分享失败")});
    }

private:
    // A member, because the folder is removed with this object and the file has to outlast the
    // single tests.
    QTemporaryDir m_dir;
    QUrl m_file;
};

// The application object made here supplies the event loop that the bus replies and QTRY waits
// need.
QTEST_MAIN(TstSharing)
#include "tst_sharing.moc"
