// Peak memory against a model server whose answer never ends: the scripted server on 127.0.0.1
// sends 512 MB, then holds the connection open, and each request is made in a child process of
// its own, so only the client's memory is counted. Per case the child reports its resident
// high-water mark (VmHWM) less what it held before the request, and the error it ended with.
// Goal: growth below 64 MB in every case, each ending in the clear text of its cap.
//
// Each answer is sent with a Content-Length, and in chunked framing with chunks of 8 KiB and of
// 1 MiB: Qt's chunked reader takes a whole chunk past the read buffer, so huge chunks still
// outrun it.
//
//   bench_endless_peer            all cases
//   bench_endless_peer CASE       one of: event, one-shot, whole
#include "modelapi/chat.h"
#include "modelapi/chat_request.h"
#include "modelapi/request_handler.h"
#include "modelapi/settings_keys.h"
#include "support/fake_model_server.h"
#include "support/process_memory.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

constexpr qint64 kSentBytes = 512LL * 1000 * 1000;
constexpr qint64 kGoalBytes = 64LL * 1000 * 1000;

using quillora::test::processStatusKiB;

// What the server sends before it holds the connection: one event, one JSON text or plain
// bytes that never reach their end. The pieces share one buffer.
struct Framing
{
    const char *name;
    bool chunked;
    int piece;
};
constexpr Framing kFramings[] = {{"length", false, 1024 * 1024},
    {"chunks of 8 KiB", true, 8 * 1024}, {"chunks of 1 MiB", true, 1024 * 1024}};

ScriptedResponse endlessAnswer(const QString &kind, const Framing &framing)
{
    QList<QByteArray> chunks;
    if (kind == QLatin1String("event"))
        chunks << QByteArray("data: {\"id\":\"");
    else
        chunks << QByteArray(R"({"id":"w","choices":[{"message":{"content":")");
    const QByteArray piece(framing.piece, 'x');
    for (qint64 sent = 0; sent < kSentBytes; sent += piece.size())
        chunks << piece;
    ScriptedResponse response = ScriptedResponse::events(chunks, 0);
    response.ending = ScriptedResponse::Ending::Hang;
    response.chunked = framing.chunked;
    return response;
}

QCoro::Task<QString> request(const RequestHandler &handler, const QString &kind)
{
    const CreateChatRequest chat = CreateChatRequest::make(QStringLiteral("gpt-3.5-turbo"),
        {ChatMessage(ChatMessage::Role::user, QStringLiteral("hi"))}, std::nullopt, 0.5, 1.0, 1,
        kind == QLatin1String("event"), {}, 100, 0.0, 0.0, {}, std::nullopt);
    try {
        if (kind == QLatin1String("whole")) {
            (void)co_await handler.perform<Chat>(chat);
        } else {
            ResponseStream<Chat> answer = kind == QLatin1String("event")
                ? handler.stream<Chat>(chat)
                : handler.oneShot<Chat>(chat);
            QCORO_FOREACH(const Chat &value, answer.values())
            {
                (void)value;
            }
        }
    } catch (const ModelApiError &error) {
        co_return error.message();
    }
    co_return QStringLiteral("no error");
}

int runChild(const QString &kind, const QString &host)
{
    QNetworkAccessManager nam;
    // Own-key mode towards the fake server, whatever the deployment says of a relay.
    modelapi_settings::relayModeKey().setValue(false);
    modelapi_settings::customHostKey().setValue(host);
    RequestHandler handler(nam, Configuration {QStringLiteral("sk-bench"), QString(), {}});
    const qint64 before = processStatusKiB("VmRSS");
    const QString error = QCoro::waitFor(request(handler, kind));
    const qint64 peak = processStatusKiB("VmHWM");
    std::printf("%lld %lld %s\n", static_cast<long long>(before), static_cast<long long>(peak),
        error.toUtf8().constData());
    return 0;
}

bool runCase(const QString &kind, const Framing &framing)
{
    FakeModelServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "no fake server\n");
        return false;
    }
    server.enqueue(endlessAnswer(kind, framing));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), kind, server.baseUrl().toString()});
    loop.exec();
    const QByteArray line = child.readAllStandardOutput().trimmed();
    const QList<QByteArray> fields = line.split(' ');
    if (child.exitCode() != 0 || fields.size() < 3) {
        std::fprintf(stderr, "%s: child failed: %s\n", qPrintable(kind), line.constData());
        return false;
    }
    const double growth = (fields.at(1).toDouble() - fields.at(0).toDouble()) * 1024;
    const QByteArray error = line.mid(fields.at(0).size() + fields.at(1).size() + 2);
    const bool met = growth < double(kGoalBytes);
    std::printf("%-9s %-16s peak RSS growth %6.1f MB (goal < 64 MB: %s), ended with: %s\n",
        qPrintable(kind), framing.name, growth / 1e6, met ? "met" : "NOT met", error.constData());
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    const bool child = argc > 3 && qstrcmp(argv[1], "--child") == 0;
    std::unique_ptr<QTemporaryDir> home;
    if (!child) {
        home = std::make_unique<QTemporaryDir>();
        quillora::test::useThrowawayHome(home->path());
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    if (child)
        return runChild(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    const QStringList kinds = argc > 1 ? QStringList {QString::fromUtf8(argv[1])}
                                       : QStringList {QStringLiteral("event"),
                                           QStringLiteral("one-shot"), QStringLiteral("whole")};
    bool met = true;
    for (const QString &kind : kinds) {
        for (const Framing &framing : kFramings)
            met = runCase(kind, framing) && met;
    }
    return met ? 0 : 1;
}
