// The whole local road, for real but without systemd: the development `vantrel` tool
// installs the gateway's service (its direct service manager stands in for systemd and
// starts the development gateway as a child process), GatewayProcessManager attaches by
// "health" over loopback and reports running, and stop() has the tool uninstall it.

#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"

#include "Vantrel/Config/ConfigStoreError.h"
#include "VantrelProtocol/Json.h"

#include "../Config/LoopbackGatewayRequester.h"
#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <signal.h>

namespace LocalGatewayRoadTests {

using namespace vantrel;

#if defined(VANTREL_DEV_TOOL_PATH) && defined(VANTREL_HAVE_DEVGATEWAY)

namespace {

// "health" over a bare protocol client; a fresh connection per probe, as a gateway that
// has just started or stopped must not leave a stale socket behind.
class LoopbackHealthProbe : public GatewayHealthProbe
{
public:
    LoopbackHealthProbe(int port, QString token)
        : m_port(port)
        , m_token(std::move(token))
    {
    }
    int calls = 0;
    QCoro::Task<GatewayHealthProbeResult> health(int timeoutMs) override
    {
        ++calls;
        test::LoopbackGatewayRequester requester(
            QUrl(QStringLiteral("ws://127.0.0.1:") + QString::number(m_port)), m_token, timeoutMs);
        try {
            const protocol::AnyCodable payload
                = co_await requester.requestValue(QStringLiteral("health"), std::nullopt, timeoutMs);
            co_return GatewayHealthProbeResult::success(
                protocol::Json::serialize(payload).value_or(QByteArrayLiteral("null")));
        } catch (const ConfigStoreError &error) {
            co_return GatewayHealthProbeResult::failure(error.message());
        }
    }

private:
    int m_port;
    QString m_token;
};

int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

} // namespace

TEST(LocalGatewayRoad, InstallAttachRunningThenStopUninstalls)
{
    test::IsolatedEnvironment isolated;
    const int port = freePort();
    ASSERT_GT(port, 0);
    ASSERT_NE(port, 18789);
    const QString token = QStringLiteral("road-test-token");

    // The tool's folder first on PATH, and a runtime new enough for the environment check.
    ToolContext context = ToolContext::current();
    // The first folder the runtime search looks in, so this stands in for an old system node.
    const QString bin = QDir(context.home).filePath(QStringLiteral(".local/share/pnpm"));
    test::writeScript(bin, QStringLiteral("node"), QStringLiteral("echo v22.16.0"));
    context.environment.insert(QStringLiteral("PATH"),
        QFileInfo(QStringLiteral(VANTREL_DEV_TOOL_PATH)).path() + QLatin1Char(':') + bin
            + QStringLiteral(":/usr/bin:/bin"));
    context.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(port));
    context.environment.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), token);
    context.environment.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
    context.appVersion.reset();

    LoopbackHealthProbe probe(port, token);
    GatewayProcessManager::Dependencies deps;
    deps.context = [context] { return context; };
    deps.probe = &probe;
    PortGuardian::Options guardOptions;
    guardOptions.recordsPath = isolated.path(QStringLiteral("port-guard.json"));
    guardOptions.gatewayPort = [port] { return port; };
    PortGuardian guardian(guardOptions);
    deps.describePort = [&guardian](int p) { return guardian.describe(p); };
    deps.commandLineArguments = { QStringLiteral("Vantrel") };
    deps.attachRetrySpacing = std::chrono::milliseconds(50);
    deps.launchPollSpacing = std::chrono::milliseconds(100);
    deps.launchDeadline = std::chrono::milliseconds(15000); // a loaded CI machine starts slowly
    GatewayProcessManager manager(deps);

    manager.setActive(true);
    ASSERT_TRUE(test::runVoidTask(manager.settled(), 40000));
    ASSERT_EQ(manager.status().kind, GatewayProcessStatus::Case::running)
        << manager.status().label().toStdString() << "\n"
        << manager.log().toStdString();
    EXPECT_TRUE(manager.status().label().startsWith(QStringLiteral("Running")))
        << manager.status().label().toStdString();
    const QString unit = GatewayLaunchAgentManager::unitPath(context);
    EXPECT_TRUE(QFileInfo::exists(unit));
    const auto loaded = test::runTask(GatewayLaunchAgentManager::readDaemonLoaded(context), 20000);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::optional<bool>(true));
    const auto pid = test::runTask(guardian.describe(port), 15000);

    // A second manager finds the running gateway and attaches without installing again.
    LoopbackHealthProbe secondProbe(port, token);
    GatewayProcessManager::Dependencies secondDeps = deps;
    secondDeps.probe = &secondProbe;
    secondDeps.setJobEnabled = [](ToolContext, bool, QString, int) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("must not change the service");
    };
    GatewayProcessManager second(secondDeps);
    second.setActive(true);
    ASSERT_TRUE(test::runVoidTask(second.settled(), 20000));
    EXPECT_EQ(second.status().kind, GatewayProcessStatus::Case::attachedExisting)
        << second.status().label().toStdString();

    manager.stop();
    EXPECT_EQ(manager.status(), GatewayProcessStatus::stopped());
    ASSERT_TRUE(test::runVoidTask(manager.settled(), 20000));
    EXPECT_FALSE(QFileInfo::exists(unit));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return !test::runTask(probe.health(500), 3000).value_or(GatewayHealthProbeResult::success({})).succeeded();
        },
        15000));
    if (pid && *pid && ::kill(pid_t((*pid)->pid), 0) == 0)
        ::kill(pid_t((*pid)->pid), SIGKILL); // never leave a gateway behind a failed test
}

#endif

} // namespace LocalGatewayRoadTests
