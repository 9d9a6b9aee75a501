// "Test remote": URL rules, the ssh login check against a real sshd, and the gateway's
// "health" answer from the development gateway.
#include "DevGateway.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "MissingTool.h"
#include "SshdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

struct ProbeRig
{
    RemoteTransport transport = RemoteTransport::ssh;
    QString url;
    CommandResolver::RemoteSettings settings;
    int syncs = 0;
    int healthCalls = 0;
    std::function<QCoro::Task<QByteArray>()> health = []() -> QCoro::Task<QByteArray> {
        co_return QByteArray(
            R"({"ok":true,"ts":1,"durationMs":1,"channels":{},"channelOrder":[],"channelLabels":{},"heartbeatSeconds":30,"sessions":{"path":"/x","count":0,"recent":[]}})");
    };
    std::optional<GatewayAuthSource> source = GatewayAuthSource::sharedToken;
    QString sshProgram = QStringLiteral("/nonexistent/ssh");
    double sshTimeout = 8.0;

    RemoteGatewayProbe::Dependencies deps()
    {
        RemoteGatewayProbe::Dependencies d;
        d.syncConfig = [this] { ++syncs; };
        d.transport = [this] { return transport; };
        d.remoteUrl = [this] { return url; };
        d.settings = [this] { return settings; };
        d.sshProgram = sshProgram;
        d.sshTimeoutSeconds = sshTimeout;
        d.health = [this]() -> QCoro::Task<QByteArray> {
            ++healthCalls;
            const QByteArray payload = co_await health();
            co_return payload;
        };
        d.authSource = [this] { return source; };
        return d;
    }

    RemoteGatewayProbeResult run()
    {
        // The probe may take its whole ssh limit; the test waits that and half a minute more.
        return runTask(RemoteGatewayProbe::run(deps()), int(sshTimeout * 1000) + 30000)
            .value_or(RemoteGatewayProbeResult::failed(QStringLiteral("<none>")));
    }
};

void expectFailed(const RemoteGatewayProbeResult &result, const QString &text)
{
    EXPECT_EQ(result.kind, RemoteGatewayProbeResult::Kind::failed);
    EXPECT_EQ(result.message, text);
}

} // namespace

TEST(RemoteGatewayProbe, DirectUrlRules)
{
    ProbeRig rig;
    rig.transport = RemoteTransport::direct;
    for (const QString &blank : { QString(), QStringLiteral("  \n") }) {
        rig.url = blank;
        expectFailed(rig.run(), QStringLiteral("Set a gateway URL first"));
    }
    for (const QString &bad : { QStringLiteral("ws://gateway.example:18789"), QStringLiteral("http://127.0.0.1:18789"),
             QStringLiteral("ftp://gw.example") }) {
        rig.url = bad;
        expectFailed(
            rig.run(), QStringLiteral("Gateway URL must use wss:// for remote hosts (ws:// only for localhost)"));
    }
    EXPECT_EQ(rig.healthCalls, 0);
    rig.url = QStringLiteral(" wss://gateway.example ");
    const auto ok = rig.run();
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(ok.success.authSource, GatewayAuthSource::sharedToken);
    EXPECT_EQ(rig.healthCalls, 1);
    EXPECT_EQ(rig.syncs, 6);
}

TEST(RemoteGatewayProbe, SshTargetRulesStartNoSsh)
{
    ProbeRig rig;
    // A program that records each start: none of these may run it.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    rig.sshProgram = dir.filePath(QStringLiteral("ssh"));
    ASSERT_TRUE(test::writeScript(rig.sshProgram, "touch '" + marker.toUtf8() + "'\n"));
    const std::pair<QString, QString> cases[] = {
        { QString(), QStringLiteral("Set an SSH target first") },
        { QStringLiteral("   "), QStringLiteral("Set an SSH target first") },
        { QStringLiteral("-oProxyCommand=touch /tmp/x"), QStringLiteral("SSH target cannot start with '-'") },
        { QStringLiteral("me@host name"), QStringLiteral("SSH target cannot contain spaces") },
        { QStringLiteral("me@host:notaport"), QStringLiteral("SSH target must look like user@host[:port]") },
        { QStringLiteral("-me@host"), QStringLiteral("SSH target cannot start with '-'") },
    };
    for (const auto &[target, text] : cases) {
        rig.settings.target = target;
        expectFailed(rig.run(), text);
    }
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(rig.healthCalls, 0);
}

