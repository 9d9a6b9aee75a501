#include "TestSupport.h"

#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"

#include <gtest/gtest.h>

using namespace vantrel;
namespace H = vantrel::GatewayDiscoveryHelpers;

namespace {

DiscoveredGateway gatewayAt(std::optional<QString> host, std::optional<qint64> port, qint64 sshPort = 22,
    QString stableID = QStringLiteral("_vantrel-gw._tcp|local.|Box"))
{
    DiscoveredGateway gateway;
    gateway.displayName = QStringLiteral("Box");
    gateway.serviceHost = std::move(host);
    gateway.servicePort = port;
    gateway.sshPort = sshPort;
    gateway.stableID = std::move(stableID);
    return gateway;
}

} // namespace

TEST(GatewayDiscoveryHelpers, DirectUrls)
{
    struct Row
    {
        std::optional<QString> host;
        std::optional<qint64> port;
        std::optional<QString> url;
    };
    const Row rows[] = {
        { QStringLiteral("localhost"), 18789, QStringLiteral("ws://localhost:18789") },
        // Only the scheme's own default port is left out: 443 stays with ws.
        { QStringLiteral("127.0.0.1"), 443, QStringLiteral("ws://127.0.0.1:443") },
        { QStringLiteral("127.0.0.1"), 80, QStringLiteral("ws://127.0.0.1") },
        { QStringLiteral("gw.example.com"), 443, QStringLiteral("wss://gw.example.com") },
        { QStringLiteral("gw.example.com"), 80, QStringLiteral("wss://gw.example.com:80") },
        { QStringLiteral(" gw.example.com\n"), 18789, QStringLiteral("wss://gw.example.com:18789") },
        { QStringLiteral("::1"), 18789, QStringLiteral("ws://[::1]:18789") },
        { QStringLiteral("fd00::5"), 443, QStringLiteral("wss://[fd00::5]") },
        { QStringLiteral("::FFFF:127.0.0.1"), 18789, QStringLiteral("ws://[::FFFF:127.0.0.1]:18789") },
        { QStringLiteral("evil.com/path?x"), 443, std::nullopt },
        { QStringLiteral("box"), 0, std::nullopt },
        { QStringLiteral("box"), -1, std::nullopt },
        { QStringLiteral("box"), 65536, std::nullopt },
        { QStringLiteral("box"), std::nullopt, std::nullopt },
        { QStringLiteral("   "), 443, std::nullopt },
        { std::nullopt, 443, std::nullopt },
    };
    for (const Row &row : rows)
        EXPECT_EQ(H::directGatewayUrl(row.host, row.port), row.url)
            << row.host.value_or(QStringLiteral("-")).toStdString();
    EXPECT_FALSE(H::isLoopbackHost(QStringLiteral("[::1]")));
}

TEST(GatewayDiscoveryHelpers, SshTargetsReadBackTheSameHostAndPort)
{
    EXPECT_EQ(H::sshTarget(gatewayAt(QStringLiteral("  Box.Local "), 18789), QStringLiteral("alice")),
        QStringLiteral("alice@Box.Local"));
    EXPECT_EQ(H::sshTarget(gatewayAt(QStringLiteral("box"), 18789, 2222), QStringLiteral("alice")),
        QStringLiteral("alice@box:2222"));
    EXPECT_FALSE(H::sshTarget(gatewayAt(std::nullopt, 18789), QStringLiteral("alice")));
    EXPECT_FALSE(H::sshTarget(gatewayAt(QStringLiteral(" "), 18789), QStringLiteral("alice")));
    // The target is read back as the tunnel reads it, where the last ":" starts a port: an IPv6
    // literal survives only with a port of its own behind it (without one, "alice@fd00::5"
    // would name host "fd00:" on port 5). A host that reads as an option never survives.
    EXPECT_FALSE(H::sshTarget(gatewayAt(QStringLiteral("fd00::5"), 18789), QStringLiteral("alice")));
    EXPECT_EQ(H::sshTarget(gatewayAt(QStringLiteral("fd00::5"), 18789, 2222), QStringLiteral("alice")),
        QStringLiteral("alice@fd00::5:2222"));
    EXPECT_FALSE(H::sshTarget(gatewayAt(QStringLiteral("-oProxyCommand=x"), 18789), QStringLiteral("alice")));
    EXPECT_FALSE(H::sshTarget(gatewayAt(QStringLiteral("box"), 18789, 70000), QStringLiteral("alice")));
}

