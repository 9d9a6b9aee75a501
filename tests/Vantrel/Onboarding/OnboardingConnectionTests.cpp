// The connection page's logic: choices, row texts and marks, the local port probe through the
// real port guardian against a listener the test owns, the remote section's rules, and the
// check's state machine, including the starting mode coming back on every way out. The remote
// check against the development gateway runs in direct mode with and without its token.
#include "DevGateway.h"
#include "Vantrel/Onboarding/OnboardingConnection.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace vantrel;
using vantrel::devgateway::DevGateway;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

DiscoveredGateway gatewayNamed(
    const QString &id, std::optional<QString> host, std::optional<qint64> port, qint64 sshPort = 22)
{
    DiscoveredGateway gateway;
    gateway.displayName = id;
    gateway.stableID = id;
    gateway.serviceHost = std::move(host);
    gateway.servicePort = port;
    gateway.sshPort = sshPort;
    return gateway;
}

struct ConnectionRig
{
    test::IsolatedEnvironment isolated;
    std::shared_ptr<UserDefaults> defaults
        = std::make_shared<UserDefaults>(isolated.path(QStringLiteral("defaults.json")));
    AppState state { true };
    std::function<QCoro::Task<RemoteGatewayProbeResult>()> probe;
    QList<ConnectionMode> modesDuringProbe;
    QList<ConnectionMode> modeAtCancel;
    std::optional<QString> nodePreferred;
    bool inOrder = true;
    std::unique_ptr<OnboardingConnection> connection;

    ConnectionRig()
    {
        OnboardingConnection::Dependencies d;
        d.state = &state;
        d.defaults = defaults;
        d.runProbe = [this]() -> QCoro::Task<RemoteGatewayProbeResult> {
            modesDuringProbe << state.connectionMode();
            auto run = probe;
            const RemoteGatewayProbeResult result = co_await run();
            co_return result;
        };
        d.setNodePreferredGateway = [this](const std::optional<QString> &id) { nodePreferred = id; };
        d.cancelWizard = [this] { modeAtCancel << state.connectionMode(); };
        d.pageInOrder = [this] { return inOrder; };
        d.configWriter.setRemoteGatewayUrl = [](const QString &, qint64) {};
        d.configWriter.clearRemoteGatewayUrl = [] {};
        d.loginName = [] { return QStringLiteral("ada"); };
        connection = std::make_unique<OnboardingConnection>(std::move(d));
    }
    void answer(RemoteGatewayProbeResult result)
    {
        probe = [result]() -> QCoro::Task<RemoteGatewayProbeResult> {
            auto copy = result; // a copy: co_return moves from what it names
            co_return copy;
        };
    }
};

} // namespace

TEST(OnboardingConnection, LocalGatewaySubtitle)
{
    ConnectionRig rig;
    EXPECT_EQ(rig.connection->localGatewaySubtitle(), QStringLiteral("Gateway starts automatically on this computer."));
    for (const auto &[command, expected] : { std::pair { "Node", true }, std::pair { "/usr/bin/nodejs", true },
             std::pair { "PNPM", true }, std::pair { "bun", true }, std::pair { "tsx", true },
             std::pair { "vantrel-gateway", true }, std::pair { "nginx", false }, std::pair { "", false } })
        EXPECT_EQ(OnboardingConnection::looksLikeGateway(QString::fromLatin1(command)), expected) << command;
}

