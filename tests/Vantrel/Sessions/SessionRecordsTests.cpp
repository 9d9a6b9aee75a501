// Session kinds, flag labels, token counts, ages, the context gauge's arithmetic, model names and
// what the sessions pane says about a row; all from tables with a fixed "now".
#include "Vantrel/Config/VantrelModelNames.h"
#include "Vantrel/Sessions/ContextUsage.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/SessionRecords.h"
#include "Vantrel/Sessions/SessionsSettingsRow.h"
#include "Vantrel/Support/GatewayNumbers.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantrel;

namespace {

const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

TEST(SessionKind, FromKey)
{
    const struct
    {
        const char *key;
        SessionKind kind;
    } table[] = {
        { "global", SessionKind::global },
        { "Global", SessionKind::direct },
        { "group:abc", SessionKind::group },
        { "agent:main:whatsapp:group:123", SessionKind::group },
        { "agent:main:chat:channel:9", SessionKind::group },
        { "unknown", SessionKind::unknown },
        { "agent:main:main", SessionKind::direct },
        { "", SessionKind::direct },
    };
    for (const auto &row : table)
        EXPECT_EQ(sessionKindFrom(QString::fromLatin1(row.key)), row.kind) << row.key;
}

TEST(SessionRow, FlagLabelsInOrderAndEmptyLevelsKeepTheirBlank)
{
    SessionRow row;
    EXPECT_TRUE(row.flagLabels().isEmpty());
    row.thinkingLevel = QStringLiteral("low");
    row.verboseLevel = QString();
    row.systemSent = true;
    row.abortedLastRun = true;
    EXPECT_EQ(row.flagLabels(),
        (QStringList { QStringLiteral("think low"), QStringLiteral("verbose "), QStringLiteral("system sent"),
            QStringLiteral("aborted") }));
}

// With a point and no grouping under the user's locale too, where printf writes a comma.
TEST(SessionTokenStats, FormatKTokensUnderEveryLocale)
{
    const struct
    {
        qint64 value;
        const char *text;
    } table[] = { { 0, "0" }, { -5, "-5" }, { 999, "999" }, { 1000, "1.0k" }, { 1500, "1.5k" }, { 9999, "10.0k" },
        { 10000, "10k" }, { 200000, "200k" }, { 1050, "1.1k" }, { 1250, "1.2k" }, { 12500, "12k" },
        { 1234567, "1235k" } };
    for (const char *name : { "C", "de_DE.UTF-8", "tr_TR.UTF-8" }) {
        const test::UserLocale locale(name);
        ASSERT_TRUE(locale.active()) << name << " is not generated here (scripts/install-deps.sh)";
        for (const auto &row : table)
            EXPECT_EQ(SessionTokenStats::formatKTokens(row.value), QString::fromLatin1(row.text))
                << name << ": " << row.value;
        // The largest count still gives digits, not garbage.
        EXPECT_EQ(
            SessionTokenStats::formatKTokens(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854776k"))
            << name;
    }
}

TEST(RelativeAge, RoundsEachStepAndNeverGoesNegative)
{
    const struct
    {
        qint64 secondsAgo;
        const char *text;
    } table[] = {
        { -5, "just now" },
        { -86400 * 400LL, "just now" },
        { 0, "just now" },
        { 59, "just now" },
        { 60, "1m ago" },
        { 89, "1m ago" },
        { 90, "2m ago" },
        { 59 * 60 + 29, "59m ago" },
        { 59 * 60 + 30, "1h ago" },
        { 47 * 3600 + 29 * 60, "47h ago" },
        { 47 * 3600 + 30 * 60, "2d ago" },
        { 10 * 86400, "10d ago" },
    };
    for (const auto &row : table)
        EXPECT_EQ(relativeAge(now.addSecs(-row.secondsAgo), now), QString::fromLatin1(row.text)) << row.secondsAgo;
    EXPECT_EQ(relativeAge(std::nullopt, now), QStringLiteral("unknown"));
    EXPECT_EQ(relativeAge(QDateTime(), now), QStringLiteral("unknown"));
}

TEST(GatewayNumbers, OutOfRangeValuesNeverBecomeIntegers)
{
    EXPECT_FALSE(GatewayNumbers::dateFromEpochMs(std::nan("")));
    EXPECT_FALSE(GatewayNumbers::dateFromEpochMs(HUGE_VAL));
    EXPECT_FALSE(GatewayNumbers::dateFromEpochMs(1e300));
    EXPECT_FALSE(GatewayNumbers::dateFromEpochMs(-1e300));
    EXPECT_EQ(GatewayNumbers::dateFromEpochMs(1.7e12)->toString(Qt::ISODate), QStringLiteral("2023-11-14T22:13:20Z"));
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    EXPECT_EQ(GatewayNumbers::saturatingAdd(top, 1), top);
    EXPECT_EQ(GatewayNumbers::saturatingAdd(-top, -5), std::numeric_limits<qint64>::min());
    EXPECT_EQ(GatewayNumbers::saturatingMul(top / 2, 3), top);
    EXPECT_EQ(GatewayNumbers::roundClamped(1e300, 0, 100), 100);
    EXPECT_EQ(GatewayNumbers::roundClamped(-HUGE_VAL, 0, 100), 0);
    EXPECT_EQ(GatewayNumbers::roundClamped(std::nan(""), 0, 100), 0);
    EXPECT_EQ(GatewayNumbers::roundClamped(99.5, 0, 1000), 100);
    EXPECT_EQ(GatewayNumbers::roundClamped(-2.5, -10, 10), -3);
}

TEST(ContextUsage, PercentTintAndSpokenValue)
{
    using T = ContextUsage::Tint;
    const struct
    {
        qint64 used, context;
        int percent;
        T tint;
        const char *spoken;
    } table[] = {
        { 10, 0, 0, T::secondary, "Unknown context window" },
        { 0, 200, 0, T::secondary, "0 percent used" },
        { 300, 200, 100, T::red, "100 percent used" },
        { 150, 200, 75, T::yellow, "75 percent used" },
        { 160, 200, 80, T::orange, "80 percent used" },
        { 189, 200, 95, T::red, "95 percent used" },
        { 119, 200, 60, T::yellow, "60 percent used" },
        { 118, 200, 59, T::okGreen, "59 percent used" },
        { -50, 200, 0, T::secondary, "0 percent used" },
        // used * 100 would overflow; the share is computed without it.
        { std::numeric_limits<qint64>::max() / 2, std::numeric_limits<qint64>::max(), 50, T::okGreen,
            "50 percent used" },
    };
    for (const auto &row : table) {
        EXPECT_EQ(ContextUsage::percent(row.used, row.context), row.percent) << row.used << "/" << row.context;
        EXPECT_EQ(ContextUsage::tint(row.used, row.context), row.tint) << row.used << "/" << row.context;
        EXPECT_EQ(ContextUsage::accessibilityValue(row.used, row.context), QString::fromLatin1(row.spoken));
    }
    EXPECT_DOUBLE_EQ(ContextUsage::fraction(300, 200), 1.0);
    EXPECT_DOUBLE_EQ(ContextUsage::fraction(-3, 200), 0.0);
    EXPECT_EQ(ContextUsage::accessibilityLabel(), QStringLiteral("Context usage"));
}

TEST(VantrelModelNames, FriendlyNames)
{
    const struct
    {
        const char *id;
        const char *name;
    } table[] = {
        { "anthropic/Claude-HAIKU-4-5", "Vantrel 6.0 Lite" },
        { "claude-sonnet-haiku", "Vantrel 6.0" },
        { "", "Vantrel 6.0" },
        { "mystery-model", "Vantrel 6.0" },
        { "openai/gpt-4o", "Vantrel 6.0" },
    };
    for (const auto &row : table)
        EXPECT_EQ(VantrelModelNames::friendly(QString::fromLatin1(row.id)), QString::fromLatin1(row.name)) << row.id;
}

TEST(SessionsSettingsRow, SaysWhatThePaneShows)
{
    SessionRow row;
    row.key = QStringLiteral("agent:main:whatsapp:group:family");
    row.kind = SessionKind::group;
    row.updatedAt = now.addSecs(-300);
    row.tokens = { 1200, 340, 1500, 200000 };
    row.model = QStringLiteral("claude-haiku-4-5");
    row.sessionId = QStringLiteral("5f0c");
    row.systemSent = true;
    const auto shown = SessionsSettingsRow::from(row, now);
    EXPECT_EQ(shown.title, row.key);
    EXPECT_EQ(shown.age, QStringLiteral("5m ago"));
    EXPECT_EQ(shown.kindBadge, QStringLiteral("Group"));
    EXPECT_EQ(shown.flags, QStringList { QStringLiteral("system sent") });
    EXPECT_EQ(shown.contextFigures, QStringLiteral("1.5k/200k"));
    EXPECT_EQ(shown.model, QStringLiteral("Vantrel 6.0 Lite"));
    EXPECT_EQ(shown.inputText, QStringLiteral("1200 in"));
    EXPECT_EQ(shown.outputText, QStringLiteral("340 out"));
    EXPECT_EQ(shown.sessionId, QStringLiteral("5f0c"));

    // Direct, an empty name, no model, an empty id, no tokens.
    SessionRow bare;
    bare.key = QStringLiteral("agent:main:main");
    bare.displayName = QString();
    bare.model = QString();
    bare.sessionId = QString();
    const auto plain = SessionsSettingsRow::from(bare, now);
    EXPECT_EQ(plain.title, QString());
    EXPECT_EQ(plain.age, QStringLiteral("unknown"));
    EXPECT_FALSE(plain.kindBadge);
    EXPECT_FALSE(plain.model);
    EXPECT_FALSE(plain.sessionId);
    EXPECT_EQ(plain.inputText, QStringLiteral("0 in"));
    EXPECT_EQ(plain.outputText, QStringLiteral("0 out"));
    EXPECT_EQ(sessionKindLabel(SessionKind::global), QStringLiteral("Global"));
    EXPECT_EQ(sessionKindLabel(SessionKind::unknown), QStringLiteral("Unknown"));
}

TEST(GatewaySessionLoader, DefaultStorePathIsWorkedOutOnceFromTheStateFolder)
{
    const QByteArray previous = qgetenv("VANTREL_STATE_DIR");
    GatewaySessionLoader::resetDefaultStorePathForTesting();
    qputenv("VANTREL_STATE_DIR", "/tmp/vantrel-state//nested");
    EXPECT_EQ(
        GatewaySessionLoader::defaultStorePath(), QStringLiteral("/tmp/vantrel-state/nested/sessions/sessions.json"));
    // Kept for the life of the process: a later change of the environment is not followed.
    qputenv("VANTREL_STATE_DIR", "/elsewhere");
    EXPECT_EQ(
        GatewaySessionLoader::defaultStorePath(), QStringLiteral("/tmp/vantrel-state/nested/sessions/sessions.json"));
    GatewaySessionLoader::resetDefaultStorePathForTesting();
    qputenv("VANTREL_STATE_DIR", "~/state");
    EXPECT_EQ(
        GatewaySessionLoader::defaultStorePath(), QDir::homePath() + QStringLiteral("/state/sessions/sessions.json"));
    GatewaySessionLoader::resetDefaultStorePathForTesting();
    if (previous.isNull())
        qunsetenv("VANTREL_STATE_DIR");
    else
        qputenv("VANTREL_STATE_DIR", previous);
}

TEST(GatewaySessionDecoding, CompleteRecordsAndNumbersKeptInRange)
{
    const QByteArray payload = R"({"path":"/s/sessions.json","count":2,"defaults":{"model":"m-default"},"sessions":[
        {"key":"agent:main:discord:channel:dev","displayName":"#dev","provider":"discord","subject":"s","room":"r",
         "space":"sp","systemSent":true,"abortedLastRun":true,"model":"gpt-4o","updatedAt":1e300,
         "inputTokens":9000000000000000000,"outputTokens":9000000000000000000},
        {"key":"global","systemSent":null,"updatedAt":1700000000000}]})";
    const SessionStoreSnapshot s = GatewaySessionLoader::decodeSnapshot(payload);
    ASSERT_EQ(s.rows.size(), 2);
    EXPECT_EQ(s.defaults.contextTokens, 200000);
    const SessionRow &global = s.rows[0];
    EXPECT_EQ(global.kind, SessionKind::global);
    EXPECT_FALSE(global.systemSent);
    EXPECT_EQ(global.model, QStringLiteral("m-default"));
    const SessionRow &dev = s.rows[1];
    EXPECT_EQ(dev.kind, SessionKind::group);
    EXPECT_EQ(dev.provider, QStringLiteral("discord"));
    EXPECT_EQ(dev.subject, QStringLiteral("s"));
    EXPECT_EQ(dev.room, QStringLiteral("r"));
    EXPECT_EQ(dev.space, QStringLiteral("sp"));
    EXPECT_TRUE(dev.systemSent);
    EXPECT_TRUE(dev.abortedLastRun);
    EXPECT_EQ(dev.model, QStringLiteral("gpt-4o"));
    // A time no date can hold is absent; the total saturates instead of wrapping.
    EXPECT_FALSE(dev.updatedAt);
    EXPECT_EQ(dev.tokens.total, std::numeric_limits<qint64>::max());
    EXPECT_EQ(dev.flagLabels(), (QStringList { QStringLiteral("system sent"), QStringLiteral("aborted") }));
}

} // namespace
