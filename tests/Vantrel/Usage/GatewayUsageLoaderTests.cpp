// Provider usage and the daily cost account through a control channel to the development
// gateway.
#include "Vantrel/Usage/GatewayUsageLoader.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using vantrel::test::failureOf;
using vantrel::test::runTask;

namespace {

class GatewayUsage : public test::DevGatewayFixture
{
protected:
    using State = ControlChannel::ConnectionState;

    // The channel's error of a failed load; its text, or a note that it was another error.
    QString badResponseText(const std::exception_ptr &error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const ControlChannelError &e) {
            EXPECT_EQ(e.kind(), ControlChannelError::Kind::badResponse);
            return e.message();
        } catch (...) {
        }
        return QStringLiteral("(not the control channel's error)");
    }
};

TEST_F(GatewayUsage, LoadsProvidersAndThirtyDaysOfCost)
{
    GatewayUsageLoader loader(controlChannel());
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
    EXPECT_EQ(channel->state(), State::connected());
}

// Each load marks the link: a failure degrades it with the text the loader throws, the next
// success restores it.
TEST_F(GatewayUsage, AFailedLoadDegradesTheLinkAndALaterOneRestoresIt)
{
    GatewayUsageLoader loader(controlChannel());
    // The load's error, or null when it succeeded.
    const auto load = [&loader](const QString &method) {
        return method == QLatin1String("usage.status") ? failureOf(loader.loadUsageSummary({}))
                                                       : failureOf(loader.loadCostSummary({}));
    };
    for (const QString &method : { QStringLiteral("usage.status"), QStringLiteral("usage.cost") }) {
        SCOPED_TRACE(method.toStdString());
        gateway->failNextRequests(method, 1);
        const auto error = load(method);
        ASSERT_TRUE(error);
        const QString text = QStringLiteral("Gateway error: ") + method + QStringLiteral(": [UNAVAILABLE] ") + method
            + QStringLiteral(" failed (scripted)");
        EXPECT_EQ(badResponseText(error), text);
        EXPECT_EQ(channel->state(), State::degraded(text));

        EXPECT_FALSE(load(method));
        EXPECT_EQ(channel->state(), State::connected());
    }
}

// A payload that does not decode is the loader's failure, not the link's.
TEST_F(GatewayUsage, AnUndecodablePayloadLeavesTheLinkConnected)
{
    GatewayUsageLoader loader(controlChannel());
    gateway->state().usageCost = protocol::AnyCodable::Object { { QStringLiteral("updatedAt"), 1 } };
    EXPECT_TRUE(failureOf(loader.loadCostSummary({})));
    EXPECT_EQ(channel->state(), State::connected());
}

// A gateway without the method fails the load with the gateway's words and degrades the link
// like any failed call; the next load that succeeds restores it.
TEST_F(GatewayUsage, AGatewayWithoutTheMethodFailsTheLoadAndDegradesTheLink)
{
    GatewayUsageLoader loader(controlChannel());
    ASSERT_TRUE(runTask(loader.loadUsageSummary({})));
    gateway->state().missingMethods.insert(QStringLiteral("usage.cost"));
    const auto error = failureOf(loader.loadCostSummary({}));
    ASSERT_TRUE(error);
    const QString text = QStringLiteral("Gateway error: usage.cost: [INVALID_REQUEST] unknown method: usage.cost");
    EXPECT_EQ(badResponseText(error), text);
    EXPECT_EQ(channel->state(), State::degraded(text));
    ASSERT_TRUE(runTask(loader.loadUsageSummary({})));
    EXPECT_EQ(channel->state(), State::connected());
}

TEST_F(GatewayUsage, AMalformedCostAccountFailsWhole)
{
    gateway->state().usageCost = protocol::Json::parse(R"({"updatedAt":1,"days":1,"daily":[
        {"date":"2026-12-01","input":1,"output":1,"cacheRead":0,"cacheWrite":0,"totalTokens":2,"totalCost":0.5}],
        "totals":{"input":1,"output":1,"cacheRead":0,"cacheWrite":0,"totalTokens":2,"totalCost":0.5,"missingCostEntries":0}})")
                                     ->asObject();
    GatewayUsageLoader loader(controlChannel());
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
