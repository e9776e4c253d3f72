#include "support/fake_model_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

// The scripted model server the tests and benchmarks talk to.
class TstFakeModelServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void servesEveryChunkOfALongStream_data();
    void servesEveryChunkOfALongStream();
};

void TstFakeModelServer::servesEveryChunkOfALongStream_data()
{
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("a few, paused") << 5 << 1;
    // A long answer of small events, as the memory benchmarks serve: sent one after another,
    // never one call within the other.
    QTest::newRow("half a million, at once") << 500'000 << 0;
}

void TstFakeModelServer::servesEveryChunkOfALongStream()
{
    QFETCH(int, chunks);
    QFETCH(int, pauseMs);
    FakeModelServer server;
    QVERIFY(server.listen());
    QList<QByteArray> events;
    for (int i = 0; i < chunks; ++i)
        events << QByteArray("data: ") + QByteArray::number(i % 10) + "\n\n";
    server.enqueue(ScriptedResponse::events(events, pauseMs));

    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(
        nam.post(QNetworkRequest(QUrl(server.baseUrl().toString() + QStringLiteral("/v1/x"))),
            QByteArray("{}")));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), events.join());
}

QTEST_GUILESS_MAIN(TstFakeModelServer)
#include "tst_fake_model_server.moc"
