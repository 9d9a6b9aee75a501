#include "VantrelDiscovery/DiscoveredGateway.h"
#include "VantrelDiscovery/TailscaleServeGatewayDiscovery.h"
#include "VantrelDiscovery/TailscaleStatus.h"
#include "VantrelDiscovery/WideAreaGatewayDiscovery.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::GatewayRecords;

TEST(GatewayTXT, PortsAndTextFields)
{
    struct Row
    {
        QString ssh;
        qint64 expected;
    };
    for (const Row &row : { Row { QStringLiteral(" 2222 "), 2222 }, Row { QStringLiteral("0"), 22 },
             Row { QStringLiteral("-5"), 22 }, Row { QStringLiteral("22x"), 22 }, Row { QString(), 22 },
             Row { QStringLiteral("99999"), 99999 }, Row { QStringLiteral("99999999999999999999"), 22 } })
        EXPECT_EQ(parseGatewayTXT({ { txtSshPort, row.ssh } }).sshPort, row.expected) << row.ssh.toStdString();
    EXPECT_EQ(parseGatewayTXT({}).sshPort, 22);
    EXPECT_EQ(parseGatewayTXT({ { txtGatewayPort, QStringLiteral("18789") } }).gatewayPort, 18789);
    EXPECT_FALSE(parseGatewayTXT({ { txtGatewayPort, QStringLiteral("0") } }).gatewayPort);
    EXPECT_FALSE(parseGatewayTXT({ { txtGatewayPort, QStringLiteral("abc") } }).gatewayPort);
    EXPECT_FALSE(parseGatewayTXT({ { txtLanHost, QStringLiteral("   ") } }).lanHost);
    EXPECT_EQ(parseGatewayTXT({ { txtCliPath, QStringLiteral("  /usr/bin/vantrel ") } }).cliPath,
        QStringLiteral("/usr/bin/vantrel"));
}

TEST(GatewayNames, DisplayNamesAndTokens)
{
    EXPECT_EQ(bonjourDisplayName({ { txtDisplayName, QStringLiteral("Kitchen Mac (3)") } }, QStringLiteral("x")),
        QStringLiteral("Kitchen Mac"));
    EXPECT_EQ(bonjourDisplayName({ { txtDisplayName, QStringLiteral("   ") } }, QStringLiteral("living_room_mini")),
        QStringLiteral("Living Room Mini"));
    EXPECT_EQ(prettifyServiceName(QStringLiteral("Office Gateway")), QStringLiteral("Office Gateway"));
    EXPECT_EQ(prettifyServiceName(QStringLiteral("Studio-gateway (2)")), QStringLiteral("Studio"));
    EXPECT_EQ(prettifyServiceName(QStringLiteral("gateway")), QStringLiteral("Gateway"));
    EXPECT_EQ(prettifyInstanceName(QStringLiteral("Box (Vantrel)  \n (4)")), QStringLiteral("Box"));
    EXPECT_EQ(normalizeHostToken(QStringLiteral("My-Mac.local")), QStringLiteral("my-mac"));
    EXPECT_EQ(normalizeHostToken(QStringLiteral("Mac-Studio.local.")), QStringLiteral("mac-studio"));
    EXPECT_FALSE(normalizeHostToken(QStringLiteral(".")));
    EXPECT_FALSE(normalizeHostToken(std::nullopt));
}

TEST(GatewayNames, LocalGatewayTest)
{
    const LocalIdentity local { { QStringLiteral("my-mac") }, { QStringLiteral("studio") } };
    EXPECT_TRUE(isLocalGateway(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("My-Mac-gateway"), local));
    EXPECT_FALSE(isLocalGateway(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("My-Mac-Gateway"), local));
    EXPECT_TRUE(isLocalGateway(QStringLiteral("My-Mac.local"), std::nullopt, std::nullopt, std::nullopt, local));
    EXPECT_TRUE(isLocalGateway(std::nullopt, QStringLiteral("my-mac.tail1.ts.net"), std::nullopt, std::nullopt, local));
    EXPECT_TRUE(isLocalGateway(std::nullopt, std::nullopt, QStringLiteral("Studio (2)"), std::nullopt, local));
    EXPECT_FALSE(isLocalGateway(QStringLiteral("other"), std::nullopt, QStringLiteral("Other"), std::nullopt, local));
}