TEST(GatewayDiscoveryPreferences, LegacyKeyIsReadAndRetired)
{
    UserDefaults defaults;
    defaults.setString(GatewayDiscoveryPreferences::legacyPreferredStableIDKey, QStringLiteral("  old-id "));
    EXPECT_EQ(GatewayDiscoveryPreferences::preferredStableID(defaults), QStringLiteral("old-id"));
    EXPECT_TRUE(defaults.contains(GatewayDiscoveryPreferences::legacyPreferredStableIDKey));
    defaults.setString(GatewayDiscoveryPreferences::preferredStableIDKey, QStringLiteral(" "));
    EXPECT_FALSE(GatewayDiscoveryPreferences::preferredStableID(defaults)) << "a blank new key hides the old one";
    GatewayDiscoveryPreferences::setPreferredStableID(defaults, QStringLiteral(" new "));
    EXPECT_EQ(defaults.string(GatewayDiscoveryPreferences::preferredStableIDKey), QStringLiteral("new"));
    EXPECT_FALSE(defaults.contains(GatewayDiscoveryPreferences::legacyPreferredStableIDKey));
    GatewayDiscoveryPreferences::setPreferredStableID(defaults, std::nullopt);
    EXPECT_FALSE(defaults.contains(GatewayDiscoveryPreferences::preferredStableIDKey));
}

TEST(GatewayDiscoverySelection, PreferredTransport)
{
    using T = RemoteTransport;
    const auto serve
        = gatewayAt(QStringLiteral("peer.tail1.ts.net"), 443, 22, QStringLiteral("tailscale-serve|peer.tail1.ts.net"));
    EXPECT_EQ(GatewayDiscoverySelectionSupport::preferredTransport(serve, T::ssh), T::direct);
    auto noPort = serve;
    noPort.servicePort.reset();
    EXPECT_EQ(GatewayDiscoverySelectionSupport::preferredTransport(noPort, T::ssh), T::ssh);
    EXPECT_EQ(GatewayDiscoverySelectionSupport::preferredTransport(
                  gatewayAt(QStringLiteral("BOX.TAIL1.TS.NET"), 18789), T::ssh),
        T::direct);
    EXPECT_EQ(
        GatewayDiscoverySelectionSupport::preferredTransport(gatewayAt(QStringLiteral("box.local"), 18789), T::ssh),
        T::ssh);
    EXPECT_EQ(
        GatewayDiscoverySelectionSupport::preferredTransport(gatewayAt(QStringLiteral("box.local"), 18789), T::direct),
        T::direct);
}

TEST(GatewayDiscoverySelection, ApplyWritesStateAndConfiguration)
{
    AppState state(true);
    state.setRemoteTransport(RemoteTransport::ssh);
    QStringList config;
    GatewayDiscoverySelectionSupport::ConfigWriter writer {
        [&config](const QString &host, qint64 port) { config.append(host + QLatin1Char(':') + QString::number(port)); },
        [&config] { config.append(QStringLiteral("cleared")); }
    };
    auto login = [] { return QStringLiteral("alice"); };

    int transportWrites = 0;
    QObject::connect(&state, &AppState::remoteTransportChanged, &state, [&] { ++transportWrites; });
    GatewayDiscoverySelectionSupport::applyRemoteSelection(
        gatewayAt(QStringLiteral(" box.local "), 18789, 2222), state, writer, login);
    EXPECT_EQ(state.remoteTransport(), RemoteTransport::ssh);
    EXPECT_EQ(transportWrites, 0);
    EXPECT_EQ(state.remoteUrl(), QStringLiteral("wss://box.local:18789"));
    EXPECT_EQ(state.remoteTarget(), QStringLiteral("alice@box.local:2222"));
    EXPECT_EQ(config.last(), QStringLiteral("box.local:18789"));

    GatewayDiscoverySelectionSupport::applyRemoteSelection(
        gatewayAt(QStringLiteral("peer.tail1.ts.net"), 443, 22, QStringLiteral("tailscale-serve|peer.tail1.ts.net")),
        state, writer, login);
    EXPECT_EQ(state.remoteTransport(), RemoteTransport::direct);
    EXPECT_EQ(state.remoteUrl(), QStringLiteral("wss://peer.tail1.ts.net"));

    GatewayDiscoverySelectionSupport::applyRemoteSelection(gatewayAt(std::nullopt, std::nullopt), state, writer, login);
    EXPECT_EQ(state.remoteTransport(), RemoteTransport::direct);
    EXPECT_TRUE(state.remoteUrl().isEmpty());
    EXPECT_TRUE(state.remoteTarget().isEmpty());
    EXPECT_EQ(config.last(), QStringLiteral("cleared"));
}
