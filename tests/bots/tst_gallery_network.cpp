/*
 * Checks fetching gallery templates and counting usage over HTTP, and how the list model merges
 * fetched apps with built-in ones. GalleryNetworkInteractor is pointed at local servers that
 * answer, fail, stay silent or never stop sending; its coroutines are driven with
 * QCoro::waitFor(), which runs the event loop until the task ends. Failures are expected to come
 * back as an empty result, so some tests also compare request counts to tell a refused address
 * from a failed transfer. The model tests load through the same interactor and wait for
 * webTemplatesArrived.
 */
#include "bots/catalogue_list_model.h"
#include "bots/gallery_network.h"
#include "platform/bounded_reply.h"
#include "support/endless_server.h"
#include "support/fake_product_server.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace quillora;
using quillora::test::EndlessServer;
using quillora::test::FakeAnswer;
using quillora::test::FakeProductServer;

namespace {

const QString kTemplatePath = QStringLiteral("/quillora/gpt_plus_templet.json");

// Builds an answer in the shape the gallery reads, with the apps nested under pageProps. The name
// 甲 gives the id 甲-id and the prompt 做甲.
QByteArray templates(const QStringList &names)
{
    QJsonArray apps;
    for (const QString &name : names)
        apps.append(QJsonObject {{"id", name + "-id"}, {"name", name}, {"prompt", "做" + name}});
    return QJsonDocument(QJsonObject {{"pageProps", QJsonObject {{"apps", apps}}}})
        .toJson(QJsonDocument::Compact);
}

// Both bases point at the same local server, and plain HTTP has to be allowed for it. The manager
// stays owned by the fixture; the interactor made from this is local to a test and is gone before
// cleanup() deletes the manager.
GalleryNetworkInteractor::Config loopback(const QUrl &base, QNetworkAccessManager *nam)
{
    GalleryNetworkInteractor::Config config;
    config.templateBase = base;
    config.serviceBase = base;
    config.allowLoopbackHttp = true;
    config.timeoutMs = 2000;
    config.network = nam;
    return config;
}

GPTListApp builtinApp(const QString &name)
{
    GPTListApp app;
    app.id = name;
    app.name = name;
    app.prompt = QStringLiteral("p");
    return app;
}

} // namespace

class TstGalleryNetwork : public QObject
{
    Q_OBJECT

private:
    // Both are made anew for each test and data row, so the server's request count starts from
    // zero and answers set by one test are unknown to the next.
    FakeProductServer *m_server = nullptr;
    QNetworkAccessManager *m_nam = nullptr;

private Q_SLOTS:
    void init()
    {
        m_server = new FakeProductServer(this);
        QVERIFY(m_server->start());
        m_nam = new QNetworkAccessManager(this);
    }
    // The explicit delete also takes each object out of its parent's list, so the parent does not
    // delete it a second time.
    void cleanup()
    {
        delete m_server;
        delete m_nam;
    }