TEST(RemoteGatewayProbe, CheckCommandAndFailureTexts)
{
    EXPECT_EQ(RemoteGatewayProbe::sshCheckCommand(QStringLiteral("me@gw"), QStringLiteral("/k/id")),
        QStringList({ QStringLiteral("/usr/bin/ssh"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=5"), QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
            QStringLiteral("UpdateHostKeys=yes"), QStringLiteral("-p"), QStringLiteral("22"), QStringLiteral("-o"),
            QStringLiteral("IdentitiesOnly=yes"), QStringLiteral("-i"), QStringLiteral("/k/id"), QStringLiteral("--"),
            QStringLiteral("me@gw"), QStringLiteral("echo"), QStringLiteral("ok") }));
    EXPECT_FALSE(RemoteGatewayProbe::sshCheckCommand(QStringLiteral("-x"), QString()));

    struct Case
    {
        ipc::Response response;
        QString target;
        QString text;
    };
    const Case cases[] = {
        { { false, QStringLiteral("exit 255"), QByteArray("\nme@gw: Permission denied (publickey).\n\n") },
            QStringLiteral("me@gw"),
            QStringLiteral("SSH check failed: me@gw: Permission denied (publickey). (exit 255)") },
        { { false, QStringLiteral("exit 255"), QByteArray("WARNING\n\nHost key verification failed.\n") },
            QStringLiteral("me@gw.example:2222"),
            QStringLiteral("SSH check failed: Host key verification failed. Remove the old key with ssh-keygen -R "
                           "gw.example and try again.") },
        { { false, QStringLiteral("exit 1"), std::nullopt }, QStringLiteral("gw"),
            QStringLiteral("SSH check failed (exit 1)") },
        { { false, QStringLiteral("timeout"), QByteArray("  ") }, QStringLiteral("gw"),
            QStringLiteral("SSH check failed (timeout)") },
        { { false, std::nullopt, std::nullopt }, QStringLiteral("gw"), QStringLiteral("SSH check failed") },
        { { false, QStringLiteral("failed to start: x"), QByteArray("a\nb") }, QStringLiteral("gw"),
            QStringLiteral("SSH check failed: a b") },
        { { false, QStringLiteral("exit 2"), QByteArray("\xff\xfe") }, QStringLiteral("gw"),
            QStringLiteral("SSH check failed (exit 2)") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoteGatewayProbe::formatSSHFailure(c.response, c.target), c.text);
}

// An ssh that exits 1 silently, and one that never answers: a real server does neither on cue.
TEST(RemoteGatewayProbe, SilentAndHangingSsh)
{
    QTemporaryDir dir;
    ProbeRig rig;
    rig.settings.target = QStringLiteral("me@gw.example");
    rig.sshProgram = dir.filePath(QStringLiteral("ssh-exit1"));
    ASSERT_TRUE(test::writeScript(rig.sshProgram, "exit 1\n"));
    expectFailed(rig.run(), QStringLiteral("SSH check failed (exit 1)"));
    rig.sshProgram = dir.filePath(QStringLiteral("ssh-hang"));
    ASSERT_TRUE(test::writeScript(rig.sshProgram, "exec " + test::endsWithTest() + "sleep 600\n"));
    rig.sshTimeout = 0.3;
    expectFailed(rig.run(), QStringLiteral("SSH check failed (timeout)"));
    EXPECT_EQ(rig.healthCalls, 0);
}

TEST(RemoteGatewayProbe, AuthIssuesFromConnectRefusals)
{
    const std::pair<const char *, std::optional<RemoteGatewayAuthIssue>> cases[] = {
        { "AUTH_TOKEN_MISSING", RemoteGatewayAuthIssue::tokenRequired },
        { "AUTH_TOKEN_MISMATCH", RemoteGatewayAuthIssue::tokenMismatch },
        { "AUTH_TOKEN_NOT_CONFIGURED", RemoteGatewayAuthIssue::gatewayTokenNotConfigured },
        { "AUTH_BOOTSTRAP_TOKEN_INVALID", RemoteGatewayAuthIssue::setupCodeExpired },
        { "AUTH_PASSWORD_MISSING", RemoteGatewayAuthIssue::passwordRequired },
        { "AUTH_PASSWORD_MISMATCH", RemoteGatewayAuthIssue::passwordRequired },
        { "AUTH_PASSWORD_NOT_CONFIGURED", RemoteGatewayAuthIssue::passwordRequired },
        { "PAIRING_REQUIRED", RemoteGatewayAuthIssue::pairingRequired },
        { "AUTH_REQUIRED", std::nullopt },
        { "AUTH_RATE_LIMITED", std::nullopt },
        { "AUTH_TAILSCALE_WHOIS_FAILED", std::nullopt },
        { "DEVICE_AUTH_INVALID", std::nullopt },
        { "SOMETHING_NEW", std::nullopt },
    };
    for (const auto &[code, issue] : cases) {
        const auto error = std::make_exception_ptr(
            GatewayConnectAuthError(QStringLiteral("refused"), QString::fromLatin1(code), false, std::nullopt));
        EXPECT_EQ(RemoteGatewayAuthIssues::fromError(error), issue) << code;
    }
    EXPECT_FALSE(RemoteGatewayAuthIssues::fromError(std::make_exception_ptr(
        GatewayConnectAuthError(QStringLiteral("refused"), std::nullopt, false, std::nullopt))));
    EXPECT_FALSE(RemoteGatewayAuthIssues::fromError(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(RemoteGatewayAuthIssues::statusMessage(RemoteGatewayAuthIssue::tokenMismatch),
        QStringLiteral(
            "Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the gateway host."));
}

TEST(RemoteGatewayProbe, RealSshdLoginThenDevGatewayHealth)
{
    QString whyNot;
    auto sshd = test::SshdServer::start(&whyNot);
    if (!sshd)
        VANTREL_MISSING_TOOL() << whyNot.toStdString();

    const QString token = QStringLiteral("probe-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    const std::unique_ptr<GatewayConnection> connectionOwner
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    GatewayConnection &connection = *connectionOwner;

    ProbeRig rig;
    rig.sshProgram = sshd->sshWrapper();
    rig.settings.target = sshd->target();
    rig.settings.identity = sshd->clientKey();
    // A real login on a busy two-core machine (the whole suite running beside it) has taken
    // longer than the app's eight seconds; the time limit itself is tested above with a hanging ssh.
    rig.sshTimeout = 30.0;
    rig.health = [&connection]() -> QCoro::Task<QByteArray> {
        const QByteArray payload
            = co_await connection.request(QStringLiteral("health"), std::nullopt, std::optional<double>(10000.0));
        co_return payload;
    };
    rig.source = std::nullopt;
    const auto ok = rig.run();
    EXPECT_TRUE(ok.isOk()) << ok.message.toStdString();
    EXPECT_TRUE(gateway->receivedMethods().contains(QStringLiteral("health")));

    // The gateway refuses the token: an issue the user can act on.
    runVoidTask(connection.shutdown());
    gateway->rejectNextConnects(1,
        devgateway::DevGatewayRejection {
            QStringLiteral("AUTH_TOKEN_MISMATCH"), QStringLiteral("token mismatch"), false, std::nullopt });
    const auto refused = rig.run();
    EXPECT_EQ(refused.kind, RemoteGatewayProbeResult::Kind::authIssue) << refused.message.toStdString();
    EXPECT_EQ(refused.issue, RemoteGatewayAuthIssue::tokenMismatch);

    // Not a health snapshot.
    rig.health = []() -> QCoro::Task<QByteArray> { co_return QByteArray("[1,2]"); };
    expectFailed(rig.run(), QStringLiteral("health: failed to decode health snapshot"));

    // The wrong key: ssh's own line and its exit status.
    rig.settings.identity = sshd->strangerKey();
    const auto denied = rig.run();
    EXPECT_EQ(denied.kind, RemoteGatewayProbeResult::Kind::failed);
    EXPECT_TRUE(denied.message.startsWith(QStringLiteral("SSH check failed: "))) << denied.message.toStdString();
    EXPECT_TRUE(denied.message.contains(QStringLiteral("Permission denied"))) << denied.message.toStdString();
    EXPECT_TRUE(denied.message.endsWith(QStringLiteral("(exit 255)"))) << denied.message.toStdString();

    // A changed host key: the check fails and names the host alone.
    rig.settings.identity = sshd->clientKey();
    ASSERT_TRUE(sshd->replaceHostKey());
    expectFailed(rig.run(),
        QStringLiteral("SSH check failed: Host key verification failed. Remove the old key with ssh-keygen -R "
                       "127.0.0.1 and try again."));
    runVoidTask(connection.shutdown());
}
