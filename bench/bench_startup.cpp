// Cold start of the real Vantrel executable against the development gateway, next to a floor
// program (bench/startup_floor.cpp: a bare Qt tray app with a menu and one loopback WebSocket)
// started in the same conditions: the time from starting the process until it says it is ready
// ("app ready": tray shown, control channel connected; "floor ready": socket open), its resident
// memory (VmRSS) at ready and after a few idle seconds, and the app-to-floor ratios.
// Each app run gets a fresh state folder, so nothing is cached between runs apart from the
// system's file cache.
//
// The idle benchmark leaves both running side by side after ready and reports, over a window,
// the share of one core they use (utime + stime of /proc/<pid>/stat) and how often their threads
// are woken (voluntary + involuntary context switches summed over /proc/<pid>/task/*/status).
//
// The executables are found next to this one in the build folder (src/Vantrel/Vantrel,
// bench/vantrel-startup-floor and tools/devgateway/vantrel-devgateway).
// VANTREL_BENCH_APP runs another app executable instead (an older build, to compare).
// VANTREL_BENCH_BASE_APP runs another app executable beside this one in BM_Desktop (an older
// build, as "the base app"), turn for turn in the same run, so both are measured under the same
// load against the same floor.
// VANTREL_BENCH_IDLE_MS sets the idle time before the resident memory is read (3000);
// VANTREL_BENCH_IDLE_WINDOW_S the idle measurement window (60), VANTREL_BENCH_IDLE_SETTLE_MS the
// wait after ready before it starts (5000, so work deferred past ready is over).
//
// The desktop benchmark (BM_Desktop) measures where users run the app: on an X server of its own
// with a window manager, a session bus with an unlocked keyring and a tray host (bench/XDesktop.h),
// with a signed-in, onboarded profile (the bench fails when the keyring does not take the token
// or the first window is not the main one). Floor and app take turns; each run records the ready
// time and resident memory at ready, with the first window open (VANTREL_BENCH_WINDOW_MS after it
// appears, 10000: the app's own start-up work is over by then), the CPU share and wake-ups while
// that window shows with nothing typed (VANTREL_BENCH_WINDOW_IDLE_S, 20), VANTREL_BENCH_CLOSED_S
// (20) after that window is closed, and then the CPU share and wake-ups over
// VANTREL_BENCH_IDLE_WINDOW_S (60) of idling in the tray. A third subject, the floor that never
// shows a window, gives the least memory a tray program holds, for the tray-only figure.
// VANTREL_BENCH_RUNS sets the number of turns (3). A quick look: VANTREL_BENCH_WINDOW_MS=3000
// VANTREL_BENCH_CLOSED_S=3 VANTREL_BENCH_IDLE_WINDOW_S=10.
// VANTREL_BENCH_SMAPS=1 prints, for each turn, the resident memory in the tray by mapped file;
// VANTREL_BENCH_SMAPS_DIR=<folder> keeps each subject's whole smaps file there as well.
// VANTREL_BENCH_SOUND_SERVER=1 gives both a sound server with a microphone, as desktops have.
// VANTREL_BENCH_FLOOR_CADENCE=1 runs the floor with --app-cadence: it then wakes as the idle app
// does and only draws its icon, so its idle figures are the cost of those wake-ups alone.
// Each turn also runs the app, and the floor that never shows a window, on a headless sway with
// swaybar as the tray host (bench/WaylandDesktop.h), and reports the app's figures there against
// its own under X; VANTREL_BENCH_WAYLAND=0 leaves that row out. VANTREL_BENCH_THREADS=1 prints
// which threads woke while the window showed and while in the tray.

#include "BenchSupport.h"
#include "WaylandDesktop.h"
#include "XDesktop.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace vantrel;

namespace {

constexpr int startDeadlineMs = 30000;

QString buildPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return bench::pumpUntil(done, timeoutMs);
}

// Lets the event loop sleep for a while (waitFor polls and would keep a core busy).
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

// VANTREL_BENCH_SMAPS=1: where a subject's resident memory lies, by mapped file (anonymous
// memory as one line), largest first, to tell code and libraries from the heap.
void printResidentByMapping(const char *subject, qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = smaps.readAll();
    // VANTREL_BENCH_SMAPS_DIR keeps the whole file too, for a closer look per mapping (dirty
    // against clean pages).
    if (const QString folder = qEnvironmentVariable("VANTREL_BENCH_SMAPS_DIR"); !folder.isEmpty()) {
        QFile copy(QStringLiteral("%1/%2-%3.smaps").arg(folder, QString::fromLatin1(subject)).arg(pid));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text);
    }
    std::map<QByteArray, qint64> byName;
    QByteArray name;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            name = fields.size() >= 6 ? fields.at(5) : QByteArray("[anon]");
        else if (line.startsWith("Rss:"))
            byName[name] += fields.value(1).toLongLong();
    }
    std::vector<std::pair<qint64, QByteArray>> sorted;
    for (const auto &[file, kib] : byName)
        sorted.emplace_back(kib, file);
    std::sort(sorted.rbegin(), sorted.rend());
    fprintf(stderr, "  %s resident by mapping (KiB):\n", subject);
    for (size_t i = 0; i < sorted.size() && i < 40; ++i)
        fprintf(stderr, "    %7lld %s\n", static_cast<long long>(sorted[i].first), sorted[i].second.constData());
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
        process.setArguments({ QStringLiteral("--port"), QStringLiteral("0") });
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

