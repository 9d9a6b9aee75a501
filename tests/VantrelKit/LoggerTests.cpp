#include "VantrelKit/Logging/Logger.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Logger, LabelsSplitAtTheFirstSeparator)
{
    using VantrelLogging::splitLabel;
    EXPECT_EQ(splitLabel(QStringLiteral("gateway")), std::make_pair(QStringLiteral("ai.vantrel"), QStringLiteral("gateway")));
    EXPECT_EQ(splitLabel(QStringLiteral("a::b::c")), std::make_pair(QStringLiteral("a"), QStringLiteral("b::c")));
    EXPECT_EQ(splitLabel(QStringLiteral("::x")), std::make_pair(QString(), QStringLiteral("x")));
    EXPECT_EQ(Logger::make(QStringLiteral("control")).label(), QStringLiteral("ai.vantrel::control"));
}

TEST(Logger, RendersMetadataSortedWithNestedValues)
{
    using VantrelLogging::render;
    EXPECT_EQ(render(QStringLiteral("m"), {}), QStringLiteral("m"));
    EXPECT_EQ(render(QStringLiteral("m"), {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}), QStringLiteral("m [a=1 b=2]"));
    const LogMetadata nested{{QStringLiteral("list"), std::vector<LogMetadataValue>{1, 2}},
                             {QStringLiteral("map"), LogMetadata{{QStringLiteral("k"), "v"}, {QStringLiteral("j"), "w"}}}};
    EXPECT_EQ(render(QStringLiteral("m"), nested), QStringLiteral("m [list=[1,2] map={j=w,k=v}]"));
}

TEST(Logger, RedactsSecretsAndUrls)
{
    EXPECT_TRUE(VantrelLogging::isSecretKey(QStringLiteral("gatewayToken")));
    EXPECT_TRUE(VantrelLogging::isSecretKey(QStringLiteral("Password")));
    EXPECT_FALSE(VantrelLogging::isSecretKey(QStringLiteral("mode")));
    EXPECT_EQ(redactedUrl(QStringLiteral("wss://user:pw@host:443/path?token=abc#frag")), QStringLiteral("wss://host:443/path"));
    EXPECT_EQ(redactedUrl(QStringLiteral("ws://127.0.0.1:18789")), QStringLiteral("ws://127.0.0.1:18789"));
}
