// The SSH control tunnel: the real OpenSSH client against a real sshd on loopback, the
// development gateway reached through the tunnel, and the manager's reuse, adoption,
// restart and single-flight rules; logins made slow by a relay in front of sshd.
#include "DevGateway.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Remote/RemotePortTunnel.h"
#include "Vantrel/Remote/SSHControlTunnelManager.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Platform/ProcessRunner.h"

#include "MissingTool.h"
#include "SlowRelay.h"
#include "SshdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <csignal>

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::test::failureOf;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

struct TransportFailure
{
    QString domain;
    int code = 0;
    QString text;
};

std::optional<TransportFailure> transportFailure(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const GatewayTransportError &e) {
        return TransportFailure { e.domain(), e.code(), e.message() };
    } catch (...) {
    }
    return std::nullopt;
}

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Settings the way the connection settings read them: defaults, environment, configuration.
struct Settings
{
    QVariantMap defaults;
    QProcessEnvironment environment;
    std::optional<AnyCodable::Object> config;

    ToolContext context() const
    {
        ToolContext context;
        context.home = QStringLiteral("/nonexistent-home");
        context.environment = environment;
        context.defaults = std::make_shared<MapDefaultsReader>(defaults);
        const auto root = config;
        context.loadConfig = [root] { return root; };
        return context;
    }
};

Settings remoteSettings(const QString &target, const QString &identity, int gatewayPort)
{
    Settings s;
    s.defaults.insert(QStringLiteral("vantrel.connectionMode"), QStringLiteral("remote"));
    s.defaults.insert(QStringLiteral("vantrel.remoteTarget"), target);
    s.defaults.insert(QStringLiteral("vantrel.remoteIdentity"), identity);
    s.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(gatewayPort));
    return s;
}

AnyCodable::Object remoteUrlConfig(const QString &url)
{
    return { { QStringLiteral("gateway"),
        AnyCodable::Object { { QStringLiteral("remote"), AnyCodable::Object { { QStringLiteral("url"), url } } } } } };
}

class TunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PortGuardian::Options options;
        options.recordsPath = isolated.path(QStringLiteral("port-guard.json"));
        guardian = std::make_unique<PortGuardian>(options);
        scopedGuardian.emplace(*guardian);
    }

    std::unique_ptr<test::SshdServer> startSshd()
    {
        QString whyNot;
        auto server = test::SshdServer::start(&whyNot);
        if (!server)
            whyNot_ = whyNot;
        return server;
    }

    RemotePortTunnel::Options tunnelOptions(const QString &program) const
    {
        RemotePortTunnel::Options options;
        options.sshProgram = program;
        const Settings current = settings;
        options.context = [current] { return current.context(); };
        options.portGuardian = guardian.get();
        return options;
    }

    SSHControlTunnelManager::Dependencies managerDeps(const QString &program)
    {
        SSHControlTunnelManager::Dependencies deps;
        deps.context = [this] { return settings.context(); };
        deps.tunnel = tunnelOptions(program);
        deps.tunnel.context = deps.context;
        deps.restartBackoff = 300ms;
        return deps;
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<PortGuardian> guardian;
    std::optional<SharedInstance<PortGuardian>::Scoped> scopedGuardian;
    Settings settings;
    QString whyNot_;
};

// The system's runner, with lsof swapped for a stand-in that is missing or fails: the listener
// check cannot run, the way it cannot where lsof is not installed or not allowed to look.
class LsofStandInRunner : public ProcessRunner
{
public:
    explicit LsofStandInRunner(QString program)
        : m_program(std::move(program))
    {
    }
    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override
    {
        if (QFileInfo(spec.program).fileName() == QLatin1String("lsof"))
            spec.program = m_program;
        const ProcessOutcome outcome = co_await ProcessRunner::system().run(std::move(spec));
        co_return outcome;
    }

private:
    QString m_program;
};

// A creation that starts ssh may take the tunnel's whole login limit; the tests wait that and
// half a minute more (a loaded machine starts a stand-in's python3 slowly).
constexpr int creationLimitMs = int(sshLoginLimit.count()) + 30000;