TEST(OnboardingConnection, LocalPortProbeThroughThePortGuardian)
{
    ConnectionRig rig;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    PortGuardian::Options options;
    options.recordsPath = rig.isolated.path(QStringLiteral("port-guard.json"));
    PortGuardian guardian(options);
    const int port = listener.serverPort();
    OnboardingConnection::Dependencies d;
    d.state = &rig.state;
    d.gatewayPort = [port] { return port; };
    d.describePort = [&guardian](int p) { return guardian.describe(p); };
    OnboardingConnection connection(std::move(d));
    ASSERT_TRUE(runVoidTask(connection.refreshLocalGatewayProbe(), 20000));
    ASSERT_TRUE(connection.localGatewayProbe());
    EXPECT_EQ(connection.localGatewayProbe()->port, port);
    EXPECT_EQ(connection.localGatewayProbe()->pid, qint32(QCoreApplication::applicationPid()));
    // The listener is this test program: whether it reads as a gateway depends on its name.
    const bool looksExpected = OnboardingConnection::looksLikeGateway(connection.localGatewayProbe()->command);
    EXPECT_EQ(connection.localGatewayProbe()->expected, looksExpected)
        << connection.localGatewayProbe()->command.toStdString();
    const QString prefix = looksExpected ? QStringLiteral("Existing gateway detected (")
                                         : QStringLiteral("Port %1 already in use (").arg(port);
    EXPECT_TRUE(connection.localGatewaySubtitle().startsWith(prefix))
        << connection.localGatewaySubtitle().toStdString();
    EXPECT_TRUE(connection.localGatewaySubtitle().endsWith(
        QStringLiteral(" pid %1). Will attach.").arg(QCoreApplication::applicationPid())));
    // Nothing listening any more: no probe.
    listener.close();
    ASSERT_TRUE(runVoidTask(connection.refreshLocalGatewayProbe(), 20000));
    EXPECT_FALSE(connection.localGatewayProbe());
}

TEST(OnboardingConnection, GatewayRows)
{
    ConnectionRig rig;
    rig.state.setRemoteTransport(RemoteTransport::direct);
    const struct
    {
        DiscoveredGateway gateway;
        QString direct;
        QString ssh;
    } cases[] = {
        { gatewayNamed(QStringLiteral("a"), QStringLiteral("gw.example"), 443), QStringLiteral("wss://gw.example"),
            QStringLiteral("gw.example") },
        { gatewayNamed(QStringLiteral("b"), QStringLiteral("127.0.0.1"), 18789, 2222),
            QStringLiteral("ws://127.0.0.1:18789"), QStringLiteral("127.0.0.1 \u00b7 ssh 2222") },
        { gatewayNamed(QStringLiteral("c"), std::nullopt, std::nullopt), QStringLiteral("Gateway pairing only"),
            QStringLiteral("Gateway pairing only") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(rig.connection->gatewaySubtitle(c.gateway), c.direct) << c.gateway.stableID.toStdString();
    rig.state.setRemoteTransport(RemoteTransport::ssh);
    for (const auto &c : cases)
        EXPECT_EQ(rig.connection->gatewaySubtitle(c.gateway), c.ssh) << c.gateway.stableID.toStdString();

    // Marks: only in remote mode, the chosen id first, else the stored preference.
    const DiscoveredGateway a = cases[0].gateway;
    const DiscoveredGateway b = cases[1].gateway;
    rig.defaults->setString(QStringLiteral("gateway.preferredStableID"), QStringLiteral("b"));
    rig.state.setConnectionMode(ConnectionMode::local);
    EXPECT_FALSE(rig.connection->isSelectedGateway(b));
    rig.state.setConnectionMode(ConnectionMode::remote);
    EXPECT_TRUE(rig.connection->isSelectedGateway(b));
    rig.connection->setPreferredGatewayID(QStringLiteral("a"));
    EXPECT_TRUE(rig.connection->isSelectedGateway(a));
    EXPECT_FALSE(rig.connection->isSelectedGateway(b));
}

TEST(OnboardingConnection, Choices)
{
    ConnectionRig rig;
    rig.state.setConnectionMode(ConnectionMode::local);
    rig.connection->selectRemoteGateway(gatewayNamed(QStringLiteral(" gw-1 "), QStringLiteral("gw.example"), 443));
    EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::remote);
    EXPECT_EQ(rig.connection->preferredGatewayID(), QStringLiteral(" gw-1 "));
    EXPECT_EQ(rig.defaults->string(QStringLiteral("gateway.preferredStableID")), QStringLiteral("gw-1"));
    EXPECT_EQ(rig.nodePreferred, QStringLiteral(" gw-1 "));
    EXPECT_EQ(rig.state.remoteUrl(), QStringLiteral("wss://gw.example"));

    rig.defaults->setString(QStringLiteral("bridge.preferredStableID"), QStringLiteral("old"));
    rig.connection->chooseThisComputer();
    EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::local);
    EXPECT_FALSE(rig.connection->preferredGatewayID());
    EXPECT_FALSE(rig.defaults->contains(QStringLiteral("gateway.preferredStableID")));
    EXPECT_FALSE(rig.defaults->contains(QStringLiteral("bridge.preferredStableID")));

    // The wizard's cancel goes out after the mode was written.
    rig.connection->setShowAdvancedConnection(true);
    rig.connection->selectUnconfiguredGateway();
    EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::unconfigured);
    EXPECT_FALSE(rig.connection->showAdvancedConnection());
    EXPECT_TRUE(rig.modeAtCancel.size() == 1 || rig.modeAtCancel.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.modeAtCancel.size(), 2);
    EXPECT_EQ(rig.modeAtCancel.last(), ConnectionMode::unconfigured);
}

