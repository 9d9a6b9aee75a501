// The usage row's texts.
#include "Vantrel/Usage/CostUsageFormatting.h"
#include "Vantrel/Usage/UsageRecords.h"

#include "TestSupport.h"

#include <cmath>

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

namespace {

TEST(UsageRow, OutOfRangeNumbersGiveAFullBarOrNoDataAndNoReset)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    UsageRow row;
    EXPECT_FALSE(row.barPercent());
    const struct
    {
        double used;
        std::optional<qint64> bar;
        const char *detail;
    } cases[] = {
        { 99.5, 100, "1% left" },
        { 120, 120, "0% left" },
        { 1e300, 1'000'000, "0% left" },
        { HUGE_VAL, 1'000'000, "No data" },
        { -HUGE_VAL, -1'000'000, "No data" },
        { std::nan(""), std::nullopt, "No data" },
    };
    for (const auto &c : cases) {
        row.usedPercent = c.used;
        EXPECT_EQ(row.barPercent(), c.bar) << c.used;
        EXPECT_EQ(row.detailText(now), QString::fromUtf8(c.detail)) << c.used;
    }

    // A reset time no date can hold is no reset time.
    GatewayUsageSummary summary;
    summary.providers = { { QStringLiteral("p"), QStringLiteral("P"), { { QStringLiteral("w"), 10, 1e300 } },
        std::nullopt, std::nullopt } };
    const auto rows = summary.primaryRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0].resetAt);
    EXPECT_EQ(rows[0].detailText(now), QStringLiteral("90% left \u00b7 w"));
}

// The same texts under the user's locale, where printf writes a comma: German and Turkish.
TEST(CostUsageFormatting, FormatUsdWritesAPointUnderEveryLocale)
{
    const struct
    {
        std::optional<double> value;
        const char *text; // nullptr: no text
    } cases[] = {
        { 0.01, "$0.01" },
        { 0.009999, "$0.0100" },
        { 0, "$0.0000" },
        { -0.5, "$-0.5000" },
        { 1, "$1.00" },
        { 1234.5, "$1234.50" },
        { 1234567.891, "$1234567.89" },
        { 0.0042, "$0.0042" },
        { 0.125, "$0.12" },
        { std::nullopt, nullptr },
        { std::nan(""), nullptr },
        { HUGE_VAL, nullptr },
    };
    for (const char *name : { "C", "de_DE.UTF-8", "tr_TR.UTF-8" }) {
        const test::UserLocale locale(name);
        ASSERT_TRUE(locale.active()) << name << " is not generated here (scripts/install-deps.sh)";
        for (const auto &c : cases) {
            const auto text = CostUsageFormatting::formatUsd(c.value);
            if (c.text)
                EXPECT_EQ(text, QString::fromLatin1(c.text)) << name;
            else
                EXPECT_FALSE(text) << name;
        }
        EXPECT_TRUE(CostUsageFormatting::formatUsd(1e300)->startsWith(QStringLiteral("$1000000"))) << name;
    }
}

TEST(CostUsageDates, ParsesOnlyDaysAndFindsTodaysFirstEntry)
{
    EXPECT_EQ(CostUsageDates::parse(QStringLiteral("2026-12-14")), QDate(2026, 12, 14));
    for (const char *bad : { "", "2026-13-01", "2026/12/14", "2026-12-32", "26-12-14", "2026-12-14T00:00" })
        EXPECT_FALSE(CostUsageDates::parse(QString::fromLatin1(bad))) << bad;

    GatewayCostUsageSummary summary;
    GatewayCostUsageDay a { QStringLiteral("2026-12-13"), {} };
    a.totals.totalCost = 1;
    GatewayCostUsageDay b { QStringLiteral("2026-12-14"), {} };
    b.totals.totalCost = 2;
    GatewayCostUsageDay c { QStringLiteral("2026-12-14"), {} };
    c.totals.totalCost = 3;
    summary.daily = { a, b, c };
    EXPECT_EQ(CostUsageDates::costOn(summary, QDate(2026, 12, 14)), 2.0);
    EXPECT_FALSE(CostUsageDates::costOn(summary, QDate(2026, 12, 15)));
}

} // namespace
