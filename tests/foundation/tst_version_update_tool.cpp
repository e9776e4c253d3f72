/*
 * Runs VersionUpdateTool against an HTTP server in the same process that plays two lookup
 * endpoints and the store page. A test fills m_regional, m_global or m_page, takes a tool from
 * makeTool() and awaits one of its coroutines. The route handlers record request bodies, while the
 * prompt and opener callbacks record what the user would see and what would be opened.
 * QCoro::waitFor() runs the event loop meanwhile, which the server needs in order to answer.
 * Version comparison and the choice between two answers are tested directly, without the network.
 */
#include "foundation/settings_store.h"
#include "foundation/version_update_tool.h"
#include "support/endless_server.h"

#include <QCoro/QCoroTask>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace quillora;
using quillora::test::EndlessServer;

namespace {

// Builds a lookup answer with a single entry. An empty version gives a result list without
// entries, and the other arguments are then ignored.
QByteArray answer(const QString &version, const QString &released,
    const QString &page = QStringLiteral("https://store.example.test/app/id1"))
{
    if (version.isEmpty())
        return R"({"resultCount":0,"results":[]})";
    const QJsonObject entry {{QStringLiteral("version"), version},
        {QStringLiteral("releaseNotes"), QStringLiteral("notes of ") + version},
        {QStringLiteral("trackViewUrl"), page},
        {QStringLiteral("currentVersionReleaseDate"), released}};
    return QJsonDocument(QJsonObject {{QStringLiteral("results"), QJsonArray {entry}}}).toJson();
}

} // namespace

class TstVersionUpdateTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void needUpdate_data();
    void needUpdate();
    void review_data();
    void review();
    void choosesLaterRelease_data();
    void choosesLaterRelease();
    void offersNewerVersionAndOpensOnlyHttps();
    void emptyResultsShowNothing();
    void offWithoutLookupHost();
    void reviewFlagFromStorePage();
    void endlessAnswersStopAtTheirCaps_data();
    void endlessAnswersStopAtTheirCaps();

private:
    // Returns a tool aimed at the local server and running as 1.2.9, and wipes what an earlier
    // tool recorded.
    std::unique_ptr<VersionUpdateTool> makeTool();

    QHttpServer m_server;
    QUrl m_base;
    QByteArray m_regional;
    QByteArray m_global;
    QByteArray m_page;
    // Bodies of requests to either lookup route, in order of arrival.
    QList<QByteArray> m_bodies;
    // Handed to the tools as a plain pointer, so it lives in the fixture and outlasts the tools
    // made inside a test.
    QNetworkAccessManager m_network;
    // Title and text of the last prompt, joined by a bar; empty means that nothing was offered.
    QString m_prompted;
    // The accept step of the last prompt, kept so that a test decides when to take it. It is empty
    // until a prompt has been shown, and calling an empty std::function throws.
    std::function<void()> m_accept;
    QList<QUrl> m_opened;
};

void TstVersionUpdateTool::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The handlers read the members when a request arrives, so a test can change an answer between
    // two calls without setting up routes again.
    m_server.route(QStringLiteral("/cn/lookup"), [this](const QHttpServerRequest &r) {
        m_bodies << r.body();
        return QHttpServerResponse(QByteArray("application/json"), m_regional);
    });
    m_server.route(QStringLiteral("/lookup"), [this](const QHttpServerRequest &r) {
        m_bodies << r.body();
        return QHttpServerResponse(QByteArray("application/json"), m_global);
    });
    m_server.route(QStringLiteral("/app/<arg>"), [this](const QString &id) {
        // Any other id gets a 404, so a wrongly built page address cannot pass unnoticed.
        if (id != QLatin1String("id1234567890"))
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse(QByteArray("text/html"), m_page);
    });
    // Without a port argument the system picks a free one, so parallel runs do not collide; 0
    // means that listening failed.
    const quint16 port = m_server.listen(QHostAddress::LocalHost);
    QVERIFY(port != 0);
    m_base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

std::unique_ptr<VersionUpdateTool> TstVersionUpdateTool::makeTool()
{
    auto tool = std::make_unique<VersionUpdateTool>(&m_network);
    // Without a base the tool does no lookup at all, as offWithoutLookupHost() shows.
    tool->setLookupBaseForTesting(m_base);
    tool->setAppleID(QStringLiteral("1234567890"));
    // The fixed point for the tests: 1.3 in an answer is newer, 1.2.9 is the same, and 1.2.3 on
    // the store page is older.
    tool->setCurrentVersionForTesting(QStringLiteral("1.2.9"));
    m_prompted.clear();
    m_accept = {};
    m_opened.clear();
    m_bodies.clear();
    // Stores the question and leaves it unanswered, so a test can look at the state before the
    // user accepts.
    tool->setPrompt(
        [this](const QString &title, const QString &text, std::function<void()> accept) {
            m_prompted = title + QLatin1Char('|') + text;
            m_accept = std::move(accept);
        });
    // Stands in for the browser and reports success, so nothing is opened on the machine that runs
    // the tests.
    tool->setOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    return tool;
}