TEST(OnboardingConnection, RemoteSectionRules)
{
    ConnectionRig rig;
    rig.state.setConnectionMode(ConnectionMode::local);
    EXPECT_FALSE(rig.connection->shouldShowRemoteConnectionSection());
    rig.state.setRemoteToken(QStringLiteral("  tok "));
    EXPECT_TRUE(rig.connection->shouldShowRemoteConnectionSection());
    EXPECT_TRUE(rig.connection->shouldShowRemoteTokenField());
    rig.state.setRemoteToken(QString());
    rig.state.setConnectionMode(ConnectionMode::remote);
    EXPECT_TRUE(rig.connection->shouldShowRemoteConnectionSection());
    EXPECT_FALSE(rig.connection->shouldShowRemoteTokenField());

    rig.state.setRemoteTransport(RemoteTransport::direct);
    const struct
    {
        const char *url;
        std::optional<QString> message;
    } urls[] = {
        { "  ", QStringLiteral("Select a nearby gateway or open Advanced to enter a gateway URL.") },
        { "ws://gw.example:18789",
            QStringLiteral("Gateway URL must use wss:// for remote hosts (ws:// only for localhost).") },
        { "ws://127.0.0.1:18789", std::nullopt },
        { "ws://localhost:18789", std::nullopt },
        { "wss://gw.example", std::nullopt },
    };
    for (const auto &c : urls) {
        rig.state.setRemoteUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(rig.connection->remoteProbePreflightMessage(), c.message) << c.url;
    }
    rig.state.setRemoteTransport(RemoteTransport::ssh);
    const struct
    {
        const char *target;
        std::optional<QString> message;
    } targets[] = {
        { "", QStringLiteral("Select a nearby gateway or open Advanced to enter an SSH target.") },
        { "-oProxyCommand=x", QStringLiteral("SSH target cannot start with '-'") },
        { "ada@gw host", QStringLiteral("SSH target cannot contain spaces") },
        { "ada@gw.example:2222", std::nullopt },
    };
    for (const auto &c : targets) {
        rig.state.setRemoteTarget(QString::fromLatin1(c.target));
        EXPECT_EQ(rig.connection->remoteProbePreflightMessage(), c.message) << c.target;
        EXPECT_EQ(rig.connection->canCheckConnection(), !c.message.has_value());
    }
}

