// Provider usage and the daily cost account against the development gateway.
#include "Vantrel/Usage/GatewayUsageLoader.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using vantrel::test::failureOf;
using vantrel::test::runTask;

namespace {

class GatewayUsage : public test::DevGatewayFixture
{
};

TEST_F(GatewayUsage, LoadsProvidersAndThirtyDaysOfCost)
{
    GatewayUsageLoader loader(*connection);
    const auto usage = runTask(loader.loadUsageSummary({}));
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->providers.size(), 5);
    const QList<UsageRow> rows = usage->primaryRows();
    ASSERT_EQ(rows.size(), 4); // the provider without windows has no row
    // Every row has a reset time; one is more than a week away.
    for (const UsageRow &row : rows)
        EXPECT_TRUE(row.resetAt) << row.id.toStdString();
    EXPECT_EQ(rows.front().providerId, QStringLiteral("anthropic"));
    EXPECT_EQ(rows.front().usedPercent, 42); // the fullest window
    EXPECT_EQ(usage->providers.back().error, QStringLiteral("not signed in"));

    const auto cost = runTask(loader.loadCostSummary({}));
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->days, 30);
    ASSERT_EQ(cost->daily.size(), 30);
    EXPECT_EQ(cost->daily.back().date, QDate::currentDate().toString(Qt::ISODate));
    EXPECT_GT(cost->totals.totalCost, 0);
    // Some entries had no price: the total says so.
    EXPECT_GT(cost->totals.missingCostEntries, 0);
}

TEST_F(GatewayUsage, AMalformedCostAccountFailsWhole)
{
    gateway->state().usageCost = protocol::Json::parse(R"({"updatedAt":1,"days":1,"daily":[
        {"date":"2026-12-01","input":1,"output":1,"cacheRead":0,"cacheWrite":0,"totalTokens":2,"totalCost":0.5}],
        "totals":{"input":1,"output":1,"cacheRead":0,"cacheWrite":0,"totalTokens":2,"totalCost":0.5,"missingCostEntries":0}})")
                                     ->asObject();
    GatewayUsageLoader loader(*connection);
    const auto error = failureOf(loader.loadCostSummary({}));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const GatewayDecodingError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missingCostEntries"))) << e.message().toStdString();
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

TEST(UsageDecoding, NullResetIsAbsentButANullPercentFails)
{
    const auto s = GatewayUsageLoader::decodeUsageSummary(
        R"({"updatedAt":1,"providers":[{"provider":"p","displayName":"P","windows":[{"label":"5h","usedPercent":10,"resetAt":null}]}]})");
    EXPECT_FALSE(s.providers.front().windows.front().resetAt);
    EXPECT_THROW(
        GatewayUsageLoader::decodeUsageSummary(
            R"({"updatedAt":1,"providers":[{"provider":"p","displayName":"P","windows":[{"label":"5h","usedPercent":null}]}]})"),
        GatewayDecodingError);
    EXPECT_THROW(
        GatewayUsageLoader::decodeCostSummary(
            R"({"updatedAt":1,"days":1.5,"daily":[],"totals":{"input":1,"output":1,"cacheRead":0,"cacheWrite":0,"totalTokens":2,"totalCost":0.5,"missingCostEntries":0}})"),
        GatewayDecodingError);
}

} // namespace
