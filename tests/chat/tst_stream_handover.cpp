// A streamed answer whose events all arrive at once. Built with the engine compiled without
// sibling-call optimisation, as a sanitizer or debug build has it: a hand-over between the
// engine and the stream that nests once per event then shows as a deep stack.
#include "bots/default_requests.h"
#include "chat/view_model.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

class TstStreamHandover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsArrivingAtOnceDoNotNestTheStack();
};

void TstStreamHandover::eventsArrivingAtOnceDoNotNestTheStack()
{
    QTemporaryDir dir;
    CoreDataStack store(dir.filePath(QStringLiteral("App.sqlite")));
    FakeModelServer server;
    QVERIFY(server.listen());
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(server.baseUrl().toString());
    keys::autoSpeakResponse().setValue(false);

    // 200,000 one-character events in one piece: each is ready before the last is handled.
    constexpr int kEvents = 200'000;
    const QByteArray one
        = R"(data: {"id":"c1","object":"chat.completion.chunk","created":1700000000,)"
          R"("model":"gpt-3.5-turbo","choices":[{"index":0,"delta":{"content":"x"}}]})"
          "\n\n";
    QByteArray body;
    body.reserve(one.size() * kEvents + 16);
    for (int i = 0; i < kEvents; ++i)
        body += one;
    body += "data: [DONE]\n\n";
    server.enqueue(ScriptedResponse::events({body}));

    const StoreResult<Bot> bot = store.insertBot(
        makeChatBot(QStringLiteral("长"), {}, {}, true, 3), BotType::conversaion());
    QVERIFY(bot);
    ViewModel engine(ViewModel::PairKind::Chat, false, bot.value(), &store);
    engine.setNoticeSink([](const QString &, double) {});
    // How deep the stack is each time the answer grows.
    quintptr lowest = std::numeric_limits<quintptr>::max();
    quintptr highest = 0;
    connect(engine.messages(), &QAbstractItemModel::dataChanged, this, [&] {
        volatile char marker = 0;
        const auto at = reinterpret_cast<quintptr>(&marker);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
    });
    const ChatReply reply = QCoro::waitFor(engine.send(QStringLiteral("很长的一行")));
    QVERIFY(reply.isAnswer());
    QCOMPARE(reply.text.size(), kEvents);
    QVERIFY2(highest - lowest < 256 * 1024,
        qPrintable(QStringLiteral("%1 bytes").arg(highest - lowest)));
}

QTEST_GUILESS_MAIN(TstStreamHandover)
#include "tst_stream_handover.moc"
