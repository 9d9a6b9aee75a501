// The local gateway manager against fakes: a scripted health probe, a fake port listener
// and a fake service switch. Intervals are a few milliseconds; nothing sleeps.

#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;
using Status = GatewayProcessStatus;

namespace {

// Opens once; coroutines waiting on it resume.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = false;
    int waiting = 0;
    QCoro::Task<void> wait()
    {
        ++waiting;
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
        --waiting;
    }
    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

class FakeProbe : public GatewayHealthProbe
{
public:
    std::function<GatewayHealthProbeResult(int call)> answer
        = [](int) { return GatewayHealthProbeResult::failure(QStringLiteral("Could not connect to the server.")); };
    Gate *gate = nullptr; // when set, every probe waits for it
    int calls = 0;
    QList<int> timeouts;
    QCoro::Task<GatewayHealthProbeResult> health(int timeoutMs) override
    {
        const int call = calls++;
        timeouts << timeoutMs;
        if (gate)
            co_await gate->wait();
        co_return answer(call);
    }
};

struct Harness
{
    test::IsolatedEnvironment isolated;
    FakeProbe probe;
    std::optional<PortGuardian::Descriptor> listener;
    QStringList jobCalls;
    std::optional<QString> jobError;
    Gate *jobGate = nullptr;
    std::optional<bool> loaded = false;
    QVariantMap defaults;
    qint64 now = 1000000;
    int environmentChecks = 0;
    std::unique_ptr<GatewayProcessManager> manager;

    ToolContext context() const
    {
        ToolContext ctx
            = test::makeContext(isolated.path(QStringLiteral("home")), QStringLiteral("/nonexistent"), defaults);
        ctx.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QStringLiteral("42424"));
        ctx.environment.insert(QStringLiteral("VANTREL_STATE_DIR"), isolated.path(QStringLiteral("state")));
        ctx.environment.insert(QStringLiteral("VANTREL_LOG_DIR"), isolated.path(QStringLiteral("logs")));
        ctx.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolated.path(QStringLiteral("config")));
        return ctx;
    }

    GatewayProcessManager &make(QStringList arguments = { QStringLiteral("Vantrel") })
    {
        GatewayProcessManager::Dependencies deps;
        deps.context = [this] { return context(); };
        deps.probe = &probe;
        deps.describePort = [this](int) -> QCoro::Task<std::optional<PortGuardian::Descriptor>> {
            auto copy = listener; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.checkEnvironment = [this](ToolContext) -> QCoro::Task<GatewayEnvironmentStatus> {
            ++environmentChecks;
            GatewayEnvironmentStatus status;
            status.kind = GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::ok);
            status.message = QStringLiteral("ok");
            co_return status;
        };
        deps.resolveGatewayCommand = [](ToolContext) -> QCoro::Task<GatewayCommandResolution> {
            GatewayCommandResolution resolution;
            resolution.status.message = QStringLiteral("ok");
            resolution.command = QStringList { QStringLiteral("vantrel"), QStringLiteral("gateway-daemon") };
            co_return resolution;
        };
        deps.setJobEnabled
            = [this](ToolContext, bool enabled, QString, int port) -> QCoro::Task<std::optional<QString>> {
            jobCalls << (enabled ? QStringLiteral("install ") : QStringLiteral("uninstall ")) + QString::number(port);
            if (jobGate)
                co_await jobGate->wait();
            jobCalls << QStringLiteral("done");
            co_return enabled ? jobError : std::nullopt;
        };
        deps.readDaemonLoaded = [this](ToolContext) -> QCoro::Task<std::optional<bool>> {
            auto copy = loaded;
            co_return copy;
        };
        deps.commandLineArguments = arguments;
        deps.bundlePath = QStringLiteral("/opt/vantrel/bin/Vantrel");
        deps.nowMs = [this] { return now; };
        deps.attachRetrySpacing = 1ms;
        deps.launchPollSpacing = 1ms;
        deps.readyPollSpacing = 1ms;
        manager = std::make_unique<GatewayProcessManager>(deps);
        return *manager;
    }

    bool settle() { return test::runVoidTask(manager->settled(), 5000); }
};

GatewayHealthProbeResult healthy()
{
    return GatewayHealthProbeResult::success(QByteArrayLiteral("{\"ok\":true,\"channels\":{}}"));
}

} // namespace

