// End-to-end time of `quillora ask` against `curl` sending the same request to the same local
// server: the scripted model server on 127.0.0.1 answers each with a short whole answer after
// a model's time to answer (200 ms by default), and the two are spawned alternately, so both
// meet the same machine state. Prints the median wall time of each and their ratio. Goal: ask
// at most 1.5x curl. The answer reports its usage, as a model server's whole answer does; with
// "no-usage" it reports none, and the command line counts the tokens itself. Two Qt programs
// that only send the same request are spawned in the same rounds: the floor of this stack, with
// Qt's core and network libraries, and with the libraries the program links for its window.
// The command and curl then run the same rounds again on a desktop's session bus, with a
// keyring unlocked and no window running, and that ratio is printed on a line of its own. Last,
// beside the goal's lines and not counted in it, the same rounds once the key is in that
// keyring, as it is for a user who typed one in the window.
//
// Each runner's processor time (user and system, median) is printed beside its wall time, since
// a loaded machine stretches wall time. QUILLORA_BENCH_BASELINE names another command-line
// program (an older quillora-cli, say, with a `quillora` launcher copied beside it and named
// here, to pay the same exec) to run the same ask in the same rounds, in a home of its own: each
// build finds the store as its own runs left it. QUILLORA_BENCH_STORE names a store
// file (bench/app's fixture maker fills one with 1,000 conversations) that both homes start with.
//
//   bench_ask_vs_curl [rounds] [server delay in ms] [no-usage]
#include "../command_line_home.h"
#include "support/chat_fixtures.h"
#include "support/fake_model_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::ScriptedResponse;

