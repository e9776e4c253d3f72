// End-to-end time of `quillora ask` against `curl` sending the same request to the same local
// server: the scripted model server on 127.0.0.1 answers each with a short whole answer after
// a model's time to answer (200 ms by default), and the two are spawned alternately, so both
// meet the same machine state. Prints the median wall time of each and their ratio. Goal: ask
// at most 1.5x curl.
//
//   bench_ask_vs_curl [rounds] [server delay in ms]
#include "../command_line_home.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

// Wall time in ms of one run to its end; -1 when it failed.
double timeOf(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ms : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    FakeModelServer server;
    bench::CommandLineHome home;
    if (!server.listen() || !home.pointAt(server.baseUrl())) {
        std::fprintf(stderr, "no fake server\n");
        return 1;
    }
    const QByteArray answer = quillora::test::chatCompletionBody(QStringLiteral("天是蓝的，因为瑞利散射。"));
    const QString body = QStringLiteral(
        R"({"model":"gpt-3.5-turbo","messages":[{"role":"user","content":"天为什么是蓝的"}],"stream":false})");
    const QStringList curl {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-X"), QStringLiteral("POST"),
        QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer sk-bench"), QStringLiteral("--data-binary"), body,
        server.baseUrl().toString() + QStringLiteral("/v1/chat/completions")};
    const QStringList ask {QStringLiteral("ask"), QStringLiteral("天为什么是蓝的")};

    QList<double> askTimes;
    QList<double> curlTimes;
    // One run of each first: the page cache and the store's first creation are not measured.
    ScriptedResponse delayed = ScriptedResponse::whole(200, answer);
    delayed.chunks.first().pauseBeforeMs = delayMs;
    for (int round = -1; round < rounds; ++round) {
        server.enqueue(delayed);
        const double a = timeOf(QStringLiteral(QUILLORA_PROGRAM), ask, home.environment());
        server.enqueue(delayed);
        const double c = timeOf(QStringLiteral("curl"), curl, home.environment());
        if (a < 0 || c < 0) {
            std::fprintf(stderr, "a run failed (ask %.1f ms, curl %.1f ms)\n", a, c);
            return 1;
        }
        if (round >= 0) {
            askTimes << a;
            curlTimes << c;
        }
    }
    const double askMs = median(askTimes);
    const double curlMs = median(curlTimes);
    const double ratio = askMs / curlMs;
    std::printf("server answers after %d ms; %d rounds: quillora ask %.1f ms, curl %.1f ms (medians): %.2fx (goal at most 1.5x: %s)\n", delayMs, rounds,
        askMs, curlMs, ratio, ratio <= 1.5 ? "met" : "NOT met");
    return ratio <= 1.5 ? 0 : 1;
}