TEST(OnboardingConnection, CheckFromLocalModeComesBackToLocalAndKeepsItsOutcome)
{
    ConnectionRig rig;
    rig.state.setConnectionMode(ConnectionMode::local);
    rig.state.setRemoteTransport(RemoteTransport::direct);
    rig.state.setRemoteUrl(QStringLiteral("wss://gw.example"));
    const struct
    {
        RemoteGatewayProbeResult result;
        RemoteOnboardingProbeState::Kind kind;
        std::optional<RemoteGatewayAuthIssue> issue;
    } cases[] = {
        { RemoteGatewayProbeResult::ok({ GatewayAuthSource::deviceToken }), RemoteOnboardingProbeState::Kind::ok,
            std::nullopt },
        { RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::tokenRequired),
            RemoteOnboardingProbeState::Kind::failed, RemoteGatewayAuthIssue::tokenRequired },
        { RemoteGatewayProbeResult::failed(QStringLiteral("connection refused")),
            RemoteOnboardingProbeState::Kind::failed, std::nullopt },
    };
    for (const auto &c : cases) {
        rig.answer(c.result);
        rig.modesDuringProbe.clear();
        ASSERT_TRUE(runVoidTask(rig.connection->probeRemoteConnection()));
        EXPECT_EQ(rig.modesDuringProbe, QList<ConnectionMode> { ConnectionMode::remote });
        EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::local);
        EXPECT_EQ(rig.connection->remoteProbeState().kind, c.kind);
        EXPECT_EQ(rig.connection->remoteAuthIssue(), c.issue);
    }
    EXPECT_EQ(rig.connection->remoteProbeState().message, QStringLiteral("connection refused"));
    EXPECT_TRUE(rig.connection->shouldShowRemoteConnectionSection());
    // A transport change clears the outcome; so does a mode change to unconfigured.
    rig.state.setRemoteTransport(RemoteTransport::ssh);
    EXPECT_EQ(rig.connection->remoteProbeState().kind, RemoteOnboardingProbeState::Kind::idle);
    EXPECT_EQ(OnboardingRemoteTexts::ready(GatewayAuthSource::sharedToken).title,
        QStringLiteral("Connected with gateway token"));
    EXPECT_FALSE(OnboardingRemoteTexts::ready(GatewayAuthSource::sharedToken).note);
    EXPECT_EQ(OnboardingRemoteTexts::ready(std::nullopt).title, QStringLiteral("Remote gateway ready"));
    EXPECT_TRUE(OnboardingRemoteTexts::prompt(RemoteGatewayAuthIssue::pairingRequired).hint);
}

TEST(OnboardingConnection, TheStartingModeComesBackWhenThePageGoesAwayMidCheck)
{
    ConnectionRig rig;
    rig.state.setConnectionMode(ConnectionMode::local);
    rig.state.setRemoteTransport(RemoteTransport::direct);
    rig.state.setRemoteUrl(QStringLiteral("wss://gw.example"));
    const auto gate = AsyncPromise<bool>::create();
    rig.probe = [gate]() -> QCoro::Task<RemoteGatewayProbeResult> {
        co_await gate->wait();
        co_return RemoteGatewayProbeResult::failed(QStringLiteral("late"));
    };
    auto checking = rig.connection->probeRemoteConnection();
    EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::remote);
    EXPECT_EQ(rig.connection->remoteProbeState().kind, RemoteOnboardingProbeState::Kind::checking);
    EXPECT_FALSE(rig.connection->canCheckConnection());
    rig.connection.reset();
    gate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(checking)));
    EXPECT_EQ(rig.state.connectionMode(), ConnectionMode::local);
}

TEST(OnboardingConnection, RemoteCheckAgainstTheDevelopmentGateway)
{
    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("probe-token");
    std::unique_ptr<DevGateway> gateway(DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    // Without the token first: a device token issued to the first connection would pass later.
    for (const bool withToken : { false, true }) {
        auto connection = test::loopbackConnection(GatewayEndpointConfig {
            gateway->url(), withToken ? std::optional<QString>(token) : std::nullopt, std::nullopt });
        RemoteGatewayProbe::Dependencies deps;
        deps.syncConfig = [] {};
        deps.transport = [] { return RemoteTransport::direct; };
        deps.remoteUrl = [&] { return gateway->url().toString(); };
        deps.settings = [] { return CommandResolver::RemoteSettings {}; };
        deps.health = [&connection]() -> QCoro::Task<QByteArray> {
            const QString method = QStringLiteral("health");
            return connection->request(method, std::nullopt, std::optional<double>(10000.0));
        };
        deps.authSource = [&connection] { return connection->authSource(); };
        const auto result = runTask(RemoteGatewayProbe::run(deps), 20000);
        ASSERT_TRUE(result);
        if (withToken) {
            EXPECT_EQ(result->kind, RemoteGatewayProbeResult::Kind::ok) << result->message.toStdString();
            EXPECT_EQ(OnboardingRemoteTexts::ready(result->success.authSource).title,
                QStringLiteral("Connected with gateway token"));
        } else {
            EXPECT_EQ(result->kind, RemoteGatewayProbeResult::Kind::authIssue) << result->message.toStdString();
            EXPECT_EQ(result->issue, RemoteGatewayAuthIssue::tokenRequired);
        }
    }
}
