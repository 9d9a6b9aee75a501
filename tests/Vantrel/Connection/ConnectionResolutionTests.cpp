#include "Vantrel/Connection/ConnectionModeResolver.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Connection/GatewayServiceCredentials.h"
#include "Vantrel/Connection/TailscaleNetwork.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using Object = AnyCodable::Object;

namespace {

Object root(const char *json)
{
    const auto parsed = protocol::Json::parse(QByteArray(json));
    EXPECT_TRUE(parsed && parsed->isObject()) << json;
    return parsed && parsed->isObject() ? parsed->asObject() : Object {};
}

QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> vars)
{
    QProcessEnvironment e;
    for (const auto &[k, v] : vars)
        e.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return e;
}

// Counts warnings that reach the log backend. The backend is process-wide, so the test reads
// what a capturing backend saw only when it managed to install itself; otherwise the count
// test is skipped.
class CapturingBackend final : public LogBackend
{
public:
    bool isEnabled(LogLevel) const override { return true; }
    void write(const LogRecord &record) override
    {
        if (record.level == LogLevel::warning)
            warnings << record.message;
    }
    QStringList warnings;
};

} // namespace

TEST(ConnectionModeResolver, FileFirstThenDefaults)
{
    struct Case
    {
        const char *config;
        std::optional<const char *> storedMode;
        std::optional<bool> onboardingSeen;
        ConnectionMode expected;
    };
    const Case cases[] = {
        { R"({"gateway":{"mode":"  Remote \n"}})", std::nullopt, std::nullopt, ConnectionMode::remote },
        { R"({"gateway":{"mode":"LOCAL","remote":{"url":"wss://h"}}})", std::nullopt, std::nullopt,
            ConnectionMode::local },
        { R"({"gateway":{"mode":"cloud","remote":{"url":"wss://h"}}})", std::nullopt, std::nullopt,
            ConnectionMode::remote },
        { R"({"gateway":{"mode":"cloud"}})", "cloud", std::nullopt, ConnectionMode::cloud },
        { R"({"gateway":{"remote":{"url":"   "}}})", std::nullopt, std::nullopt, ConnectionMode::unconfigured },
        { R"({"gateway":{"mode":7}})", std::nullopt, true, ConnectionMode::local },
        { R"({"gateway":"remote"})", "remote", std::nullopt, ConnectionMode::remote },
        { R"({})", "cloud", std::nullopt, ConnectionMode::cloud },
        { R"({})", "nonsense", std::nullopt, ConnectionMode::local },
        { R"({})", std::nullopt, std::nullopt, ConnectionMode::unconfigured },
        { R"({})", std::nullopt, true, ConnectionMode::local },
        { R"({})", std::nullopt, false, ConnectionMode::unconfigured },
        // A URL alone: remote, unless the user chose to configure later; a mode in the file wins.
        { R"({"gateway":{"remote":{"url":"wss://h"}}})", std::nullopt, true, ConnectionMode::remote },
        { R"({"gateway":{"remote":{"url":"wss://h"}}})", "local", std::nullopt, ConnectionMode::remote },
        { R"({"gateway":{"remote":{"url":"wss://h"}}})", "unconfigured", true, ConnectionMode::unconfigured },
        { R"({"gateway":{"mode":"remote","remote":{"url":"wss://h"}}})", "unconfigured", std::nullopt,
            ConnectionMode::remote },
    };
    for (const auto &c : cases) {
        UserDefaults defaults;
        if (c.storedMode)
            defaults.setString(QStringLiteral("vantrel.connectionMode"), QString::fromUtf8(*c.storedMode));
        if (c.onboardingSeen)
            defaults.setBool(QStringLiteral("vantrel.onboardingSeen"), *c.onboardingSeen);
        EXPECT_EQ(ConnectionModeResolver::resolve(root(c.config), defaults).mode, c.expected) << c.config;
    }
}

TEST(GatewayRemoteConfig, NormalizesTypedUrls)
{
    struct Case
    {
        const char *input;
        std::optional<const char *> expected;
    };
    const Case cases[] = {
        { "  ws://127.0.0.1  ", "ws://127.0.0.1:18789" },
        { "ws://localhost:9000/path", "ws://localhost:9000/path" },
        { "ws://[::1]", "ws://[::1]:18789" },
        { "ws://10.0.0.5:18789", std::nullopt },
        { "ws://gateway.example.com", std::nullopt },
        { "wss://gateway.example.com", "wss://gateway.example.com" },
        { "WSS://Gateway.example.com:8443", "wss://gateway.example.com:8443" },
        { "http://127.0.0.1", std::nullopt },
        { "   ", std::nullopt },
        { "wss://", std::nullopt },
        { "not a url at all", std::nullopt },
    };
    for (const auto &c : cases) {
        const auto url = GatewayRemoteConfig::normalizeGatewayUrl(QString::fromUtf8(c.input));
        if (c.expected) {
            ASSERT_TRUE(url.has_value()) << c.input;
            EXPECT_EQ(url->toString(), QString::fromUtf8(*c.expected)) << c.input;
        } else {
            EXPECT_FALSE(url.has_value()) << c.input;
        }
    }
}

TEST(GatewayRemoteConfig, ReadsRemoteSettings)
{
    using Kind = GatewayRemoteConfig::TokenValue::Kind;
    EXPECT_EQ(GatewayRemoteConfig::resolveTokenValue(root(R"({"gateway":{"remote":{"token":" abc "}}})")),
        GatewayRemoteConfig::TokenValue::plaintext(QStringLiteral("abc")));
    EXPECT_EQ(
        GatewayRemoteConfig::resolveTokenValue(root(R"({"gateway":{"remote":{"token":"  "}}})")).kind, Kind::missing);
    EXPECT_EQ(
        GatewayRemoteConfig::resolveTokenValue(root(R"({"gateway":{"remote":{"token":42}}})")).kind, Kind::unsupported);
    EXPECT_EQ(GatewayRemoteConfig::resolveTokenValue(root(R"({"gateway":{"remote":[]}})")).kind, Kind::missing);

    EXPECT_EQ(GatewayRemoteConfig::resolveTransport(root(R"({"gateway":{"remote":{"transport":"Direct "}}})")),
        RemoteTransport::direct);
    EXPECT_EQ(GatewayRemoteConfig::resolveTransport(root(R"({"gateway":{"remote":{"transport":"tunnel"}}})")),
        RemoteTransport::ssh);
    EXPECT_EQ(GatewayRemoteConfig::resolveTransport(root(R"({})")), RemoteTransport::ssh);

    EXPECT_EQ(GatewayRemoteConfig::resolveUrlString(root(R"({"gateway":{"remote":{"url":" wss://x "}}})")),
        QStringLiteral("wss://x"));
    EXPECT_FALSE(GatewayRemoteConfig::resolveUrlString(root(R"({"gateway":{"remote":{"url":true}}})")));

    EXPECT_EQ(GatewayRemoteConfig::defaultPort(QUrl(QStringLiteral("wss://h"))), 443);
    EXPECT_EQ(GatewayRemoteConfig::defaultPort(QUrl(QStringLiteral("wss://h:9443"))), 9443);
    EXPECT_EQ(GatewayRemoteConfig::defaultPort(QUrl(QStringLiteral("ws://h"))), 18789);
    EXPECT_FALSE(GatewayRemoteConfig::defaultPort(QUrl(QStringLiteral("http://h"))));
}

TEST(GatewayEndpointStore, SchemeBindModeAndHost)
{
    using S = GatewayEndpointStore;
    const Object tlsOn = root(R"({"gateway":{"tls":{"enabled":true},"bind":"LAN"}})");
    EXPECT_EQ(S::resolveGatewayScheme(tlsOn, env({})), QStringLiteral("wss"));
    EXPECT_EQ(S::resolveGatewayScheme(tlsOn, env({ { "VANTREL_GATEWAY_TLS", "yes" } })), QStringLiteral("ws"));
    EXPECT_EQ(S::resolveGatewayScheme(tlsOn, env({ { "VANTREL_GATEWAY_TLS", "0" } })), QStringLiteral("ws"));
    EXPECT_EQ(S::resolveGatewayScheme(tlsOn, env({ { "VANTREL_GATEWAY_TLS", "   " } })), QStringLiteral("wss"));
    EXPECT_EQ(S::resolveGatewayScheme(root("{}"), env({ { "VANTREL_GATEWAY_TLS", " TrUe " } })), QStringLiteral("wss"));
    EXPECT_EQ(
        S::resolveGatewayScheme(root(R"({"gateway":{"tls":{"enabled":"true"}}})"), env({})), QStringLiteral("ws"));

    EXPECT_EQ(
        S::resolveGatewayBindMode(tlsOn, env({ { "VANTREL_GATEWAY_BIND", " Tailnet " } })), QStringLiteral("tailnet"));
    EXPECT_EQ(
        S::resolveGatewayBindMode(tlsOn, env({ { "VANTREL_GATEWAY_BIND", "everywhere" } })), QStringLiteral("lan"));
    EXPECT_FALSE(S::resolveGatewayBindMode(root(R"({"gateway":{"bind":"x"}})"), env({})));

    const auto none = std::optional<QString>();
    EXPECT_EQ(S::resolveLocalGatewayHost(QStringLiteral("tailnet"), none, none), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(S::resolveLocalGatewayHost(QStringLiteral("tailnet"), none, QStringLiteral("100.64.1.2")),
        QStringLiteral("100.64.1.2"));
    EXPECT_EQ(S::resolveLocalGatewayHost(QStringLiteral("custom"), none, none), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(S::resolveLocalGatewayHost(QStringLiteral("custom"), QStringLiteral("My.Host"), none),
        QStringLiteral("My.Host"));
    EXPECT_EQ(S::resolveLocalGatewayHost(QStringLiteral("lan"), QStringLiteral("h"), QStringLiteral("100.64.1.2")),
        QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(S::resolveGatewayCustomBindHost(root(R"({"gateway":{"customBindHost":"  "}})")));
}

TEST(GatewayEndpointStore, TokensAndPasswords)
{
    using S = GatewayEndpointStore;
    const GatewayServiceCredentials service { QStringLiteral(" svc-token "), QStringLiteral("svc-pass") };
    const Object blanks = root(R"({"gateway":{"auth":{"token":"   "}}})");
    EXPECT_EQ(S::resolveGatewayToken(false, blanks, env({}), service), QStringLiteral("svc-token"));
    EXPECT_FALSE(S::resolveGatewayToken(true, root(R"({})"), env({}), service));
    EXPECT_EQ(S::resolveGatewayToken(true, root(R"({"gateway":{"remote":{"token":"r"}}})"), env({}), service),
        QStringLiteral("r"));
    EXPECT_FALSE(S::resolveGatewayToken(true, root(R"({"gateway":{"remote":{"token":5}}})"), env({}), std::nullopt));
    EXPECT_EQ(S::resolveGatewayToken(false, root(R"({"gateway":{"auth":{"token":"c"}}})"),
                  env({ { "VANTREL_GATEWAY_TOKEN", " e " } }), service),
        QStringLiteral("e"));

    EXPECT_EQ(S::resolveGatewayPassword(false, root(R"({"gateway":{"auth":{"password":" p "}}})"), env({}), service),
        QStringLiteral("p"));
    EXPECT_EQ(S::resolveGatewayPassword(false, root(R"({})"), env({}), service), QStringLiteral("svc-pass"));
    EXPECT_FALSE(S::resolveGatewayPassword(true, root(R"({})"), env({}), service));
    EXPECT_EQ(S::resolveGatewayPassword(true, root(R"({"gateway":{"remote":{"password":"rp"}}})"), env({}), service),
        QStringLiteral("rp"));
}

TEST(GatewayEndpointStore, EnvironmentOverridesWarnOncePerKind)
{
    auto backend = std::make_shared<CapturingBackend>();
    if (!VantrelLogging::installBackend(backend))
        GTEST_SKIP() << "another backend is installed in this process";
    using S = GatewayEndpointStore;
    S::resetEnvOverrideWarningsForTesting();
    const Object config = root(R"({"gateway":{"auth":{"token":"same","password":"same"},"remote":{"token":"other"}}})");
    S::resolveGatewayToken(false, config, env({ { "VANTREL_GATEWAY_TOKEN", "same" } }), std::nullopt);
    EXPECT_TRUE(backend->warnings.isEmpty()); // equal token: no warning
    S::resolveGatewayToken(true, config, env({ { "VANTREL_GATEWAY_TOKEN", "same" } }), std::nullopt);
    S::resolveGatewayToken(true, config, env({ { "VANTREL_GATEWAY_TOKEN", "same" } }), std::nullopt);
    ASSERT_EQ(backend->warnings.size(), 1);
    EXPECT_TRUE(backend->warnings.at(0).startsWith(
        QStringLiteral("VANTREL_GATEWAY_TOKEN is set and overrides gateway.remote.token. ")));
    EXPECT_FALSE(backend->warnings.at(0).contains(QStringLiteral("other"))); // the value itself is never logged
    // The password warns even when equal, once.
    S::resolveGatewayPassword(false, config, env({ { "VANTREL_GATEWAY_PASSWORD", "same" } }), std::nullopt);
    S::resolveGatewayPassword(false, config, env({ { "VANTREL_GATEWAY_PASSWORD", "x" } }), std::nullopt);
    EXPECT_EQ(backend->warnings.size(), 2);
}

TEST(GatewayEndpointStore, LocalConfigAndThePlainTextRefusal)
{
    using S = GatewayEndpointStore;
    S::LocalConfigInputs in;
    in.root = root(R"({"gateway":{"auth":{"token":"t"}}})");
    in.port = 19001;
    auto config = S::localConfig(in);
    EXPECT_EQ(config.url.toString(), QStringLiteral("ws://127.0.0.1:19001"));
    EXPECT_EQ(config.token, QStringLiteral("t"));
    EXPECT_FALSE(config.refusal);

    in.root = root(R"({"gateway":{"bind":"custom","customBindHost":"192.168.1.20","auth":{"token":"t"}}})");
    config = S::localConfig(in);
    EXPECT_EQ(config.url.host(), QStringLiteral("192.168.1.20"));
    ASSERT_TRUE(config.refusal);
    EXPECT_TRUE(config.refusal->contains(QStringLiteral("192.168.1.20")));
    EXPECT_FALSE(config.token); // never handed out for a plain-text remote hop

    in.root = root(
        R"({"gateway":{"bind":"custom","customBindHost":"192.168.1.20","tls":{"enabled":true},"auth":{"token":"t"}}})");
    config = S::localConfig(in);
    EXPECT_EQ(config.url.toString(), QStringLiteral("wss://192.168.1.20:19001"));
    EXPECT_FALSE(config.refusal);
    EXPECT_EQ(config.token, QStringLiteral("t"));

    in.root = root(R"({"gateway":{"bind":"tailnet"}})");
    in.tailscaleIP = QStringLiteral("100.100.1.2");
    config = S::localConfig(in);
    EXPECT_EQ(config.url.toString(), QStringLiteral("ws://100.100.1.2:19001"));
    EXPECT_FALSE(config.refusal);

    EXPECT_TRUE(TailscaleNetwork::isTailnetHost(QStringLiteral("box.tail1234.ts.net")));
    EXPECT_TRUE(TailscaleNetwork::isTailnetHost(QStringLiteral("fd7a:115c:a1e0::1")));
    EXPECT_FALSE(TailscaleNetwork::isTailnetHost(QStringLiteral("100.128.0.1")));
}

TEST(GatewayEndpointStore, LocalGatewayPort)
{
    UserDefaults defaults;
    using S = GatewayEndpointStore;
    EXPECT_EQ(S::localGatewayPort(root("{}"), env({}), defaults), 18789);
    defaults.set(QStringLiteral("gatewayPort"), AnyCodable(qint64(20000)));
    EXPECT_EQ(S::localGatewayPort(root("{}"), env({}), defaults), 20000);
    EXPECT_EQ(S::localGatewayPort(root(R"({"gateway":{"port":19999}})"), env({}), defaults), 19999);
    EXPECT_EQ(S::localGatewayPort(
                  root(R"({"gateway":{"port":19999}})"), env({ { "VANTREL_GATEWAY_PORT", " 19500 " } }), defaults),
        19500);
    EXPECT_EQ(
        S::localGatewayPort(root(R"({"gateway":{"port":0}})"), env({ { "VANTREL_GATEWAY_PORT", "-1" } }), defaults),
        20000);
}

TEST(GatewayServiceUnit, ReadsTheServiceCredentials)
{
    test::IsolatedEnvironment env;
    const QString path = GatewayServiceUnit::unitPath();
    EXPECT_TRUE(path.startsWith(env.root()));
    EXPECT_FALSE(GatewayServiceUnit::readCredentials(path));
    QDir().mkpath(QFileInfo(path).path());
    QFile unit(path);
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    unit.write("[Service]\nExecStart=/usr/bin/vantrel gateway\n"
               "Environment=\"VANTREL_GATEWAY_TOKEN=t ok%%1\" OTHER=1\n"
               "Environment=VANTREL_GATEWAY_PASSWORD=pw\n");
    unit.close();
    const auto credentials = GatewayServiceUnit::readCredentials(path);
    ASSERT_TRUE(credentials);
    // systemd doubles % in unit values; the token is read back as it was written.
    EXPECT_EQ(credentials->token, QStringLiteral("t ok%1"));
    EXPECT_EQ(credentials->password, QStringLiteral("pw"));

    // The unit is read again only when it changed; a reinstall with a new token, and then its
    // removal, are both seen at the next read.
    EXPECT_EQ(GatewayServiceUnit::readCredentials(path)->token, QStringLiteral("t ok%1"));
    QSaveFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write("[Service]\nEnvironment=VANTREL_GATEWAY_TOKEN=new\n");
    ASSERT_TRUE(replaced.commit());
    const auto reinstalled = GatewayServiceUnit::readCredentials(path);
    ASSERT_TRUE(reinstalled);
    EXPECT_EQ(reinstalled->token, QStringLiteral("new"));
    EXPECT_FALSE(reinstalled->password);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(GatewayServiceUnit::readCredentials(path));
}

TEST(GatewayEndpointStore, LocalConfigReadsTheRealSources)
{
    test::IsolatedEnvironment env;
    QDir().mkpath(env.path(QStringLiteral("state")));
    QFile config(env.path(QStringLiteral("state/vantrel.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"gateway":{"port":19555,"auth":{"password":"pw"}}})");
    config.close();
    qputenv("VANTREL_GATEWAY_PORT", "");
    qunsetenv("VANTREL_GATEWAY_TOKEN");
    qunsetenv("VANTREL_GATEWAY_PASSWORD");
    qunsetenv("VANTREL_GATEWAY_BIND");
    qunsetenv("VANTREL_GATEWAY_TLS");
    const auto local = GatewayEndpointStore::localConfig();
    EXPECT_EQ(local.url.toString(), QStringLiteral("ws://127.0.0.1:19555"));
    EXPECT_EQ(local.password, QStringLiteral("pw"));
    EXPECT_FALSE(local.token);
}
