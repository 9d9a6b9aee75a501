// Cold start of the real Vantrel executable against the development gateway: the time from
// starting the process until it logs "app ready" (tray shown, control channel connected), and
// its resident memory (VmRSS) after a few idle seconds. Each run gets a fresh state folder, so
// nothing is cached between runs apart from the system's file cache.
//
// The executables are found next to this one in the build folder (src/Vantrel/Vantrel and
// tools/devgateway/vantrel-devgateway). VANTREL_BENCH_IDLE_MS sets the idle time (3000).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

constexpr int startDeadlineMs = 30000;

QString buildPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative);
}

// Runs the event loop until the predicate holds or the deadline passes.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Gateway
{
    QProcess process;
    QString token = QStringLiteral("bench-token");
    int port = 0;

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), token);
        process.setProcessEnvironment(env);
        process.setProgram(buildPath(QStringLiteral("tools/devgateway/vantrel-devgateway")));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        process.start();
        if (!process.waitForStarted(5000) || !waitFor([&] { return process.canReadLine(); }, 5000))
            return false;
        const QByteArray line = process.readLine().trimmed();
        port = QUrl(QString::fromUtf8(line.mid(line.indexOf("ws://")))).port();
        return port > 0;
    }
    ~Gateway()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

// A fresh state folder in local mode on the gateway's port.
QProcessEnvironment appEnvironment(const QTemporaryDir &dir, const Gateway &gateway)
{
    const QString root = dir.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, relative] : std::initializer_list<std::pair<const char *, const char *>>{
             {"HOME", "/home"},
             {"XDG_CONFIG_HOME", "/home/.config"},
             {"XDG_DATA_HOME", "/home/.local/share"},
             {"XDG_CACHE_HOME", "/home/.cache"},
             {"XDG_STATE_HOME", "/home/.local/state"},
             {"VANTREL_STATE_DIR", "/state"},
             {"VANTREL_CONFIG_PATH", "/state/vantrel.json"},
             {"VANTREL_LOG_DIR", "/logs"}}) {
        env.insert(QString::fromUtf8(name), root + QString::fromUtf8(relative));
    }
    QDir(root).mkpath(QStringLiteral("home"));
    QDir(root).mkpath(QStringLiteral("state"));
    const QByteArray port = QByteArray::number(gateway.port);
    QFile config(root + QStringLiteral("/state/vantrel.json"));
    if (config.open(QIODevice::WriteOnly))
        config.write("{\"gateway\":{\"mode\":\"local\",\"port\":" + port + ",\"remote\":{\"url\":\"ws://127.0.0.1:" + port
                     + "\"}}}");
    env.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::fromLatin1(port));
    env.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), gateway.token);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Any gateway tool the app runs is the development one, which never reaches systemd.
    env.insert(QStringLiteral("PATH"), buildPath(QStringLiteral("tools/devgateway")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
    return env;
}

void BM_ColdStartToReady(benchmark::State &state)
{
    Gateway gateway;
    if (!gateway.start()) {
        state.SkipWithError("the development gateway did not start");
        return;
    }
    const int idleMs = qEnvironmentVariableIsSet("VANTREL_BENCH_IDLE_MS") ? qEnvironmentVariableIntValue("VANTREL_BENCH_IDLE_MS")
                                                                          : 3000;
    std::vector<double> times;
    double rssSum = 0;
    double rssMax = 0;
    int measured = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        QProcess app;
        app.setProcessEnvironment(appEnvironment(dir, gateway));
        app.setProgram(buildPath(QStringLiteral("src/Vantrel/Vantrel")));
        // The benchmark owns the gateway: the app attaches and never installs a service.
        app.setArguments({QStringLiteral("--attach-only")});
        app.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        QObject::connect(&app, &QProcess::readyRead, [&] { output += app.readAll(); });
        QElapsedTimer timer;
        timer.start();
        app.start();
        const bool ready = waitFor([&] { return output.contains("app ready") || app.state() == QProcess::NotRunning; },
                                   startDeadlineMs)
                           && output.contains("app ready");
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ready) {
            app.kill();
            app.waitForFinished(3000);
            state.SkipWithError("the app did not become ready");
            fprintf(stderr, "%s\n", output.constData());
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000.0);
        state.PauseTiming();
        waitFor([] { return false; }, idleMs);
        const qint64 kib = residentKiB(app.processId());
        if (kib > 0) {
            rssSum += double(kib);
            rssMax = std::max(rssMax, double(kib));
            ++measured;
        }
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(5000))
            app.kill();
        app.waitForFinished(3000);
        state.ResumeTiming();
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["ready_min_ms"] = times.front();
        state.counters["ready_median_ms"] = times[times.size() / 2];
        state.counters["ready_max_ms"] = times.back();
    }
    if (measured > 0) {
        state.counters["rss_idle_MiB"] = rssSum / measured / 1024.0;
        state.counters["rss_idle_max_MiB"] = rssMax / 1024.0;
    }
}
BENCHMARK(BM_ColdStartToReady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