void TstVersionUpdateTool::needUpdate_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("update");
    QTest::newRow("newer minor") << "1.3"
                                 << "1.2.9" << true;
    // The shorter version is filled up with zeros: 1.2 equals 1.2.0, so there is nothing to
    // update.
    QTest::newRow("missing part reads zero") << "1.2"
                                             << "1.2.0" << false;
    // Compared as text, "1.2.10" would sort before "1.2.9"; as numbers, 10 is greater than 9.
    QTest::newRow("numbers, not text") << "1.2.10"
                                       << "1.2.9" << true;
    QTest::newRow("older store") << "1.2.8"
                                 << "1.2.9" << false;
    // Only the digits at the start of a part count, so "0b" reads as 0 and the versions are equal.
    QTest::newRow("leading digits of a part") << "1.0b"
                                              << "1.0" << false;
    QTest::newRow("both empty") << ""
                                << "" << false;
}

void TstVersionUpdateTool::needUpdate()
{
    QFETCH(QString, store);
    QFETCH(QString, running);
    QFETCH(bool, update);
    QCOMPARE(VersionUpdateTool::isNeedUpdate(store, running), update);
}

void TstVersionUpdateTool::review_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("review");
    // A running version ahead of the store counts as being in review; equal versions do not, even
    // when written with a different number of parts.
    QTest::newRow("running ahead of the store") << "1.9.9"
                                                << "2.0" << true;
    QTest::newRow("equal") << "2.0"
                           << "2.0.0" << false;
    QTest::newRow("running behind") << "2.1.0"
                                    << "2.0" << false;
    // An empty store version compares as lower than 2.0, so the answer is true here.
    QTest::newRow("no store version") << ""
                                      << "2.0" << true;
}

void TstVersionUpdateTool::review()
{
    QFETCH(QString, store);
    QFETCH(QString, running);
    QFETCH(bool, review);
    QCOMPARE(VersionUpdateTool::isReview(store, running), review);
}

void TstVersionUpdateTool::choosesLaterRelease_data()
{
    QTest::addColumn<QByteArray>("regional");
    QTest::addColumn<QByteArray>("global");
    QTest::addColumn<QString>("version");
    QTest::newRow("regional released later")
        << answer("1.4", "2024-05-02T10:00:00Z") << answer("1.3", "2024-05-01T10:00:00Z") << "1.4";
    // The regional answer is ten hours later but falls on the same calendar day. Only the day
    // counts, and a tie goes to the global answer.
    QTest::newRow("same day takes the global")
        << answer("1.4", "2024-05-01T20:00:00Z") << answer("1.3", "2024-05-01T10:00:00Z") << "1.3";
    // Without a release date the regional answer cannot be the later one, so the global answer is
    // taken.
    QTest::newRow("regional without a date")
        << answer("1.4", "") << answer("1.3", "2024-05-01T10:00:00Z") << "1.3";
    QTest::newRow("regional empty")
        << answer("", "") << answer("1.3", "2024-05-01T10:00:00Z") << "1.3";
}

void TstVersionUpdateTool::choosesLaterRelease()
{
    QFETCH(QByteArray, regional);
    QFETCH(QByteArray, global);
    QFETCH(QString, version);
    const QJsonObject chosen = VersionUpdateTool::chooseAnswer(
        QJsonDocument::fromJson(regional).object(), QJsonDocument::fromJson(global).object());
    QCOMPARE(VersionUpdateTool::appstoreVersion(chosen), version);
}

void TstVersionUpdateTool::offersNewerVersionAndOpensOnlyHttps()
{
    // Released before the global answer and older than the running 1.2.9, so the prompt below can
    // only come from the global one.
    m_regional = answer("1.2.5", "2024-04-01T10:00:00Z");
    m_global = answer("1.3", "2024-05-01T10:00:00Z");
    auto tool = makeTool();
    QVERIFY(QCoro::waitFor(tool->versionUpdate()));
    // Two lookups went out, each with the app id as a form body.
    QCOMPARE(m_bodies, (QList<QByteArray> {"id=1234567890", "id=1234567890"}));
    QCOMPARE(m_prompted, QStringLiteral("发现新版本|Version 1.3 \n\nnotes of 1.3"));
    QVERIFY(m_opened.isEmpty()); // "以后再说" opens nothing
    m_accept(); // "立即更新"
    QCOMPARE(m_opened, QList<QUrl> {QUrl(QStringLiteral("https://store.example.test/app/id1"))});

    // An answer naming something other than a web page over https is never opened.
    for (const char *page :
        {"http://store.example.test/app", "file:///etc/passwd", "quillora://logout", "not a url"}) {
        // The version stays newer, so the prompt still appears and only the page address differs
        // from the first case.
        m_global = answer("1.3", "2024-05-01T10:00:00Z", QString::fromLatin1(page));
        // makeTool() also empties m_opened, which still holds the https address from above.
        auto other = makeTool();
        QVERIFY(QCoro::waitFor(other->versionUpdate()));
        // Has to be announced before m_accept() logs the warning. Qt Test fails a test whose
        // announced message does not arrive, so this also proves that the refusal is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid URL")));
        m_accept();
        QVERIFY2(m_opened.isEmpty(), page);
    }
}

