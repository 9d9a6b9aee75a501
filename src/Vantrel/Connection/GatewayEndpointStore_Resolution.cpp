#include "GatewayEndpointStore.h"

#include "ConfigValues.h"
#include "GatewayRemoteConfig.h"
#include "GatewayServiceCredentials.h"
#include "TailscaleNetwork.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Platform/ProcessEnvironmentCache.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Net/LoopbackHost.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QMutex>

namespace vantrel {

namespace {

const Logger &staticLogger()
{
    static const Logger logger = Logger::make(QStringLiteral("gateway-endpoint"));
    return logger;
}

struct EnvOverrideWarnings
{
    QMutex mutex;
    bool token = false;
    bool password = false;
};

EnvOverrideWarnings &envOverrideWarnings()
{
    static EnvOverrideWarnings w;
    return w;
}

QString envTrimmed(const QProcessEnvironment &env, const char *name)
{
    return env.value(QString::fromUtf8(name)).trimmed();
}

QStringList gatewayPath(const char *a, const char *b = nullptr, const char *c = nullptr)
{
    QStringList path { QStringLiteral("gateway"), QString::fromUtf8(a) };
    if (b)
        path << QString::fromUtf8(b);
    if (c)
        path << QString::fromUtf8(c);
    return path;
}

} // namespace

const QSet<QString> &GatewayEndpointStore::supportedBindModes()
{
    static const QSet<QString> modes { QStringLiteral("loopback"), QStringLiteral("tailnet"), QStringLiteral("lan"),
        QStringLiteral("auto"), QStringLiteral("custom") };
    return modes;
}

std::optional<QString> GatewayEndpointStore::resolveGatewayBindMode(const Object &root, const QProcessEnvironment &env)
{
    const QString fromEnv = envTrimmed(env, "VANTREL_GATEWAY_BIND").toLower();
    if (supportedBindModes().contains(fromEnv))
        return fromEnv;
    if (const auto bind = ConfigValues::string(root, gatewayPath("bind"))) {
        const QString mode = bind->trimmed().toLower();
        if (supportedBindModes().contains(mode))
            return mode;
    }
    return std::nullopt;
}

std::optional<QString> GatewayEndpointStore::resolveGatewayCustomBindHost(const Object &root)
{
    return ConfigValues::trimmedNonEmpty(root, gatewayPath("customBindHost"));
}

QString GatewayEndpointStore::resolveGatewayScheme(const Object &root, const QProcessEnvironment &env)
{
    const QString tls = envTrimmed(env, "VANTREL_GATEWAY_TLS");
    if (!tls.isEmpty())
        return (tls == QLatin1String("1") || tls.toLower() == QLatin1String("true")) ? QStringLiteral("wss")
                                                                                     : QStringLiteral("ws");
    if (const auto enabled = ConfigValues::boolean(root, gatewayPath("tls", "enabled")))
        return *enabled ? QStringLiteral("wss") : QStringLiteral("ws");
    return QStringLiteral("ws");
}

QString GatewayEndpointStore::resolveLocalGatewayHost(const std::optional<QString> &bindMode,
    const std::optional<QString> &customBindHost, const std::optional<QString> &tailscaleIP)
{
    const QString loopback = QStringLiteral("127.0.0.1");
    if (bindMode == QStringLiteral("tailnet"))
        return tailscaleIP && !tailscaleIP->isEmpty() ? *tailscaleIP : loopback;
    if (bindMode == QStringLiteral("custom"))
        return customBindHost && !customBindHost->isEmpty() ? *customBindHost : loopback;
    return loopback;
}

std::optional<QString> GatewayEndpointStore::resolveConfigToken(bool isRemote, const Object &root)
{
    if (isRemote) {
        const auto value = GatewayRemoteConfig::resolveTokenValue(root);
        if (value.kind == GatewayRemoteConfig::TokenValue::Kind::plaintext)
            return value.text;
        return std::nullopt;
    }
    const auto token = ConfigValues::string(root, gatewayPath("auth", "token"));
    if (!token)
        return std::nullopt;
    return token->trimmed();
}

std::optional<QString> GatewayEndpointStore::resolveGatewayToken(bool isRemote, const Object &root,
    const QProcessEnvironment &env, const std::optional<GatewayServiceCredentials> &service)
{
    const QString fromEnv = envTrimmed(env, "VANTREL_GATEWAY_TOKEN");
    const auto configured = resolveConfigToken(isRemote, root);
    if (!fromEnv.isEmpty()) {
        if (configured && !configured->isEmpty() && *configured != fromEnv) {
            warnEnvOverrideOnce(EnvOverrideWarningKind::token, QStringLiteral("VANTREL_GATEWAY_TOKEN"),
                isRemote ? QStringLiteral("gateway.remote.token") : QStringLiteral("gateway.auth.token"));
        }
        return fromEnv;
    }
    if (configured && !configured->isEmpty())
        return configured;
    if (isRemote)
        return std::nullopt;
    return service ? nonEmpty(service->token) : std::nullopt;
}

std::optional<QString> GatewayEndpointStore::resolveConfigPassword(bool isRemote, const Object &root)
{
    const auto password
        = ConfigValues::string(root, isRemote ? gatewayPath("remote", "password") : gatewayPath("auth", "password"));
    if (!password)
        return std::nullopt;
    return password->trimmed();
}

std::optional<QString> GatewayEndpointStore::resolveGatewayPassword(bool isRemote, const Object &root,
    const QProcessEnvironment &env, const std::optional<GatewayServiceCredentials> &service)
{
    const QString fromEnv = envTrimmed(env, "VANTREL_GATEWAY_PASSWORD");
    const auto configured = nonEmpty(resolveConfigPassword(isRemote, root));
    if (!fromEnv.isEmpty()) {
        if (configured) {
            warnEnvOverrideOnce(EnvOverrideWarningKind::password, QStringLiteral("VANTREL_GATEWAY_PASSWORD"),
                isRemote ? QStringLiteral("gateway.remote.password") : QStringLiteral("gateway.auth.password"));
        }
        return fromEnv;
    }
    if (configured)
        return configured;
    if (isRemote)
        return std::nullopt;
    return service ? nonEmpty(service->password) : std::nullopt;
}

void GatewayEndpointStore::warnEnvOverrideOnce(
    EnvOverrideWarningKind kind, const QString &envVar, const QString &configKey)
{
    auto &w = envOverrideWarnings();
    {
        QMutexLocker lock(&w.mutex);
        bool &flag = kind == EnvOverrideWarningKind::token ? w.token : w.password;
        if (flag)
            return;
        flag = true;
    }
    // The user's service manager holds the variable: say how to clear it there.
    staticLogger().warning(envVar + QStringLiteral(" is set and overrides ") + configKey + QStringLiteral(". ")
        + QStringLiteral("If this is unintentional, clear it with: systemctl --user unset-environment ") + envVar);
}

void GatewayEndpointStore::resetEnvOverrideWarningsForTesting()
{
    auto &w = envOverrideWarnings();
    QMutexLocker lock(&w.mutex);
    w.token = false;
    w.password = false;
}

int GatewayEndpointStore::localGatewayPort(
    const Object &root, const QProcessEnvironment &env, const UserDefaults &defaults)
{
    bool ok = false;
    const int fromEnv = envTrimmed(env, "VANTREL_GATEWAY_PORT").toInt(&ok, 10);
    if (ok && fromEnv > 0 && fromEnv <= 65535)
        return fromEnv;
    if (const auto *port = ConfigValues::find(root, gatewayPath("port"))) {
        if (const auto value = port->intValue(); value && *value > 0 && *value <= 65535)
            return int(*value);
    }
    if (const auto stored = defaults.integer(AppDefaultsKeys::gatewayPort); stored && *stored >= 1 && *stored <= 65535)
        return int(*stored);
    return GatewayRemoteConfig::defaultGatewayPort;
}

std::optional<QString> GatewayEndpointStore::insecureEndpointRefusal(const QString &scheme, const QString &host)
{
    if (scheme != QLatin1String("ws"))
        return std::nullopt;
    if (LoopbackHost::isLoopbackHost(host) || TailscaleNetwork::isTailnetHost(host))
        return std::nullopt;
    return QStringLiteral("Refusing an unencrypted connection to the gateway at %1: the token would cross the network "
                          "in clear. Turn on gateway TLS (gateway.tls.enabled) or bind the gateway to loopback or the "
                          "tailnet.")
        .arg(host);
}

LocalGatewayConfig GatewayEndpointStore::localConfig(const LocalConfigInputs &in)
{
    const auto bindMode = resolveGatewayBindMode(in.root, in.env);
    const auto customHost = resolveGatewayCustomBindHost(in.root);
    const QString scheme = resolveGatewayScheme(in.root, in.env);
    const QString host = resolveLocalGatewayHost(bindMode, customHost, in.tailscaleIP);

    LocalGatewayConfig config;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(in.port);
    config.url = url;
    config.refusal = insecureEndpointRefusal(scheme, host);
    if (!config.refusal) {
        config.token = resolveGatewayToken(false, in.root, in.env, in.service);
        config.password = resolveGatewayPassword(false, in.root, in.env, in.service);
    }
    return config;
}

LocalGatewayConfig GatewayEndpointStore::localConfig()
{
    LocalConfigInputs in;
    in.root = VantrelConfigFile::loadDict();
    in.env = ProcessEnvironmentCache::current();
    in.service = GatewayServiceUnit::readCredentials();
    in.tailscaleIP = TailscaleNetwork::currentTailnetIPv4();
    in.port = localGatewayPort(in.root, in.env, *UserDefaults::standard());
    return localConfig(in);
}

} // namespace vantrel
