/*
 * Drives an Updater against local fake servers and watches its signals: newerFound, upToDate,
 * checkFailed and canCheckForUpdatesChanged. Most tests script the answer for /feed.json on
 * m_feed, build an updater with updaterFor(), attach the spies, and only then start a check, since
 * a spy records nothing sent before it exists. The answer arrives through the event loop, which
 * the QTRY macros keep turning. The cut-off and endless feeds need servers of their own, so those
 * tests build their Updater directly.
 */
#include "foundation/version_update_tool.h"
#include "platform/updater.h"
#include "support/endless_server.h"
#include "support/fake_model_server.h"
#include "support/fake_product_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

// An empty url still writes the "url" key, with an empty text as its value; the "no page" row
// relies on that.
QByteArray feedOf(const QString &version,
    const QString &url = QStringLiteral("https://quillora.example/releases/9"))
{
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), version},
                             {QStringLiteral("releaseNotes"), QStringLiteral("更快了")},
                             {QStringLiteral("url"), url}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// The update check against a fake feed on 127.0.0.1: one request a click, and every outcome
// informs; nothing is downloaded or opened on its own.
class TstUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void oneClickOneRequest();
    void everyOutcomeInforms_data();
    void everyOutcomeInforms();
    void unreachableFeedInforms();
    void brokenOffFeedIsUnreadable();
    void endlessFeedStopsAtItsCap_data();
    void endlessFeedStopsAtItsCap();
    void releasePageOpensOnlyOverHttps_data();
    void releasePageOpensOnlyOverHttps();

private:
    // Needs the m_feed that init() made, as it reads the server's address at the time of the call.
    std::unique_ptr<Updater> updaterFor(const QString &runningVersion = QStringLiteral("1.9.0"));

    // Shared by all the tests, unlike m_feed; the updaters hold only a pointer to it, so it has to
    // outlive them.
    QNetworkAccessManager m_network;
    std::unique_ptr<FakeProductServer> m_feed;
};

// Qt Test runs this before each test function and each data row, so request counts and scripted
// answers start afresh every time.
void TstUpdater::init()
{
    m_feed = std::make_unique<FakeProductServer>();
    QVERIFY(m_feed->start());
}

std::unique_ptr<Updater> TstUpdater::updaterFor(const QString &runningVersion)
{
    return std::make_unique<Updater>(m_feed->baseUrl(QStringLiteral("/feed.json")), runningVersion,
        &VersionUpdateTool::isNeedUpdate, &m_network);
}

void TstUpdater::oneClickOneRequest()
{
    m_feed->setResponse(QStringLiteral("/feed.json"),
        FakeAnswer::text(feedOf(QStringLiteral("1.9.0")), 200, "application/json"));
    const std::unique_ptr<Updater> updater = updaterFor();
    QSignalSpy changed(updater.get(), &Updater::canCheckForUpdatesChanged);
    QSignalSpy upToDate(updater.get(), &Updater::upToDate);
    QVERIFY(updater->canCheckForUpdates());

    updater->checkForUpdates();
    // No event loop has run since the click, so the busy state must be entered inside
    // checkForUpdates() itself; otherwise a quick second click could slip through.
    QVERIFY(!updater->canCheckForUpdates());
    QCOMPARE(changed.size(), 1);
    // A second click while the check runs starts nothing.
    updater->checkForUpdates();
    QTRY_COMPARE(upToDate.size(), 1);
    QVERIFY(updater->canCheckForUpdates());
    // One change on going busy and one on coming back; the refused second click adds none.
    QCOMPARE(changed.size(), 2);
    // Two calls so far but one request, which shows that the second was dropped and not queued.
    QCOMPARE(m_feed->count(), 1);
    QCOMPARE(m_feed->last().method, QByteArray("GET"));
    QCOMPARE(m_feed->last().path, QStringLiteral("/feed.json"));

    // Once the first check is over, a new click asks the server again, so the count goes to 2 and
    // the earlier answer is not reused.
    updater->checkForUpdates();
    QTRY_COMPARE(upToDate.size(), 2);
    QCOMPARE(m_feed->count(), 2);
}