    // HTTPS is accepted without the loopback permission. Plain HTTP needs both the permission and
    // a loopback host, so neither alone is enough, and other schemes are refused.
    void allowedAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("loopbackAllowed");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QUrl("https://static.example/x.json") << false << true;
        QTest::newRow("http elsewhere") << QUrl("http://static.example/x.json") << true << false;
        QTest::newRow("http loopback, not allowed")
            << QUrl("http://127.0.0.1:8080/x") << false << false;
        QTest::newRow("http loopback, allowed") << QUrl("http://127.0.0.1:8080/x") << true << true;
        QTest::newRow("http localhost, allowed") << QUrl("http://localhost/x") << true << true;
        QTest::newRow("ftp") << QUrl("ftp://static.example/x") << true << false;
        // The scheme is right, but an address without a host is still refused.
        QTest::newRow("no host") << QUrl("https:///x") << false << false;
    }
    void allowedAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, loopbackAllowed);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedGalleryUrl(url, loopbackAllowed), allowed);
    }

    void templatesArrive()
    {
        m_server->setResponse(
            kTemplatePath, FakeAnswer::text(templates({"甲", "乙"}), 200, "application/json"));
        GalleryNetworkInteractor gallery(loopback(m_server->baseUrl(), m_nam));
        const QList<GPTListApp> apps = QCoro::waitFor(gallery.fetchOpenGPTList());
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[1].name, std::optional<QString>(QStringLiteral("乙")));
        // Exactly one request: the list comes from a single GET with no retry.
        QCOMPARE(m_server->count(), 1);
        QCOMPARE(m_server->last().method, QByteArray("GET"));
        QCOMPARE(m_server->last().path, kTemplatePath);
    }

    // Every failure gives an empty list and never a hang.
    void failuresGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 500 << QByteArray(R"({"error":"boom"})");
        QTest::newRow("array body") << 200 << QByteArray("[1,2,3]");
        QTest::newRow("no pageProps") << 200 << QByteArray(R"({"props":{}})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        // The names alone exceed the cap: five characters of three UTF-8 bytes, used in id, name
        // and prompt, make 45 bytes for each app and 18,000 for 400 apps, against 4096. The body
        // is otherwise well formed with status 200, so only the cap can reject it.
        QTest::newRow("over the size cap")
            << 200 << templates(QStringList(400, QStringLiteral("很长的名字")));
    }
    void failuresGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->setResponse(kTemplatePath, FakeAnswer::text(body, status, "application/json"));
        GalleryNetworkInteractor::Config config = loopback(m_server->baseUrl(), m_nam);
        // Low enough for the last row to exceed it. The bodies of the other rows are far shorter
        // and fail for their own reasons.
        config.maxBodyBytes = 4096;
        GalleryNetworkInteractor gallery(config);
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
    }

    void endlessAnswerStopsAtItsCap_data() { quillora::test::EndlessServer::addEndlessBodyRows(); }
    // A peer that never ends its answer is cut off at the cap, as bytes arrive, and its text said
    // (bench/net measures what it costs in memory).
    void endlessAnswerStopsAtItsCap()
    {
        QFETCH(EndlessServer::Mode, mode);
        EndlessServer server(mode);
        // The text breaks off inside an open id string, so the document is never complete.
        server.setBody(R"({"pageProps":{"apps":[{"id":")", 'a');
        QVERIFY(server.listen());
        GalleryNetworkInteractor::Config config = loopback(server.url(), m_nam);
        // Much longer than the usual 2 seconds, so that the cap ends the transfer and not the
        // timeout.
        config.timeoutMs = 20'000;
        GalleryNetworkInteractor gallery(config);
        // Must be registered before the fetch, since it covers only messages logged later. It is
        // also a check: the test fails if this text is never logged.
        QTest::ignoreMessage(QtInfoMsg,
            qPrintable(
                QStringLiteral("gallery: ") + BoundedReply::overCapText(config.maxBodyBytes)));
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
        // The server learns of the closed connection only as the event loop runs, so the value is
        // polled instead of compared once.
        QTRY_COMPARE(server.closedByClient(), 1);
    }

    void offlineGivesNothing()
    {
        // Listening for a moment obtains a free port from the system. After close() nothing
        // listens there, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        GalleryNetworkInteractor gallery(
            loopback(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), m_nam));
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
    }

    void silentServerTimesOut()
    {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        GalleryNetworkInteractor::Config config
            = loopback(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), m_nam);
        // Short, because the test has to wait for the whole of it.
        config.timeoutMs = 300;
        GalleryNetworkInteractor gallery(config);
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
        // One request went out, so the empty list comes from the timeout and not from a refused
        // address.
        QCOMPARE(gallery.requestsSent(), 1);
    }

    // Without the loopback permission both calls must stop before the network. The zero counts on
    // the client and on the server show that nothing was sent, which the empty results alone would
    // not.
    void plainHttpIsNeverSent()
    {
        GalleryNetworkInteractor::Config config = loopback(m_server->baseUrl(), m_nam);
        config.allowLoopbackHttp = false;
        GalleryNetworkInteractor gallery(config);
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
        QVERIFY(!QCoro::waitFor(gallery.checkOpenGPTPrompt(QStringLiteral("P"))));
        QCOMPARE(gallery.requestsSent(), 0);
        QCOMPARE(m_server->count(), 0);
    }

    void noHostConfiguredSendsNothing()
    {
        // A default Config names no host and no network manager, and the fetch still has to finish
        // with an empty list.
        GalleryNetworkInteractor gallery(GalleryNetworkInteractor::Config {});
        QVERIFY(QCoro::waitFor(gallery.fetchOpenGPTList()).isEmpty());
        QCOMPARE(gallery.requestsSent(), 0);
    }

    void usageCounter()
    {
        m_server->setResponse(QStringLiteral("/api/trpc/app.incUsage"),
            FakeAnswer::json(QJsonObject {
                {"data", QJsonObject {{"json", QJsonObject {{"id", "a"}, {"usedCount", 3}}}}}}));
        GalleryNetworkInteractor gallery(loopback(m_server->baseUrl(), m_nam));
        // The text holds & and =, which separate items in a query. Sent unescaped, the json value
        // would be cut off after "a, so this checks that they are percent-encoded and read back
        // whole.
        const auto counted
            = QCoro::waitFor(gallery.checkOpenGPTPrompt(QStringLiteral(R"({"0":{"id":"a&b=c"}})")));
        QVERIFY(counted);
        QCOMPARE(counted->usedCount, qint64(3));
        const auto call = m_server->last();
        QCOMPARE(call.method, QByteArray("POST"));
        QCOMPARE(call.query.queryItemValue("batch"), QStringLiteral("1"));
        QCOMPARE(call.query.queryItemValue("json", QUrl::FullyDecoded),
            QStringLiteral(R"({"0":{"id":"a&b=c"}})"));
        // The arguments travel in the query although the method is POST.
        QVERIFY(call.body.isEmpty());
    }

    // Both requests are under way on one interactor before either result is awaited. The answers
    // differ in kind, one app against a count of 9, so a mix-up would show.
    void simultaneousCallsGetTheirOwnAnswers()
    {
        m_server->setResponse(
            kTemplatePath, FakeAnswer::text(templates({"一"}), 200, "application/json"));
        m_server->setResponse(QStringLiteral("/api/trpc/app.incUsage"),
            FakeAnswer::json(
                QJsonObject {{"data", QJsonObject {{"json", QJsonObject {{"usedCount", 9}}}}}}));
        GalleryNetworkInteractor gallery(loopback(m_server->baseUrl(), m_nam));
        auto list = gallery.fetchOpenGPTList();
        auto count = gallery.checkOpenGPTPrompt(QStringLiteral("x"));
        // QCoro tasks can only be moved, hence std::move. The second task may finish while this
        // one is awaited; its result is kept until it is asked for.
        QCOMPARE(QCoro::waitFor(std::move(list)).size(), 1);
        QCOMPARE(QCoro::waitFor(std::move(count))->usedCount, qint64(9));
    }

    // Built-in apps at once; the web templates come in front when they arrive, once.
    void galleryModelShowsBuiltinsFirstAndFetchesOnce()
    {
        m_server->setResponse(
            kTemplatePath, FakeAnswer::text(templates({"网一", "网二"}), 200, "application/json"));
        GalleryNetworkInteractor gallery(loopback(m_server->baseUrl(), m_nam));
        CatalogueListModel model(
            CatalogueListModel::Kind::Gallery, {}, {builtinApp("内置")}, &gallery);
        // Attached before load(), so it checks the signals and indexes of the model while rows are
        // being inserted.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        // The spy has to exist before load(), or a signal sent earlier would be missed.
        QSignalSpy arrived(&model, &CatalogueListModel::webTemplatesArrived);
        model.load();
        // load() returns before the answer is in: the built-in row is still the only one, and
        // loading() is true.
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.loading());
        QVERIFY(arrived.wait(5000));
        // Two fetched apps and one built-in app. The fetched ones take rows 0 and 1 in the order
        // of the answer, which moves the built-in one to row 2.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(0), CatalogueListModel::NameRole).toString(),
            QStringLiteral("网一"));
        QCOMPARE(model.data(model.index(2), CatalogueListModel::NameRole).toString(),
            QStringLiteral("内置"));
        QVERIFY(!model.loading());
        // A second load() after the templates have arrived must not fetch again. The short wait
        // runs the event loop, so that an unwanted request would reach the server before the count
        // is read.
        model.load();
        QTest::qWait(50);
        QCOMPARE(m_server->count(), 1);
        // A gallery row can also be read as a persona; it carries the category that toGPTRobot()
        // gives to converted apps.
        QCOMPARE(model.robot(0).Category, QStringLiteral("Advanced 网络热门"));
    }

    // In a persona list the order is the other way round from the gallery: fetched templates go
    // after the built-in rows, so existing row numbers stay valid.
    void robotModelAppendsTemplates()
    {
        m_server->setResponse(
            kTemplatePath, FakeAnswer::text(templates({"网"}), 200, "application/json"));
        GalleryNetworkInteractor gallery(loopback(m_server->baseUrl(), m_nam));
        GPTRobot robot;
        robot.ID = 1;
        robot.Name = QStringLiteral("内置角色");
        CatalogueListModel model(CatalogueListModel::Kind::Robots, {robot}, {}, &gallery);
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy arrived(&model, &CatalogueListModel::webTemplatesArrived);
        model.load();
        QVERIFY(arrived.wait(5000));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0), CatalogueListModel::NameRole).toString(),
            QStringLiteral("内置角色"));
        // Source 1 is what toGPTRobot() sets, so row 1 is a fetched app converted to a persona.
        QCOMPARE(model.robot(1).Source, qint64(1));
    }

    // With no host the fetch yields nothing, yet the signal is still sent once, so whoever waits
    // for it is not left hanging, and both built-in rows remain.
    void offlineModelKeepsBuiltins()
    {
        GalleryNetworkInteractor gallery(GalleryNetworkInteractor::Config {});
        CatalogueListModel model(
            CatalogueListModel::Kind::Gallery, {}, {builtinApp("a"), builtinApp("b")}, &gallery);
        QSignalSpy arrived(&model, &CatalogueListModel::webTemplatesArrived);
        model.load();
        // Polling the count works whether the signal comes during load() or later;
        // QSignalSpy::wait() would miss one that had already been sent.
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TstGalleryNetwork)
#include "tst_gallery_network.moc"
