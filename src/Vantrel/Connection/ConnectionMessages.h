#pragma once
// Turns whatever went wrong between the app and the gateway into the one line the user reads,
// and names the credential the current link authenticated with.

#include "VantrelKit/Gateway/GatewayConnectOptions.h"

#include <exception>
#include <functional>
#include <optional>

namespace vantrel {

enum class RemoteGatewayAuthIssue {
    tokenRequired,
    tokenMismatch,
    gatewayTokenNotConfigured,
    setupCodeExpired,
    passwordRequired,
    pairingRequired,
};

namespace ConnectionMessages {

// The two facts the texts depend on: the local gateway port and whether the connection
// settings say remote (cloud is not remote here). Read lazily: most rules need neither.
struct Context
{
    std::function<int()> port;
    std::function<bool()> isRemote;
};

// The live context: the configured local port and the connection settings' mode.
Context liveContext();

// The auth issue a connect authentication failure stands for, if any.
std::optional<RemoteGatewayAuthIssue> authIssue(const std::exception_ptr &error);

QString friendlyGatewayMessage(const std::exception_ptr &error, const Context &context);
QString friendlyGatewayMessage(const std::exception_ptr &error);

std::optional<QString> formatAuthSource(std::optional<GatewayAuthSource> source, bool isRemote);

} // namespace ConnectionMessages
} // namespace vantrel
