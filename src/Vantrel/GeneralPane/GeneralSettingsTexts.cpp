#include "Vantrel/GeneralPane/GeneralSettingsTexts.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/StatusItem/RelativeAge.h"

#include <cmath>

namespace vantrel::GeneralSettingsTexts {

namespace {

std::optional<QString> infoText(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

QString avatarLetter(const std::optional<QString> &email)
{
    if (!email || email->isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: a surrogate pair stays whole.
    const qsizetype length = email->at(0).isHighSurrogate() && email->size() > 1 ? 2 : 1;
    return email->left(length).toUpper();
}

QString accountTitle(const std::optional<QString> &email)
{
    return email ? *email : QStringLiteral("Signed in");
}

QString modeLabel(ConnectionMode mode)
{
    switch (mode) {
    case ConnectionMode::unconfigured:
        return QStringLiteral("Not configured");
    case ConnectionMode::local:
        return QStringLiteral("Local gateway");
    case ConnectionMode::cloud:
        return QStringLiteral("Cloud gateway");
    case ConnectionMode::remote:
        return QStringLiteral("Remote gateway");
    }
    return {};
}

DotTone healthTone(const HealthState &state)
{
    switch (state.kind) {
    case HealthState::Kind::pending:
        return DotTone::secondary;
    case HealthState::Kind::ok:
        return DotTone::green;
    case HealthState::Kind::notConfigured:
        return DotTone::red;
    case HealthState::Kind::degraded:
        return DotTone::orange;
    }
    return DotTone::secondary;
}

qsizetype channelCount(const HealthSnapshot &snapshot)
{
    return snapshot.channelOrder ? snapshot.channelOrder->size() : snapshot.channels.size();
}

QStringList countLabels(const std::optional<HealthSnapshot> &snapshot)
{
    if (!snapshot)
        return { QStringLiteral("No sessions") };
    QStringList labels { QString::number(snapshot->sessions.count) + QStringLiteral(" sessions") };
    if (const qsizetype channels = channelCount(*snapshot); channels != 0)
        labels.append(QString::number(channels) + QStringLiteral(" channels"));
    return labels;
}

RemoteStatus remoteStatusFor(const RemoteGatewayProbeResult &result)
{
    switch (result.kind) {
    case RemoteGatewayProbeResult::Kind::ok:
        return RemoteStatus::ok(result.success);
    case RemoteGatewayProbeResult::Kind::authIssue:
        return RemoteStatus::failed(RemoteGatewayAuthIssues::statusMessage(result.issue));
    case RemoteGatewayProbeResult::Kind::failed:
        return RemoteStatus::failed(result.message);
    }
    return RemoteStatus::failed(result.message);
}

SuccessText successText(const std::optional<GatewayAuthSource> &source)
{
    switch (source.value_or(GatewayAuthSource::none)) {
    case GatewayAuthSource::deviceToken:
        return { QStringLiteral("Connected via paired device"),
            QStringLiteral(
                "This computer used a stored device token. New or unpaired devices may still need the gateway "
                "token.") };
    case GatewayAuthSource::sharedToken:
        return { QStringLiteral("Connected with gateway token"), std::nullopt };
    case GatewayAuthSource::bootstrapToken:
        return { QStringLiteral("Connected with setup code"),
            QStringLiteral(
                "This computer is still using the temporary setup code. Approve pairing to finish provisioning "
                "device-scoped auth.") };
    case GatewayAuthSource::password:
        return { QStringLiteral("Connected with password"), std::nullopt };
    case GatewayAuthSource::none:
        break;
    }
    return { QStringLiteral("Remote gateway ready"), std::nullopt };
}

QString controlStateText(const ControlChannel::ConnectionState &state)
{
    switch (state.kind) {
    case ControlChannel::ConnectionState::Kind::disconnected:
        return QStringLiteral("Disconnected");
    case ControlChannel::ConnectionState::Kind::connecting:
        return QStringLiteral("Connecting…");
    case ControlChannel::ConnectionState::Kind::connected:
        return QStringLiteral("Connected");
    case ControlChannel::ConnectionState::Kind::degraded:
        return state.reason;
    }
    return {};
}

bool isControlStatusDuplicate(const RemoteStatus &status, const ControlChannel::ConnectionState &state)
{
    return status.kind == RemoteStatus::Kind::failed && status.message == controlStateText(state);
}

std::optional<QString> controlStatusLine(
    const RemoteStatus &status, const ControlChannel::ConnectionState &state, const std::optional<double> &pingMs)
{
    QStringList parts;
    if (!isControlStatusDuplicate(status, state))
        parts.append(controlStateText(state));
    if (pingMs && std::isfinite(*pingMs))
        parts.append(QStringLiteral("Ping %1 ms").arg(qint64(std::trunc(*pingMs))));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> heartbeatLine(const std::optional<ControlHeartbeatEvent> &event, const QDateTime &now)
{
    if (!event)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(event->ts), Qt::UTC);
    return QStringLiteral("Last heartbeat: ") + event->status + QStringLiteral(" · ") + age(at, now);
}

std::optional<QString> sshValidationMessage(const QString &target)
{
    return CommandResolver::sshTargetValidationMessage(target.trimmed());
}

bool sshTestDisabled(const RemoteStatus &status, const QString &target)
{
    return status.kind == RemoteStatus::Kind::checking || target.trimmed().isEmpty()
        || sshValidationMessage(target).has_value();
}

bool directTestDisabled(const RemoteStatus &status, const QString &url)
{
    return status.kind == RemoteStatus::Kind::checking || url.trimmed().isEmpty();
}

DotTone gatewayStatusTone(const GatewayEnvironmentKind &kind)
{
    switch (kind.kind) {
    case GatewayEnvironmentKind::Case::checking:
        return DotTone::secondary;
    case GatewayEnvironmentKind::Case::ok:
        return DotTone::green;
    default:
        return DotTone::orange;
    }
}

std::optional<QString> installerVersionLine(const GatewayEnvironmentStatus &status)
{
    if (status.gatewayVersion && status.requiredGateway && *status.gatewayVersion != *status.requiredGateway)
        return QStringLiteral("Installed: ") + *status.gatewayVersion + QStringLiteral(" · Required: ")
            + *status.requiredGateway;
    if (status.gatewayVersion)
        return QStringLiteral("Gateway ") + *status.gatewayVersion + QStringLiteral(" detected");
    return std::nullopt;
}

std::optional<QString> nodeVersionLine(const GatewayEnvironmentStatus &status)
{
    if (!status.nodeVersion)
        return std::nullopt;
    return QStringLiteral("Node ") + *status.nodeVersion;
}

std::optional<QString> processDetailsLine(const GatewayProcessStatus &status)
{
    if (status.kind != GatewayProcessStatus::Case::attachedExisting)
        return std::nullopt;
    return status.details.value_or(QStringLiteral("Using existing gateway instance"));
}

QString launchAgentNote(bool loaded, bool attachOnly)
{
    if (loaded)
        return QStringLiteral("Gateway auto-starts in local mode via systemd (ai.vantrel.gateway.service).");
    if (attachOnly)
        return QStringLiteral("Attach-only: Vantrel uses the gateway already running and installs no systemd service.");
    return QStringLiteral("The systemd service (ai.vantrel.gateway.service) is not loaded; Vantrel installs it "
                          "when no gateway answers on the port.");
}

QString authLine(bool signedIn, const std::optional<QString> &email)
{
    if (!signedIn)
        return QStringLiteral("Auth: Missing");
    return QStringLiteral("Auth: ") + (email ? *email : QStringLiteral("Present"));
}

QString portHealthLine(int port, const std::optional<HealthSnapshot> &snapshot, const QString &summaryLine)
{
    const bool healthy = snapshot && snapshot->ok.value_or(false);
    return QStringLiteral("Gateway port/health: ") + QString::number(port) + QStringLiteral(" · ")
        + (healthy ? QStringLiteral("Healthy") : summaryLine);
}

QString readinessValue(const std::optional<QString> &reported, const QString &computed)
{
    if (reported && !reported->trimmed().isEmpty())
        return reported->trimmed();
    return computed;
}

QString appVersionString(const QVariantMap &info)
{
    const QString version
        = infoText(info, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("unknown"));
    const auto build = infoText(info, QStringLiteral("CFBundleVersion"));
    if (build && *build != version)
        return QStringLiteral("Vantrel v") + version + QStringLiteral(" (") + *build + QLatin1Char(')');
    return QStringLiteral("Vantrel v") + version;
}

} // namespace vantrel::GeneralSettingsTexts