namespace {

double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms
        = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall time in ms of one run to its end, and its processor time in `cpuMs`; -1 when it failed.
double timeOf(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
    double *cpuMs)
{
    const double cpuBefore = childrenCpuMs();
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
    *cpuMs = childrenCpuMs() - cpuBefore;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ms : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A session bus of the bench's own, started in the home's environment so that the keyring it
// activates keeps its files there, with the keyring unlocked by a password as a login does.
// Both end with the bench: the keyring leaves when its bus goes.
class SessionBusWithKeyring
{
public:
    explicit SessionBusWithKeyring(const bench::CommandLineHome &home)
        : m_env(home.environment())
    {
        m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    ~SessionBusWithKeyring()
    {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    bool start()
    {
        m_bus.setProcessEnvironment(m_env);
        m_bus.setStandardErrorFile(QProcess::nullDevice());
        m_bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--print-address"),
                QStringLiteral("--nofork")});
        while (m_address.isEmpty() && m_bus.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        if (m_address.isEmpty())
            return false;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        QProcess unlock;
        unlock.setProcessEnvironment(env);
        unlock.setStandardOutputFile(QProcess::nullDevice());
        unlock.start(QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        unlock.write("bench");
        unlock.closeWriteChannel();
        return unlock.waitForFinished(10000) && unlock.exitStatus() == QProcess::NormalExit
            && unlock.exitCode() == 0;
    }

    [[nodiscard]] QString address() const { return m_address; }

    // Keeps `secrets` in the keyring as the program's secret store does (QtKeychain's binary
    // entry). False when the keyring did not take it.
    bool storeSecrets(const QByteArray &secrets) const
    {
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        QProcess store;
        store.setProcessEnvironment(env);
        store.start(QStringLiteral("secret-tool"),
            {QStringLiteral("store"), QStringLiteral("--label=Quillora"), QStringLiteral("user"),
                QStringLiteral("secrets"), QStringLiteral("server"), QStringLiteral("Quillora"),
                QStringLiteral("type"), QStringLiteral("base64")});
        store.write(secrets.toBase64());
        store.closeWriteChannel();
        return store.waitForFinished(10000) && store.exitStatus() == QProcess::NormalExit
            && store.exitCode() == 0;
    }

private:
    QProcessEnvironment m_env;
    QProcess m_bus;
    QString m_address;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    FakeModelServer server;
    bench::CommandLineHome home;
    bench::CommandLineHome baselineHome;
    if (!server.listen() || !home.pointAt(server.baseUrl())
        || !baselineHome.pointAt(server.baseUrl())) {
        std::fprintf(stderr, "no fake server\n");
        return 1;
    }
    const QString store = qEnvironmentVariable("QUILLORA_BENCH_STORE");
    if (!store.isEmpty() && (!home.holdStore(store) || !baselineHome.holdStore(store))) {
        std::fprintf(stderr, "the store %s could not be copied\n", qPrintable(store));
        return 1;
    }
    const bool reportsUsage = !(argc > 3 && qstrcmp(argv[3], "no-usage") == 0);
    QJsonObject answerObject = QJsonDocument::fromJson(
        quillora::test::chatCompletionBody(QStringLiteral("天是蓝的，因为瑞利散射。")))
                                   .object();
    if (reportsUsage) {
        answerObject.insert(QStringLiteral("usage"),
            QJsonObject {{QStringLiteral("prompt_tokens"), 12},
                {QStringLiteral("completion_tokens"), 14}, {QStringLiteral("total_tokens"), 26}});
    }
    const QByteArray answer = QJsonDocument(answerObject).toJson(QJsonDocument::Compact);
    const QString body = QStringLiteral(
        R"({"model":"gpt-3.5-turbo","messages":[{"role":"user","content":"天为什么是蓝的"}],"stream":false})");
    const QStringList curl {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-X"),
        QStringLiteral("POST"), QStringLiteral("-H"),
        QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer sk-bench"), QStringLiteral("--data-binary"), body,
        server.baseUrl().toString() + QStringLiteral("/v1/chat/completions")};
    const QStringList ask {QStringLiteral("ask"), QStringLiteral("天为什么是蓝的")};

    const QStringList bare {
        server.baseUrl().toString() + QStringLiteral("/v1/chat/completions"), body};
    struct Runner
    {
        const char *name;
        QString program;
        QStringList arguments;
        QList<double> times;
        QList<double> cpuTimes;
        const bench::CommandLineHome *home = nullptr;
    };
    QList<Runner> runners {{"quillora ask", QStringLiteral(QUILLORA_PROGRAM), ask, {}, {}, nullptr},
        {"curl", QStringLiteral("curl"), curl, {}, {}, nullptr},
        {"bare Qt request", QStringLiteral(BARE_QT_REQUEST), bare, {}, {}, nullptr},
        {"bare Qt request with the window's libraries", QStringLiteral(BARE_QT_REQUEST_WINDOW_LIBS),
            bare, {}, {}, nullptr}};
    const QString baseline = qEnvironmentVariable("QUILLORA_BENCH_BASELINE");
    if (!baseline.isEmpty())
        runners.append({"baseline ask", baseline, ask, {}, {}, &baselineHome});
    // One run of each first: the page cache and the store's first creation are not measured.
    ScriptedResponse delayed = ScriptedResponse::whole(200, answer);
    delayed.chunks.first().pauseBeforeMs = delayMs;
    const auto runRounds = [&](QList<Runner> &runners, const QString &busAddress) {
        for (int round = -1; round < rounds; ++round) {
            // Every other round backwards: no runner always follows the same one.
            for (qsizetype i = 0; i < runners.size(); ++i) {
                Runner &runner = runners[round % 2 == 0 ? runners.size() - 1 - i : i];
                server.enqueue(delayed);
                const bench::CommandLineHome &runnerHome = runner.home ? *runner.home : home;
                double cpuMs = 0;
                const double ms = timeOf(runner.program, runner.arguments,
                    busAddress.isEmpty() ? runnerHome.environment()
                                         : runnerHome.environment(busAddress),
                    &cpuMs);
                if (ms < 0) {
                    std::fprintf(stderr, "a run of %s failed\n", runner.name);
                    return false;
                }
                if (round >= 0) {
                    runner.times << ms;
                    runner.cpuTimes << cpuMs;
                }
            }
        }
        return true;
    };
    if (!runRounds(runners, {}))
        return 1;
    const double askMs = median(runners.at(0).times);
    const double curlMs = median(runners.at(1).times);
    const double ratio = askMs / curlMs;
    std::printf("server answers after %d ms, %s; %d rounds: quillora ask %.1f ms, curl %.1f ms "
                "(medians): %.2fx (goal at most 1.5x: %s)\n",
        delayMs, reportsUsage ? "usage reported" : "no usage reported", rounds, askMs, curlMs,
        ratio, ratio <= 1.5 ? "met" : "NOT met");
    // The runners after the first two against curl, then every runner's processor time.
    const auto printRest = [](const QList<Runner> &runners, double curlMs) {
        for (qsizetype i = 2; i < runners.size(); ++i) {
            const double ms = median(runners.at(i).times);
            std::printf("  %s: %.1f ms, %.2fx curl\n", runners.at(i).name, ms, ms / curlMs);
        }
        std::printf("  processor time (medians):");
        for (const Runner &runner : runners)
            std::printf(" %s %.1f ms;", runner.name, median(runner.cpuTimes));
        std::printf("\n");
    };
    printRest(runners, curlMs);

    // The same rounds on a desktop: a session bus of its own with the keyring unlocked, as a
    // login leaves it, and no window running, so the command connects to the bus, asks the
    // keyring for its key and looks for a window before it runs alone.
    SessionBusWithKeyring desktop(home);
    if (!desktop.start()) {
        std::fprintf(stderr, "no private session bus with a keyring\n");
        return 1;
    }
    QList<Runner> onBus;
    for (const Runner &runner : std::as_const(runners)) {
        if (runner.program != QStringLiteral(BARE_QT_REQUEST)
            && runner.program != QStringLiteral(BARE_QT_REQUEST_WINDOW_LIBS))
            onBus.append({runner.name, runner.program, runner.arguments, {}, {}, runner.home});
    }
    if (!runRounds(onBus, desktop.address()))
        return 1;
    const double busAskMs = median(onBus.at(0).times);
    const double busCurlMs = median(onBus.at(1).times);
    const double busRatio = busAskMs / busCurlMs;
    std::printf("on a session bus with a keyring, no window running; %d rounds: quillora ask "
                "%.1f ms, curl %.1f ms (medians): %.2fx (goal at most 1.5x: %s)\n",
        rounds, busAskMs, busCurlMs, busRatio, busRatio <= 1.5 ? "met" : "NOT met");
    printRest(onBus, busCurlMs);

    if (!desktop.storeSecrets(R"({"open_ai_api_key":"sk-bench-keyring"})")) {
        std::fprintf(stderr, "the keyring did not keep the key\n");
        return 1;
    }
    for (Runner &runner : onBus) {
        runner.times.clear();
        runner.cpuTimes.clear();
    }
    if (!runRounds(onBus, desktop.address()))
        return 1;
    const double keyAskMs = median(onBus.at(0).times);
    const double keyCurlMs = median(onBus.at(1).times);
    std::printf("  with the key in the keyring (not in the goal); %d rounds: quillora ask %.1f ms, "
                "curl %.1f ms (medians): %.2fx\n",
        rounds, keyAskMs, keyCurlMs, keyAskMs / keyCurlMs);
    printRest(onBus, keyCurlMs);
    return ratio <= 1.5 && busRatio <= 1.5 ? 0 : 1;
}
