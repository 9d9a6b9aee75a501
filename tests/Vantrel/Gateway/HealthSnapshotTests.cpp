// The "health" answer's decoder and the short age text.
#include "Vantrel/Gateway/HealthSnapshot.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantrel;

namespace {

const QByteArray minimal = R"({"ts":1,"durationMs":2,"channels":{},"sessions":{"path":"/s","count":0,"recent":[]}})";

QByteArray withChannels(const char *channels, const char *extra = "")
{
    return QByteArray(R"({"ts":1700000000000,"durationMs":12.5,"channels":)") + channels + extra
        + R"(,"sessions":{"path":"/s","count":3,"recent":[{"key":"main","updatedAt":5,"age":6}]}})";
}

} // namespace

TEST(HealthSnapshot, DecodesTheWholeAnswer)
{
    const auto snapshot = decodeHealthSnapshot(withChannels(
        R"({"whatsapp":{"configured":true,"linked":true,"authAgeMs":60000,"lastProbeAt":9,
            "probe":{"ok":false,"status":401,"error":"bad token","elapsedMs":12.5,
                     "bot":{"username":"b"},"webhook":{"url":"https://h"}}},
           "telegram":{"configured":false}})",
        R"(,"ok":true,"channelOrder":["telegram","whatsapp"],"channelLabels":{"whatsapp":"WhatsApp"},"heartbeatSeconds":30)"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->ok, true);
    EXPECT_EQ(snapshot->ts, 1700000000000.0);
    EXPECT_EQ(snapshot->durationMs, 12.5);
    EXPECT_EQ(snapshot->heartbeatSeconds, 30);
    EXPECT_EQ(snapshot->order(), QStringList({ QStringLiteral("telegram"), QStringLiteral("whatsapp") }));
    const auto *whatsapp = snapshot->channel(QStringLiteral("whatsapp"));
    ASSERT_TRUE(whatsapp && whatsapp->probe);
    EXPECT_EQ(whatsapp->probe->status, 401);
    EXPECT_EQ(whatsapp->probe->error, QStringLiteral("bad token"));
    EXPECT_EQ(whatsapp->probe->bot->username, QStringLiteral("b"));
    EXPECT_EQ(whatsapp->probe->webhook->url, QStringLiteral("https://h"));
    EXPECT_EQ(whatsapp->lastProbeAt, 9.0);
    const auto *telegram = snapshot->channel(QStringLiteral("telegram"));
    ASSERT_TRUE(telegram);
    EXPECT_FALSE(telegram->linked.has_value());
    EXPECT_FALSE(telegram->probe.has_value());
    EXPECT_EQ(snapshot->sessions.count, 3);
    ASSERT_EQ(snapshot->sessions.recent.size(), 1);
    EXPECT_EQ(snapshot->sessions.recent.first().key, QStringLiteral("main"));
}

TEST(HealthSnapshot, TolerantAndStrictWhereItMatters)
{
    struct Case
    {
        const char *name;
        QByteArray payload;
        bool decodes;
    };
    const Case cases[] = {
        { "minimal", minimal, true },
        { "log lines around it", "starting...\n" + minimal + "\ndone {no}", false },
        { "log lines before and after", "gateway log line\n" + minimal + "\nbye", true },
        { "two objects", minimal + minimal, false },
        { "closing brace first", "} nothing {", false },
        { "no braces", "not json", false },
        { "empty", "", false },
        { "without sessions", R"({"ts":1,"durationMs":2,"channels":{}})", false },
        { "without ts", R"({"durationMs":2,"channels":{},"sessions":{"path":"/s","count":0,"recent":[]}})", false },
        { "without channels", R"({"ts":1,"durationMs":2,"sessions":{"path":"/s","count":0,"recent":[]}})", false },
        { "heartbeat 30", withChannels("{}", R"(,"heartbeatSeconds":30)"), true },
        { "heartbeat 30.5", withChannels("{}", R"(,"heartbeatSeconds":30.5)"), false },
        { "linked as text", withChannels(R"({"a":{"linked":"yes"}})"), false },
        { "linked null", withChannels(R"({"a":{"linked":null}})"), true },
        { "status with a fraction", withChannels(R"({"a":{"probe":{"status":200.5}}})"), false },
        { "channel not an object", withChannels(R"({"a":3})"), false },
        { "order with a number", withChannels("{}", R"(,"channelOrder":[1])"), false },
        { "recent entry without key", withChannels("{}").replace(R"({"key":"main",)", "{"), false },
        { "not UTF-8", QByteArray("\xff\xfe{") + minimal, false },
        { "an array", "[1,2]", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeHealthSnapshot(c.payload).has_value(), c.decodes) << c.name;
}

TEST(HealthSnapshot, KeepsThePayloadsOrderOfChannels)
{
    const auto snapshot = decodeHealthSnapshot(withChannels(R"({"b":{},"a":{}})"));
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->channels.size(), 2);
    EXPECT_FALSE(snapshot->channelOrder.has_value());
    EXPECT_EQ(snapshot->order().size(), 2);
}

TEST(HealthSnapshot, AgeTexts)
{
    const double minute = 60000;
    const double hour = 60 * minute;
    const struct
    {
        double ms;
        const char *text;
    } cases[] = {
        { 0, "just now" },
        { -5000, "just now" },
        { 29999, "just now" },
        { 30000, "1m" },
        { 59 * minute + 29999, "59m" },
        { 59.5 * minute, "1h" },
        { 90 * minute, "2h" },
        { 89.99998 * minute, "2h" },
        { 47.4 * hour, "47h" },
        { 47.5 * hour, "2d" },
        { 72 * hour, "3d" },
        { 1e300, "" }, // checked below: a long number of days, no overflow
        { std::numeric_limits<double>::infinity(), "unknown" },
        { -std::numeric_limits<double>::infinity(), "unknown" },
        { std::numeric_limits<double>::quiet_NaN(), "unknown" },
    };
    for (const auto &c : cases) {
        if (*c.text) {
            EXPECT_EQ(msToAge(c.ms), QString::fromLatin1(c.text)) << c.ms;
        }
    }
    const QString huge = msToAge(1e300);
    EXPECT_TRUE(huge.endsWith(QLatin1Char('d')));
    EXPECT_GT(huge.size(), 200);
}