// As failureOf(), with a time limit of the test's choosing.
template<typename T> std::exception_ptr failureWithin(QCoro::Task<T> &&task, int timeoutMs = creationLimitMs)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Lines of a file (the ssh starts a counting wrapper noted).
int lineCount(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

#define REQUIRE_SSHD(server)                                                                                           \
    auto server = startSshd();                                                                                         \
    if (!server)                                                                                                       \
        VANTREL_MISSING_TOOL() << whyNot_.toStdString();

} // namespace

TEST(RemotePortTunnelArguments, FollowTheTargetAndIdentity)
{
    const QStringList common { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
        QStringLiteral("ExitOnForwardFailure=yes"), QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"), QStringLiteral("UpdateHostKeys=yes"),
        QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"), QStringLiteral("-o"),
        QStringLiteral("ServerAliveCountMax=3"), QStringLiteral("-o"), QStringLiteral("TCPKeepAlive=yes"),
        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=20"), QStringLiteral("-N"), QStringLiteral("-L"),
        QStringLiteral("18789:127.0.0.1:19000") };
    struct Case
    {
        QString target;
        QString identity;
        QStringList tail;
    };
    const Case cases[] = {
        { QStringLiteral("alice@gw.example"), QStringLiteral(" /keys/id "),
            { QStringLiteral("-p"), QStringLiteral("22"), QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                QStringLiteral("-i"), QStringLiteral("/keys/id"), QStringLiteral("--"),
                QStringLiteral("alice@gw.example") } },
        { QStringLiteral("gw.example:2222"), QStringLiteral("   "),
            { QStringLiteral("-p"), QStringLiteral("2222"), QStringLiteral("--"), QStringLiteral("gw.example") } },
        // An identity that looks like an option stays the value of -i.
        { QStringLiteral("bob@10.0.0.2"), QStringLiteral("-oProxyCommand=x"),
            { QStringLiteral("-p"), QStringLiteral("22"), QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                QStringLiteral("-i"), QStringLiteral("-oProxyCommand=x"), QStringLiteral("--"),
                QStringLiteral("bob@10.0.0.2") } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemotePortTunnel::forwardArguments(c.target, c.identity, 18789, 19000), common + c.tail)
            << c.target.toStdString();
    // Hosts and users that would read as options, or carry blanks, give no command at all.
    for (const QString &bad : { QStringLiteral("-oProxyCommand=x"), QStringLiteral("-x@host"),
             QStringLiteral("user@-oProxyCommand=x"), QStringLiteral("a b@host"), QString() })
        EXPECT_TRUE(RemotePortTunnel::forwardArguments(bad, QString(), 1, 2).isEmpty()) << bad.toStdString();
}

TEST(RemotePortTunnelPorts, PreferredBusyRandomAndOverride)
{
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    const quint16 taken = busy.serverPort();
    const auto failure = [&] {
        try {
            RemotePortTunnel::findPort(taken, false);
        } catch (...) {
            return transportFailure(std::current_exception());
        }
        return std::optional<TransportFailure>();
    }();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, QStringLiteral("RemotePortTunnel"));
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->text, QStringLiteral("Local port %1 is unavailable").arg(taken));

    const quint16 random = RemotePortTunnel::findPort(taken, true);
    EXPECT_NE(random, taken);
    EXPECT_GT(random, 0);
    EXPECT_GT(RemotePortTunnel::findPort(std::nullopt, false), 0);

    // Taken on ::1 only (where this machine has IPv6): still unavailable.
    QTcpServer busy6;
    if (busy6.listen(QHostAddress::LocalHostIPv6, 0)) {
        const quint16 port6 = busy6.serverPort();
        EXPECT_FALSE(RemotePortTunnel::canBindIPv6(port6));
        EXPECT_ANY_THROW(RemotePortTunnel::findPort(port6, false));
    }

    struct Case
    {
        QString sshHost;
        QString url;
        std::optional<int> port;
    };
    const Case cases[] = {
        { QStringLiteral("gw"), QStringLiteral("ws://GW.tailnet.example:19001"), 19001 },
        { QStringLiteral("gw.lan"), QStringLiteral(" wss://gw.other.example:443 "), 443 },
        { QStringLiteral("127.0.0.1"), QStringLiteral("ws://127.0.0.1:19002"), 19002 },
        { QStringLiteral("gw"), QStringLiteral("ws://gw.example"), std::nullopt },
        { QStringLiteral("gw"), QStringLiteral("ws://other.example:19001"), std::nullopt },
        { QStringLiteral("10.0.0.1"), QStringLiteral("ws://10.0.0.2:19001"), std::nullopt },
        { QStringLiteral("gw"), QStringLiteral("   "), std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemotePortTunnel::resolveRemotePortOverride(c.sshHost, remoteUrlConfig(c.url)), c.port)
            << c.sshHost.toStdString() << " " << c.url.toStdString();
    EXPECT_EQ(RemotePortTunnel::resolveRemotePortOverride(QStringLiteral("gw"), std::nullopt), std::nullopt);
}