TEST(GatewayProcessManager, AttachesToAGatewayThatAnswers)
{
    Harness h;
    auto &m = h.make();
    int assignments = 0;
    QObject::connect(&m, &GatewayProcessManager::statusAssigned, [&] { ++assignments; });
    h.probe.answer = [](int) { return healthy(); };
    m.setActive(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(m.status(), Status::attachedExisting(QStringLiteral("port 42424, health probe succeeded, pid unknown")));
    EXPECT_EQ(
        m.status().label(), QStringLiteral("Using existing gateway (port 42424, health probe succeeded, pid unknown)"));
    EXPECT_EQ(h.probe.calls, 1);
    EXPECT_EQ(h.probe.timeouts.value(0), 2000);
    EXPECT_TRUE(h.jobCalls.isEmpty());
    EXPECT_TRUE(m.log().contains(QStringLiteral("[gateway] using existing instance: port 42424")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("[gateway] refreshing control channel (attach existing)\n")));
    EXPECT_EQ(assignments, 2); // starting, attached

    // A further start request while attached changes nothing.
    m.startIfNeeded();
    EXPECT_EQ(h.probe.calls, 1);
}

TEST(GatewayProcessManager, ListenerThatNeverAnswersFailsWithoutLaunching)
{
    Harness h;
    h.listener = PortGuardian::Descriptor { 4242, QStringLiteral("node"), std::nullopt };
    auto &m = h.make();
    h.probe.answer
        = [](int) { return GatewayHealthProbeResult::failure(QStringLiteral("Received an Invalid Response")); };
    m.setActive(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.probe.calls, 3);
    const QString reason = QStringLiteral("Port 42424 returned non-gateway data; another process is using it.");
    EXPECT_EQ(m.status(), Status::failed(reason));
    EXPECT_EQ(m.lastFailureReason(), reason);
    EXPECT_EQ(m.existingGatewayDetails(), QStringLiteral("pid 4242 node @ path unknown"));
    EXPECT_TRUE(h.jobCalls.isEmpty());
    EXPECT_TRUE(
        m.log().contains(QStringLiteral("[gateway] existing listener on port 42424 but attach failed: ") + reason));

    // From failed, a new attempt starts.
    h.probe.answer = [](int) { return healthy(); };
    m.startIfNeeded();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(m.status().kind, Status::Case::attachedExisting);
    EXPECT_FALSE(m.lastFailureReason());
}

TEST(GatewayProcessManager, NothingListensSoTheServiceIsInstalledAndPolled)
{
    Harness h;
    auto &m = h.make();
    h.probe.answer = [&](int call) {
        if (call >= 3)
            h.listener
                = PortGuardian::Descriptor { 777, QStringLiteral("vantrel"), QStringLiteral("/usr/bin/vantrel") };
        return call >= 3 ? healthy() : GatewayHealthProbeResult::failure(QStringLiteral("refused"));
    };
    m.setActive(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobCalls, (QStringList { QStringLiteral("install 42424"), QStringLiteral("done") }));
    EXPECT_EQ(m.status(), Status::running(QStringLiteral("pid 777")));
    EXPECT_EQ(m.status().label(), QStringLiteral("Running (pid 777)"));
    EXPECT_EQ(h.probe.timeouts.value(0), 2000); // the one attach probe
    EXPECT_EQ(h.probe.timeouts.value(1), 1500); // then the launch poll
    EXPECT_TRUE(
        m.log().contains(QStringLiteral("[gateway] enabling systemd service (ai.vantrel.gateway) on port 42424\n")));
}

TEST(GatewayProcessManager, LaunchFailuresEndInAFailedStatus)
{
    {
        Harness h;
        auto &m = h.make();
        h.jobError = QStringLiteral("vantrel: not found");
        m.setActive(true);
        ASSERT_TRUE(h.settle());
        EXPECT_EQ(m.status(), Status::failed(QStringLiteral("vantrel: not found")));
        EXPECT_EQ(m.lastFailureReason(), QStringLiteral("vantrel: not found"));
    }
    {
        Harness h;
        auto &m = h.make();
        h.probe.answer = [&](int) {
            h.now += 1000; // each probe takes a second of the injected clock
            return GatewayHealthProbeResult::failure(QStringLiteral("refused"));
        };
        m.setActive(true);
        ASSERT_TRUE(h.settle());
        EXPECT_EQ(m.status(), Status::failed(QStringLiteral("Gateway did not start in time")));
        EXPECT_EQ(m.lastFailureReason(), QStringLiteral("systemd start timeout"));
        EXPECT_EQ(h.probe.calls, 1 + 6);
    }
    {
        // The attach-only marker keeps the app from installing anything.
        Harness h;
        auto &m = h.make({ QStringLiteral("Vantrel"), QStringLiteral("--attach-only") });
        ASSERT_FALSE(GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(h.context(), true));
        m.setActive(true);
        ASSERT_TRUE(h.settle());
        EXPECT_EQ(m.status(),
            Status::failed(
                QStringLiteral("Systemd service disabled; start the Gateway manually or disable attach-only.")));
        EXPECT_EQ(m.lastFailureReason(), QStringLiteral("systemd service disabled"));
        EXPECT_TRUE(h.jobCalls.isEmpty());
    }
}

TEST(GatewayProcessManager, StopDuringAttachProbeLeavesItStopped)
{
    Harness h;
    auto &m = h.make();
    Gate gate;
    h.probe.gate = &gate;
    h.probe.answer = [](int) { return healthy(); };
    m.setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return gate.waiting == 1; }));
    m.stop();
    gate.open();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(m.status(), Status::stopped());
    EXPECT_FALSE(m.existingGatewayDetails());
    EXPECT_EQ(h.jobCalls, (QStringList { QStringLiteral("uninstall 42424"), QStringLiteral("done") }));
}

