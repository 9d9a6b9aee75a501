#include "VantrelKit/Net/CanvasHostUrl.h"
#include "VantrelKit/Net/LoopbackHost.h"
#include "VantrelKit/Net/NetworkInterfaces.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(LoopbackHost, Table)
{
    const std::pair<const char *, bool> cases[] = {
        { "  LOCALHOST \n", true },
        { "localhost.", true },
        { "[::1]", true },
        { "::1%lo0", true },
        { "127.8.9.10", true },
        { "0.0.0.0", true },
        { "::", true },
        { "::ffff:127.0.0.1", true },
        { "localhost..", false },
        { "128.0.0.1", false },
        { "::2", false },
        { "::ffff:10.0.0.1", false },
        { "", false },
        { "127.example.com", false },
        { "mylocalhost", false },
        { "localhost.evil.com", false },
    };
    for (const auto &[host, expected] : cases)
        EXPECT_EQ(LoopbackHost::isLoopbackHost(QString::fromUtf8(host)), expected) << host;
}

TEST(LoopbackHost, LocalNetworkTable)
{
    const std::pair<const char *, bool> cases[] = {
        { "studio.local", true },
        { "studio", true },
        { "10.1.2.3", true },
        { "100.64.0.1", true },
        { "100.127.255.255", true },
        { "169.254.3.4", true },
        { "172.16.0.1", true },
        { "172.31.255.255", true },
        { "192.168.1.20", true },
        { "box.tail1234.ts.net", true },
        { "100.128.0.1", false },
        { "172.32.0.1", false },
        { "192.169.0.1", false },
        { "8.8.8.8", false },
        { "fe80::1", false },
        { "studio.local.", false },
        { "192.168.1.20.", false },
        { "example.com", false },
    };
    for (const auto &[host, expected] : cases)
        EXPECT_EQ(LoopbackHost::isLocalNetworkHost(QString::fromUtf8(host)), expected) << host;
}

TEST(LoopbackHost, ParseIPv4)
{
    EXPECT_EQ(LoopbackHost::parseIPv4(QStringLiteral("10.0.0.1")), (std::array<quint8, 4> { 10, 0, 0, 1 }));
    EXPECT_EQ(LoopbackHost::parseIPv4(QStringLiteral("010.000.0.1")), (std::array<quint8, 4> { 10, 0, 0, 1 }));
    for (const char *bad : { "10.0.0", "10.0.0.1.5", "10..0.1", "256.0.0.1", " 10.0.0.1", "a.b.c.d", "1.2.3.-1" })
        EXPECT_FALSE(LoopbackHost::parseIPv4(QString::fromUtf8(bad))) << bad;
}

TEST(LocalNetworkURLSupport, SchemeAndHost)
{
    EXPECT_TRUE(LocalNetworkURLSupport::isLocalNetworkHTTPURL(QUrl(QStringLiteral("HTTPS://192.168.0.10/x"))));
    EXPECT_FALSE(LocalNetworkURLSupport::isLocalNetworkHTTPURL(QUrl(QStringLiteral("ws://192.168.0.10/x"))));
    EXPECT_FALSE(LocalNetworkURLSupport::isLocalNetworkHTTPURL(QUrl(QStringLiteral("http:///path"))));
    EXPECT_FALSE(LocalNetworkURLSupport::isLocalNetworkHTTPURL(QUrl(QStringLiteral("https://example.com/"))));
}

