/*
 * Drives the view model behind the update menu item, from the feed address to what the user gets
 * to see. makeUpdater() decides by the address whether there is an updater at all; without one the
 * item is disabled. A check ends either in the offered signal or in a text for the banner
 * callback, and accepting an offer hands its address to the opener. The feed is a server on this
 * machine and the opener is replaced, so no test reaches the network or starts a browser.
 */
#include "app/check_for_updates.h"
#include "foundation/deployment.h"
#include "platform/updater.h"
#include "support/fake_product_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

// The menu item's side of the update check: off without a feed, the offer's texts, the banners.
class TstCheckForUpdates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void feedDecidesWhetherThereIsACheck_data();
    void feedDecidesWhetherThereIsACheck();
    void withoutUpdaterTheItemIsDisabled();
    void outcomesReachTheUser_data();
    void outcomesReachTheUser();

private:
    QNetworkAccessManager m_network;
};

// Covers which feed addresses count: https anywhere, plain http only on this machine, and nothing
// that carries user info, uses another scheme or does not parse as an address.
void TstCheckForUpdates::feedDecidesWhetherThereIsACheck_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<bool>("checks");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("https") << QStringLiteral("https://updates.example/quillora.json") << true;
    QTest::newRow("http on this machine")
        << QStringLiteral("http://127.0.0.1:8080/feed.json") << true;
    QTest::newRow("http elsewhere") << QStringLiteral("http://updates.example/feed.json") << false;
    QTest::newRow("another scheme") << QStringLiteral("file:///etc/feed.json") << false;
    // Refused although it is https, because a name and password stand in front of the host.
    QTest::newRow("user info") << QStringLiteral("https://me:pw@updates.example/feed.json")
                               << false;
    QTest::newRow("not an address") << QStringLiteral("updates example") << false;
}

void TstCheckForUpdates::feedDecidesWhetherThereIsACheck()
{
    QFETCH(QString, feed);
    QFETCH(bool, checks);
    Deployment deployment;
    deployment.updateFeedUrl = feed;
    // The updater gets no parent, so the unique_ptr is its only owner. A refused address gives a
    // null pointer, which the comparison below reads as false.
    const std::unique_ptr<Updater> updater(
        makeUpdater(deployment, QStringLiteral("1.0.0"), &m_network, nullptr));
    QCOMPARE(bool(updater), checks);
    if (updater)
        QCOMPARE(updater->feed(), QUrl(feed));
}

// Calling either action on an item without an updater must do nothing: no crash and no banner.
void TstCheckForUpdates::withoutUpdaterTheItemIsDisabled()
{
    QStringList banners;
    CheckForUpdatesViewModel item(
        nullptr, [&banners](const QString &text) { banners.append(text); });
    QCOMPARE(CheckForUpdatesViewModel::title(), QStringLiteral("🚀检查更新…"));
    QVERIFY(!item.canCheckForUpdates());
    item.checkForUpdates();
    item.acceptOffer();
    QVERIFY(banners.isEmpty());
}

void TstCheckForUpdates::outcomesReachTheUser_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("version"); // empty: the feed is not JSON
    QTest::addColumn<QString>("banner"); // empty: a newer release is offered instead
    // The tests run as version 1.0.0, so 2.0.0 is newer and leads to an offer, while an equal
    // version counts as up to date.
    QTest::newRow("newer") << 200 << QStringLiteral("2.0.0") << QString();
    QTest::newRow("none") << 200 << QStringLiteral("1.0.0") << QStringLiteral("已是最新版本");
    // The body still announces 2.0.0. The status decides, so the check reports a failure and
    // offers nothing.
    QTest::newRow("failure") << 502 << QStringLiteral("2.0.0")
                             << QStringLiteral("检查更新失败：更新服务器返回错误（HTTP 502）");
}

void TstCheckForUpdates::outcomesReachTheUser()
{
    QFETCH(int, status);
    QFETCH(QString, version);
    QFETCH(QString, banner);
    FakeProductServer feed;
    QVERIFY(feed.start());
    feed.setResponse(QStringLiteral("/feed.json"),
        FakeAnswer::json(QJsonObject {{QStringLiteral("version"), version},
                             {QStringLiteral("releaseNotes"), QStringLiteral("新的对话列表")},
                             {QStringLiteral("url"), QStringLiteral("https://updates.example/2")}},
            status));
    Deployment deployment;
    deployment.updateFeedUrl = feed.baseUrl(QStringLiteral("/feed.json")).toString();
    // The parent is the test object, which outlives the row, so the row deletes the updater itself
    // at its end.
    Updater *updater = makeUpdater(deployment, QStringLiteral("1.0.0"), &m_network, this);
    QVERIFY(updater);
    QList<QUrl> opened;
    // Records the address where a browser would open. Returning true reports that opening worked.
    updater->setOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    QStringList banners;
    CheckForUpdatesViewModel item(
        updater, [&banners](const QString &text) { banners.append(text); });
    // Both spies are attached before the check starts, so that no signal is missed.
    QSignalSpy offered(&item, &CheckForUpdatesViewModel::offered);
    QSignalSpy enabled(&item, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);

    QVERIFY(item.canCheckForUpdates());
    item.checkForUpdates();
    // The item is switched off within the call itself, before any answer has arrived. That is what
    // makes the second click below harmless.
    QVERIFY(!item.canCheckForUpdates());
    item.checkForUpdates(); // a click while it runs starts nothing
    // One round gives two changes, off at the start and on again at the end, so waiting for the
    // second means waiting for the whole check.
    QTRY_COMPARE(enabled.size(), 2);
    QVERIFY(item.canCheckForUpdates());
    // One request for two clicks shows that the second was dropped and not queued.
    QCOMPARE(feed.count(), 1);

    if (banner.isEmpty()) {
        QCOMPARE(offered.size(), 1);
        // The arguments are title, text and the two button labels. The text is compared exactly,
        // including the blank between the version and the line breaks.
        QCOMPARE(offered.first(),
            (QVariantList {QStringLiteral("发现新版本"),
                QStringLiteral("Version 2.0.0 \n\n新的对话列表"), QStringLiteral("立即更新"),
                QStringLiteral("以后再说")}));
        QVERIFY(banners.isEmpty());
        // An offer alone opens nothing; the address is opened only when the user accepts.
        QVERIFY(opened.isEmpty());
        QSignalSpy noBrowser(&item, &CheckForUpdatesViewModel::browserUnavailable);
        item.acceptOffer();
        QCOMPARE(opened, QList<QUrl> {QUrl(QStringLiteral("https://updates.example/2"))});
        QCOMPARE(noBrowser.size(), 0);
        // No browser to open it: the user is told so and given the address to copy.
        updater->setOpener([](const QUrl &) { return false; });
        // The offer is still there after it was accepted once, so it can be accepted again without
        // another check.
        item.acceptOffer();
        QCOMPARE(noBrowser.size(), 1);
        QCOMPARE(noBrowser.first(),
            (QVariantList {QStringLiteral("无法打开浏览器，请复制下面的地址，在浏览器中打开："),
                QStringLiteral("https://updates.example/2")}));
    } else {
        QCOMPARE(banners, QStringList {banner});
        QCOMPARE(offered.size(), 0);
    }
    // Accepting the offer works from what the check already brought and sends no further request.
    QCOMPARE(feed.count(), 1);
    delete updater;
}

QTEST_GUILESS_MAIN(TstCheckForUpdates)
#include "tst_check_for_updates.moc"
