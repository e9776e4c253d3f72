// Peak memory of one streamed answer: the program serves an answer of the given size (100 MB
// by default) from the scripted model server on 127.0.0.1 and streams it through the
// conversation engine in a child process of its own, so the server's copy of the answer is
// not counted. The child reports its resident high-water mark (VmHWM) less what it held before
// the exchange, against the answer's size in UTF-8 (goal: at most 4x). The answer is English
// text, or Chinese text with "cjk" (three bytes a character in UTF-8, two in memory).
//
//   bench_stream_memory [megabytes] [cjk]
#include "bots/default_requests.h"
#include "chat/view_model.h"
#include "long_answer.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"
#include "support/process_memory.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::processStatusKiB;
using quillora::test::ScriptedResponse;

namespace {

using quillora::bench::answerEvents;

int runChild(const QString &baseUrl)
{
    QTemporaryDir dir;
    CoreDataStack store(dir.filePath(QStringLiteral("bench.sqlite")));
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(baseUrl);
    const Bot bot = store
                        .insertBot(makeChatBot(QStringLiteral("bench"), {}, {}, true, 3),
                            BotType::conversaion())
                        .value();
    ViewModel vm(ViewModel::PairKind::Chat, false, bot, &store);
    vm.setNoticeSink([](const QString &, double) {});
    const qint64 before = processStatusKiB("VmRSS");
    const ChatReply reply = QCoro::waitFor(vm.send(QStringLiteral("tell me a very long story")));
    const qint64 peak = processStatusKiB("VmHWM");
    const qint64 shown = vm.messages()->rows().value(0).responseText.toUtf8().size();
    std::printf("%s %lld %lld %lld %s\n", reply.isAnswer() ? "answer" : "failed",
        static_cast<long long>(before), static_cast<long long>(peak), static_cast<long long>(shown),
        qPrintable(reply.isAnswer() ? QString() : reply.text.left(200)));
    return 0;
}

int runParent(int argc, char **argv)
{
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    qint64 answerBytes = 0;
    FakeModelServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "no fake server\n");
        return 1;
    }
    const bool chinese = argc > 2 && qstrcmp(argv[2], "cjk") == 0;
    server.enqueue(
        ScriptedResponse::events(answerEvents(megabytes * 1000 * 1000, chinese, &answerBytes), 0));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&child, &QProcess::finished, qApp, &QCoreApplication::quit);
    QStringList arguments {QStringLiteral("--child"), server.baseUrl().toString()};
    // BENCH_CHILD_WRAP=heaptrack (or another tool) runs the child under that tool.
    QString program = QCoreApplication::applicationFilePath();
    if (const QString wrap = qEnvironmentVariable("BENCH_CHILD_WRAP"); !wrap.isEmpty()) {
        arguments.prepend(program);
        program = wrap;
    }
    child.start(program, arguments);
    QCoreApplication::exec();
    const QList<QByteArray> fields
        = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (child.exitCode() != 0 || fields.size() < 4) {
        std::fprintf(stderr, "child failed: %s\n", fields.join(' ').constData());
        return 1;
    }
    const double before = fields.at(1).toDouble() * 1024;
    const double peak = fields.at(2).toDouble() * 1024;
    const double mb = 1000.0 * 1000.0;
    std::printf("%s answer %.1f MB (%s, %.1f MB kept), RSS before %.1f MB, peak %.1f MB: growth "
                "%.1f MB = %.2fx the "
                "answer\n",
        chinese ? "Chinese" : "English", double(answerBytes) / mb, fields.at(0).constData(),
        fields.at(3).toDouble() / mb, before / mb, peak / mb, (peak - before) / mb,
        (peak - before) / double(answerBytes));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings and store go to a throwaway home, never the user's; the child inherits it.
    const bool child = argc > 2 && qstrcmp(argv[1], "--child") == 0;
    std::unique_ptr<QTemporaryDir> home;
    if (!child) {
        home = std::make_unique<QTemporaryDir>();
        quillora::test::useThrowawayHome(home->path());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    if (child) {
        QGuiApplication app(argc, argv);
        return runChild(QString::fromUtf8(argv[2]));
    }
    QCoreApplication app(argc, argv);
    return runParent(argc, argv);
}