void TstUpdater::everyOutcomeInforms_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("newer"); // the version offered; empty when none is
    QTest::addColumn<QString>("failure"); // empty when the check succeeded
    // Against the running 1.9.0, plain text order would put "1.10.0" first, as '1' sorts before
    // '9'; compared as numbers, 10 is above 9 and the version is newer.
    QTest::newRow("newer, compared part by part")
        << 200 << feedOf(QStringLiteral("1.10.0")) << QStringLiteral("1.10.0") << QString();
    QTest::newRow("the same version")
        << 200 << feedOf(QStringLiteral("1.9.0")) << QString() << QString();
    QTest::newRow("an older version")
        << 200 << feedOf(QStringLiteral("1.8.9")) << QString() << QString();
    QTest::newRow("not JSON") << 200 << QByteArray("<html>维护中</html>") << QString()
                              << Updater::unreadableText();
    QTest::newRow("no version") << 200 << QByteArray(R"({"url":"https://x.example"})") << QString()
                                << Updater::unreadableText();
    QTest::newRow("server error") << 503 << QByteArray("busy") << QString()
                                  << Updater::serverErrorText(503);
    // Ten bytes over the cap and nothing but spaces, which is no JSON either. Expecting the "too
    // large" text and not the "unreadable" one fixes which of the two reasons wins.
    QTest::newRow("larger than any feed") << 200 << QByteArray(Updater::kMaxFeedBytes + 10, ' ')
                                          << QString() << Updater::tooLargeText();
}

void TstUpdater::everyOutcomeInforms()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, newer);
    QFETCH(QString, failure);
    m_feed->setResponse(
        QStringLiteral("/feed.json"), FakeAnswer::text(body, status, "application/json"));
    const std::unique_ptr<Updater> updater = updaterFor();
    QSignalSpy found(updater.get(), &Updater::newerFound);
    QSignalSpy upToDate(updater.get(), &Updater::upToDate);
    QSignalSpy failed(updater.get(), &Updater::checkFailed);
    updater->checkForUpdates();
    // The sum over the three spies lets one wait serve every row, whichever outcome it expects;
    // the branches below then look at the right spy.
    QTRY_COMPARE(found.size() + upToDate.size() + failed.size(), 1);
    QVERIFY(updater->canCheckForUpdates());
    if (!failure.isEmpty()) {
        QCOMPARE(failed.first().first().toString(), failure);
    } else if (!newer.isEmpty()) {
        // The signal carries the version first and the release notes second; the notes are
        // non-ASCII, so a wrong decoding would show.
        QCOMPARE(found.first().value(0).toString(), newer);
        QCOMPARE(found.first().value(1).toString(), QStringLiteral("更快了"));
    } else {
        // The running version is reported, not the feed's: the 1.8.9 row also expects 1.9.0 here.
        QCOMPARE(upToDate.first().first().toString(), QStringLiteral("1.9.0"));
    }
    // Only the feed is asked; nothing is downloaded after it.
    QCOMPARE(m_feed->count(), 1);
}

void TstUpdater::unreachableFeedInforms()
{
    // The address is taken while the server still runs, then the server is destroyed, which leaves
    // a well-formed URL with nobody behind it.
    const QUrl gone = m_feed->baseUrl(QStringLiteral("/feed.json"));
    m_feed.reset();
    // Built by hand because updaterFor() would go through m_feed, which is null by now.
    Updater updater(gone, QStringLiteral("1.0.0"), &VersionUpdateTool::isNeedUpdate, &m_network);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    updater.checkForUpdates();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), Updater::unreachableText());
    QVERIFY(updater.canCheckForUpdates());
}

void TstUpdater::brokenOffFeedIsUnreadable()
{
    FakeModelServer feed;
    QVERIFY(feed.listen());
    // The first ten bytes are {"releaseN, since QJsonObject writes its keys in sorted order. The
    // status is still 200 and the full feed would offer 2.0.0, so only the cut can cause the
    // failure.
    ScriptedResponse cut = ScriptedResponse::whole(200, feedOf(QStringLiteral("2.0.0")).left(10));
    cut.ending = ScriptedResponse::Ending::CloseAbruptly;
    feed.enqueue(cut);
    Updater updater(feed.baseUrl().resolved(QUrl(QStringLiteral("/feed.json"))),
        QStringLiteral("1.0.0"), &VersionUpdateTool::isNeedUpdate, &m_network);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    updater.checkForUpdates();
    QTRY_COMPARE(failed.size(), 1);
    // A connection lost in the middle of the body counts as unreadable, not as unreachable: the
    // server did answer.
    QCOMPARE(failed.first().first().toString(), Updater::unreadableText());
}

