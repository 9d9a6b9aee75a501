#include "VantrelKit/Logging/Logger.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Logger, LabelsSplitAtTheFirstSeparator)
{
    using VantrelLogging::splitLabel;
    EXPECT_EQ(
        splitLabel(QStringLiteral("gateway")), std::make_pair(QStringLiteral("ai.vantrel"), QStringLiteral("gateway")));
    EXPECT_EQ(splitLabel(QStringLiteral("a::b::c")), std::make_pair(QStringLiteral("a"), QStringLiteral("b::c")));
    EXPECT_EQ(splitLabel(QStringLiteral("::x")), std::make_pair(QString(), QStringLiteral("x")));
    EXPECT_EQ(Logger::make(QStringLiteral("control")).label(), QStringLiteral("ai.vantrel::control"));
}

TEST(Logger, RendersMetadataSortedWithNestedValues)
{
    using VantrelLogging::render;
    EXPECT_EQ(render(QStringLiteral("m"), {}), QStringLiteral("m"));
    EXPECT_EQ(render(QStringLiteral("m"), { { QStringLiteral("b"), 2 }, { QStringLiteral("a"), 1 } }),
        QStringLiteral("m [a=1 b=2]"));
    const LogMetadata nested { { QStringLiteral("list"), std::vector<LogMetadataValue> { 1, 2 } },
        { QStringLiteral("map"), LogMetadata { { QStringLiteral("k"), "v" }, { QStringLiteral("j"), "w" } } } };
    EXPECT_EQ(render(QStringLiteral("m"), nested), QStringLiteral("m [list=[1,2] map={j=w,k=v}]"));
}

TEST(Logger, RedactsSecretsAndUrls)
{
    EXPECT_TRUE(VantrelLogging::isSecretKey(QStringLiteral("gatewayToken")));
    EXPECT_TRUE(VantrelLogging::isSecretKey(QStringLiteral("Password")));
    EXPECT_FALSE(VantrelLogging::isSecretKey(QStringLiteral("mode")));
    EXPECT_FALSE(VantrelLogging::isSecretKey(QStringLiteral("tokenCount")));
    EXPECT_EQ(redactedUrl(QStringLiteral("wss://user:pw@host:443/path?token=abc#frag")),
        QStringLiteral("wss://host:443/path"));
    EXPECT_EQ(redactedUrl(QStringLiteral("ws://127.0.0.1:18789")), QStringLiteral("ws://127.0.0.1:18789"));
}

namespace {
class KeepingBackend final : public LogBackend
{
public:
    bool isEnabled(LogLevel level) const override { return level >= m_level; }
    void write(const LogRecord &record) override { records.push_back(record); }
    LogLevel level() const override { return m_level; }
    void setLevel(LogLevel level) override { m_level = level; }
    std::vector<LogRecord> records;
    LogLevel m_level = LogLevel::info;
};
} // namespace

TEST(Logger, MergesItsOwnMetadataRedactsSecretsAndSharesTheLevel)
{
    auto backend = std::make_shared<KeepingBackend>();
    if (!VantrelLogging::installBackend(backend))
        GTEST_SKIP() << "another backend is installed in this process";
    Logger a = Logger::make(QStringLiteral("a"));
    Logger b = Logger::make(QStringLiteral("b"));
    a.setMetadataValue(QStringLiteral("k"), "logger");
    a.setMetadataValue(QStringLiteral("other"), "kept");
    a.info(QStringLiteral("m"), { { QStringLiteral("k"), "call" }, { QStringLiteral("authToken"), "abc" } });
    ASSERT_EQ(backend->records.size(), 1u);
    const auto &meta = backend->records[0].metadata;
    EXPECT_EQ(meta.at(QStringLiteral("k")).text(), QStringLiteral("call"));
    EXPECT_EQ(meta.at(QStringLiteral("other")).text(), QStringLiteral("kept"));
    EXPECT_EQ(meta.at(QStringLiteral("authToken")).text(), QStringLiteral("<redacted>"));
    EXPECT_GT(backend->records[0].line, 0);

    b.debug(QStringLiteral("dropped"));
    a.setLevel(LogLevel::debug); // through one logger, for all
    b.debug(QStringLiteral("kept"));
    EXPECT_EQ(backend->records.size(), 2u);
    EXPECT_EQ(b.level(), LogLevel::debug);
}
