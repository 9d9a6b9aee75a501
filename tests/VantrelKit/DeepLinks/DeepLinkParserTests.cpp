#include "VantrelKit/DeepLinks/DeepLinkParser.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

std::optional<AgentDeepLink> agent(const char *url)
{
    const auto route = DeepLinkParser::parse(QUrl(QString::fromUtf8(url)));
    if (!route || !std::holds_alternative<AgentDeepLink>(*route))
        return std::nullopt;
    return std::get<AgentDeepLink>(*route);
}

std::optional<GatewayConnectDeepLink> gateway(const char *url)
{
    const auto route = DeepLinkParser::parse(QUrl(QString::fromUtf8(url)));
    if (!route || !std::holds_alternative<GatewayConnectDeepLink>(*route))
        return std::nullopt;
    return std::get<GatewayConnectDeepLink>(*route);
}

} // namespace

TEST(DeepLinkParser, SchemeAndRouteMatchWithoutCaseButQueryNamesWithCase)
{
    const auto link = agent("VANTREL://AGENT?message=hi");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->message, QStringLiteral("hi"));
    EXPECT_FALSE(agent("vantrel://agent?Message=hi"));
    EXPECT_FALSE(DeepLinkParser::parse(QUrl(QStringLiteral("https://agent?message=hi"))));
    EXPECT_FALSE(DeepLinkParser::parse(QUrl(QStringLiteral("vantrel://other?message=hi"))));
    EXPECT_FALSE(DeepLinkParser::parse(QUrl(QStringLiteral("vantrel:agent?message=hi"))));
}

TEST(DeepLinkParser, AgentMessageRules)
{
    struct Case
    {
        const char *url;
        std::optional<const char *> message;
    };
    const Case cases[] = {
        { "vantrel://agent?message=%20%0A", std::nullopt },
        { "vantrel://agent?message=%20hi%20", " hi " },
        { "vantrel://agent?message=a&message=b", "b" },
        { "vantrel://agent?message&message=x", "x" },
        { "vantrel://agent?message=x&message", "x" },
        { "vantrel://agent?message=a+b", "a+b" },
        { "vantrel://agent?message=", std::nullopt },
        { "vantrel://agent", std::nullopt },
        { "vantrel://agent?message=%E2%9C%93", "\u2713" },
    };
    for (const auto &c : cases) {
        const auto link = agent(c.url);
        ASSERT_EQ(bool(link), bool(c.message)) << c.url;
        if (link) {
            EXPECT_EQ(link->message, QString::fromUtf8(*c.message)) << c.url;
        }
    }
}

TEST(DeepLinkParser, AgentOptionalFields)
{
    const auto link = agent("vantrel://agent?message=m&sessionKey=&thinking=low&to=bob&channel=sms&key=k1");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->sessionKey, QString());
    EXPECT_EQ(link->thinking, QStringLiteral("low"));
    EXPECT_EQ(link->to, QStringLiteral("bob"));
    EXPECT_EQ(link->channel, QStringLiteral("sms"));
    EXPECT_EQ(link->key, QStringLiteral("k1"));
    EXPECT_FALSE(link->deliver);
    EXPECT_FALSE(link->timeoutSeconds);
}

TEST(DeepLinkParser, BooleanRule)
{
    const std::pair<const char *, bool> cases[] = {
        { "yes", true },
        { "true", true },
        { "1", true },
        { "+1", true },
        { "t", true },
        { "T", true },
        { "Y", true },
        { " 7", true },
        { "-09", true },
        { "no", false },
        { "false", false },
        { "0", false },
        { "00", false },
        { "-0", false },
        { "off", false },
        { "", false },
        { "+", false },
        { "x1", false },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DeepLinkParser::readBoolean(QString::fromUtf8(text)), expected) << text;
    EXPECT_TRUE(agent("vantrel://agent?message=m&deliver=yes")->deliver);
    EXPECT_FALSE(agent("vantrel://agent?message=m&deliver=0")->deliver);
}

TEST(DeepLinkParser, TimeoutSecondsRule)
{
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        { "0", 0 },
        { "+30", 30 },
        { "-5", std::nullopt },
        { "5s", std::nullopt },
        { "5.0", std::nullopt },
        { "", std::nullopt },
        { " 5", std::nullopt },
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", std::nullopt },
    };
    for (const auto &[text, expected] : cases) {
        const QString url = QStringLiteral("vantrel://agent?message=m&timeoutSeconds=")
            + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(text)));
        const auto route = DeepLinkParser::parse(QUrl(url));
        ASSERT_TRUE(route) << text;
        EXPECT_EQ(std::get<AgentDeepLink>(*route).timeoutSeconds, expected) << text;
    }
}

