#include "Vantrel/StatusItem/RelativeAge.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(RelativeAgeTests, Table)
{
    const std::pair<qint64, const char *> table[] = {
        { 0, "just now" },
        { 59, "just now" },
        { 60, "1 minute ago" },
        { 119, "1 minute ago" },
        { 120, "2m ago" },
        { 359, "5m ago" },
        { 3599, "59m ago" },
        { 3600, "1 hour ago" },
        { 7199, "1 hour ago" },
        { 7200, "2h ago" },
        { 86399, "23h ago" },
        { 86400, "yesterday" },
        { 172799, "yesterday" },
        { 172800, "2d ago" },
        { 30 * 86400, "30d ago" },
        { -5, "just now" },
        { -1000000, "just now" },
    };
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    for (const auto &[s, text] : table)
        EXPECT_EQ(age(now.addSecs(-s), now), QString::fromUtf8(text)) << s;
}

TEST(RelativeAgeTests, TruncatesFractions)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    EXPECT_EQ(age(now.addMSecs(-119'900), now), QStringLiteral("1 minute ago"));
    EXPECT_EQ(age(now.addMSecs(-59'999), now), QStringLiteral("just now"));
    EXPECT_EQ(age(now.addMSecs(500), now), QStringLiteral("just now"));
}
