// Peak memory against peers whose answer never ends: for each client of the program, a fake
// server on 127.0.0.1 sends without end (no length, endless chunks of 64 KiB and of 1 MiB, and
// for the update feed also a chunk-size line and a header line that never end). The client
// runs in a child process of its own, so the server's buffers are not counted; the child
// resets its high-water mark, runs one request, and reports VmHWM less the VmRSS before it
// (goal: below 64 MB) and the text the client ended with. The model API is asked as the
// window's engine asks it (streamed, and one-shot), and through `quillora ask`, whose peak is
// taken from the kernel and measured against the same command on a one-word answer.
//
//   bench_endless_peers [client …]     clients: feed server gallery images search speech lookup
//   signin
//                                               model model-once ask
#include "../command_line_home.h"
#include "account/authservice/hanko_api.h"
#include "agent/web_search.h"
#include "bots/gallery_network.h"
#include "chat/speech_synthesizer.h"
#include "foundation/version_update_tool.h"
#include "markdown/image_network_factory.h"
#include "modelapi/chat.h"
#include "modelapi/chat_request.h"
#include "modelapi/request_handler.h"
#include "modelapi/settings_keys.h"
#include "platform/updater.h"
#include "server/network_api_interactor.h"
#include "server/server_notices.h"
#include "support/chat_fixtures.h"
#include "support/endless_server.h"
#include "support/fake_model_server.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace quillora;
using quillora::test::EndlessServer;
using quillora::test::FakeModelServer;
using quillora::test::processStatusKiB;
using quillora::test::ScriptedResponse;