TEST_F(TunnelTest, NotInRemoteModeStartsNothing)
{
    // The program does not exist: a start attempt would fail with code 1, not 3.
    const QString missing = isolated.path(QStringLiteral("no-ssh"));
    const QString modes[] = { QStringLiteral("local"), QStringLiteral("cloud"), QStringLiteral("unconfigured") };
    for (const QString &mode : modes) {
        settings = remoteSettings(QStringLiteral("me@host"), QString(), 18789);
        settings.defaults.insert(QStringLiteral("vantrel.connectionMode"), mode);
        const auto failure = transportFailure(
            failureOf(RemotePortTunnel::create(18789, std::nullopt, true, true, tunnelOptions(missing))));
        ASSERT_TRUE(failure) << mode.toStdString();
        EXPECT_EQ(failure->code, 3);
        EXPECT_EQ(failure->text, QStringLiteral("Remote mode is not configured"));
        SSHControlTunnelManager manager(managerDeps(missing));
        const auto refused = transportFailure(failureWithin(manager.ensureControlTunnel()));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->domain, QStringLiteral("RemoteTunnel"));
        EXPECT_EQ(refused->text, QStringLiteral("Remote mode is not enabled"));
    }
    for (const QString &target : { QString(), QStringLiteral("   "), QStringLiteral("-oProxyCommand=sh") }) {
        settings = remoteSettings(target, QString(), 18789);
        const auto failure = transportFailure(
            failureOf(RemotePortTunnel::create(18789, std::nullopt, true, true, tunnelOptions(missing))));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, 3) << target.toStdString();
    }
}