// VANTREL_BENCH_SOUND_SERVER=1: a sound server as on a user's desktop (a PulseAudio daemon of
// the bench's own with a microphone), its socket where the subjects' runtime folder has it; the
// path the app takes differs with one (it lists the inputs and hears of their changes).
class SoundServer
{
public:
    // The socket, empty when none is wanted or the daemon did not start.
    static QString socket()
    {
        static SoundServer server;
        return server.m_socket;
    }
    ~SoundServer()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
    }

private:
    SoundServer()
    {
        if (qEnvironmentVariableIntValue("VANTREL_BENCH_SOUND_SERVER") != 1)
            return;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("pulseaudio"),
            { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket, QStringLiteral("-L"),
                QStringLiteral("module-null-source source_name=mic"), QStringLiteral("-L"),
                QStringLiteral("module-null-sink") });
        if (waitFor([&] { return QFile::exists(socket) || m_daemon.state() == QProcess::NotRunning; }, 10000)
            && QFile::exists(socket))
            m_socket = socket;
        else
            fprintf(stderr, "the sound server did not start:\n%s\n", m_daemon.readAll().constData());
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_socket;
};

// A fresh state folder in local mode on the gateway's port.
QProcessEnvironment appEnvironment(const QTemporaryDir &dir, const Gateway &gateway)
{
    const QString root = dir.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, relative] : std::initializer_list<std::pair<const char *, const char *>> {
             { "HOME", "/home" }, { "XDG_CONFIG_HOME", "/home/.config" }, { "XDG_DATA_HOME", "/home/.local/share" },
             { "XDG_CACHE_HOME", "/home/.cache" }, { "XDG_STATE_HOME", "/home/.local/state" },
             { "VANTREL_STATE_DIR", "/state" }, { "VANTREL_CONFIG_PATH", "/state/vantrel.json" },
             { "VANTREL_LOG_DIR", "/logs" } }) {
        env.insert(QString::fromUtf8(name), root + QString::fromUtf8(relative));
    }
    QDir(root).mkpath(QStringLiteral("home"));
    QDir(root).mkpath(QStringLiteral("state"));
    // A private runtime folder: the single-instance socket lives there, so an app that runs
    // elsewhere for the same user (a test, another benchmark) is not the one answering.
    QDir(root).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    if (const QString sound = SoundServer::socket(); !sound.isEmpty()) {
        QDir(root).mkpath(QStringLiteral("runtime/pulse"));
        QFile::link(sound, root + QStringLiteral("/runtime/pulse/native"));
    }
    const QByteArray port = QByteArray::number(gateway.port);
    QFile config(root + QStringLiteral("/state/vantrel.json"));
    if (config.open(QIODevice::WriteOnly))
        config.write("{\"gateway\":{\"mode\":\"local\",\"port\":" + port
            + ",\"remote\":{\"url\":\"ws://127.0.0.1:" + port + "\"}}}");
    env.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::fromLatin1(port));
    env.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), gateway.token);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Any gateway tool the app runs is the development one, which never reaches systemd.
    env.insert(QStringLiteral("PATH"),
        buildPath(QStringLiteral("tools/devgateway")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
    return env;
}

// CPU time (clock ticks) of the whole process.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; fields count from after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

struct Measurement
{
    std::vector<double> readyMs;
    std::vector<double> readyCpuMs; // the process's own CPU time until ready: less noisy under load
    std::vector<double> readyRssMiB;
    std::vector<double> idleRssMiB;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int envInt(const char *name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// One program under test: the app or the floor, started fresh each time.
struct Subject
{
    const char *name;
    QByteArray readyMarker;
    std::function<void(QProcess &, QTemporaryDir &)> configure;
};

// The app of this build, VANTREL_BENCH_APP's, or the one at `program`.
Subject appSubject(const Gateway &gateway, const QString &program = {})
{
    return { "app", "app ready", [&gateway, program](QProcess &process, QTemporaryDir &dir) {
                process.setProcessEnvironment(appEnvironment(dir, gateway));
                process.setProgram(!program.isEmpty() ? program
                        : qEnvironmentVariableIsSet("VANTREL_BENCH_APP")
                        ? qEnvironmentVariable("VANTREL_BENCH_APP")
                        : buildPath(QStringLiteral("src/Vantrel/Vantrel")));
                // The benchmark owns the gateway: the app attaches and never installs a service.
                process.setArguments({ QStringLiteral("--attach-only") });
            } };
}

Subject floorSubject(const Gateway &gateway)
{
    return { "floor", "floor ready", [&gateway](QProcess &process, QTemporaryDir &dir) {
                // The same environment as the app's, so both find the same (empty) settings.
                process.setProcessEnvironment(appEnvironment(dir, gateway));
                process.setProgram(buildPath(QStringLiteral("bench/vantrel-startup-floor")));
                process.setArguments({ QStringLiteral("ws://127.0.0.1:%1").arg(gateway.port) });
            } };
}

// A started subject; ended (SIGTERM, then kill) when it goes away.
class Running
{
public:
    explicit Running(const Subject &subject, const std::function<void(QProcess &, QTemporaryDir &)> &adjust = {})
        : m_subject(subject)
    {
        m_subject.configure(m_process, m_dir);
        if (adjust)
            adjust(m_process, m_dir);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_output += m_process.readAll(); });
    }
    ~Running()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    void start()
    {
        m_timer.start();
        m_process.start();
    }
    bool isReady() const { return m_readyNs >= 0; }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    // Polled from the event loop; notes the time the ready line arrived.
    void poll()
    {
        if (m_readyNs < 0 && m_output.contains(m_subject.readyMarker))
            m_readyNs = m_timer.nsecsElapsed();
    }
    double readyMs() const { return double(m_readyNs) / 1e6; }
    qint64 pid() const { return m_process.processId(); }
    const QByteArray &output() const { return m_output; }

private:
    Subject m_subject;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QElapsedTimer m_timer;
    qint64 m_readyNs = -1;
};

bool startAndWaitReady(Running &running)
{
    running.start();
    const bool ok = waitFor(
        [&] {
            running.poll();
            return running.isReady() || running.hasEnded();
        },
        startDeadlineMs);
    return ok && running.isReady();
}

// Starts the subject, waits for ready, idles and records the figures; false when it failed.
bool measureOnce(const Subject &subject, int idleMs, Measurement &into)
{
    Running running(subject);
    if (!startAndWaitReady(running)) {
        fprintf(stderr, "%s did not become ready:\n%s\n", subject.name, running.output().constData());
        return false;
    }
    into.readyMs.push_back(running.readyMs());
    into.readyCpuMs.push_back(double(cpuTicks(running.pid())) * 1000.0 / double(sysconf(_SC_CLK_TCK)));
    into.readyRssMiB.push_back(double(residentKiB(running.pid())) / 1024.0);
    idleFor(idleMs);
    into.idleRssMiB.push_back(double(residentKiB(running.pid())) / 1024.0);
    return true;
}

void BM_ColdStartToReady(benchmark::State &state)
{
    Gateway gateway;
    if (!gateway.start()) {
        state.SkipWithError("the development gateway did not start");
        return;
    }
    const int idleMs = envInt("VANTREL_BENCH_IDLE_MS", 3000);
    Measurement app;
    Measurement floor;
    for (auto _ : state) {
        // Floor and app alternate, so both see the same load on the machine.
        if (!measureOnce(floorSubject(gateway), idleMs, floor)) {
            state.SkipWithError("the floor program did not become ready");
            return;
        }
        if (!measureOnce(appSubject(gateway), idleMs, app)) {
            state.SkipWithError("the app did not become ready");
            return;
        }
        state.SetIterationTime(app.readyMs.back() / 1000.0);
    }
    const double appReady = median(app.readyMs);
    const double floorReady = median(floor.readyMs);
    const double appRss = median(app.idleRssMiB);
    const double floorRss = median(floor.idleRssMiB);
    state.counters["ready_min_ms"] = *std::min_element(app.readyMs.begin(), app.readyMs.end());
    state.counters["ready_median_ms"] = appReady;
    state.counters["ready_max_ms"] = *std::max_element(app.readyMs.begin(), app.readyMs.end());
    state.counters["floor_ready_median_ms"] = floorReady;
    state.counters["ready_cpu_median_ms"] = median(app.readyCpuMs);
    state.counters["floor_ready_cpu_median_ms"] = median(floor.readyCpuMs);
    state.counters["ready_ratio"] = appReady / floorReady;
    state.counters["rss_ready_MiB"] = median(app.readyRssMiB);
    state.counters["rss_idle_MiB"] = appRss;
    state.counters["floor_rss_idle_MiB"] = floorRss;
    state.counters["rss_ratio"] = appRss / floorRss;
    fprintf(stderr,
        "\n%-6s %16s %16s %16s %16s\n"
        "%-6s %16.1f %16.1f %16.1f %16.1f\n"
        "%-6s %16.1f %16.1f %16.1f %16.1f\n"
        "%-6s %15.2fx %15.2fx %15.2fx %15.2fx\n\n",
        "", "ready (ms)", "CPU to ready (ms)", "RSS ready (MiB)", "RSS idle (MiB)", //
        "app", appReady, median(app.readyCpuMs), median(app.readyRssMiB), appRss, //
        "floor", floorReady, median(floor.readyCpuMs), median(floor.readyRssMiB), floorRss, //
        "ratio", appReady / floorReady, median(app.readyCpuMs) / median(floor.readyCpuMs),
        median(app.readyRssMiB) / median(floor.readyRssMiB), appRss / floorRss);
}
BENCHMARK(BM_ColdStartToReady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Context switches of every thread: each one is a wake-up, asked for or not.
// Wake-ups of each thread, by thread id, with the thread's name.
std::map<QString, std::pair<QByteArray, qint64>> wakeUpsByThread(qint64 pid)
{
    std::map<QString, std::pair<QByteArray, qint64>> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        auto &[name, count] = threads[task];
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = line.mid(5).trimmed();
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return threads;
}

// The wake-ups since `before`, thread by thread: a thread that ended in between (a pool thread
// that expired) takes its count with it, so a difference of process-wide sums would take its
// whole past off the figure. What a thread did in the window before it ended is not counted.
qint64 wakeUpsSince(qint64 pid, const std::map<QString, std::pair<QByteArray, qint64>> &before)
{
    qint64 total = 0;
    for (const auto &[tid, entry] : wakeUpsByThread(pid)) {
        const auto earlier = before.find(tid);
        total += entry.second - (earlier == before.end() ? 0 : earlier->second.second);
    }
    return total;
}

void BM_IdleCost(benchmark::State &state)
{
    Gateway gateway;
    if (!gateway.start()) {
        state.SkipWithError("the development gateway did not start");
        return;
    }
    const int settleMs = envInt("VANTREL_BENCH_IDLE_SETTLE_MS", 5000);
    const int windowS = envInt("VANTREL_BENCH_IDLE_WINDOW_S", 60);
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        Running app(appSubject(gateway));
        Running floor(floorSubject(gateway));
        if (!startAndWaitReady(floor) || !startAndWaitReady(app)) {
            fprintf(stderr, "not ready:\n%s\n%s\n", app.output().constData(), floor.output().constData());
            state.SkipWithError("a program did not become ready");
            return;
        }
        idleFor(settleMs);
        // The two are sampled over the same window; this process sleeps in between.
        const qint64 appCpu = cpuTicks(app.pid()), floorCpu = cpuTicks(floor.pid());
        const auto appWakes = wakeUpsByThread(app.pid());
        const auto floorWakes = wakeUpsByThread(floor.pid());
        QElapsedTimer window;
        window.start();
        idleFor(windowS * 1000);
        const double seconds = double(window.nsecsElapsed()) / 1e9;
        const double appShare = 100.0 * double(cpuTicks(app.pid()) - appCpu) / ticksPerSecond / seconds;
        const double floorShare = 100.0 * double(cpuTicks(floor.pid()) - floorCpu) / ticksPerSecond / seconds;
        const double appRate = double(wakeUpsSince(app.pid(), appWakes)) / seconds;
        const double floorRate = double(wakeUpsSince(floor.pid(), floorWakes)) / seconds;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = appShare;
        state.counters["wakeups_per_s"] = appRate;
        state.counters["floor_cpu_percent"] = floorShare;
        state.counters["floor_wakeups_per_s"] = floorRate;
        fprintf(stderr,
            "\nidle over %.0f s: app %.3f %% of a core, %.2f wake-ups/s; floor %.3f %%, %.2f wake-ups/s\n\n", seconds,
            appShare, appRate, floorShare, floorRate);
    }
}
BENCHMARK(BM_IdleCost)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A signed-in, onboarded profile: the account's identity in the app's defaults and its token in
// the desktop's keyring, so the first window is the main one. The token is stored as the app
// keeps it, a pair with its write's mark in a slot the defaults name. The slot's name belongs to
// the profile's defaults file, so each turn's fresh profile gets its own (a slot of another name
// would be moved into the profile's own by the first run and gone for the profiles after it).
constexpr const char *profileEmail = "bench@example.invalid";
constexpr const char *profileWrite = "bench";

// Into the keyring of the session bus this process reaches first (DBUS_SESSION_BUS_ADDRESS).
bool storeBenchToken(const QString &account)
{
    if (!dynamic_cast<SecretServiceKeychainBackend *>(KeychainBackend::shared().get()))
        KeychainBackend::setShared(std::make_shared<SecretServiceKeychainBackend>());
    // A base app from before the pairs reads the older item; this build, with a slot named in the
    // defaults, reads only the slot and leaves that item alone.
    if (qEnvironmentVariableIsSet("VANTREL_BENCH_BASE_APP")
        && !bench::runTask(GenericPasswordKeychainStore::saveString(
            QStringLiteral("bench-id-token"), AuthStore::keychainService, AuthStore::idTokenAccount)))
        return false;
    return bench::runTask(GenericPasswordKeychainStore::saveData(
        AuthStore::encodeTokenPair(QStringLiteral("bench-id-token"), std::nullopt, QString::fromLatin1(profileWrite)),
        AuthStore::keychainService, account, KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly));
}

bool storeBenchToken(const bench::XDesktop &desktop, const QString &account)
{
    if (!desktop.hasKeyring())
        return false;
    // This process has not talked to a session bus yet: the first connection goes to the desktop's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress().toUtf8());
    return storeBenchToken(account);
}

// This process is bound to the X desktop's bus: a copy of it, run on the Wayland desktop as its
// user, stores the token there (main's --store-bench-token).
bool storeBenchToken(const bench::WaylandDesktop &desktop, const QString &account)
{
    return desktop.runAsUser(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--store-bench-token"), account }, startDeadlineMs);
}

QString profileDefaultsPath(const QTemporaryDir &dir)
{
    return dir.path() + QStringLiteral("/home/.config/Vantrel/") + QLatin1String(UserDefaults::standardSuiteName)
        + QStringLiteral(".json");
}

// The profile's defaults; its token goes into the keyring through `storeToken`.
bool writeOnboardedProfile(const QTemporaryDir &dir, const std::function<bool(const QString &)> &storeToken)
{
    UserDefaults defaults(profileDefaultsPath(dir));
    const QString slot = AuthStore::tokenPairAccount(1, defaults.filePath());
    defaults.setString(AuthStore::emailDefaultsKey, QString::fromLatin1(profileEmail));
    defaults.setString(AuthStore::uidDefaultsKey, QStringLiteral("bench-uid"));
    defaults.setString(AuthStore::tokenPairDefaultsKey, slot);
    defaults.setString(AuthStore::tokenPairWriteDefaultsKey, QString::fromLatin1(profileWrite));
    defaults.setBool(AppDefaultsKeys::onboardingSeen, true);
    return storeToken(slot);
}

struct DesktopMeasurement
{
    std::vector<double> readyMs;
    std::vector<double> readyRssMiB;
    std::vector<double> windowRssMiB;
    std::vector<double> windowCpuPercent;
    std::vector<double> windowWakeUps;
    std::vector<double> closedRssMiB;
    std::vector<double> idleCpuPercent;
    std::vector<double> idleWakeUps;
};

struct DesktopTimes
{
    int windowMs = envInt("VANTREL_BENCH_WINDOW_MS", 10000);
    int windowIdleS = envInt("VANTREL_BENCH_WINDOW_IDLE_S", 20);
    int closedS = envInt("VANTREL_BENCH_CLOSED_S", 20);
    int idleS = envInt("VANTREL_BENCH_IDLE_WINDOW_S", 60);
};

// VANTREL_BENCH_THREADS=1: which threads woke over a phase, to find the source of the wake-ups.
void printThreadWakeUps(const char *subject, const char *seat, const char *phase, qint64 pid,
    const std::map<QString, std::pair<QByteArray, qint64>> &before, double seconds)
{
    if (qEnvironmentVariableIntValue("VANTREL_BENCH_THREADS") != 1)
        return;
    for (const auto &[tid, entry] : wakeUpsByThread(pid)) {
        const auto earlier = before.find(tid);
        const qint64 delta = entry.second - (earlier == before.end() ? 0 : earlier->second.second);
        if (delta > 0)
            fprintf(stderr, "  %s on %s, %s: thread %s (%s) %.2f wake-ups/s\n", subject, seat, phase, qPrintable(tid),
                entry.first.constData(), double(delta) / seconds);
    }
}

// Where a subject runs: the X desktop or the Wayland one, seen the same way by a turn.
struct Seat
{
    struct Window
    {
        qint64 id = 0;
        QString title;
    };
    const char *name;
    // Puts the configured process on the desktop: its environment, and its user.
    std::function<void(QProcess &, QTemporaryDir &)> place;
    // Stores the bench account's token under this name in the desktop's keyring.
    std::function<bool(const QString &)> storeToken;
    std::function<std::vector<Window>(qint64 pid)> windowsOf;
    std::function<void(const Window &)> close;
};

Seat xSeat(const bench::XDesktop &desktop)
{
    return { "X",
        [&desktop](QProcess &process, QTemporaryDir &) {
            QProcessEnvironment env = process.processEnvironment();
            const QProcessEnvironment desktopEnv = desktop.environment();
            for (const QString &name : { QStringLiteral("DISPLAY"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("QT_QPA_PLATFORM") })
                env.insert(name, desktopEnv.value(name));
            env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
            process.setProcessEnvironment(env);
        },
        [&desktop](const QString &account) { return storeBenchToken(desktop, account); },
        [&desktop](qint64 pid) {
            std::vector<Seat::Window> windows;
            for (xcb_window_t window : desktop.windowsOf(pid))
                windows.push_back({ qint64(window), desktop.title(window) });
            return windows;
        },
        [&desktop](const Seat::Window &window) { desktop.close(xcb_window_t(window.id)); } };
}

Seat waylandSeat(const bench::WaylandDesktop &desktop)
{
    return { "Wayland",
        [&desktop](QProcess &process, QTemporaryDir &dir) {
            QProcessEnvironment env = process.processEnvironment();
            const QProcessEnvironment desktopEnv = desktop.environment();
            for (const QString &name : { QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("QT_QPA_PLATFORM"),
                     QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("XDG_CURRENT_DESKTOP") })
                env.insert(name, desktopEnv.value(name));
            env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
            env.remove(QStringLiteral("DISPLAY"));
            process.setProcessEnvironment(env);
            // The app runs its keyring helper from its own folder: a copy of the app needs one beside it.
            const QFileInfo program(process.program());
            if (program.fileName() == QLatin1String("Vantrel"))
                desktop.runnable(program.dir().filePath(QStringLiteral("vantrel-keyring")));
            process.setProgram(desktop.runnable(process.program()));
            desktop.prepare(process, dir.path());
        },
        [&desktop](const QString &account) { return storeBenchToken(desktop, account); },
        [&desktop](qint64 pid) {
            std::vector<Seat::Window> windows;
            for (const bench::WaylandDesktop::Window &window : desktop.windowsOf(pid))
                windows.push_back({ window.id, window.title });
            return windows;
        },
        [&desktop](const Seat::Window &window) {
            desktop.close({ window.id, window.title });
        } };
}

// One turn of a subject on the desktop: ready, first window, closed, idle in the tray.
// `window`: the floor shows a window and closes it as the app does; without, it never shows one
// (a tray program's least memory).
bool measureOnDesktop(const Subject &subject, const Seat &seat, bool app, const DesktopTimes &times,
    DesktopMeasurement &into, bool window = true)
{
    Running running(subject, [&](QProcess &process, QTemporaryDir &dir) {
        if (app) {
            if (!writeOnboardedProfile(dir, seat.storeToken))
                fprintf(stderr, "the bench token was not stored: %s starts signed out\n", subject.name);
        } else if (window) {
            QStringList arguments = process.arguments() << QStringLiteral("--window");
            if (qEnvironmentVariableIntValue("VANTREL_BENCH_FLOOR_CADENCE") == 1)
                arguments << QStringLiteral("--app-cadence");
            process.setArguments(arguments);
        }
        seat.place(process, dir);
    });
    if (!startAndWaitReady(running)) {
        fprintf(stderr, "%s did not become ready:\n%s\n", subject.name, running.output().constData());
        return false;
    }
    const qint64 pid = running.pid();
    into.readyMs.push_back(running.readyMs());
    into.readyRssMiB.push_back(double(residentKiB(pid)) / 1024.0);

    if (!window) {
        idleFor(times.windowMs + times.closedS * 1000);
        into.closedRssMiB.push_back(double(residentKiB(pid)) / 1024.0);
        if (qEnvironmentVariableIntValue("VANTREL_BENCH_SMAPS") == 1)
            printResidentByMapping(subject.name, pid);
        return !running.hasEnded();
    }
    if (!waitFor([&] { return !seat.windowsOf(pid).empty(); }, startDeadlineMs)) {
        fprintf(stderr, "%s opened no window:\n%s\n", subject.name, running.output().constData());
        return false;
    }
    // Signed in and onboarded, the app opens its main window, titled "Vantrel"; onboarding's
    // window means the profile or the keyring did not take, and its figures are not wanted.
    if (app) {
        for (const Seat::Window &window : seat.windowsOf(pid)) {
            if (window.title != QLatin1String("Vantrel")) {
                fprintf(stderr, "the app opened \"%s\", not its main window: it is not signed in:\n%s\n",
                    qPrintable(window.title), running.output().constData());
                return false;
            }
        }
    }
    idleFor(times.windowMs);
    into.windowRssMiB.push_back(double(residentKiB(pid)) / 1024.0);
    // The first window shown with nothing typed: the app's main window opens on its home view.
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    {
        const qint64 cpu = cpuTicks(pid);
        const auto threadsBefore = wakeUpsByThread(pid);
        QElapsedTimer shown;
        shown.start();
        idleFor(times.windowIdleS * 1000);
        const double seconds = double(shown.nsecsElapsed()) / 1e9;
        into.windowCpuPercent.push_back(100.0 * double(cpuTicks(pid) - cpu) / ticksPerSecond / seconds);
        into.windowWakeUps.push_back(double(wakeUpsSince(pid, threadsBefore)) / seconds);
        printThreadWakeUps(subject.name, seat.name, "window shown", pid, threadsBefore, seconds);
    }
    for (const Seat::Window &window : seat.windowsOf(pid))
        seat.close(window);
    if (!waitFor([&] { return seat.windowsOf(pid).empty(); }, startDeadlineMs)) {
        fprintf(stderr, "%s kept its window open\n", subject.name);
        return false;
    }
    idleFor(times.closedS * 1000);
    into.closedRssMiB.push_back(double(residentKiB(pid)) / 1024.0);
    if (qEnvironmentVariableIntValue("VANTREL_BENCH_SMAPS") == 1)
        printResidentByMapping(subject.name, pid);

    const qint64 cpu = cpuTicks(pid);
    const auto threadsBefore = wakeUpsByThread(pid);
    QElapsedTimer idleClock;
    idleClock.start();
    idleFor(times.idleS * 1000);
    const double seconds = double(idleClock.nsecsElapsed()) / 1e9;
    printThreadWakeUps(subject.name, seat.name, "in the tray", pid, threadsBefore, seconds);
    into.idleCpuPercent.push_back(100.0 * double(cpuTicks(pid) - cpu) / ticksPerSecond / seconds);
    into.idleWakeUps.push_back(double(wakeUpsSince(pid, threadsBefore)) / seconds);
    return !running.hasEnded();
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

void BM_Desktop(benchmark::State &state)
{
    bench::XDesktop desktop;
    if (!desktop.ok()) {
        state.SkipWithError(qPrintable(desktop.error()));
        return;
    }
    // Signed out, the app would show onboarding and every figure would be onboarding's.
    if (!storeBenchToken(desktop, AuthStore::tokenPairAccount1)) {
        state.SkipWithError("no login keyring on the desktop's bus: the app would start signed out");
        return;
    }
    // The Wayland row: the same app on sway in the same run (VANTREL_BENCH_WAYLAND=0 leaves it out;
    // where sway cannot run, the X figures are still taken and the reason is printed).
    std::unique_ptr<bench::WaylandDesktop> wayland;
    QString noWayland = QStringLiteral("VANTREL_BENCH_WAYLAND=0");
    if (envInt("VANTREL_BENCH_WAYLAND", 1) != 0) {
        wayland = std::make_unique<bench::WaylandDesktop>();
        if (!wayland->ok()) {
            noWayland = wayland->error();
            wayland.reset();
        } else if (!storeBenchToken(*wayland, AuthStore::tokenPairAccount1)) {
            state.SkipWithError("no login keyring on the Wayland desktop's bus: the app would start signed out");
            return;
        }
    }
    Gateway gateway;
    if (!gateway.start()) {
        state.SkipWithError("the development gateway did not start");
        return;
    }
    const Seat x = xSeat(desktop);
    const Seat onWayland = wayland ? waylandSeat(*wayland) : Seat {};
    const DesktopTimes times;
    DesktopMeasurement app;
    DesktopMeasurement base;
    const QString baseApp = qEnvironmentVariable("VANTREL_BENCH_BASE_APP");
    DesktopMeasurement floor;
    DesktopMeasurement windowless;
    DesktopMeasurement waylandApp;
    DesktopMeasurement waylandWindowless;
    const QByteArray loadBefore = loadAverage();
    const int turns = std::max(1, envInt("VANTREL_BENCH_RUNS", 3));
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn) {
            struct Step
            {
                const char *what;
                Subject subject;
                const Seat &seat;
                bool isApp;
                DesktopMeasurement &into;
                bool window;
            };
            std::vector<Step> steps {
                { "the floor", floorSubject(gateway), x, false, floor, true },
                { "the app", appSubject(gateway), x, true, app, true },
            };
            if (!baseApp.isEmpty())
                steps.push_back({ "the base app", appSubject(gateway, baseApp), x, true, base, true });
            steps.push_back({ "the windowless floor", floorSubject(gateway), x, false, windowless, false });
            if (wayland) {
                steps.push_back({ "the app on Wayland", appSubject(gateway), onWayland, true, waylandApp, true });
                steps.push_back({ "the windowless floor on Wayland", floorSubject(gateway), onWayland, false,
                    waylandWindowless, false });
            }
            const QByteArray load = loadAverage();
            for (const Step &step : steps) {
                if (!measureOnDesktop(step.subject, step.seat, step.isApp, times, step.into, step.window)) {
                    state.SkipWithError(
                        qPrintable(QStringLiteral("%1 failed on the desktop").arg(QLatin1String(step.what))));
                    return;
                }
            }
            // Each turn's own figures, with the machine's load, to see how far the medians spread.
            fprintf(stderr, "turn %d, load %s\n", turn + 1, load.constData());
            for (const Step &step : steps) {
                const DesktopMeasurement &m = step.into;
                fprintf(stderr, "  %-32s ready %7.1f ms, tray RSS %6.2f MiB", step.what, m.readyMs.back(),
                    m.closedRssMiB.back());
                if (step.window)
                    fprintf(stderr, ", window %.3f %% %.2f/s, idle %.3f %% %.2f/s", m.windowCpuPercent.back(),
                        m.windowWakeUps.back(), m.idleCpuPercent.back(), m.idleWakeUps.back());
                fprintf(stderr, "\n");
            }
        }
        state.SetIterationTime(median(app.readyMs) / 1000.0);
    }
    struct Row
    {
        const char *name;
        std::vector<double> DesktopMeasurement::*values;
        const char *counter;
    };
    const Row rows[] = {
        { "ready (ms)", &DesktopMeasurement::readyMs, "ready_ms" },
        { "RSS at ready (MiB)", &DesktopMeasurement::readyRssMiB, "rss_ready_MiB" },
        { "RSS window open (MiB)", &DesktopMeasurement::windowRssMiB, "rss_window_MiB" },
        { "window CPU (% of a core)", &DesktopMeasurement::windowCpuPercent, "window_cpu_percent" },
        { "window wake-ups (/s)", &DesktopMeasurement::windowWakeUps, "window_wakeups_per_s" },
        { "RSS tray only (MiB)", &DesktopMeasurement::closedRssMiB, "rss_tray_MiB" },
        { "idle CPU (% of a core)", &DesktopMeasurement::idleCpuPercent, "idle_cpu_percent" },
        { "idle wake-ups (/s)", &DesktopMeasurement::idleWakeUps, "idle_wakeups_per_s" },
    };
    fprintf(stderr, "\nmedians of %zu turns; window %d ms, tray-only after %d s, idle over %d s\n", app.readyMs.size(),
        times.windowMs, times.closedS, times.idleS);
    fprintf(stderr, "%-24s %10s %10s %8s\n", "X", "app", "floor", "ratio");
    for (const Row &row : rows) {
        const double a = median(app.*row.values);
        const double f = median(floor.*row.values);
        fprintf(stderr, "%-24s %10.3f %10.3f %7.2fx\n", row.name, a, f, f > 0 ? a / f : 0.0);
        state.counters[row.counter] = a;
        state.counters[std::string("floor_") + row.counter] = f;
    }
    // How far the turns spread: lowest and highest of each figure.
    const auto range = [](const std::vector<double> &values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return values.empty() ? QStringLiteral("-")
                              : QStringLiteral("%1-%2").arg(*low, 0, 'f', 2).arg(*high, 0, 'f', 2);
    };
    fprintf(
        stderr, "\n%-24s %19s %19s%s\n", "X, ranges", "app", "floor", baseApp.isEmpty() ? "" : "           base app");
    for (const Row &row : rows)
        fprintf(stderr, "%-24s %19s %19s %19s\n", row.name, qPrintable(range(app.*row.values)),
            qPrintable(range(floor.*row.values)), baseApp.isEmpty() ? "" : qPrintable(range(base.*row.values)));
    if (!baseApp.isEmpty()) {
        // The base app beside this one and the floor, turn for turn in the same run.
        fprintf(stderr, "\n%-24s %10s %10s %10s %8s %8s\n", "X, base app", "app", "base", "floor", "app/fl", "base/fl");
        for (const Row &row : rows) {
            const double a = median(app.*row.values);
            const double b = median(base.*row.values);
            const double f = median(floor.*row.values);
            fprintf(stderr, "%-24s %10.3f %10.3f %10.3f %7.2fx %7.2fx\n", row.name, a, b, f, f > 0 ? a / f : 0.0,
                f > 0 ? b / f : 0.0);
            state.counters[std::string("base_") + row.counter] = b;
        }
    }
    // A floor that showed and closed a window keeps some of it; one that never showed one is the
    // least a tray program holds.
    const double trayOnly = median(app.closedRssMiB);
    const double neverShown = median(windowless.closedRssMiB);
    fprintf(stderr, "%-24s %10.3f %10.3f %7.2fx\n", "RSS tray, floor no window", trayOnly, neverShown,
        neverShown > 0 ? trayOnly / neverShown : 0.0);
    state.counters["floor_nowindow_rss_tray_MiB"] = neverShown;
    if (wayland) {
        // The same app on sway against itself under X, turn for turn in the same run.
        fprintf(stderr, "\n%-24s %10s %10s %8s\n", "Wayland (sway)", "app", "app on X", "ratio");
        for (const Row &row : rows) {
            const double w = median(waylandApp.*row.values);
            const double a = median(app.*row.values);
            fprintf(stderr, "%-24s %10.3f %10.3f %7.2fx\n", row.name, w, a, a > 0 ? w / a : 0.0);
            state.counters[std::string("wayland_") + row.counter] = w;
        }
        const double floorWayland = median(waylandWindowless.closedRssMiB);
        fprintf(stderr, "%-24s %10.3f %10.3f %7.2fx\n", "RSS tray, floor no window", floorWayland, neverShown,
            neverShown > 0 ? floorWayland / neverShown : 0.0);
        state.counters["wayland_floor_nowindow_rss_tray_MiB"] = floorWayland;
    } else {
        fprintf(stderr, "\nno Wayland row: %s\n", qPrintable(noWayland));
    }
    fprintf(stderr, "load average before: %s, after: %s\n\n", loadBefore.constData(), loadAverage().constData());
}
BENCHMARK(BM_Desktop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Run by BM_Desktop on the Wayland desktop, as its user, to fill that desktop's keyring.
    if (argc == 3 && qstrcmp(argv[1], "--store-bench-token") == 0)
        return storeBenchToken(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
