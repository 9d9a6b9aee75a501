#pragma once
// The one authority on where the gateway is.
//
// This header holds the stateless resolution rules that turn the configuration file, the
// process environment, the gateway service's credentials and this machine's tailnet address
// into a scheme, host, token and password. They are pure apart from reading files and the
// environment, and may run on any thread.

#include "VantrelProtocol/AnyCodable.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QUrl>

#include <optional>

namespace vantrel {

class UserDefaults;

// The token and password that the gateway's own service was installed with.
struct GatewayServiceCredentials
{
    std::optional<QString> token;
    std::optional<QString> password;
};

// The local gateway's endpoint. `refusal` is set when the endpoint must not be used: plain
// "ws" to a host that is neither this machine nor the tailnet would carry the token in clear.
// Token and password are withheld then.
struct LocalGatewayConfig
{
    QUrl url;
    std::optional<QString> token;
    std::optional<QString> password;
    std::optional<QString> refusal;
};

class GatewayEndpointStore
{
public:
    using Object = protocol::AnyCodable::Object;

    enum class EnvOverrideWarningKind { token, password };

    static const QSet<QString> &supportedBindModes();

    static std::optional<QString> resolveGatewayBindMode(const Object &root, const QProcessEnvironment &env);
    static std::optional<QString> resolveGatewayCustomBindHost(const Object &root);
    static QString resolveGatewayScheme(const Object &root, const QProcessEnvironment &env);
    static QString resolveLocalGatewayHost(const std::optional<QString> &bindMode,
                                           const std::optional<QString> &customBindHost,
                                           const std::optional<QString> &tailscaleIP);
    static std::optional<QString> resolveConfigToken(bool isRemote, const Object &root);
    static std::optional<QString> resolveGatewayToken(bool isRemote, const Object &root, const QProcessEnvironment &env,
                                                      const std::optional<GatewayServiceCredentials> &service);
    static std::optional<QString> resolveConfigPassword(bool isRemote, const Object &root);
    static std::optional<QString> resolveGatewayPassword(bool isRemote, const Object &root, const QProcessEnvironment &env,
                                                         const std::optional<GatewayServiceCredentials> &service);
    // Warns once per process and kind that an environment variable overrides a config key.
    static void warnEnvOverrideOnce(EnvOverrideWarningKind kind, const QString &envVar, const QString &configKey);

    // The local gateway port: VANTREL_GATEWAY_PORT, gateway.port, the user default
    // "gatewayPort" (each only above 0), then 18789.
    static int localGatewayPort(const Object &root, const QProcessEnvironment &env, const UserDefaults &defaults);

    // Why plain ws to this host is refused, or nothing when the endpoint may be used.
    static std::optional<QString> insecureEndpointRefusal(const QString &scheme, const QString &host);

    struct LocalConfigInputs
    {
        Object root;
        QProcessEnvironment env;
        std::optional<GatewayServiceCredentials> service;
        std::optional<QString> tailscaleIP;
        int port = 18789;
    };
    static LocalGatewayConfig localConfig(const LocalConfigInputs &inputs);
    // The local gateway's endpoint from the configuration file, the process environment, the
    // gateway service's unit and this machine's tailnet address, on the caller's thread.
    static LocalGatewayConfig localConfig();

    // Lets tests see the once-per-process warnings again.
    static void resetEnvOverrideWarningsForTesting();
};

} // namespace vantrel