TEST(GatewayNames, SshTargetAndEquality)
{
    EXPECT_EQ(buildSSHTarget(QStringLiteral("alice"), QStringLiteral("box"), 22), QStringLiteral("alice@box"));
    EXPECT_EQ(buildSSHTarget(QStringLiteral("alice"), QStringLiteral("box"), 2200), QStringLiteral("alice@box:2200"));
    DiscoveredGateway a;
    a.stableID = QStringLiteral("id");
    DiscoveredGateway b = a;
    b.debugID = QStringLiteral("other");
    EXPECT_NE(a, b);
}

namespace WA = vantrel::WideAreaGatewayDiscovery;

TEST(WideAreaParsing, TailnetCandidates)
{
    const QString status = QStringLiteral(R"({"Self":{"TailscaleIPs":["100.101.102.103","fd00::1"]},
        "Peer":{"k":{"TailscaleIPs":["100.64.0.7","100.101.102.103"]}}})");
    EXPECT_EQ(WA::collectTailnetIPv4s(status),
        (QStringList { QStringLiteral("100.101.102.103"), QStringLiteral("100.64.0.7") }));
    EXPECT_EQ(WA::collectTailnetIPv4s(QStringLiteral(R"({"Self":{"TailscaleIPs":["100.64.0.1"]}})")).size(), 1);
    EXPECT_TRUE(WA::collectTailnetIPv4s(QStringLiteral(R"({"Self":{"TailscaleIPs":"100.64.0.1"}})")).isEmpty());
    EXPECT_TRUE(WA::collectTailnetIPv4s(QStringLiteral("not json")).isEmpty());
    for (const char *bad : { "100.63.255.255", "100.128.0.1", "10.0.0.1", "100.64.1", "100.64.x.1", "100.64..1" })
        EXPECT_FALSE(WA::isTailnetIPv4(QString::fromLatin1(bad))) << bad;
    for (const char *good : { "100.127.0.1", "100.64.0.1", "100.64.0.256" })
        EXPECT_TRUE(WA::isTailnetIPv4(QString::fromLatin1(good))) << good;
}

TEST(WideAreaParsing, SrvTxtAndEscapes)
{
    EXPECT_EQ(WA::parseSrv(QStringLiteral("0 0 18789 gw.example.com.\n0 0 1 other.")),
        (WA::SrvRecord { QStringLiteral("gw.example.com"), 18789 }));
    EXPECT_FALSE(WA::parseSrv(QStringLiteral("0 0 0 gw.example.com.")));
    EXPECT_FALSE(WA::parseSrv(QStringLiteral("0 0 18789")));

    const auto txt = WA::mapTxt(WA::parseTxtTokens(QStringLiteral("\"displayName=Office Mac\" \"gatewayPort=18789\"")));
    EXPECT_EQ(txt.value(QStringLiteral("displayName")), QStringLiteral("Office Mac"));
    EXPECT_EQ(WA::parseInt(txt.value(QStringLiteral("gatewayPort"))), 18789);
    EXPECT_EQ(WA::parseTxtTokens(QStringLiteral(R"("a=say \"hi\"" "b=c:\\d")")),
        (QStringList { QStringLiteral("a=say \"hi\""), QStringLiteral("b=c:\\d") }));
    EXPECT_TRUE(WA::parseTxtTokens(QStringLiteral("no quotes here")).isEmpty());
    // An unclosed string ends the walk without reading past the line.
    EXPECT_EQ(WA::parseTxtTokens(QStringLiteral("\"a=1\" \"b=unclosed")), QStringList { QStringLiteral("a=1") });
    const auto mapped = WA::mapTxt({ QStringLiteral("noequals"), QStringLiteral("=empty"),
        QStringLiteral(" sshPort = 22 "), QStringLiteral("k=1"), QStringLiteral("k=2") });
    EXPECT_EQ(mapped.size(), 2);
    EXPECT_EQ(mapped.value(QStringLiteral("sshPort")), QStringLiteral("22"));
    EXPECT_EQ(mapped.value(QStringLiteral("k")), QStringLiteral("2"));

    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("\\065BC")), QStringLiteral("ABC"));
    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("\\195\\169")), QString(QChar(0xE9)));
    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("\\300")), QStringLiteral("\\300"));
    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("x\\19")), QStringLiteral("x\\19"));
    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("\\065\\255")), QStringLiteral("\\065\\255"));
    EXPECT_EQ(WA::decodeDnsSdEscapes(QStringLiteral("Office\\032Mac")), QStringLiteral("Office Mac"));
}

