// The usage row's texts.
#include "Vantrel/Usage/UsageRecords.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(UsageRow, DetailTextRoundsClampsAndCountsDownToTheReset)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    UsageRow row;
    EXPECT_EQ(row.detailText(now), QStringLiteral("No data"));
    const struct
    {
        double used;
        const char *label;
        qint64 resetInSeconds; // -1: none
        const char *expected;
    } cases[] = {
        { 64.5, "", -1, "36% left" },
        { 120, "", -1, "0% left" },
        { -5, "", -1, "100% left" },
        { 10, "5h", 90 * 60, "90% left \u00b7 5h \u00b7 \u23f11h 30m" },
        { 10, "", 0, "90% left \u00b7 \u23f1now" },
        { 10, "", 3599, "90% left \u00b7 \u23f159m" },
        { 10, "", 30, "90% left \u00b7 \u23f10m" },
        { 10, "", 24 * 3600, "90% left \u00b7 \u23f11d 0h" },
        { 10, "", 7 * 86400 - 60, "90% left \u00b7 \u23f16d 23h" },
        { 10, "", 2 * 3600, "90% left \u00b7 \u23f12h" },
    };
    for (const auto &c : cases) {
        row.usedPercent = c.used;
        row.windowLabel = QString::fromUtf8(c.label);
        row.resetAt = c.resetInSeconds < 0 ? std::nullopt : std::optional<QDateTime>(now.addSecs(c.resetInSeconds));
        EXPECT_EQ(row.detailText(now), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(UsageRow, PrimaryRowsTakeTheFirstFullestWindow)
{
    GatewayUsageSummary summary;
    summary.providers = { { QStringLiteral("p"), QStringLiteral("P"),
                              { { QStringLiteral("a"), 40, std::nullopt }, { QStringLiteral("b"), 90, std::nullopt },
                                  { QStringLiteral("c"), 90, std::nullopt } },
                              QString(), std::nullopt },
        { QStringLiteral("q"), QStringLiteral("Q"), {}, std::nullopt, QStringLiteral("down") } };
    const auto rows = summary.primaryRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().id, QStringLiteral("p-b"));
    EXPECT_EQ(rows.front().titleText(), QStringLiteral("P"));
}

} // namespace