TEST(GatewayProcessManager, StopDuringInstallRunsTheUninstallAfterItAndStaysStopped)
{
    Harness h;
    auto &m = h.make();
    Gate gate;
    h.jobGate = &gate;
    h.probe.answer = [&](int call) {
        return call == 0 ? GatewayHealthProbeResult::failure(QStringLiteral("refused")) : healthy();
    };
    m.setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return gate.waiting == 1; }));
    m.stop();
    EXPECT_EQ(gate.waiting, 1); // the uninstall waits for the install in flight
    gate.open();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.jobCalls,
        (QStringList { QStringLiteral("install 42424"), QStringLiteral("done"), QStringLiteral("uninstall 42424"),
            QStringLiteral("done") }));
    EXPECT_EQ(m.status(), Status::stopped());
    EXPECT_EQ(h.probe.calls, 1); // no launch poll after the stop
}

TEST(GatewayProcessManager, StopThenStartAgainDuringAnOldAttemptKeepsOnlyTheNewOne)
{
    Harness h;
    auto &m = h.make();
    Gate gate;
    h.probe.gate = &gate;
    h.probe.answer = [](int) { return healthy(); };
    m.setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return gate.waiting == 1; }));
    m.stop();
    m.setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return gate.waiting == 2; }));
    gate.open();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(m.status().kind, Status::Case::attachedExisting);
    EXPECT_EQ(m.log().count(QStringLiteral("using existing instance")), 1);
}

TEST(GatewayProcessManager, RemoteModeNeverTouchesTheService)
{
    Harness h;
    h.defaults.insert(QStringLiteral("vantrel.connectionMode"), QStringLiteral("remote"));
    auto &m = h.make();
    m.setActive(true);
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(m.desiredActive());
    EXPECT_EQ(m.status(), Status::stopped());
    EXPECT_TRUE(m.log().contains(QStringLiteral("[gateway] remote mode active; skipping local gateway\n")));
    EXPECT_TRUE(h.jobCalls.isEmpty());
    EXPECT_EQ(h.probe.calls, 0);
}

TEST(GatewayProcessManager, ReadinessWait)
{
    Harness h;
    auto &m = h.make();
    EXPECT_EQ(test::runTask(m.waitForGatewayReady(5)), false); // not wanted: at once, silently
    EXPECT_TRUE(m.log().isEmpty());

    h.probe.answer = [](int) { return healthy(); };
    m.setActive(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(test::runTask(m.waitForGatewayReady(0)), false);
    EXPECT_TRUE(m.log().endsWith(QStringLiteral("[gateway] readiness wait timed out\n")));
    const int before = h.probe.calls;
    EXPECT_EQ(test::runTask(m.waitForGatewayReady(5)), true);
    EXPECT_EQ(h.probe.calls, before + 1);
}

TEST(GatewayProcessManager, EnsureEnabledInstallsOnlyWhenNotLoaded)
{
    const struct
    {
        std::optional<bool> loaded;
        bool installs;
    } cases[] = { { true, false }, { false, true }, { std::nullopt, true } };
    for (const auto &c : cases) {
        Harness h;
        h.loaded = c.loaded;
        auto &m = h.make();
        ASSERT_TRUE(test::runVoidTask(m.ensureLaunchAgentEnabledIfNeeded()));
        EXPECT_EQ(!h.jobCalls.isEmpty(), c.installs);
        EXPECT_EQ(m.status(), Status::stopped());
    }
}

TEST(GatewayProcessManager, EnvironmentChecksAreSpaced)
{
    Harness h;
    auto &m = h.make();
    m.refreshEnvironmentStatus(false);
    ASSERT_TRUE(h.settle());
    h.now += 29000;
    m.refreshEnvironmentStatus(false);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.environmentChecks, 1);
    h.now += 1000;
    m.refreshEnvironmentStatus(false);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.environmentChecks, 2);
    m.refreshEnvironmentStatus(true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.environmentChecks, 3);
    EXPECT_EQ(m.environmentStatus().message, QStringLiteral("ok"));
}