TEST(WideAreaParsing, UnsafeQueryNames)
{
    for (const QString &name : { QStringLiteral("-f/etc/passwd"), QStringLiteral("+trace"), QStringLiteral("a b"),
             QStringLiteral("a\tb"), QStringLiteral("a\u0001b"), QString() })
        EXPECT_FALSE(WA::isSafeQueryName(name)) << name.toStdString();
    EXPECT_TRUE(WA::isSafeQueryName(QStringLiteral("Office\\032Mac._vantrel-gw._tcp.example.com")));
}

// One reading of "tailscale status --json" serves every reader: the fields each needs, other
// keys ignored, and a key of another JSON type makes the status unreadable for all of them.
TEST(TailscaleStatusRecord, OneReadingForEveryReader)
{
    const QString status = QStringLiteral(R"({"Version":"1.2","BackendState":"Running","Self":{"DNSName":"me.ts.net.",
        "HostName":"me","Online":true,"TailscaleIPs":["100.64.0.1","fd7a::1"],"Extra":{"a":[1,2]}},
        "Peer":{"k2":{"DNSName":"b.ts.net.","TailscaleIPs":["100.64.0.3"]},"k1":{"HostName":"a","Online":false}}})");
    const std::optional<TailscaleStatus> decoded = TailscaleStatus::parse(status);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->backendState, QStringLiteral("Running"));
    ASSERT_TRUE(decoded->selfNode);
    EXPECT_EQ(decoded->selfNode->dnsName, QStringLiteral("me.ts.net."));
    EXPECT_EQ(decoded->selfNode->online, true);
    EXPECT_EQ(
        decoded->selfNode->tailscaleIPs, (QStringList { QStringLiteral("100.64.0.1"), QStringLiteral("fd7a::1") }));
    ASSERT_TRUE(decoded->peer);
    ASSERT_EQ(decoded->peer->size(), 2u);
    EXPECT_EQ(decoded->peer->at(QStringLiteral("k1")).online, false);
    EXPECT_FALSE(decoded->peer->at(QStringLiteral("k1")).dnsName);
    EXPECT_EQ(WideAreaGatewayDiscovery::collectTailnetIPv4s(status),
        (QStringList { QStringLiteral("100.64.0.1"), QStringLiteral("100.64.0.3") }));
    const auto candidates = TailscaleServeGatewayDiscovery::collectCandidates(status);
    ASSERT_TRUE(candidates);
    ASSERT_EQ(candidates->size(), 1);
    EXPECT_EQ(candidates->first().dnsName, QStringLiteral("b.ts.net"));

    const char *unreadable[] = {
        R"({"BackendState":7,"Peer":{}})",
        R"({"Self":[],"Peer":{}})",
        R"({"Self":{"TailscaleIPs":"100.64.0.1"},"Peer":{}})",
        R"({"Self":{"TailscaleIPs":[1]},"Peer":{}})",
        R"({"Peer":{"k":{"Online":"yes","TailscaleIPs":["100.64.0.9"]}}})",
        R"({"Peer":{"k":null}})",
        R"({"Peer":[]})",
        R"({"Peer":{"k":{"DNSName":"x.ts.net","TailscaleIPs":["100.64.0.9"]}}} trailing)",
    };
    for (const char *text : unreadable) {
        const QString json = QString::fromUtf8(text);
        EXPECT_FALSE(TailscaleStatus::parse(json)) << text;
        EXPECT_TRUE(WideAreaGatewayDiscovery::collectTailnetIPv4s(json).isEmpty()) << text;
        EXPECT_FALSE(TailscaleServeGatewayDiscovery::collectCandidates(json)) << text;
    }
    // Peers are optional to the record; the serve search needs them, the address search does not.
    const QString selfOnly = QStringLiteral(R"({"Self":{"TailscaleIPs":["100.64.0.1"]}})");
    EXPECT_TRUE(TailscaleStatus::parse(selfOnly));
    EXPECT_FALSE(TailscaleServeGatewayDiscovery::collectCandidates(selfOnly));
    EXPECT_EQ(WideAreaGatewayDiscovery::collectTailnetIPv4s(selfOnly).size(), 1);
}