void TstUpdater::endlessFeedStopsAtItsCap_data()
{
    // The shared helper fills the table, including the "mode" column that the test fetches.
    quillora::test::EndlessServer::addEndlessBodyRows();
}

// A feed that never ends is cut off at the cap, as bytes arrive, and the cap said (bench/net
// measures what it costs in memory).
void TstUpdater::endlessFeedStopsAtItsCap()
{
    QFETCH(EndlessServer::Mode, mode);
    EndlessServer feed(mode);
    // The text opens a JSON string and never closes it, so the body cannot turn into a complete
    // feed at some point before the cap.
    feed.setBody(R"({"version":"2.0.0","releaseNotes":")", 'a');
    QVERIFY(feed.listen());
    Updater updater(feed.url(QStringLiteral("/feed.json")), QStringLiteral("1.0.0"),
        &VersionUpdateTool::isNeedUpdate, &m_network);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    updater.checkForUpdates();
    // Up to 20 seconds instead of the usual 5, as the whole cap has to come through first.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(failed.first().first().toString(), Updater::tooLargeText());
    QVERIFY(Updater::tooLargeText().contains(QLatin1String("1 MB")));
    // Waits again because the server may notice the closed connection after the signal was sent.
    // The client has to hang up itself, as this server would not end the answer.
    QTRY_COMPARE(feed.closedByClient(), 1);
}

void TstUpdater::releasePageOpensOnlyOverHttps_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QUrl>("opened"); // empty: nothing opens
    QTest::newRow("https page") << feedOf(QStringLiteral("2.0.0"))
                                << QUrl(QStringLiteral("https://quillora.example/releases/9"));
    QTest::newRow("plain http") << feedOf(
        QStringLiteral("2.0.0"), QStringLiteral("http://quillora.example/r"))
                                << QUrl();
    QTest::newRow("a file") << feedOf(
        QStringLiteral("2.0.0"), QStringLiteral("file:///usr/bin/true"))
                            << QUrl();
    QTest::newRow("no page") << feedOf(QStringLiteral("2.0.0"), QString()) << QUrl();
    // The test runs as 1.0.0, so this feed offers nothing newer, and its good https page must stay
    // shut all the same.
    QTest::newRow("no newer version") << feedOf(QStringLiteral("1.0.0")) << QUrl();
}

void TstUpdater::releasePageOpensOnlyOverHttps()
{
    QFETCH(QByteArray, feed);
    QFETCH(QUrl, opened);
    m_feed->setResponse(
        QStringLiteral("/feed.json"), FakeAnswer::text(feed, 200, "application/json"));
    const std::unique_ptr<Updater> updater = updaterFor(QStringLiteral("1.0.0"));
    QList<QUrl> opens;
    // Stands in for the real opener: it notes the URL and reports success, so no browser starts
    // and the list shows exactly what would have opened.
    updater->setOpener([&opens](const QUrl &url) {
        opens.append(url);
        return true;
    });
    QSignalSpy changed(updater.get(), &Updater::canCheckForUpdatesChanged);
    // Nothing opens before the user asks.
    QVERIFY(!updater->openReleasePage());
    updater->checkForUpdates();
    // Two changes mean the check has begun and ended, which holds for the rows with a newer
    // version and for the one without.
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(opens.isEmpty());
    // The return value and the recorded list have to agree: true with exactly the one URL, or
    // false with no call to the opener at all.
    QCOMPARE(updater->openReleasePage(), !opened.isEmpty());
    QCOMPARE(opens, opened.isEmpty() ? QList<QUrl> {} : QList<QUrl> {opened});
    QCOMPARE(m_feed->count(), 1);
}

QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
