#include "Vantrel/Connection/ConnectionMessages.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Connection/ConnectionModeResolver.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/UrlLoadingError.h"
#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel::ConnectionMessages {

namespace {

struct ErrorFacts
{
    QString domain;
    int code = 0;
    QString description;
};

// A transport error keeps its domain and code; any other failure is only its words.
ErrorFacts factsOf(const std::exception_ptr &error)
{
    if (const auto transport = exceptionAs<GatewayTransportError>(error))
        return { transport->domain(), transport->code(), transport->description() };
    return { QString(), 0, GatewayErrors::describe(error, QString()) };
}

} // namespace

Context liveContext()
{
    return Context {
        [] {
            const auto root = VantrelConfigFile::loadDict();
            return GatewayEndpointStore::localGatewayPort(
                root, QProcessEnvironment::systemEnvironment(), *UserDefaults::standard());
        },
        [] {
            const auto root = VantrelConfigFile::loadDict();
            return ConnectionModeResolver::resolve(root, *UserDefaults::standard()).mode == ConnectionMode::remote;
        },
    };
}

std::optional<RemoteGatewayAuthIssue> authIssue(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayConnectAuthError &e) {
        const auto detail = e.detail();
        if (!detail)
            return std::nullopt;
        switch (*detail) {
        case GatewayConnectAuthDetailCode::authRequired:
        case GatewayConnectAuthDetailCode::authTokenMissing:
            return RemoteGatewayAuthIssue::tokenRequired;
        case GatewayConnectAuthDetailCode::authTokenMismatch:
            return RemoteGatewayAuthIssue::tokenMismatch;
        case GatewayConnectAuthDetailCode::authTokenNotConfigured:
            return RemoteGatewayAuthIssue::gatewayTokenNotConfigured;
        case GatewayConnectAuthDetailCode::authBootstrapTokenInvalid:
            return RemoteGatewayAuthIssue::setupCodeExpired;
        case GatewayConnectAuthDetailCode::authPasswordMissing:
        case GatewayConnectAuthDetailCode::authPasswordMismatch:
        case GatewayConnectAuthDetailCode::authPasswordNotConfigured:
            return RemoteGatewayAuthIssue::passwordRequired;
        case GatewayConnectAuthDetailCode::pairingRequired:
            return RemoteGatewayAuthIssue::pairingRequired;
        default:
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

QString friendlyGatewayMessage(const std::exception_ptr &error, const Context &context)
{
    const auto port = [&] { return QString::number(context.port ? context.port() : 18789); };
    const auto isRemote = [&] { return context.isRemote && context.isRemote(); };

    try {
        std::rethrow_exception(error);
    } catch (const ControlChannelError &e) {
        return e.message();
    } catch (...) {
    }

    if (const auto issue = authIssue(error)) {
        switch (*issue) {
        case RemoteGatewayAuthIssue::tokenRequired:
            return QStringLiteral("This gateway requires an auth token from the gateway host.");
        case RemoteGatewayAuthIssue::tokenMismatch:
            return QStringLiteral("Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the "
                                  "gateway host.");
        case RemoteGatewayAuthIssue::gatewayTokenNotConfigured:
            return QStringLiteral("This gateway has token auth enabled, but no gateway.auth.token is configured on "
                                  "the host.");
        case RemoteGatewayAuthIssue::setupCodeExpired:
            return QStringLiteral("Setup code expired or already used. Scan a fresh setup code, then try again.");
        case RemoteGatewayAuthIssue::passwordRequired:
            return QStringLiteral("This gateway uses password auth. Vantrel's remote onboarding cannot collect "
                                  "gateway passwords yet.");
        case RemoteGatewayAuthIssue::pairingRequired:
            return QStringLiteral("Pairing required. In an already-paired Vantrel client, run /pair approve, then "
                                  "check the connection again.");
        }
    }

    const ErrorFacts facts = factsOf(error);
    const auto url = UrlLoadingError::classify(error);
    if (url == UrlLoadingErrorCode::dataNotAllowed) {
        const QString key = isRemote() ? QStringLiteral("gateway.remote.token") : QStringLiteral("gateway.auth.token");
        return QStringLiteral("Gateway rejected token; set ") + key
            + QStringLiteral(" or clear it on the gateway. Reason: ") + facts.description;
    }
    const bool gatewayDomain = facts.domain == QLatin1String(GatewayTransportError::gatewayDomain);
    if (gatewayDomain && facts.description.contains(QLatin1String("hello failed (unexpected response)"))) {
        const QString p = port();
        return QStringLiteral("Gateway handshake got non-gateway data on localhost:") + p
            + QStringLiteral(".\nAnother process is using that port or the SSH forward failed.\nStop the local "
                             "gateway/port-forward on ")
            + p + QStringLiteral(" and retry Remote mode.");
    }
    if (url) {
        switch (*url) {
        case UrlLoadingErrorCode::cancelled:
            return QStringLiteral("Gateway connection was closed; start the gateway (localhost:") + port()
                + QStringLiteral(") and retry.");
        case UrlLoadingErrorCode::cannotFindHost:
        case UrlLoadingErrorCode::cannotConnectToHost:
            if (isRemote())
                return QStringLiteral("Cannot reach gateway at localhost:") + port()
                    + QStringLiteral(".\nRemote mode uses an SSH tunnel\u2014check the SSH target and that the tunnel "
                                     "is running.");
            return QStringLiteral("Cannot reach gateway at localhost:") + port()
                + QStringLiteral("; ensure the gateway is running.");
        case UrlLoadingErrorCode::networkConnectionLost:
            return QStringLiteral("Gateway connection dropped; gateway likely restarted\u2014retry.");
        case UrlLoadingErrorCode::timedOut:
            return QStringLiteral("Gateway request timed out; check gateway on localhost:") + port()
                + QStringLiteral(".");
        case UrlLoadingErrorCode::notConnectedToInternet:
            return QStringLiteral("No network connectivity; cannot reach gateway.");
        case UrlLoadingErrorCode::dataNotAllowed:
            break;
        }
    }
    if (gatewayDomain && facts.code == 5)
        return QStringLiteral("Gateway request timed out; check the gateway process on localhost:") + port()
            + QStringLiteral(".");

    QString text = facts.description.isEmpty() ? QStringLiteral("unknown gateway error") : facts.description;
    text = text.trimmed();
    if (text.toLower().startsWith(QLatin1String("gateway error:")))
        return text;
    return QStringLiteral("Gateway error: ") + text;
}

QString friendlyGatewayMessage(const std::exception_ptr &error)
{
    return friendlyGatewayMessage(error, liveContext());
}

std::optional<QString> formatAuthSource(std::optional<GatewayAuthSource> source, bool isRemote)
{
    if (!source)
        return std::nullopt;
    switch (*source) {
    case GatewayAuthSource::deviceToken:
        return QStringLiteral("Auth: device token (paired device)");
    case GatewayAuthSource::sharedToken:
        return QStringLiteral("Auth: shared token (")
            + (isRemote ? QStringLiteral("gateway.remote.token") : QStringLiteral("gateway.auth.token"))
            + QStringLiteral(")");
    case GatewayAuthSource::bootstrapToken:
        return QStringLiteral("Auth: bootstrap token (setup code)");
    case GatewayAuthSource::password:
        return QStringLiteral("Auth: password (")
            + (isRemote ? QStringLiteral("gateway.remote.password") : QStringLiteral("gateway.auth.password"))
            + QStringLiteral(")");
    case GatewayAuthSource::none:
        return QStringLiteral("Auth: none");
    }
    return std::nullopt;
}

} // namespace vantrel::ConnectionMessages
