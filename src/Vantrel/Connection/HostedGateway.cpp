#include "HostedGateway.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

namespace vantrel::HostedGateway {

namespace {
// The deployment's values when the settings hold none.
const char defaultEndpoint[] = "wss://gateway.vantrel.ai";
const char defaultToken[] = "5c1e8a2f9b7d4063a1e5c9f28b7d3a64";

QString setting(const UserDefaults &defaults, const QString &key, const char *fallback)
{
    const auto stored = defaults.string(key);
    if (stored && !stored->trimmed().isEmpty())
        return stored->trimmed();
    return QString::fromUtf8(fallback);
}
} // namespace

QString endpoint(const UserDefaults &defaults)
{
    return setting(defaults, AppDefaultsKeys::hostedGatewayUrl, defaultEndpoint);
}

QString token(const UserDefaults &defaults)
{
    return setting(defaults, AppDefaultsKeys::hostedGatewayToken, defaultToken);
}

} // namespace vantrel::HostedGateway