TEST(NetworkInterfaces, PrimaryPrefersEn0)
{
    using Entry = NetworkInterfaceIPv4::AddressEntry;
    EXPECT_EQ(NetworkInterfaces::primaryIPv4Address({ Entry { QStringLiteral("en1"), QStringLiteral("10.0.0.2") },
                  Entry { QStringLiteral("en0"), QStringLiteral("10.0.0.1") } }),
        QStringLiteral("10.0.0.1"));
    EXPECT_EQ(NetworkInterfaces::primaryIPv4Address({ Entry { QStringLiteral("en1"), QStringLiteral("10.0.0.2") },
                  Entry { QStringLiteral("utun0"), QStringLiteral("100.64.0.1") } }),
        QStringLiteral("10.0.0.2"));
    EXPECT_FALSE(NetworkInterfaces::primaryIPv4Address(QList<Entry> {}));
    // The real listing never includes loopback interfaces.
    for (const auto &entry : NetworkInterfaceIPv4::addresses())
        EXPECT_FALSE(entry.ip.startsWith(QLatin1String("127."))) << entry.name.toStdString();
}

TEST(CanvasHostUrl, Canonicalize)
{
    struct Case
    {
        const char *raw;
        const char *active; // nullptr: no active URL
        const char *expected; // nullptr: none
    };
    const Case cases[] = {
        { "http://127.0.0.1:18789/__vantrel__/canvas/", "wss://gw.example.com",
            "https://gw.example.com/__vantrel__/canvas/" },
        { "http://127.0.0.1:18789/__vantrel__/canvas/", "ws://192.168.1.5:18789",
            "http://192.168.1.5:18789/__vantrel__/canvas/" },
        { "http://127.0.0.1:18789/c", "ws://192.168.1.5:80", "http://192.168.1.5/c" },
        { "/__vantrel__/canvas/", "ws://192.168.1.5:18789", "http://192.168.1.5:18789/__vantrel__/canvas/" },
        { "http://real.example:18789/c", "ws://192.168.1.5:18789", "http://real.example:18789/c" },
        { "http://real.example/c", "wss://gw.example.com:8443", "https://real.example:8443/c" },
        { "http://real.example:9000/c", "wss://gw.example.com:8443", "https://real.example:9000/c" },
        { "http://127.0.0.1:18789/c", "ws://127.0.0.1:18789", "http://127.0.0.1:18789/c" },
        { "http://127.0.0.1:18789/c", nullptr, "http://127.0.0.1:18789/c" },
        { "http://[::1]:18789/c", "ws://[fd00::5]:18789", "http://[fd00::5]:18789/c" },
        { "  http://real.example/c  ", nullptr, "http://real.example/c" },
        { "   ", "ws://192.168.1.5", nullptr },
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> active
            = c.active ? std::optional<QUrl>(QUrl(QString::fromUtf8(c.active))) : std::nullopt;
        const auto result = canonicalizeCanvasHostUrl(QString::fromUtf8(c.raw), active);
        if (c.expected) {
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.raw << " via " << (c.active ? c.active : "-");
        } else {
            EXPECT_FALSE(result) << c.raw;
        }
    }
    EXPECT_FALSE(canonicalizeCanvasHostUrl(std::nullopt, std::nullopt));
}

TEST(CanvasHostUrl, ReplaceCapability)
{
    const QString cap = QStringLiteral("NEW");
    const std::pair<const char *, const char *> cases[] = {
        { "https://h/__vantrel__/cap/OLD/canvas/x?y=1", "https://h/__vantrel__/cap/NEW/canvas/x?y=1" },
        { "https://h/__vantrel__/cap/OLD#frag", "https://h/__vantrel__/cap/NEW#frag" },
        { "https://h/__vantrel__/cap/OLD", "https://h/__vantrel__/cap/NEW" },
        { "https://h/__vantrel__/cap/A/__vantrel__/cap/B", "https://h/__vantrel__/cap/NEW/__vantrel__/cap/B" },
        { "https://h/__vantrel__/cap/", nullptr },
        { "https://h/__vantrel__/cap//x", nullptr },
        { "https://h/other", nullptr },
    };
    for (const auto &[in, out] : cases) {
        const auto result = replaceCanvasCapabilityInScopedHostUrl(QString::fromUtf8(in), cap);
        if (out) {
            EXPECT_EQ(result, QString::fromUtf8(out)) << in;
        } else {
            EXPECT_FALSE(result) << in;
        }
    }
}