void TstVersionUpdateTool::emptyResultsShowNothing()
{
    m_regional = answer("", "");
    m_global = answer("", "");
    auto tool = makeTool();
    QVERIFY(!QCoro::waitFor(tool->versionUpdate()));
    QVERIFY(m_prompted.isEmpty());
    QVERIFY(tool->info().isEmpty());

    // An answer that does not parse is treated like one without results.
    m_global = "not json";
    QVERIFY(!QCoro::waitFor(tool->versionUpdate()));

    m_global = answer("1.2.9", "2024-05-01T10:00:00Z"); // same version: nothing to offer
    QVERIFY(!QCoro::waitFor(tool->versionUpdate()));
    // Speaks for each of the calls above, since only makeTool() resets the recorded prompt.
    QVERIFY(m_prompted.isEmpty());
}

void TstVersionUpdateTool::offWithoutLookupHost()
{
    // Built by hand because makeTool() would set a lookup base.
    VersionUpdateTool tool(&m_network);
    QVERIFY(tool.lookupBase().isEmpty()); // the built-in deployment names no host
    QVERIFY(!QCoro::waitFor(tool.versionUpdate()));
}

void TstVersionUpdateTool::reviewFlagFromStorePage()
{
    // Holds two versions to show that the first one wins; 9.9.9 would put the running 1.2.9 behind
    // the store and turn the review flag off.
    m_page = "<html><p>Version 1.2.3</p><p>Version 9.9.9</p></html>";
    auto tool = makeTool();
    QCOMPARE(QCoro::waitFor(tool->getLatestVersionNumberForMacApp(QStringLiteral("1234567890"))),
        std::optional<QString>(QStringLiteral("1.2.3")));

    tool->setDistrubuteByCustomWeb(false);
    QVERIFY(QCoro::waitFor(tool->isReview())); // running 1.2.9 is ahead of 1.2.3
    // The static getter answers from the last result that isReview() left behind, so it has to be
    // read after the awaited call.
    QVERIFY(VersionUpdateTool::getIsReview());

    // Comes after the true case on purpose: the flag must be overwritten and not merely be absent.
    tool->setDistrubuteByCustomWeb(true); // distributed outside the store: always off
    QVERIFY(!QCoro::waitFor(tool->isReview()));
    QVERIFY(!VersionUpdateTool::getIsReview());
    // An explicit false is stored; a missing entry would be undefined and would not equal
    // QJsonValue(false).
    QCOMPARE(SettingsStore::appGroup().value(QStringLiteral("isReview")), QJsonValue(false));

    QCOMPARE(VersionUpdateTool::versionInStorePage(QStringLiteral("Version 1.2")), std::nullopt);
}

void TstVersionUpdateTool::endlessAnswersStopAtTheirCaps_data()
{
    quillora::test::EndlessServer::addEndlessBodyRows();
}

// A lookup that never ends is refused at its cap, and of a store page only the head is read
// (bench/net measures what they cost in memory).
void TstVersionUpdateTool::endlessAnswersStopAtTheirCaps()
{
    QFETCH(EndlessServer::Mode, mode);
    EndlessServer server(mode);
    // One body serves both calls: as a lookup answer it is not usable JSON, and as a store page it
    // carries the version right at its start.
    server.setBody("<html><p>Version 1.2.3</p>", ' ');
    QVERIFY(server.listen());
    auto tool = makeTool();
    // Replaces the base that makeTool() set, and has to do so before the first request.
    tool->setLookupBaseForTesting(server.url(QString()));
    QVERIFY(!QCoro::waitFor(tool->versionUpdate()));
    QVERIFY(m_prompted.isEmpty());
    QCOMPARE(QCoro::waitFor(tool->getLatestVersionNumberForMacApp(QStringLiteral("1234567890"))),
        std::optional<QString>(QStringLiteral("1.2.3")));
    // The tool must hang up on each connection itself. The server learns of it through the event
    // loop, possibly after the result is back, so the comparison is retried.
    QTRY_COMPARE(server.closedByClient(), server.connections());
}

QTEST_GUILESS_MAIN(TstVersionUpdateTool)
#include "tst_version_update_tool.moc"