namespace {

const QStringList kClients {"feed", "server", "gallery", "images", "search", "speech", "lookup",
    "signin", "model", "model-once", "ask"};

// The model API as the window's engine asks it: the error the exchange ended with.
QCoro::Task<QString> askModel(QNetworkAccessManager &nam, const QUrl &url, bool streamed)
{
    modelapi_settings::relayModeKey().setValue(false);
    modelapi_settings::customHostKey().setValue(url.adjusted(QUrl::RemovePath).toString());
    const RequestHandler handler(nam, Configuration {QStringLiteral("sk-bench"), QString(), {}});
    const CreateChatRequest chat = CreateChatRequest::make(QStringLiteral("gpt-3.5-turbo"),
        {ChatMessage(ChatMessage::Role::user, QStringLiteral("hi"))}, std::nullopt, 0.5, 1.0, 1,
        streamed, {}, 100, 0.0, 0.0, {}, std::nullopt);
    try {
        ResponseStream<Chat> answer
            = streamed ? handler.stream<Chat>(chat) : handler.oneShot<Chat>(chat);
        QCORO_FOREACH(const Chat &value, answer.values())
        {
            (void)value;
        }
    } catch (const ModelApiError &error) {
        co_return error.message();
    }
    co_return QStringLiteral("(no error)");
}

// One `quillora ask` against the server at `url`, run alone: its last line on standard error.
QString runAsk(const QUrl &url)
{
    bench::CommandLineHome home;
    home.pointAt(url.adjusted(QUrl::RemovePath));
    QProcess ask;
    ask.setProcessEnvironment(home.environment());
    ask.setStandardOutputFile(QProcess::nullDevice());
    ask.start(QStringLiteral(QUILLORA_PROGRAM), {QStringLiteral("ask"), QStringLiteral("hi")});
    ask.waitForFinished(120'000);
    return QString::fromUtf8(ask.readAllStandardError()).trimmed().split(u'\n').last();
}

// Peak RSS growth in KiB of `quillora ask` against `url`, over the same command answered at
// once with one word: the kernel's high-water mark over this process's children.
int runAskChild(const QUrl &url)
{
    FakeModelServer tiny;
    if (!tiny.listen())
        return 1;
    tiny.enqueue(
        ScriptedResponse::whole(200, quillora::test::chatCompletionBody(QStringLiteral("好"))));
    runAsk(tiny.baseUrl());
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long alone = usage.ru_maxrss;
    const QString text = runAsk(url);
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%ld\t%s\n", qMax(0L, usage.ru_maxrss - alone), qPrintable(text.simplified()));
    return 0;
}

// The text the client ended with, or what it gave instead.
QString runClient(const QString &client, const QUrl &url, QNetworkAccessManager &nam)
{
    if (client == QLatin1String("feed")) {
        Updater updater(url, QStringLiteral("1.0.0"), &VersionUpdateTool::isNeedUpdate, &nam);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        QSignalSpy other(&updater, &Updater::upToDate);
        updater.checkForUpdates();
        while (failed.isEmpty() && other.isEmpty())
            failed.wait(60'000);
        return failed.isEmpty() ? QStringLiteral("(no failure)")
                                : failed.first().first().toString();
    }
    if (client == QLatin1String("server")) {
        QString banner;
        ServerNotices::setPresenter(
            [&banner](const QString &title, double) { banner = title; }, [] {});
        NetworkAPIInteractor::setBaseURL(url.toString());
        QCoro::waitFor(NetworkAPIInteractor::shared().getUserInfo());
        QCoreApplication::processEvents();
        return banner;
    }
    if (client == QLatin1String("gallery")) {
        GalleryNetworkInteractor::Config config;
        config.templateBase = url;
        config.allowLoopbackHttp = true;
        config.network = &nam;
        GalleryNetworkInteractor gallery(config);
        const auto apps = QCoro::waitFor(gallery.fetchOpenGPTList());
        return apps.isEmpty() ? QStringLiteral("(no apps; the cap text goes to the log)")
                              : QStringLiteral("(apps)");
    }
    if (client == QLatin1String("images")) {
        ImageNetworkAccessManager images;
        std::unique_ptr<QNetworkReply> reply(images.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(60'000);
        return reply->property(ImageNetworkAccessManager::kOverCapProperty).toBool()
            ? QStringLiteral("over the image cap: %1").arg(reply->errorString())
            : reply->errorString();
    }
    if (client == QLatin1String("search")) {
        const QString text = QCoro::waitFor(
            webSearch(&nam, {url, QStringLiteral("k")}, QStringLiteral("q"), nullptr));
        return text.isEmpty() ? QStringLiteral("(empty observation; the cap text goes to the log)")
                              : text.left(80);
    }
    if (client == QLatin1String("speech")) {
        SpeechSynthesizer::setEndpointOverride(url);
        const auto synthesizer = SpeechSynthesizer::create({QStringLiteral("0123456789abcdef"),
            QStringLiteral("eastus"), QStringLiteral("zh-CN-XiaoxiaoNeural"), {}});
        QSignalSpy finished(synthesizer.get(), &SpeechSynthesizer::finished);
        synthesizer->speak(QStringLiteral("你好"));
        finished.wait(60'000);
        return finished.isEmpty() ? QString()
                                  : finished.first().first().value<SpeechResult>().detail;
    }
    if (client == QLatin1String("lookup")) {
        VersionUpdateTool tool(&nam);
        tool.setLookupBaseForTesting(url);
        const auto answer = QCoro::waitFor(tool.lookup(url));
        return answer ? QStringLiteral("(an answer)")
                      : QStringLiteral("(no answer; the cap text goes to the log)");
    }
    if (client == QLatin1String("signin")) {
        HankoAPI api(url, &nam);
        const auto result = QCoro::waitFor(api.createUser(QStringLiteral("a@b")));
        return result ? QStringLiteral("(a user)") : result.error.detail;
    }
    if (client == QLatin1String("model") || client == QLatin1String("model-once"))
        return QCoro::waitFor(askModel(nam, url, client == QLatin1String("model")));
    return QStringLiteral("(unknown client)");
}

int runChild(const QString &client, const QUrl &url)
{
    if (client == QLatin1String("ask"))
        return runAskChild(url);
    QStandardPaths::setTestModeEnabled(true);
    if (url.scheme() == QLatin1String("https")) {
        QFile pem(QStringLiteral(BENCH_TLS_DATA "/relay_test_cert.pem"));
        pem.open(QIODevice::ReadOnly);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(QSslCertificate(pem.readAll()));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    QNetworkAccessManager nam;
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const qint64 before = processStatusKiB("VmRSS");
    // Resets VmHWM to the present size, so the peak is this request's.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    // A client without a bound would take the machine's memory: past 1 GB the run ends there.
    QElapsedTimer clock;
    clock.start();
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (processStatusKiB("VmRSS") - before > 1024 * 1024) {
            std::printf("%lld\tpast 1 GB after %lld ms, stopped\n",
                static_cast<long long>(processStatusKiB("VmHWM") - before),
                static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            std::_Exit(0);
        }
    });
    guard.start(20);
    const QString text = runClient(client, url, nam);
    const qint64 peak = processStatusKiB("VmHWM");
    std::printf("%lld\t%s\n", static_cast<long long>(peak - before), qPrintable(text.simplified()));
    return 0;
}

int runParent(QStringList clients)
{
    if (clients.isEmpty())
        clients = kClients;
    bool allBelow = true;
    for (const QString &client : clients) {
        constexpr qint64 kMiB = 1024 * 1024;
        QList<std::pair<EndlessServer::Mode, qint64>> modes {
            {EndlessServer::Mode::LengthlessBody, 0}, {EndlessServer::Mode::ChunkedBody, 64 * 1024},
            {EndlessServer::Mode::ChunkedBody, kMiB}};
        if (client == QLatin1String("feed"))
            modes << std::pair {EndlessServer::Mode::EndlessChunkSize, 0}
                  << std::pair {EndlessServer::Mode::EndlessHeader, 0};
        for (const auto &[mode, chunkBytes] : modes) {
            EndlessServer server(mode);
            if (chunkBytes > 0)
                server.setChunkBytes(chunkBytes);
            if (client == QLatin1String("model")) {
                server.setContentType("text/event-stream");
                server.setBody("data: {\"id\":\"", 'a');
            } else if (client.startsWith(QLatin1String("model"))
                || client == QLatin1String("ask")) {
                server.setBody(R"({"id":"w","choices":[{"message":{"content":")", 'a');
            } else {
                server.setBody("{\"version\":\"", 'a');
            }
            const bool listening = client == QLatin1String("images")
                ? server.listenTls(QStringLiteral(BENCH_TLS_DATA "/relay_test_cert.pem"),
                    QStringLiteral(BENCH_TLS_DATA "/relay_test_key.pem"))
                : server.listen();
            if (!listening) {
                std::fprintf(stderr, "no fake server\n");
                return 1;
            }
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QObject::connect(&child, &QProcess::finished, qApp, &QCoreApplication::quit);
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), client,
                    server.url(QStringLiteral("/endless")).toString()});
            QCoreApplication::exec();
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
            const double growthMb = fields.value(0).toDouble() * 1024 / (1000.0 * 1000.0);
            allBelow = allBelow && child.exitCode() == 0 && growthMb < 64;
            const QByteArray modeName
                = QMetaEnum::fromType<EndlessServer::Mode>().valueToKey(int(mode))
                + (chunkBytes == kMiB ? QByteArray(" 1 MiB") : QByteArray());
            std::printf("%-10s %-18s peak RSS growth %6.1f MB, server sent %7.1f MB: %s\n",
                qPrintable(client), modeName.constData(), growthMb,
                double(server.sent()) / (1000.0 * 1000.0), fields.value(1).constData());
            std::fflush(stdout);
        }
    }
    std::printf(allBelow ? "every client stayed below 64 MB\n" : "some client went past 64 MB\n");
    return allBelow ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.value(1), QUrl(args.value(2)));
    return runParent(args);
}
