// Peak memory of `quillora ask` on a long answer: the program is run as the command line runs
// it, alone (no session bus), against the scripted model server on 127.0.0.1 serving an answer
// of the given size (100 MB by default). The answer comes as events, streamed by the server in
// chunks, and whole, in one body with its length. A helper process of this benchmark starts the
// program and reads its resident high-water mark from the kernel (getrusage of its child); a
// one-word answer gives the program's own size, which is subtracted. Goal: the growth at most
// 4x the answer's size in UTF-8, the bound the chat engine keeps.
//
//   bench_command_line_memory [megabytes]
#include "../command_line_home.h"
#include "long_answer.h"
#include "support/fake_model_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

// The helper: runs the program to its end, its output thrown away, and prints its peak RSS.
int runHelper(const QStringList &arguments)
{
    QProcess program;
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLORA_PROGRAM), arguments);
    if (!program.waitForFinished(600'000))
        return 1;
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%d %ld\n", program.exitCode(), usage.ru_maxrss);
    return 0;
}

// Peak RSS in KiB of one `quillora ask` against the server's next answer; -1 when it failed.
long peakOfOneAsk(const bench::CommandLineHome &home)
{
    QProcess helper;
    helper.setProcessEnvironment(home.environment());
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    helper.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--helper"), QStringLiteral("ask"),
            QStringLiteral("tell me a very long story")});
    loop.exec();
    const QList<QByteArray> fields = helper.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2 || fields.at(0) != "0")
        return -1;
    return fields.at(1).toLong();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--helper") == 0) {
        QCoreApplication app(argc, argv);
        return runHelper(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    FakeModelServer server;
    bench::CommandLineHome home;
    if (!server.listen() || !home.pointAt(server.baseUrl())) {
        std::fprintf(stderr, "no fake server\n");
        return 1;
    }

    qint64 tinyBytes = 0;
    server.enqueue(ScriptedResponse::events(bench::answerEvents(1, false, &tinyBytes), 0));
    const long baseline = peakOfOneAsk(home);
    if (baseline < 0) {
        std::fprintf(stderr, "the short answer failed\n");
        return 1;
    }
    qint64 answerBytes = 0;
    const QList<QByteArray> events
        = bench::answerEvents(megabytes * 1000 * 1000, false, &answerBytes);
    bool met = true;
    for (const bool whole : {false, true}) {
        server.enqueue(whole ? ScriptedResponse::whole(200, events.join(), "text/event-stream")
                             : ScriptedResponse::events(events, 0));
        const long peak = peakOfOneAsk(home);
        if (peak < 0) {
            std::fprintf(stderr, "the long answer failed\n");
            return 1;
        }
        const double growth = double(peak - baseline) * 1024;
        const double ratio = growth / double(answerBytes);
        met = met && ratio <= 4.0;
        std::printf(
            "%-8s answer %.1f MB: program %.1f MB alone, peak %.1f MB, growth %.1f MB = %.2fx "
            "the answer (goal at most 4x: %s)\n",
            whole ? "whole" : "streamed", double(answerBytes) / 1e6, double(baseline) * 1024 / 1e6,
            double(peak) * 1024 / 1e6, growth / 1e6, ratio, ratio <= 4.0 ? "met" : "NOT met");
    }
    return met ? 0 : 1;
}
