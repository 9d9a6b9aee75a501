#include "VantrelKit/NodeCommands/VantrelCapability.h"
#include "VantrelKit/NodeCommands/VantrelNodeError.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::protocol::decodeJson;
using vantrel::protocol::encodeJson;
using vantrel::protocol::enumFromRaw;
using vantrel::protocol::rawValue;

TEST(VantrelNodeError, CodesAndOptionalFields)
{
    auto error = decodeJson<VantrelNodeError>(R"({"code":"UNAVAILABLE","message":"UNAVAILABLE: node not ready"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_FALSE(error->retryable);
    EXPECT_FALSE(error->retryAfterMs);
    EXPECT_EQ(encodeJson(*error), QByteArray(R"({"code":"UNAVAILABLE","message":"UNAVAILABLE: node not ready"})"));

    error = decodeJson<VantrelNodeError>(R"({"code":"NOT_PAIRED","message":"m","retryable":null,"retryAfterMs":250})");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->retryable);
    EXPECT_EQ(error->retryAfterMs, 250);

    for (const char *json : { R"({"code":"unavailable","message":"m"})", R"({"code":"Unauthorized","message":"m"})",
             R"({"code":"TIMEOUT","message":"m"})", R"({"code":"INVALID_REQUEST"})", R"({"message":"m"})",
             R"({"code":"INVALID_REQUEST","message":"m","retryable":"yes"})" })
        EXPECT_FALSE(decodeJson<VantrelNodeError>(json)) << json;
}

TEST(VantrelNodeError, EveryCodeRoundTripsAndErrorsCompareByAllFields)
{
    const std::pair<VantrelNodeErrorCode, const char *> codes[] = {
        { VantrelNodeErrorCode::notPaired, "NOT_PAIRED" },
        { VantrelNodeErrorCode::unauthorized, "UNAUTHORIZED" },
        { VantrelNodeErrorCode::backgroundUnavailable, "NODE_BACKGROUND_UNAVAILABLE" },
        { VantrelNodeErrorCode::invalidRequest, "INVALID_REQUEST" },
        { VantrelNodeErrorCode::unavailable, "UNAVAILABLE" },
    };
    for (const auto &[code, raw] : codes) {
        EXPECT_EQ(rawValue(code), QString::fromUtf8(raw));
        EXPECT_EQ(enumFromRaw<VantrelNodeErrorCode>(QString::fromUtf8(raw)), code);
    }

    const VantrelNodeError a { VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: unknown command") };
    VantrelNodeError b = a;
    EXPECT_EQ(a, b);
    b.retryable = false;
    EXPECT_NE(a, b);

    // Handlers raise it; the catcher gets the code and message back.
    try {
        throw a;
    } catch (const VantrelNodeError &caught) {
        EXPECT_EQ(caught, a);
    }
}

TEST(VantrelCapability, ExactRawNames)
{
    EXPECT_EQ(enumFromRaw<VantrelCapability>(QStringLiteral("voiceWake")), VantrelCapability::voiceWake);
    EXPECT_EQ(rawValue(VantrelCapability::motion), QStringLiteral("motion"));
    EXPECT_FALSE(enumFromRaw<VantrelCapability>(QStringLiteral("voicewake")));
    EXPECT_FALSE(enumFromRaw<VantrelCapability>(QStringLiteral("Canvas")));
    EXPECT_FALSE(enumFromRaw<VantrelCapability>(QStringLiteral("system")));
}
