// The General pane's texts and rules: account card, remote test outcomes, control-channel
// line, installer and readiness lines, version line.
#include "Vantrel/GeneralPane/GeneralSettingsTexts.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::GeneralSettingsTexts;
using State = ControlChannel::ConnectionState;

namespace {

HealthSnapshot snapshot(qint64 sessions, int channels, std::optional<int> ordered)
{
    HealthSnapshot s;
    s.sessions.count = sessions;
    for (int i = 0; i < channels; ++i)
        s.channels.append({ QStringLiteral("c%1").arg(i), {} });
    if (ordered) {
        QStringList order;
        for (int i = 0; i < *ordered; ++i)
            order.append(QStringLiteral("c%1").arg(i));
        s.channelOrder = order;
    }
    return s;
}

} // namespace

TEST(GeneralSettingsTexts, AccountCard)
{
    EXPECT_EQ(avatarLetter(QStringLiteral("ada@example.com")), QStringLiteral("A"));
    EXPECT_EQ(avatarLetter(QStringLiteral("Zed@x")), QStringLiteral("Z"));
    EXPECT_EQ(avatarLetter(QString()), QStringLiteral("?"));
    EXPECT_EQ(avatarLetter(std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(avatarLetter(QStringLiteral("\U0001F600@x")), QStringLiteral("\U0001F600"));
    EXPECT_EQ(accountTitle(std::nullopt), QStringLiteral("Signed in"));
    EXPECT_EQ(accountTitle(QString()), QString());

    const std::pair<ConnectionMode, const char *> modes[]
        = { { ConnectionMode::unconfigured, "Not configured" }, { ConnectionMode::local, "Local gateway" },
              { ConnectionMode::cloud, "Cloud gateway" }, { ConnectionMode::remote, "Remote gateway" } };
    for (const auto &[mode, text] : modes)
        EXPECT_EQ(modeLabel(mode), QString::fromUtf8(text));

    EXPECT_EQ(healthTone(HealthState::pending()), DotTone::secondary);
    EXPECT_EQ(healthTone(HealthState::ok()), DotTone::green);
    EXPECT_EQ(healthTone(HealthState::notConfigured()), DotTone::red);
    EXPECT_EQ(healthTone(HealthState::degraded(QStringLiteral("x"))), DotTone::orange);

    EXPECT_EQ(channelCount(snapshot(0, 5, 3)), 3);
    EXPECT_EQ(channelCount(snapshot(0, 5, std::nullopt)), 5);
    EXPECT_EQ(countLabels(std::nullopt), QStringList { QStringLiteral("No sessions") });
    EXPECT_EQ(countLabels(snapshot(0, 0, std::nullopt)), QStringList { QStringLiteral("0 sessions") });
    EXPECT_EQ(countLabels(snapshot(1, 1, std::nullopt)),
        (QStringList { QStringLiteral("1 sessions"), QStringLiteral("1 channels") }));
    EXPECT_EQ(countLabels(snapshot(12, 5, 0)), QStringList { QStringLiteral("12 sessions") });
}

TEST(GeneralSettingsTexts, RemoteOutcomes)
{
    EXPECT_EQ(remoteStatusFor(RemoteGatewayProbeResult::failed(QStringLiteral("Set an SSH target first"))),
        RemoteStatus::failed(QStringLiteral("Set an SSH target first")));
    const RemoteGatewayProbeSuccess device { GatewayAuthSource::deviceToken };
    EXPECT_EQ(remoteStatusFor(RemoteGatewayProbeResult::ok(device)), RemoteStatus::ok(device));
    const std::pair<RemoteGatewayAuthIssue, const char *> issues[] = {
        { RemoteGatewayAuthIssue::tokenRequired, "This gateway requires an auth token from the gateway host." },
        { RemoteGatewayAuthIssue::tokenMismatch,
            "Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the gateway host." },
        { RemoteGatewayAuthIssue::gatewayTokenNotConfigured,
            "This gateway has token auth enabled, but no gateway.auth.token is configured on the host." },
        { RemoteGatewayAuthIssue::setupCodeExpired,
            "Setup code expired or already used. Scan a fresh setup code, then try again." },
        { RemoteGatewayAuthIssue::pairingRequired,
            "Pairing required. In an already-paired Vantrel client, run /pair approve, then check the connection "
            "again." },
    };
    for (const auto &[issue, text] : issues)
        EXPECT_EQ(remoteStatusFor(RemoteGatewayProbeResult::authProblem(issue)),
            RemoteStatus::failed(QString::fromUtf8(text)));
    EXPECT_TRUE(remoteStatusFor(RemoteGatewayProbeResult::authProblem(RemoteGatewayAuthIssue::passwordRequired))
                    .message.startsWith(QStringLiteral("This gateway uses password auth.")));

    struct Case
    {
        std::optional<GatewayAuthSource> source;
        const char *title;
        bool detail;
    };
    const Case table[] = {
        { GatewayAuthSource::deviceToken, "Connected via paired device", true },
        { GatewayAuthSource::sharedToken, "Connected with gateway token", false },
        { GatewayAuthSource::bootstrapToken, "Connected with setup code", true },
        { GatewayAuthSource::password, "Connected with password", false },
        { GatewayAuthSource::none, "Remote gateway ready", false },
        { std::nullopt, "Remote gateway ready", false },
    };
    for (const Case &c : table) {
        const SuccessText text = successText(c.source);
        EXPECT_EQ(text.title, QString::fromUtf8(c.title));
        EXPECT_EQ(text.detail.has_value(), c.detail) << c.title;
    }
    EXPECT_TRUE(successText(GatewayAuthSource::deviceToken).detail->startsWith(QStringLiteral("This computer used")));
}

TEST(GeneralSettingsTexts, ControlChannelLineAndDuplicateRule)
{
    EXPECT_EQ(controlStateText(State::disconnected()), QStringLiteral("Disconnected"));
    EXPECT_EQ(controlStateText(State::connecting()), QStringLiteral("Connecting…"));
    EXPECT_EQ(controlStateText(State::connected()), QStringLiteral("Connected"));
    EXPECT_EQ(controlStateText(State::degraded(QStringLiteral("Gateway refused"))), QStringLiteral("Gateway refused"));

    const RemoteStatus sameText = RemoteStatus::failed(QStringLiteral("Disconnected"));
    EXPECT_TRUE(isControlStatusDuplicate(sameText, State::disconnected()));
    EXPECT_FALSE(isControlStatusDuplicate(sameText, State::connected()));
    EXPECT_FALSE(isControlStatusDuplicate(RemoteStatus::idle(), State::disconnected()));
    EXPECT_FALSE(isControlStatusDuplicate(RemoteStatus::ok({}), State::connected()));
    EXPECT_TRUE(isControlStatusDuplicate(
        RemoteStatus::failed(QStringLiteral("no route")), State::degraded(QStringLiteral("no route"))));

    EXPECT_EQ(controlStatusLine(sameText, State::disconnected(), std::nullopt), std::nullopt);
    EXPECT_EQ(controlStatusLine(sameText, State::disconnected(), 42.7), QStringLiteral("Ping 42 ms"));
    EXPECT_EQ(
        controlStatusLine(RemoteStatus::idle(), State::connected(), 42.7), QStringLiteral("Connected · Ping 42 ms"));
    EXPECT_EQ(
        controlStatusLine(RemoteStatus::idle(), State::connecting(), std::nullopt), QStringLiteral("Connecting…"));

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ControlHeartbeatEvent event;
    event.ts = double(now.toMSecsSinceEpoch() - 5000);
    event.status = QStringLiteral("sent");
    EXPECT_EQ(heartbeatLine(event, now), QStringLiteral("Last heartbeat: sent · just now"));
    EXPECT_EQ(heartbeatLine(std::nullopt, now), std::nullopt);
}

TEST(GeneralSettingsTexts, TestButtonAndSshValidation)
{
    EXPECT_EQ(sshValidationMessage(QStringLiteral("ssh user@host")), std::nullopt);
    EXPECT_FALSE(sshTestDisabled(RemoteStatus::idle(), QStringLiteral("ssh user@host")));
    EXPECT_EQ(
        sshValidationMessage(QStringLiteral("user@host -p 22")), QStringLiteral("SSH target cannot contain spaces"));
    EXPECT_TRUE(sshTestDisabled(RemoteStatus::idle(), QStringLiteral("user@host -p 22")));
    EXPECT_EQ(
        sshValidationMessage(QStringLiteral("-oProxyCommand=x")), QStringLiteral("SSH target cannot start with '-'"));
    EXPECT_EQ(sshValidationMessage(QStringLiteral("  ")), std::nullopt);
    EXPECT_TRUE(sshTestDisabled(RemoteStatus::idle(), QStringLiteral("  ")));
    EXPECT_TRUE(sshTestDisabled(RemoteStatus::checking(), QStringLiteral("user@host")));
    EXPECT_FALSE(sshTestDisabled(RemoteStatus::failed(QStringLiteral("x")), QStringLiteral("user@host:2222")));

    EXPECT_TRUE(directTestDisabled(RemoteStatus::idle(), QStringLiteral(" \n ")));
    EXPECT_TRUE(directTestDisabled(RemoteStatus::checking(), QStringLiteral("wss://a")));
    EXPECT_FALSE(directTestDisabled(RemoteStatus::ok({}), QStringLiteral("wss://a")));
}

TEST(GeneralSettingsTexts, InstallerAndReadiness)
{
    using Kind = GatewayEnvironmentKind;
    EXPECT_EQ(gatewayStatusTone(Kind::of(Kind::Case::checking)), DotTone::secondary);
    EXPECT_EQ(gatewayStatusTone(Kind::of(Kind::Case::ok)), DotTone::green);
    for (const Kind &kind : { Kind::of(Kind::Case::missingNode), Kind::of(Kind::Case::missingGateway),
             Kind::incompatible(QStringLiteral("1"), QStringLiteral("2")), Kind::error(QStringLiteral("x")) })
        EXPECT_EQ(gatewayStatusTone(kind), DotTone::orange);

    GatewayEnvironmentStatus status;
    status.gatewayVersion = QStringLiteral("2026.1.2");
    status.requiredGateway = QStringLiteral("2026.2.0");
    EXPECT_EQ(installerVersionLine(status), QStringLiteral("Installed: 2026.1.2 · Required: 2026.2.0"));
    status.requiredGateway = status.gatewayVersion;
    EXPECT_EQ(installerVersionLine(status), QStringLiteral("Gateway 2026.1.2 detected"));
    status.gatewayVersion.reset();
    EXPECT_EQ(installerVersionLine(status), std::nullopt);
    EXPECT_EQ(nodeVersionLine(status), std::nullopt);
    status.nodeVersion = QStringLiteral("22.1.0");
    EXPECT_EQ(nodeVersionLine(status), QStringLiteral("Node 22.1.0"));

    EXPECT_EQ(processDetailsLine(GatewayProcessStatus::attachedExisting(std::nullopt)),
        QStringLiteral("Using existing gateway instance"));
    EXPECT_EQ(
        processDetailsLine(GatewayProcessStatus::attachedExisting(QStringLiteral("pid 42"))), QStringLiteral("pid 42"));
    EXPECT_EQ(processDetailsLine(GatewayProcessStatus::running(QStringLiteral("pid 42"))), std::nullopt);
    EXPECT_EQ(processDetailsLine(GatewayProcessStatus::failed(QStringLiteral("x"))), std::nullopt);

    EXPECT_EQ(authLine(true, QStringLiteral("a@b.c")), QStringLiteral("Auth: a@b.c"));
    EXPECT_EQ(authLine(true, std::nullopt), QStringLiteral("Auth: Present"));
    EXPECT_EQ(authLine(false, QStringLiteral("a@b.c")), QStringLiteral("Auth: Missing"));

    HealthSnapshot healthy;
    healthy.ok = true;
    EXPECT_EQ(
        portHealthLine(18789, healthy, QStringLiteral("x")), QStringLiteral("Gateway port/health: 18789 · Healthy"));
    healthy.ok = false;
    EXPECT_EQ(portHealthLine(123456, healthy, QStringLiteral("Gateway unreachable")),
        QStringLiteral("Gateway port/health: 123456 · Gateway unreachable"));
    EXPECT_EQ(
        portHealthLine(1, std::nullopt, QStringLiteral("Pending")), QStringLiteral("Gateway port/health: 1 · Pending"));

    EXPECT_EQ(readinessValue(std::nullopt, QStringLiteral("/home/u/.vantrel")), QStringLiteral("/home/u/.vantrel"));
    EXPECT_EQ(readinessValue(QStringLiteral("  "), QStringLiteral("/c")), QStringLiteral("/c"));
    EXPECT_EQ(readinessValue(QStringLiteral(" /r "), QStringLiteral("/c")), QStringLiteral("/r"));
    // The note says the gateway auto-starts through the service only when that is loaded.
    EXPECT_EQ(launchAgentNote(true, false),
        QStringLiteral("Gateway auto-starts in local mode via systemd (ai.vantrel.gateway.service)."));
    EXPECT_EQ(launchAgentNote(true, true), launchAgentNote(true, false));
    for (const bool attachOnly : { false, true }) {
        const QString note = launchAgentNote(false, attachOnly);
        EXPECT_FALSE(note.contains(QStringLiteral("auto-starts"))) << note.toStdString();
        EXPECT_EQ(note.startsWith(QStringLiteral("Attach-only:")), attachOnly) << note.toStdString();
    }
}

TEST(GeneralSettingsTexts, VersionLine)
{
    const auto info = [](std::optional<QString> version, std::optional<QString> build) {
        QVariantMap map;
        if (version)
            map.insert(QStringLiteral("CFBundleShortVersionString"), *version);
        if (build)
            map.insert(QStringLiteral("CFBundleVersion"), *build);
        return map;
    };
    EXPECT_EQ(
        appVersionString(info(QStringLiteral("1.2.0"), QStringLiteral("1.2.0"))), QStringLiteral("Vantrel v1.2.0"));
    EXPECT_EQ(
        appVersionString(info(QStringLiteral("1.2.0"), QStringLiteral("311"))), QStringLiteral("Vantrel v1.2.0 (311)"));
    EXPECT_EQ(appVersionString(info(std::nullopt, QStringLiteral("311"))), QStringLiteral("Vantrel vunknown (311)"));
    EXPECT_EQ(appVersionString(info(QStringLiteral("1.2.0"), std::nullopt)), QStringLiteral("Vantrel v1.2.0"));
    QVariantMap wrongType { { QStringLiteral("CFBundleShortVersionString"), 12 } };
    EXPECT_EQ(appVersionString(wrongType), QStringLiteral("Vantrel vunknown"));
}
