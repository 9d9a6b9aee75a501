#pragma once
// What the General settings pane writes, without its widgets: the account card's avatar,
// title, mode label and counts; the dot tones; the remote test's outcome and its texts; the
// control-channel lines and the rule that keeps them from repeating the test's failure; the
// installer and readiness lines; the version line. Pure functions, tested headless.

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/ControlHeartbeatEvent.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayProcessStatus.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Health/HealthState.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vantrel {

// The outcome of the last "Test remote".
struct RemoteStatus
{
    enum class Kind { idle, checking, ok, failed };
    Kind kind = Kind::idle;
    RemoteGatewayProbeSuccess success; // ok
    QString message; // failed

    static RemoteStatus idle() { return {}; }
    static RemoteStatus checking() { return { Kind::checking, {}, {} }; }
    static RemoteStatus ok(RemoteGatewayProbeSuccess success) { return { Kind::ok, success, {} }; }
    static RemoteStatus failed(QString message) { return { Kind::failed, {}, std::move(message) }; }
    friend bool operator==(const RemoteStatus &, const RemoteStatus &) = default;
};

namespace GeneralSettingsTexts {

// The colours of the small status dots; the view picks the actual colour.
enum class DotTone { secondary, green, red, orange };

// ---- account card ----
// The first character of the e-mail in upper case; "?" without one or for an empty one.
QString avatarLetter(const std::optional<QString> &email);
// The e-mail; "Signed in" without one.
QString accountTitle(const std::optional<QString> &email);
QString modeLabel(ConnectionMode mode);
DotTone healthTone(const HealthState &state);
// The entries of channelOrder when present, else of channels.
qsizetype channelCount(const HealthSnapshot &snapshot);
// "N sessions" and, unless no channel, "M channels"; "No sessions" without a snapshot.
QStringList countLabels(const std::optional<HealthSnapshot> &snapshot);

// ---- connection section ----
RemoteStatus remoteStatusFor(const RemoteGatewayProbeResult &result);
struct SuccessText
{
    QString title;
    std::optional<QString> detail;
};
SuccessText successText(const std::optional<GatewayAuthSource> &source);
// "Disconnected", "Connecting…", "Connected" or the degraded reason.
QString controlStateText(const ControlChannel::ConnectionState &state);
bool isControlStatusDuplicate(const RemoteStatus &status, const ControlChannel::ConnectionState &state);
// The state text (unless a duplicate) and "Ping N ms", joined by " · "; none when neither.
std::optional<QString> controlStatusLine(
    const RemoteStatus &status, const ControlChannel::ConnectionState &state, const std::optional<double> &pingMs);
std::optional<QString> heartbeatLine(const std::optional<ControlHeartbeatEvent> &event, const QDateTime &now);
// Whether "Test remote" is unavailable on the SSH row and on the direct row.
bool sshTestDisabled(const RemoteStatus &status, const QString &target);
bool directTestDisabled(const RemoteStatus &status, const QString &url);
// The SSH row's red line; none for an empty or valid target.
std::optional<QString> sshValidationMessage(const QString &target);

// ---- gateway status and readiness ----
DotTone gatewayStatusTone(const GatewayEnvironmentKind &kind);
std::optional<QString> installerVersionLine(const GatewayEnvironmentStatus &status);
std::optional<QString> nodeVersionLine(const GatewayEnvironmentStatus &status);
std::optional<QString> processDetailsLine(const GatewayProcessStatus &status);
// How the local gateway comes up, as the service's state says: through the systemd service only
// when that is loaded; an attach-only app installs none (it uses the gateway running already).
QString launchAgentNote(bool loaded, bool attachOnly);
QString authLine(bool signedIn, const std::optional<QString> &email);
// "Gateway port/health: <port> · Healthy" (snapshot ok), else the summary line.
QString portHealthLine(int port, const std::optional<HealthSnapshot> &snapshot, const QString &summaryLine);
// The reported value when there is one, else the computed one.
QString readinessValue(const std::optional<QString> &reported, const QString &computed);

// ---- legal ----
// "Vantrel v<version>" and " (<build>)" when the build differs; "unknown" for no version.
QString appVersionString(const QVariantMap &info);

} // namespace GeneralSettingsTexts
} // namespace vantrel