TEST_F(TunnelTest, InvalidGatewayPortFailsEnsureAndReportsNoTunnel)
{
    settings = remoteSettings(QStringLiteral("me@host"), QString(), 70000);
    SSHControlTunnelManager manager(managerDeps(isolated.path(QStringLiteral("no-ssh"))));
    const auto failure = transportFailure(failureWithin(manager.ensureControlTunnel()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, QStringLiteral("Invalid gateway port 70000"));
    const auto running = runTask(manager.controlTunnelPortIfRunning());
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
}

// ssh that cannot act on cue from a real server: one that exits at once, one that never
// listens, one that listens once and then goes deaf. Scripts stand in for it.
TEST_F(TunnelTest, SshThatExitsAtOnceNeverListensOrGoesDeaf)
{
    const QString quiet = isolated.path(QStringLiteral("ssh-quiet"));
    ASSERT_TRUE(test::writeScript(quiet, "exit 255\n"));
    const QString talking = isolated.path(QStringLiteral("ssh-talking"));
    ASSERT_TRUE(test::writeScript(talking, "echo '  Permission denied (publickey).  ' >&2\nexit 255\n"));
    const int port = test::freeLoopbackPort();
    settings = remoteSettings(QStringLiteral("me@127.0.0.1"), QString(), port);

    auto options = tunnelOptions(quiet);
    auto failure = transportFailure(failureWithin(RemotePortTunnel::create(port, port, false, false, options)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 4);
    EXPECT_EQ(failure->text, QStringLiteral("ssh tunnel exited immediately"));
    options.sshProgram = talking;
    failure = transportFailure(failureWithin(RemotePortTunnel::create(port, port, false, false, options)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, QStringLiteral("ssh tunnel failed: Permission denied (publickey)."));
    EXPECT_TRUE(guardian->records().isEmpty());

    // Runs and never forwards: given up at the login limit (the limit under test), with the
    // reason, and stopped.
    const QString silent = isolated.path(QStringLiteral("ssh-silent"));
    const QString silentPid = isolated.path(QStringLiteral("silent.pid"));
    ASSERT_TRUE(test::writeScript(silent,
        "echo $$ > '" + silentPid.toUtf8() + "'\necho 'debug1: still authenticating' >&2\nexec " + test::endsWithTest()
            + "sleep 600\n"));
    options.sshProgram = silent;
    options.loginLimit = 1500ms;
    failure = transportFailure(failureWithin(RemotePortTunnel::create(port, port, false, false, options)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 4);
    EXPECT_EQ(failure->text,
        QStringLiteral("ssh tunnel failed: login took longer than 1.5 s (debug1: still authenticating)"));
    QFile pidFile(silentPid);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(waitUntil([pid = pidFile.readAll().trimmed().toLongLong()] { return !processAlive(pid); }));
    EXPECT_TRUE(guardian->records().isEmpty());

    // Forwards once (the readiness check), then closes its port and keeps running: the manager
    // replaces it through a restart.
    const QString deaf = isolated.path(QStringLiteral("ssh-deaf"));
    const QString launches = isolated.path(QStringLiteral("launches"));
    ASSERT_TRUE(test::writeScript(deaf,
        "echo x >> '" + launches.toUtf8()
            + "'\n"
              "exec "
            + test::endsWithTest()
            + "python3 -c 'import socket, sys, time\n"
              "local = [a for a in sys.argv[1:] if a.count(\":\") == 2][0].split(\":\")[0]\n"
              "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
              "s.bind((\"127.0.0.1\", int(local))); s.listen(1)\n"
              "c, _ = s.accept(); c.close(); s.close(); time.sleep(600)' \"$@\"\n"));
    auto deps = managerDeps(deaf);
    deps.restartBackoff = 2s; // long enough that the checks below run inside the restart
    SSHControlTunnelManager manager(deps);
    const auto first = runTask(manager.ensureControlTunnel(), creationLimitMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, port);
    const qint64 firstPid = manager.controlTunnel()->processId();
    EXPECT_EQ(guardian->records().size(), 1);
    EXPECT_EQ(guardian->records().first().pid, firstPid);
    ASSERT_TRUE(waitUntil([&] { return RemotePortTunnel::canBindIPv4(quint16(port)); }));

    QElapsedTimer clock;
    clock.start();
    const auto reused = runTask(manager.controlTunnelPortIfRunning());
    ASSERT_TRUE(reused);
    EXPECT_FALSE(*reused);
    EXPECT_TRUE(manager.restartInFlight());
    EXPECT_EQ(manager.controlTunnel(), nullptr);
    EXPECT_FALSE(processAlive(firstPid)); // terminated and reaped
    EXPECT_TRUE(guardian->records().isEmpty());
    // During the restart a reuse check does not look.
    EXPECT_FALSE(runTask(manager.controlTunnelPortIfRunning()).value_or(quint16(1)));

    // The next creation waits out the spacing, then starts a new ssh.
    const auto second = runTask(manager.ensureControlTunnel(), creationLimitMs);
    ASSERT_TRUE(second);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_FALSE(manager.restartInFlight());
    // Two starts of ssh in all (the script notes its start once it runs).
    const auto started = [&launches] {
        QFile log(launches);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    };
    EXPECT_TRUE(waitUntil([&] { return started() == 2; }));
    EXPECT_EQ(started(), 2);
    const qint64 secondPid = manager.controlTunnel()->processId();
    runVoidTask(manager.stopAll());
    EXPECT_FALSE(processAlive(secondPid));
    EXPECT_EQ(manager.controlTunnel(), nullptr);
    runVoidTask(manager.stopAll()); // nothing left: nothing happens
}

TEST_F(TunnelTest, AdoptsOnlyOurOwnSshListener)
{
    const int port = test::freeLoopbackPort();
    settings = remoteSettings(QStringLiteral("me@127.0.0.1"), QString(), port);
    std::optional<PortGuardian::Descriptor> listener;
    QSet<qint32> ours;
    auto deps = managerDeps(isolated.path(QStringLiteral("no-ssh")));
    deps.describe = [&listener](int) -> QCoro::Task<std::optional<PortGuardian::Descriptor>> {
        auto copy = listener; // a copy: co_return moves from what it names
        co_return copy;
    };
    deps.isOwnProcess = [&ours](qint32 pid) { return ours.contains(pid); };
    SSHControlTunnelManager manager(deps);

    struct Case
    {
        PortGuardian::Descriptor descriptor;
        bool recorded;
        bool adopted;
    };
    const Case cases[] = {
        { { 4242, QStringLiteral("ssh"), QStringLiteral("/usr/bin/ssh") }, true, true },
        { { 4243, QStringLiteral("ssh"), std::nullopt }, false, false },
        { { 4244, QStringLiteral("sshd"), QStringLiteral("/usr/sbin/sshd") }, true, false },
        { { 4245, QStringLiteral("nc"), QStringLiteral("/tmp/ssh-like/nc") }, true, false },
        { { 4246, QStringLiteral("x"), QStringLiteral("/opt/bin/ssh") }, true, true },
    };
    for (const Case &c : cases) {
        listener = c.descriptor;
        ours = c.recorded ? QSet<qint32> { c.descriptor.pid } : QSet<qint32> {};
        const auto got = runTask(manager.controlTunnelPortIfRunning());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->has_value(), c.adopted) << c.descriptor.command.toStdString();
    }
    // Adopted: ensure answers the port and starts nothing (the program does not even exist).
    listener = cases[0].descriptor;
    ours = { cases[0].descriptor.pid };
    EXPECT_EQ(runTask(manager.ensureControlTunnel(), creationLimitMs), quint16(port));
    runVoidTask(manager.stopAll());
}

TEST_F(TunnelTest, ForeignListenerMakesThePortBusy)
{
    QTcpServer foreign;
    ASSERT_TRUE(foreign.listen(QHostAddress::LocalHost, 0));
    settings = remoteSettings(QStringLiteral("me@127.0.0.1"), QString(), foreign.serverPort());
    SSHControlTunnelManager manager(managerDeps(isolated.path(QStringLiteral("no-ssh"))));
    const auto failure = transportFailure(failureWithin(manager.ensureControlTunnel()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->text, QStringLiteral("Local port %1 is unavailable").arg(foreign.serverPort()));
}

TEST_F(TunnelTest, CarriesTheGatewayConnectionThroughRealSshd)
{
    REQUIRE_SSHD(sshd);
    const QString token = QStringLiteral("tunnel-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    const int localPort = test::freeLoopbackPort();
    settings = remoteSettings(sshd->target(), sshd->clientKey(), localPort);
    // The gateway runs on "the SSH host" at its own port: the configured URL names it.
    settings.config = remoteUrlConfig(QStringLiteral("ws://127.0.0.1:%1").arg(gateway->port()));

    SSHControlTunnelManager manager(managerDeps(sshd->sshWrapper()));
    // Two overlapping callers share one creation.
    std::optional<quint16> a;
    std::optional<quint16> b;
    auto callA = [&]() -> QCoro::Task<void> { a = co_await manager.ensureControlTunnel(); };
    auto callB = [&]() -> QCoro::Task<void> { b = co_await manager.ensureControlTunnel(); };
    auto taskA = callA();
    auto taskB = callB();
    ASSERT_TRUE(waitUntil([&] { return a && b; }, creationLimitMs));
    EXPECT_EQ(*a, localPort);
    EXPECT_EQ(*b, localPort);
    ASSERT_NE(manager.controlTunnel(), nullptr);
    const qint64 pid = manager.controlTunnel()->processId();
    EXPECT_EQ(guardian->records().size(), 1);

    // ssh listens once it has logged in; then the gateway answers through it.
    ASSERT_TRUE(waitUntil([&] { return !RemotePortTunnel::canBindIPv4(quint16(localPort)); }, creationLimitMs));
    GatewayConnection::Environment env;
    env.connectionMode = [] { return ConnectionMode::remote; };
    env.isPaused = [] { return false; };
    env.requestLocalGateway = [] {};
    env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
    env.ensureRemoteControlTunnel = [&manager]() -> QCoro::Task<quint16> {
        const quint16 port = co_await manager.ensureControlTunnel();
        co_return port;
    };
    env.fallbackToTailnet = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
    env.account = [] { return ChatSenderAccount {}; };
    env.backoff = { 1ms };
    env.channelTimings.maxReconnectAttempts = 0;
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(localPort));
    GatewayConnection connection(
        [url, token]() -> QCoro::Task<GatewayEndpointConfig> {
            co_return GatewayEndpointConfig { url, token, std::nullopt };
        },
        std::nullopt, env);
    const auto health
        = runTask(connection.request(QStringLiteral("health"), std::nullopt, std::optional<double>(5000.0)), 15000);
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->contains("\"ok\""));
    EXPECT_TRUE(gateway->receivedMethods().contains(QStringLiteral("health")));

    // A healthy tunnel is reused: same port, same ssh.
    EXPECT_EQ(runTask(manager.ensureControlTunnel(), creationLimitMs), quint16(localPort));
    EXPECT_EQ(manager.controlTunnel()->processId(), pid);
    runVoidTask(connection.shutdown());

    runVoidTask(manager.stopAll());
    EXPECT_FALSE(processAlive(pid));
    EXPECT_TRUE(guardian->records().isEmpty());
}

TEST_F(TunnelTest, RealSshdRefusalsEndTheCreation)
{
    REQUIRE_SSHD(sshd);
    const int localPort = test::freeLoopbackPort();
    settings = remoteSettings(sshd->target(), sshd->strangerKey(), localPort);
    auto options = tunnelOptions(sshd->sshWrapper());
    auto failure = transportFailure(failureWithin(RemotePortTunnel::create(19999, localPort, false, false, options)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 4);
    EXPECT_TRUE(failure->text.startsWith(QStringLiteral("ssh tunnel failed: "))) << failure->text.toStdString();
    EXPECT_TRUE(failure->text.contains(QStringLiteral("Permission denied"))) << failure->text.toStdString();

    // Known host, then a new host key: the client refuses; the check is never switched off.
    settings = remoteSettings(sshd->target(), sshd->clientKey(), localPort);
    options = tunnelOptions(sshd->sshWrapper());
    auto tunnel = runTask(RemotePortTunnel::create(19999, localPort, false, false, options), creationLimitMs);
    ASSERT_TRUE(tunnel && *tunnel);
    ASSERT_TRUE(waitUntil([&] { return QFile(sshd->knownHosts()).size() > 0; }, creationLimitMs));
    const qint64 pid = (*tunnel)->processId();
    tunnel->reset(); // dropped: SIGTERM, reaped by the event loop
    EXPECT_TRUE(waitUntil([pid] { return !processAlive(pid); }, 10000));
    ASSERT_TRUE(sshd->replaceHostKey());
    failure = transportFailure(failureWithin(RemotePortTunnel::create(19999, localPort, false, false, options)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 4);
    EXPECT_TRUE(failure->text.contains(QStringLiteral("Host key verification failed"), Qt::CaseInsensitive))
        << failure->text.toStdString();
}

// A login slowed down by the network: a relay holds each connection to sshd for D seconds.
// The tunnel is ready only once it forwards, with one ssh start, while reuse checks (one per
// gateway request) and a second caller arrive meanwhile; none of them restarts or starts ssh.
TEST_F(TunnelTest, SlowLoginConnectsWithOneSshStartSharedByCallers)
{
    REQUIRE_SSHD(sshd);
    for (const auto delay : { 2000ms, 4000ms }) {
        SCOPED_TRACE(delay.count());
        QTcpServer gatewayStandIn; // what the tunnel forwards to on "the SSH host"
        ASSERT_TRUE(gatewayStandIn.listen(QHostAddress::LocalHost, 0));
        test::SlowRelay relay(quint16(sshd->port()), delay);
        ASSERT_TRUE(relay.isListening());
        const QString launches = isolated.path(QStringLiteral("launches-%1").arg(delay.count()));
        const QString counting = isolated.path(QStringLiteral("ssh-counting-%1").arg(delay.count()));
        ASSERT_TRUE(test::writeScript(
            counting, "echo x >> '" + launches.toUtf8() + "'\nexec '" + sshd->sshWrapper().toUtf8() + "' \"$@\"\n"));
        const int localPort = test::freeLoopbackPort();
        settings = remoteSettings(
            QStringLiteral("%1@127.0.0.1:%2").arg(sshd->user()).arg(relay.port()), sshd->clientKey(), localPort);
        settings.config = remoteUrlConfig(QStringLiteral("ws://127.0.0.1:%1").arg(gatewayStandIn.serverPort()));
        SSHControlTunnelManager manager(managerDeps(counting));

        QElapsedTimer clock;
        clock.start();
        std::optional<quint16> a;
        std::optional<quint16> b;
        auto callA = [&]() -> QCoro::Task<void> { a = co_await manager.ensureControlTunnel(); };
        auto callB = [&]() -> QCoro::Task<void> { b = co_await manager.ensureControlTunnel(); };
        auto taskA = callA();
        // Gateway requests keep coming while ssh logs in: each runs the reuse check.
        std::vector<QCoro::Task<void>> checks;
        int reuseChecks = 0;
        bool restarted = false;
        auto check = [&]() -> QCoro::Task<void> {
            co_await manager.controlTunnelPortIfRunning();
            ++reuseChecks;
            restarted = restarted || manager.restartInFlight();
        };
        std::optional<QCoro::Task<void>> taskB;
        QTimer requests;
        requests.setInterval(200);
        QObject::connect(&requests, &QTimer::timeout, &requests, [&] {
            if (!taskB)
                taskB.emplace(callB());
            checks.push_back(check());
        });
        requests.start();
        const bool forwarding = waitUntil(
            [&] { return a && b && !RemotePortTunnel::canBindIPv4(quint16(localPort)); }, int(delay.count()) + 60000);
        requests.stop();
        ASSERT_TRUE(forwarding) << "ssh starts: " << lineCount(launches);
        EXPECT_GE(clock.elapsed(), delay.count());
        EXPECT_EQ(*a, localPort);
        EXPECT_EQ(*b, localPort);
        EXPECT_GT(reuseChecks, 0);
        EXPECT_FALSE(restarted);
        EXPECT_EQ(lineCount(launches), 1);
        EXPECT_EQ(relay.connectionsAccepted(), 1);
        ASSERT_NE(manager.controlTunnel(), nullptr);
        const qint64 pid = manager.controlTunnel()->processId();

        // It forwards: a connection to the local port reaches the stand-in through sshd.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(localPort));
        EXPECT_TRUE(waitUntil([&] { return gatewayStandIn.hasPendingConnections(); }, 30000));
        EXPECT_EQ(runTask(manager.controlTunnelPortIfRunning()), std::optional<quint16>(quint16(localPort)));
        EXPECT_EQ(lineCount(launches), 1);
        ASSERT_TRUE(waitUntil([&] { return reuseChecks == int(checks.size()); }, 30000));
        runVoidTask(manager.stopAll());
        EXPECT_FALSE(processAlive(pid));
    }
}

// Where the listener check cannot run (lsof missing, or failing), a tunnel that forwards is
// kept: the port's own answer decides.
TEST_F(TunnelTest, UnknownListenerCheckKeepsAHealthyTunnel)
{
    REQUIRE_SSHD(sshd);
    const QString failingLsof = isolated.path(QStringLiteral("lsof-failing"));
    ASSERT_TRUE(test::writeScript(failingLsof, "echo 'lsof: no permission to read /proc' >&2\nexit 1\n"));
    const QString missingLsof = isolated.path(QStringLiteral("no-such-dir/lsof"));
    QTcpServer gatewayStandIn;
    ASSERT_TRUE(gatewayStandIn.listen(QHostAddress::LocalHost, 0));
    test::SlowRelay relay(quint16(sshd->port()), 2000ms);
    std::vector<std::unique_ptr<LsofStandInRunner>> runners; // outlive the guardians using them
    for (const QString &lsof : { missingLsof, failingLsof }) {
        SCOPED_TRACE(lsof.toStdString());
        runners.push_back(std::make_unique<LsofStandInRunner>(lsof));
        PortGuardian::Options options;
        options.recordsPath = isolated.path(QStringLiteral("port-guard-lsof.json"));
        options.runner = runners.back().get();
        scopedGuardian.reset();
        guardian = std::make_unique<PortGuardian>(options);
        scopedGuardian.emplace(*guardian);

        const QString launches = isolated.path(QFileInfo(lsof).fileName() + QStringLiteral("-launches"));
        const QString counting = isolated.path(QFileInfo(lsof).fileName() + QStringLiteral("-ssh"));
        ASSERT_TRUE(test::writeScript(
            counting, "echo x >> '" + launches.toUtf8() + "'\nexec '" + sshd->sshWrapper().toUtf8() + "' \"$@\"\n"));
        const int localPort = test::freeLoopbackPort();
        settings = remoteSettings(
            QStringLiteral("%1@127.0.0.1:%2").arg(sshd->user()).arg(relay.port()), sshd->clientKey(), localPort);
        settings.config = remoteUrlConfig(QStringLiteral("ws://127.0.0.1:%1").arg(gatewayStandIn.serverPort()));
        SSHControlTunnelManager manager(managerDeps(counting));
        ASSERT_EQ(runTask(manager.ensureControlTunnel(), creationLimitMs + 2000), quint16(localPort));
        ASSERT_TRUE(waitUntil([&] { return !RemotePortTunnel::canBindIPv4(quint16(localPort)); }, 60000));
        ASSERT_NE(manager.controlTunnel(), nullptr);
        const qint64 pid = manager.controlTunnel()->processId();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(runTask(manager.controlTunnelPortIfRunning(), 30000), std::optional<quint16>(quint16(localPort)));
            EXPECT_EQ(runTask(manager.ensureControlTunnel(), 30000), quint16(localPort));
        }
        EXPECT_FALSE(manager.restartInFlight());
        ASSERT_NE(manager.controlTunnel(), nullptr);
        EXPECT_EQ(manager.controlTunnel()->processId(), pid);
        EXPECT_EQ(lineCount(launches), 1);
        runVoidTask(manager.stopAll());
        EXPECT_FALSE(processAlive(pid));
    }
}

// A login that cannot succeed ends with the reason told, after one ssh start: a refused key
// (in ssh's words), or a login slower than the limit (the limit under test).
TEST_F(TunnelTest, SlowLoginThatFailsGivesUpWithTheReason)
{
    REQUIRE_SSHD(sshd);
    struct Case
    {
        std::chrono::milliseconds delay;
        QString key;
        std::optional<std::chrono::milliseconds> loginLimit;
        QString reason;
    };
    const Case cases[] = {
        { 2000ms, sshd->strangerKey(), std::nullopt, QStringLiteral("Permission denied") },
        { 4000ms, sshd->clientKey(), 2000ms, QStringLiteral("login took longer than 2 s") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        test::SlowRelay relay(quint16(sshd->port()), c.delay);
        const QString launches = isolated.path(QStringLiteral("launches-") + QString::number(c.delay.count()));
        const QString counting = isolated.path(QStringLiteral("ssh-") + QString::number(c.delay.count()));
        ASSERT_TRUE(test::writeScript(
            counting, "echo x >> '" + launches.toUtf8() + "'\nexec '" + sshd->sshWrapper().toUtf8() + "' \"$@\"\n"));
        const int localPort = test::freeLoopbackPort();
        settings
            = remoteSettings(QStringLiteral("%1@127.0.0.1:%2").arg(sshd->user()).arg(relay.port()), c.key, localPort);
        auto deps = managerDeps(counting);
        if (c.loginLimit)
            deps.tunnel.loginLimit = *c.loginLimit;
        SSHControlTunnelManager manager(deps);
        const auto failure = transportFailure(failureWithin(manager.ensureControlTunnel(), 120000));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, QStringLiteral("RemotePortTunnel"));
        EXPECT_EQ(failure->code, 4);
        EXPECT_TRUE(failure->text.startsWith(QStringLiteral("ssh tunnel failed: "))) << failure->text.toStdString();
        EXPECT_TRUE(failure->text.contains(c.reason)) << failure->text.toStdString();
        EXPECT_EQ(manager.controlTunnel(), nullptr);
        EXPECT_EQ(lineCount(launches), 1);
        EXPECT_TRUE(guardian->records().isEmpty());
    }
}