TEST(GatewayProcessManager, LogTailAndClear)
{
    Harness h;
    auto &m = h.make();
    const QString path = GatewayLaunchAgentManager::launchdGatewayLogPath(h.context());
    m.refreshLog(); // no file: unchanged
    EXPECT_TRUE(m.log().isEmpty());
    test::writeFile(path, QByteArray(5000, 'a') + QByteArray(20000, 'b'));
    m.refreshLog();
    EXPECT_EQ(m.log(), QString(20000, QLatin1Char('b')));
    m.clearLog();
    EXPECT_TRUE(m.log().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(GatewayProcessManager, LogCapCountsCharactersNotCodeUnits)
{
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // one character, four code units
    EXPECT_EQ(GatewayProcessManager::lastCharacters(QStringLiteral("x") + QString(20000, QLatin1Char('y')), 20000),
        QString(20000, QLatin1Char('y')));
    EXPECT_EQ(GatewayProcessManager::lastCharacters(QString(20000, QLatin1Char('y')), 20000).size(), 20000);
    EXPECT_EQ(GatewayProcessManager::lastCharacters(flag + QStringLiteral("ab"), 3), flag + QStringLiteral("ab"));
    EXPECT_EQ(GatewayProcessManager::lastCharacters(QStringLiteral("z") + flag + QStringLiteral("ab"), 3),
        flag + QStringLiteral("ab"));
}

TEST(GatewayProcessManager, Descriptions)
{
    const auto channel = [](std::optional<bool> linked, std::optional<double> authAgeMs) {
        HealthSnapshot::ChannelSummary summary;
        summary.linked = linked;
        summary.authAgeMs = authAgeMs;
        return summary;
    };
    HealthSnapshot snap;
    snap.channels = { { QStringLiteral("alpha"), channel(true, 300000.0) } };
    EXPECT_EQ(GatewayProcessManager::describe(std::nullopt, 18789, snap),
        QStringLiteral("port 18789, Alpha linked, auth 5m, pid unknown"));
    snap.channels = { { QStringLiteral("web chat"), channel(false, std::nullopt) },
        { QStringLiteral("x"), channel(std::nullopt, 1.0) } };
    snap.channelLabels = QMap<QString, QString> { { QStringLiteral("x"), QStringLiteral("X!") } };
    EXPECT_EQ(GatewayProcessManager::describe(QStringLiteral("pid 1 a @ b"), 1, snap),
        QStringLiteral("port 1, Web Chat not linked, auth unknown age, pid 1 a @ b"));
    EXPECT_EQ(GatewayProcessManager::describe(std::nullopt, 7, std::nullopt),
        QStringLiteral("port 7, health probe succeeded, pid unknown"));

    const PortGuardian::Descriptor node { 9, QStringLiteral("node"), QStringLiteral("/usr/bin/node") };
    const struct
    {
        GatewayHealthProbeResult failure;
        std::optional<PortGuardian::Descriptor> listener;
        QString text;
    } cases[] = {
        { GatewayHealthProbeResult::failure(QStringLiteral("closed"), QStringLiteral("Gateway"), 1008), node,
            QStringLiteral(
                "Gateway on port 5 rejected auth. Set gateway.auth.token to match the running gateway (or clear it "
                "on the gateway) and retry.") },
        { GatewayHealthProbeResult::failure(QStringLiteral("Unauthorized")), std::nullopt,
            QStringLiteral(
                "Gateway on port 5 rejected auth. Set gateway.auth.token to match the running gateway (or clear it "
                "on the gateway) and retry.") },
        { GatewayHealthProbeResult::failure(QStringLiteral("Protocol Mismatch: 2")), node,
            QStringLiteral("Gateway on port 5 is incompatible (protocol mismatch). Update the app/gateway.") },
        { GatewayHealthProbeResult::failure(QStringLiteral("timed out")), node,
            QStringLiteral(
                "Gateway listener found on port 5 (pid 9 node @ /usr/bin/node) but health check failed: timed out") },
        { GatewayHealthProbeResult::failure(QString()), std::nullopt,
            QStringLiteral("Gateway listener found on port 5 but health check failed: unknown error") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GatewayProcessManager::describeAttachFailure(c.failure, 5, c.listener), c.text);

    EXPECT_EQ(msToAge(29000), QStringLiteral("just now"));
    EXPECT_EQ(msToAge(59 * 60000.0), QStringLiteral("59m"));
    EXPECT_EQ(msToAge(60 * 60000.0), QStringLiteral("1h"));
    EXPECT_EQ(msToAge(48 * 3600000.0), QStringLiteral("2d"));
    EXPECT_EQ(Status::starting().label(), QStringLiteral("Starting") + QChar(0x2026));
    EXPECT_EQ(Status::running(QString()).label(), QStringLiteral("Running"));
}

#include "GatewayProcessManagerTests.moc"