TEST(DeepLinkParser, GatewayRoute)
{
    auto plain = gateway("vantrel://gateway?host=127.0.0.1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 18789);
    EXPECT_FALSE(plain->tls);
    EXPECT_FALSE(plain->bootstrapToken);

    EXPECT_FALSE(gateway("vantrel://gateway?host=example.com"));
    auto secure = gateway("vantrel://gateway?host=example.com&tls=1&token=t&password=p");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->tls);
    EXPECT_EQ(secure->port, 18789);
    EXPECT_EQ(secure->token, QStringLiteral("t"));
    EXPECT_EQ(secure->password, QStringLiteral("p"));

    EXPECT_EQ(gateway("vantrel://gateway?host=localhost&port=abc")->port, 18789);
    EXPECT_EQ(gateway("vantrel://gateway?host=localhost&port=")->port, 18789);
    EXPECT_EQ(gateway("vantrel://gateway?host=localhost&port=70000")->port, 70000);
    EXPECT_EQ(gateway("vantrel://gateway?host=%20localhost")->host, QStringLiteral(" localhost"));
    EXPECT_FALSE(gateway("vantrel://gateway?host=%20%20"));
    EXPECT_FALSE(gateway("vantrel://gateway"));
    EXPECT_TRUE(gateway("vantrel://gateway?host=%3A%3A1"));
}

TEST(GatewayConnectDeepLink, WebsocketURL)
{
    GatewayConnectDeepLink link { QStringLiteral("127.0.0.1"), 18789, true, {}, {}, {} };
    EXPECT_EQ(link.websocketURL()->toString(), QStringLiteral("wss://127.0.0.1:18789"));
    link.tls = false;
    EXPECT_EQ(link.websocketURL()->toString(), QStringLiteral("ws://127.0.0.1:18789"));
    link.port = 443;
    link.tls = true;
    EXPECT_EQ(link.websocketURL()->toString(), QStringLiteral("wss://127.0.0.1:443"));
    // An IPv6 literal must be bracketed, or its last group would read as the port.
    link.host = QStringLiteral("::1");
    EXPECT_EQ(link.websocketURL()->toString(), QStringLiteral("wss://[::1]:443"));
    link.host = QStringLiteral("[fe80::1]");
    EXPECT_EQ(link.websocketURL()->toString(), QStringLiteral("wss://[fe80::1]:443"));
    link.host = QStringLiteral("bad host");
    EXPECT_FALSE(link.websocketURL());
}

namespace {
QString setupCode(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

TEST(GatewayConnectDeepLink, SetupCodes)
{
    auto wss = GatewayConnectDeepLink::fromSetupCode(
        setupCode(R"({"url":"wss://gw.example.com","token":"tok","bootstrapToken":"boot","extra":1})"));
    ASSERT_TRUE(wss);
    EXPECT_EQ(wss->host, QStringLiteral("gw.example.com"));
    EXPECT_EQ(wss->port, 443);
    EXPECT_TRUE(wss->tls);
    EXPECT_EQ(wss->token, QStringLiteral("tok"));
    EXPECT_EQ(wss->bootstrapToken, QStringLiteral("boot"));
    EXPECT_FALSE(wss->password);

    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"ws://gw.example.com"})")));
    auto ws = GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"ws://127.0.0.1"})"));
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->port, 18789);
    EXPECT_FALSE(ws->tls);
    EXPECT_EQ(GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"wss://h:9000"})"))->port, 9000);
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"http://127.0.0.1"})")));
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":5})")));
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(setupCode(R"(["wss://h"])")));
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"token":"t"})")));
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(QStringLiteral("not base64!")));
    auto numberToken = GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"wss://h","token":7})"));
    ASSERT_TRUE(numberToken);
    EXPECT_FALSE(numberToken->token);

    // One character past a multiple of four gets three pad characters and cannot decode.
    const QString valid = setupCode(R"({"url":"wss://h"})");
    QString tooLong = valid;
    while (tooLong.size() % 4 != 1)
        tooLong.append(QLatin1Char('A'));
    EXPECT_FALSE(GatewayConnectDeepLink::fromSetupCode(tooLong));
}

TEST(GatewayConnectDeepLink, SetupCodeWithIPv6HostGivesBracketedURL)
{
    auto link = GatewayConnectDeepLink::fromSetupCode(setupCode(R"({"url":"ws://[::1]:18790"})"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->port, 18790);
    EXPECT_EQ(link->websocketURL()->toString(), QStringLiteral("ws://[::1]:18790"));
    EXPECT_EQ(link->websocketURL()->port(), 18790);
}

TEST(DeepLinkRecords, JsonRoundTrip)
{
    AgentDeepLink link { QStringLiteral("hi"), QStringLiteral("main"), {}, true, {}, {}, 30, {} };
    const auto json = protocol::encodeJson(link);
    EXPECT_FALSE(json.contains("thinking"));
    EXPECT_EQ(protocol::decodeJson<AgentDeepLink>(json), link);
    EXPECT_FALSE(protocol::decodeJson<AgentDeepLink>(R"({"message":"m"})"));
    EXPECT_FALSE(protocol::decodeJson<GatewayConnectDeepLink>(R"({"host":"h","port":1})"));
    EXPECT_TRUE(protocol::decodeJson<GatewayConnectDeepLink>(R"({"host":"h","port":1,"tls":false})"));
}
