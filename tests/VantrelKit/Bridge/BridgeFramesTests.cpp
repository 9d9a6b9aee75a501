#include "VantrelKit/Bridge/BridgeFrames.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::protocol::AnyCodable;
using vantrel::protocol::decodeJson;
using vantrel::protocol::encodeJson;

TEST(BridgeInvoke, RequestWithoutParamsWritesThreeKeys)
{
    const BridgeInvokeRequest request { QStringLiteral("invoke"), QStringLiteral("A1"),
        QStringLiteral("canvas.present"), std::nullopt };
    const QByteArray json = encodeJson(request);
    EXPECT_EQ(json, QByteArray(R"({"command":"canvas.present","id":"A1","type":"invoke"})"));
    const auto back = decodeJson<BridgeInvokeRequest>(json);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->paramsJSON);
    EXPECT_EQ(back->command, QStringLiteral("canvas.present"));
}

TEST(BridgeInvoke, PayloadTextStaysAString)
{
    BridgeInvokeResponse response;
    response.id = QStringLiteral("A1");
    response.ok = true;
    response.payloadJSON = QStringLiteral(R"({"format":"png","base64":"AA=="})");
    const QByteArray json = encodeJson(response);
    EXPECT_EQ(json,
        QByteArray(R"({"id":"A1","ok":true,"payloadJSON":"{\"format\":\"png\",\"base64\":\"AA==\"}",)"
                   R"("type":"invoke-res"})"));
    const auto back = decodeJson<BridgeInvokeResponse>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->payloadJSON, response.payloadJSON);
    EXPECT_FALSE(back->error);

    // A nested object where text is expected is not a valid response.
    EXPECT_FALSE(decodeJson<BridgeInvokeResponse>(R"({"type":"invoke-res","id":"1","ok":true,"payloadJSON":{}})"));
}

TEST(BridgeInvoke, TimedOutResponseWritesOnlyCodeAndMessage)
{
    const BridgeInvokeResponse response { QStringLiteral("invoke-res"), QStringLiteral("A1"), false, std::nullopt,
        VantrelNodeError { VantrelNodeErrorCode::unavailable, QStringLiteral("node invoke timed out") } };
    const AnyCodable written = response.toJson();
    EXPECT_FALSE(written.find(QStringLiteral("payloadJSON")));
    ASSERT_TRUE(written.find(QStringLiteral("error")));
    EXPECT_EQ(*written.find(QStringLiteral("error")),
        *vantrel::protocol::Json::parse(R"({"code":"UNAVAILABLE","message":"node invoke timed out"})"));
}

TEST(BridgeInvoke, DecodingFailures)
{
    struct Case
    {
        const char *json;
        bool request; // decode as a request, else as a response
        bool decodes;
    };
    const Case cases[] = {
        { R"({"type":"invoke","id":"1","command":"c","paramsJSON":"not json"})", true, true },
        { R"({"type":"invoke","id":"1","command":"c","paramsJSON":null})", true, true },
        { R"({"id":"1","command":"c"})", true, false },
        { R"({"type":"invoke","command":"c"})", true, false },
        { R"({"type":"invoke","id":"1"})", true, false },
        { R"({"type":"invoke-res","id":"1","ok":false})", false, true },
        { R"({"type":"invoke-res","id":"1"})", false, false },
        { R"({"id":"1","ok":true})", false, false },
        { R"({"type":"invoke-res","ok":true})", false, false },
        { R"({"type":"invoke-res","id":"1","ok":false,"error":{"code":"UNAVAILABLE","message":"m"}})", false, true },
        { R"({"type":"invoke-res","id":"1","ok":false,"error":{"code":"BROKEN","message":"m"}})", false, false },
        { R"({"type":"invoke-res","id":"1","ok":false,"error":{"code":"unavailable","message":"m"}})", false, false },
        { R"({"type":"invoke-res","id":"1","ok":false,"error":{"code":"UNAVAILABLE"}})", false, false },
    };
    for (const auto &c : cases) {
        const bool decoded = c.request ? decodeJson<BridgeInvokeRequest>(c.json).has_value()
                                       : decodeJson<BridgeInvokeResponse>(c.json).has_value();
        EXPECT_EQ(decoded, c.decodes) << c.json;
    }
}

TEST(BridgeFrames, BaseFrameReadsOnlyTheType)
{
    BridgeHello hello;
    hello.type = QStringLiteral("hello");
    hello.nodeId = QStringLiteral("node-1");
    EXPECT_EQ(encodeJson(hello), QByteArray(R"({"nodeId":"node-1","type":"hello"})"));
    hello.caps = QList<QString> { QStringLiteral("canvas") };
    hello.permissions = std::map<QString, bool> { { QStringLiteral("camera"), true } };
    const auto base = decodeJson<BridgeBaseFrame>(encodeJson(hello));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->type, QStringLiteral("hello"));
    EXPECT_EQ(base->toJson(), *vantrel::protocol::Json::parse(R"({"type":"hello"})"));
    EXPECT_FALSE(decodeJson<BridgeBaseFrame>(R"({"id":"x"})"));
    EXPECT_FALSE(decodeJson<BridgeBaseFrame>(R"({"type":3})"));
}

TEST(BridgeFrames, StrictKindsAndOptionalFlags)
{
    EXPECT_FALSE(decodeJson<BridgeHello>(R"({"type":"h","nodeId":"n","permissions":{"camera":"yes"}})"));
    EXPECT_FALSE(decodeJson<BridgeHello>(R"({"type":"h","nodeId":"n","caps":[1]})"));
    const auto hello = decodeJson<BridgeHello>(R"({"type":"h","nodeId":"n","permissions":{"camera":false}})");
    ASSERT_TRUE(hello && hello->permissions);
    EXPECT_FALSE(hello->permissions->at(QStringLiteral("camera")));

    BridgePairRequest pair;
    pair.type = QStringLiteral("pair");
    pair.nodeId = QStringLiteral("n");
    EXPECT_FALSE(pair.toJson().find(QStringLiteral("silent")));
    pair.silent = false;
    ASSERT_TRUE(pair.toJson().find(QStringLiteral("silent")));
    EXPECT_EQ(*pair.toJson().find(QStringLiteral("silent")), AnyCodable(false));

    EXPECT_FALSE(decodeJson<BridgeRPCResponse>(R"({"type":"r","id":"1","ok":false,"error":{"code":"X"}})"));
    const auto rpc = decodeJson<BridgeRPCResponse>(R"({"type":"r","id":"1","ok":true})");
    ASSERT_TRUE(rpc);
    EXPECT_FALSE(rpc->error);
}

TEST(BridgeFrames, RpcErrorEquality)
{
    const BridgeRPCError a { QStringLiteral("E"), QStringLiteral("one") };
    EXPECT_EQ(a, (BridgeRPCError { QStringLiteral("E"), QStringLiteral("one") }));
    EXPECT_NE(a, (BridgeRPCError { QStringLiteral("E"), QStringLiteral("two") }));
    EXPECT_NE(a, (BridgeRPCError { QStringLiteral("F"), QStringLiteral("one") }));
}
