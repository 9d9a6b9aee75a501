#include "Vantrel/Remote/RemoteGatewayProbe.h"

#include "Vantrel/Connection/ConnectionMessages.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QStringDecoder>

namespace vantrel {

namespace RemoteGatewayAuthIssues {

std::optional<RemoteGatewayAuthIssue> fromError(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    // The connection's table, except that a bare "auth required" names no issue of its own here.
    try {
        std::rethrow_exception(error);
    } catch (const GatewayConnectAuthError &e) {
        if (e.detail() == GatewayConnectAuthDetailCode::authRequired)
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return ConnectionMessages::authIssue(error);
}

QString statusMessage(RemoteGatewayAuthIssue issue)
{
    switch (issue) {
    case RemoteGatewayAuthIssue::tokenRequired:
        return QStringLiteral("This gateway requires an auth token from the gateway host.");
    case RemoteGatewayAuthIssue::tokenMismatch:
        return QStringLiteral(
            "Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the gateway host.");
    case RemoteGatewayAuthIssue::gatewayTokenNotConfigured:
        return QStringLiteral(
            "This gateway has token auth enabled, but no gateway.auth.token is configured on the host.");
    case RemoteGatewayAuthIssue::setupCodeExpired:
        return QStringLiteral("Setup code expired or already used. Scan a fresh setup code, then try again.");
    case RemoteGatewayAuthIssue::passwordRequired:
        return QStringLiteral(
            "This gateway uses password auth. Vantrel's remote onboarding cannot collect gateway passwords yet.");
    case RemoteGatewayAuthIssue::pairingRequired:
        return QStringLiteral("Pairing required. In an already-paired Vantrel client, run /pair approve, then check "
                              "the connection again.");
    }
    return {};
}

} // namespace RemoteGatewayAuthIssues

namespace RemoteGatewayProbe {

namespace {

} // namespace

Dependencies Dependencies::live()
{
    Dependencies deps;
    deps.syncConfig = [] { AppStateStore::shared().syncGatewayConfigNow(); };
    deps.transport = [] { return AppStateStore::shared().remoteTransport(); };
    deps.remoteUrl = [] { return AppStateStore::shared().remoteUrl(); };
    deps.settings = [] { return CommandResolver::connectionSettings(ToolContext::current()); };
    deps.health = []() -> QCoro::Task<QByteArray> {
        const QByteArray payload = co_await GatewayConnection::shared().request(
            QStringLiteral("health"), std::nullopt, std::optional<double>(10000.0));
        co_return payload;
    };
    deps.authSource = [] { return GatewayConnection::shared().authSource(); };
    return deps;
}

bool isValidWsUrl(const QString &text)
{
    return GatewayRemoteConfig::normalizeGatewayUrl(text).has_value();
}

std::optional<QStringList> sshCheckCommand(const QString &target, const QString &identity, const QString &sshProgram)
{
    const auto parsed = CommandResolver::parseSSHTarget(target);
    if (!parsed)
        return std::nullopt;
    const QStringList options { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
        QStringLiteral("ConnectTimeout=5"), QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"),
        QStringLiteral("-o"), QStringLiteral("UpdateHostKeys=yes") };
    return QStringList { sshProgram }
    + CommandResolver::sshArguments(*parsed, identity, options, { QStringLiteral("echo"), QStringLiteral("ok") });
}

QString formatSSHFailure(const ipc::Response &response, const QString &target)
{
    QString detail;
    if (response.payload) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(*response.payload);
        if (!decoder.hasError()) {
            QStringList lines;
            for (const QString &line : text.trimmed().split(QLatin1Char('\n'))) {
                if (!line.isEmpty())
                    lines << line;
            }
            detail = lines.join(QLatin1Char(' '));
        }
    }
    if (detail.contains(QLatin1String("host key verification failed"), Qt::CaseInsensitive)) {
        const auto parsed = CommandResolver::parseSSHTarget(target);
        const QString host = parsed ? parsed->host : target;
        return QStringLiteral("SSH check failed: Host key verification failed. Remove the old key with ssh-keygen -R ")
            + host + QStringLiteral(" and try again.");
    }
    if (!detail.isEmpty()) {
        if (response.message && response.message->startsWith(QLatin1String("exit ")))
            return QStringLiteral("SSH check failed: ") + detail + QStringLiteral(" (") + *response.message
                + QStringLiteral(")");
        return QStringLiteral("SSH check failed: ") + detail;
    }
    if (!response.message)
        return QStringLiteral("SSH check failed");
    return QStringLiteral("SSH check failed (") + *response.message + QStringLiteral(")");
}

QCoro::Task<RemoteGatewayProbeResult> run(Dependencies deps)
{
    if (deps.syncConfig)
        deps.syncConfig();
    const CommandResolver::RemoteSettings settings = deps.settings();

    if (deps.transport() == RemoteTransport::direct) {
        const QString url = deps.remoteUrl().trimmed();
        if (url.isEmpty())
            co_return RemoteGatewayProbeResult::failed(QStringLiteral("Set a gateway URL first"));
        if (!isValidWsUrl(url))
            co_return RemoteGatewayProbeResult::failed(
                QStringLiteral("Gateway URL must use wss:// for remote hosts (ws:// only for localhost)"));
    } else {
        const QString target = settings.target.trimmed();
        if (target.isEmpty())
            co_return RemoteGatewayProbeResult::failed(QStringLiteral("Set an SSH target first"));
        if (const auto problem = CommandResolver::sshTargetValidationMessage(target))
            co_return RemoteGatewayProbeResult::failed(*problem);
        const auto command = sshCheckCommand(settings.target, settings.identity, deps.sshProgram);
        if (!command)
            co_return RemoteGatewayProbeResult::failed(QStringLiteral("SSH target is invalid"));
        const ShellExecutor::ShellResult result
            = co_await ShellExecutor::runDetailed(*command, std::nullopt, std::nullopt, deps.sshTimeoutSeconds);
        const ipc::Response response = ShellExecutor::toResponse(result);
        if (!response.ok)
            co_return RemoteGatewayProbeResult::failed(formatSSHFailure(response, settings.target));
    }

    std::exception_ptr failure;
    QByteArray payload;
    try {
        payload = co_await deps.health();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (const auto issue = RemoteGatewayAuthIssues::fromError(failure))
            co_return RemoteGatewayProbeResult::authProblem(*issue);
        co_return RemoteGatewayProbeResult::failed(GatewayErrors::describe(failure, QStringLiteral("Unknown error")));
    }
    if (!decodeHealthSnapshot(payload))
        co_return RemoteGatewayProbeResult::failed(
            GatewayDecodingError(QStringLiteral("health"), QStringLiteral("failed to decode health snapshot"))
                .message());
    co_return RemoteGatewayProbeResult::ok(
        RemoteGatewayProbeSuccess { deps.authSource ? deps.authSource() : std::nullopt });
}

} // namespace RemoteGatewayProbe
} // namespace vantrel
