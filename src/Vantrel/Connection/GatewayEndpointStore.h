#pragma once
// The one authority on where the gateway is.
//
// This header holds the stateless resolution rules that turn the configuration file, the
// process environment, the gateway service's credentials and this machine's tailnet address
// into a scheme, host, token and password. They are pure apart from reading files and the
// environment, and may run on any thread.

#include "Vantrel/Connection/GatewayEndpointState.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>

#include <QProcessEnvironment>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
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
        const std::optional<QString> &customBindHost, const std::optional<QString> &tailscaleIP);
    static std::optional<QString> resolveConfigToken(bool isRemote, const Object &root);
    static std::optional<QString> resolveGatewayToken(bool isRemote, const Object &root, const QProcessEnvironment &env,
        const std::optional<GatewayServiceCredentials> &service);
    static std::optional<QString> resolveConfigPassword(bool isRemote, const Object &root);
    static std::optional<QString> resolveGatewayPassword(bool isRemote, const Object &root,
        const QProcessEnvironment &env, const std::optional<GatewayServiceCredentials> &service);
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

    // ---- the store: the state machine around the rules above ----
    // Operations are coroutines used on the main thread; they interleave at their waits. Every
    // failure is thrown as GatewayTransportError with the domains "GatewayEndpoint" and
    // "RemoteTunnel" (code 1), or CancelledError for a cancelled tunnel start.

    // How the store reaches the rest of the app. Each may be called at any time.
    struct Deps
    {
        std::function<QCoro::Task<ConnectionMode>()> mode;
        std::function<std::optional<QString>()> token;
        std::function<std::optional<QString>()> password;
        std::function<int()> localPort;
        std::function<QCoro::Task<QString>()> localHost;
        std::function<QCoro::Task<std::optional<quint16>>()> remotePortIfRunning;
        std::function<QCoro::Task<quint16>()> ensureRemoteTunnel;
        // Fresh reads of the configuration file and the environment (scheme, bind mode,
        // remote settings), this machine's tailnet address, the mode to start in, and the
        // hosted gateway's endpoint.
        std::function<Object()> configRoot;
        std::function<QProcessEnvironment()> environment;
        std::function<std::optional<QString>()> tailnetAddress;
        std::function<ConnectionMode()> initialMode;
        std::function<GatewayEndpointConfig()> hostedEndpoint;

        static Deps live();
    };

    explicit GatewayEndpointStore(Deps deps);
    ~GatewayEndpointStore();
    GatewayEndpointStore(const GatewayEndpointStore &) = delete;
    GatewayEndpointStore &operator=(const GatewayEndpointStore &) = delete;

    static GatewayEndpointStore &shared();

    const GatewayEndpointState &state() const;
    // The current state first, then every change; keeps the newest `n` undelivered states.
    BufferedStream<GatewayEndpointState> subscribe(std::size_t n);
    QCoro::Task<void> refresh();
    QCoro::Task<void> setMode(ConnectionMode mode);
    QCoro::Task<GatewayEndpointConfig> requireConfig();
    QCoro::Task<quint16> ensureRemoteControlTunnel();
    QCoro::Task<std::optional<GatewayEndpointConfig>> maybeFallbackToTailnet(QUrl from);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace vantrel
