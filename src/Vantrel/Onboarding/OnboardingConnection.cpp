#include "OnboardingConnection.h"

#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"

#include <QScopeGuard>

namespace vantrel {

namespace OnboardingRemoteTexts {

Ready ready(const std::optional<GatewayAuthSource> &source)
{
    switch (source.value_or(GatewayAuthSource::none)) {
    case GatewayAuthSource::deviceToken:
        return { QStringLiteral("Connected via paired device"),
            QStringLiteral("This computer used a stored device token. New or unpaired devices may still need the "
                           "gateway token.") };
    case GatewayAuthSource::sharedToken:
        return { QStringLiteral("Connected with gateway token"), std::nullopt };
    case GatewayAuthSource::bootstrapToken:
        return { QStringLiteral("Connected with setup code"),
            QStringLiteral("This computer is still using the temporary setup code. Approve pairing to finish "
                           "provisioning device-scoped auth.") };
    case GatewayAuthSource::password:
        return { QStringLiteral("Connected with password"), std::nullopt };
    case GatewayAuthSource::none:
        break;
    }
    return { QStringLiteral("Remote gateway ready"), std::nullopt };
}

Prompt prompt(RemoteGatewayAuthIssue issue)
{
    const QString tokenHint = QStringLiteral("No token yet? Generate one on the gateway host with `vantrel doctor "
                                             "--generate-gateway-token`, then set it as `gateway.auth.token`.");
    switch (issue) {
    case RemoteGatewayAuthIssue::tokenRequired:
        return { QStringLiteral("key.fill"), QStringLiteral("This gateway requires an auth token"),
            QStringLiteral("Paste the token configured on the gateway host. On the gateway host, run `vantrel config "
                           "get gateway.auth.token`. If the gateway uses an environment variable instead, use "
                           "`VANTREL_GATEWAY_TOKEN`."),
            tokenHint };
    case RemoteGatewayAuthIssue::tokenMismatch:
        return { QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("That token did not match the gateway"),
            QStringLiteral("Check `gateway.auth.token` or `VANTREL_GATEWAY_TOKEN` on the gateway host and try again."),
            std::nullopt };
    case RemoteGatewayAuthIssue::gatewayTokenNotConfigured:
        return { QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("This gateway host needs token setup"),
            QStringLiteral(
                "This gateway is set to token auth, but no `gateway.auth.token` is configured on the gateway "
                "host. If the gateway uses an environment variable instead, set `VANTREL_GATEWAY_TOKEN` "
                "before starting the gateway."),
            tokenHint };
    case RemoteGatewayAuthIssue::setupCodeExpired:
        return { QStringLiteral("qrcode.viewfinder"), QStringLiteral("This setup code is no longer valid"),
            QStringLiteral("Scan or paste a fresh setup code from an already-paired Vantrel client, then try again."),
            std::nullopt };
    case RemoteGatewayAuthIssue::passwordRequired:
        return { QStringLiteral("lock.slash.fill"), QStringLiteral("This gateway is using unsupported auth"),
            QStringLiteral("This onboarding flow does not support password auth yet. Reconfigure the gateway to use "
                           "token auth, then retry."),
            std::nullopt };
    case RemoteGatewayAuthIssue::pairingRequired:
        return { QStringLiteral("link.badge.plus"), QStringLiteral("This device needs pairing approval"),
            QStringLiteral("Approve this device from an already-paired Vantrel client. In your Vantrel chat, run "
                           "`/pair approve`, then click **Check connection** again."),
            QStringLiteral("If you do not have another paired Vantrel client yet, approve the pending request on the "
                           "gateway host with `vantrel devices approve`.") };
    }
    return {};
}

} // namespace OnboardingRemoteTexts

OnboardingConnection::OnboardingConnection(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_state(m_deps.state)
{
    if (!m_state)
        return;
    connect(m_state, &AppState::connectionModeChanged, this, &OnboardingConnection::modeChanged);
    for (auto signal :
        { &AppState::remoteTransportChanged, &AppState::remoteTargetChanged, &AppState::remoteUrlChanged }) {
        connect(m_state, signal, this, [this] {
            if (!m_deps.pageInOrder || m_deps.pageInOrder())
                resetProbe();
        });
    }
    connect(m_state, &AppState::remoteTokenChanged, this, &OnboardingConnection::changed);
    connect(m_state, &AppState::remoteTokenUnsupportedChanged, this, &OnboardingConnection::changed);
}

OnboardingConnection::~OnboardingConnection() = default;

void OnboardingConnection::setPreferredGatewayID(const std::optional<QString> &id)
{
    m_preferredGatewayID = id;
    Q_EMIT changed();
}

void OnboardingConnection::setShowAdvancedConnection(bool show)
{
    m_showAdvanced = show;
    Q_EMIT changed();
}

void OnboardingConnection::modeChanged()
{
    if (!m_state || m_state->connectionMode() == ConnectionMode::remote || m_suppressRemoteProbeReset)
        return;
    if (!m_deps.pageInOrder || m_deps.pageInOrder())
        resetProbe();
}

void OnboardingConnection::resetProbe()
{
    m_probeState = {};
    m_authIssue.reset();
    Q_EMIT changed();
}

void OnboardingConnection::chooseThisComputer()
{
    if (!m_state)
        return;
    m_state->setConnectionMode(ConnectionMode::local);
    m_preferredGatewayID.reset();
    m_showAdvanced = false;
    if (m_deps.defaults) {
        m_deps.defaults->remove(GatewayDiscoveryPreferences::preferredStableIDKey);
        m_deps.defaults->remove(GatewayDiscoveryPreferences::legacyPreferredStableIDKey);
    }
    Q_EMIT changed();
}

void OnboardingConnection::selectUnconfiguredGateway()
{
    if (!m_state)
        return;
    // The cancel goes out after this choice's own writes.
    if (m_deps.cancelWizard)
        QMetaObject::invokeMethod(
            this, [cancel = m_deps.cancelWizard] { cancel(); }, Qt::QueuedConnection);
    m_state->setConnectionMode(ConnectionMode::unconfigured);
    m_preferredGatewayID.reset();
    m_showAdvanced = false;
    if (m_deps.defaults) {
        m_deps.defaults->remove(GatewayDiscoveryPreferences::preferredStableIDKey);
        m_deps.defaults->remove(GatewayDiscoveryPreferences::legacyPreferredStableIDKey);
    }
    Q_EMIT changed();
}

void OnboardingConnection::selectRemoteGateway(const DiscoveredGateway &gateway)
{
    if (!m_state)
        return;
    if (m_deps.cancelWizard)
        QMetaObject::invokeMethod(
            this, [cancel = m_deps.cancelWizard] { cancel(); }, Qt::QueuedConnection);
    m_preferredGatewayID = gateway.stableID;
    if (m_deps.defaults)
        GatewayDiscoveryPreferences::setPreferredStableID(*m_deps.defaults, gateway.stableID);
    GatewayDiscoverySelectionSupport::applyRemoteSelection(gateway, *m_state, m_deps.configWriter, m_deps.loginName);
    m_state->setConnectionMode(ConnectionMode::remote);
    if (m_deps.setNodePreferredGateway)
        m_deps.setNodePreferredGateway(gateway.stableID);
    Q_EMIT changed();
}

QString OnboardingConnection::localGatewaySubtitle() const
{
    if (!m_localProbe)
        return QStringLiteral("Gateway starts automatically on this computer.");
    QString text = m_localProbe->expected
        ? QStringLiteral("Existing gateway detected")
        : QStringLiteral("Port ") + QString::number(m_localProbe->port) + QStringLiteral(" already in use");
    if (!m_localProbe->command.isEmpty())
        text += QStringLiteral(" (") + m_localProbe->command + QStringLiteral(" pid ")
            + QString::number(m_localProbe->pid) + QLatin1Char(')');
    return text + QStringLiteral(". Will attach.");
}

QString OnboardingConnection::gatewaySubtitle(const DiscoveredGateway &gateway) const
{
    const QString pairingOnly = QStringLiteral("Gateway pairing only");
    if (!m_state)
        return pairingOnly;
    if (m_state->remoteTransport() == RemoteTransport::direct)
        return GatewayDiscoveryHelpers::directGatewayUrl(gateway.serviceHost, gateway.servicePort)
            .value_or(pairingOnly);
    const std::optional<QString> target = m_deps.loginName
        ? GatewayDiscoveryHelpers::sshTarget(gateway, m_deps.loginName())
        : GatewayDiscoveryHelpers::sshTarget(gateway);
    const std::optional<CommandResolver::SSHParsedTarget> parsed
        = target ? CommandResolver::parseSSHTarget(*target) : std::nullopt;
    if (!parsed)
        return pairingOnly;
    if (parsed->port == 22)
        return parsed->host;
    return parsed->host + QStringLiteral(" \u00b7 ssh ") + QString::number(parsed->port);
}

bool OnboardingConnection::isSelectedGateway(const DiscoveredGateway &gateway) const
{
    if (!m_state || m_state->connectionMode() != ConnectionMode::remote)
        return false;
    std::optional<QString> preferred = m_preferredGatewayID;
    if (!preferred && m_deps.defaults)
        preferred = GatewayDiscoveryPreferences::preferredStableID(*m_deps.defaults);
    return preferred && gateway.stableID == *preferred;
}

bool OnboardingConnection::looksLikeGateway(const QString &command)
{
    const QString lower = command.trimmed().toLower();
    for (const char *word : { "node", "vantrel", "tsx", "pnpm", "bun" }) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QCoro::Task<void> OnboardingConnection::refreshLocalGatewayProbe()
{
    if (!m_deps.gatewayPort || !m_deps.describePort)
        co_return;
    const int port = m_deps.gatewayPort();
    const QPointer<OnboardingConnection> self(this);
    const auto describe = m_deps.describePort;
    const std::optional<PortGuardian::Descriptor> listener = co_await describe(port);
    if (!self)
        co_return;
    if (!listener) {
        m_localProbe.reset();
    } else {
        const QString command = listener->command.trimmed();
        m_localProbe = OnboardingLocalGatewayProbe { port, listener->pid, command, looksLikeGateway(command) };
    }
    Q_EMIT changed();
}

bool OnboardingConnection::shouldShowRemoteConnectionSection() const
{
    if (!m_state)
        return false;
    return m_state->connectionMode() == ConnectionMode::remote || m_showAdvanced
        || m_probeState.kind != RemoteOnboardingProbeState::Kind::idle || m_authIssue
        || m_state->remoteTokenUnsupported() || !m_state->remoteToken().trimmed().isEmpty();
}

bool OnboardingConnection::shouldShowRemoteTokenField() const
{
    if (!shouldShowRemoteConnectionSection())
        return false;
    return m_showAdvanced || m_state->remoteTokenUnsupported() || m_authIssue == RemoteGatewayAuthIssue::tokenRequired
        || m_authIssue == RemoteGatewayAuthIssue::tokenMismatch || !m_state->remoteToken().trimmed().isEmpty();
}

std::optional<QString> OnboardingConnection::remoteProbePreflightMessage() const
{
    if (!m_state)
        return std::nullopt;
    if (m_state->remoteTransport() == RemoteTransport::direct) {
        const QString url = m_state->remoteUrl().trimmed();
        if (url.isEmpty())
            return QStringLiteral("Select a nearby gateway or open Advanced to enter a gateway URL.");
        if (!GatewayRemoteConfig::normalizeGatewayUrl(url))
            return QStringLiteral("Gateway URL must use wss:// for remote hosts (ws:// only for localhost).");
        return std::nullopt;
    }
    const QString target = m_state->remoteTarget().trimmed();
    if (target.isEmpty())
        return QStringLiteral("Select a nearby gateway or open Advanced to enter an SSH target.");
    return CommandResolver::sshTargetValidationMessage(target);
}

bool OnboardingConnection::canCheckConnection() const
{
    return !remoteProbePreflightMessage() && m_probeState.kind != RemoteOnboardingProbeState::Kind::checking;
}

QCoro::Task<void> OnboardingConnection::probeRemoteConnection()
{
    if (!m_state || !m_deps.runProbe || !canCheckConnection())
        co_return;
    const QPointer<OnboardingConnection> self(this);
    const QPointer<AppState> state = m_state;
    const ConnectionMode starting = state->connectionMode();
    // The starting mode comes back on every way out, with or without this object.
    const auto restoreMode = qScopeGuard([self, state, starting] {
        if (starting == ConnectionMode::remote || !state)
            return;
        if (self)
            self->m_suppressRemoteProbeReset = true;
        state->setConnectionMode(starting);
        if (self)
            self->m_suppressRemoteProbeReset = false;
    });
    if (starting != ConnectionMode::remote)
        state->setConnectionMode(ConnectionMode::remote);
    m_probeState = { RemoteOnboardingProbeState::Kind::checking, {}, {} };
    m_authIssue.reset();
    Q_EMIT changed();

    const auto run = m_deps.runProbe;
    const RemoteGatewayProbeResult result = co_await run();
    if (!self)
        co_return;
    switch (result.kind) {
    case RemoteGatewayProbeResult::Kind::ok:
        m_probeState = { RemoteOnboardingProbeState::Kind::ok, result.success, {} };
        break;
    case RemoteGatewayProbeResult::Kind::authIssue:
        m_authIssue = result.issue;
        m_probeState
            = { RemoteOnboardingProbeState::Kind::failed, {}, RemoteGatewayAuthIssues::statusMessage(result.issue) };
        break;
    case RemoteGatewayProbeResult::Kind::failed:
        m_probeState = { RemoteOnboardingProbeState::Kind::failed, {}, result.message };
        break;
    }
    Q_EMIT changed();
}

} // namespace vantrel
