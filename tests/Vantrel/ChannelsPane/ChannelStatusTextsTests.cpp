// The Channels tab's texts, tints and flags from small status fixtures.

#include "Vantrel/ChannelsPane/ChannelStatusTexts.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::channelstatus;

namespace {

const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
const double nowMs = 1'800'000'000'000.0;

Snapshot snapshotFrom(const QString &json)
{
    return protocol::decodeJson<ChannelsStatusSnapshot>(json.toUtf8());
}

// A snapshot with one channel whose status object is `status` (JSON text) and, optionally, its
// accounts.
Snapshot one(const QString &id, const QString &status, const QString &accounts = QStringLiteral("[]"))
{
    return snapshotFrom(QStringLiteral(R"({"ts":0,"channelOrder":["%1"],"channelLabels":{},"channels":{"%1":%2},
        "channelAccounts":{"%1":%3},"channelDefaultAccountId":{}})")
                            .arg(id, status, accounts));
}

QString ago(double minutes)
{
    return QString::number(nowMs - minutes * 60000.0, 'f', 0);
}

struct Case
{
    const char *name;
    const char *id;
    QString status;
    ChannelTint tint;
    const char *summary;
    std::optional<QString> details;
    bool error;
    const char *lastCheck;
};

class StatusTable : public ::testing::TestWithParam<Case>
{
};

const QString dot = QStringLiteral(" \u00B7 ");

std::vector<Case> cases()
{
    return {
        { "whatsapp_running_not_connected", "whatsapp",
            QStringLiteral(
                R"({"configured":true,"linked":true,"running":true,"connected":false,"reconnectAttempts":0})"),
            ChannelTint::orange, "Running", std::nullopt, false, "never" },
        { "whatsapp_unconfigured_connected", "whatsapp",
            QStringLiteral(
                R"({"configured":false,"linked":true,"running":true,"connected":true,"reconnectAttempts":0})"),
            ChannelTint::grey, "Connected", std::nullopt, false, "never" },
        { "whatsapp_not_linked", "whatsapp",
            QStringLiteral(
                R"({"configured":true,"linked":false,"running":false,"connected":false,"reconnectAttempts":0})"),
            ChannelTint::red, "Not linked", std::nullopt, false, "never" },
        { "whatsapp_empty_error", "whatsapp",
            QStringLiteral(R"({"configured":true,"linked":true,"running":true,"connected":true,"reconnectAttempts":0,
                "lastError":""})"),
            ChannelTint::orange, "Connected", std::nullopt, false, "never" },
        { "whatsapp_logged_out", "whatsapp",
            QStringLiteral(R"({"configured":true,"linked":true,"running":false,"connected":false,"reconnectAttempts":2,
                "lastDisconnect":{"at":%1,"loggedOut":true},"self":{"jid":"j@s"},"lastEventAt":%2})")
                .arg(ago(180), ago(5)),
            ChannelTint::orange, "Linked",
            QStringLiteral("Linked as j@s") + dot + QStringLiteral("Last disconnect status unknown") + dot
                + QStringLiteral("disconnect") + dot + QStringLiteral("3h ago") + dot
                + QStringLiteral("Reconnect attempts 2"),
            true, "5m ago" },
        { "whatsapp_full", "whatsapp",
            QStringLiteral(R"({"configured":true,"linked":true,"running":true,"connected":true,"reconnectAttempts":0,
                "self":{"e164":"+1555","jid":"j"},"authAgeMs":7200000,"lastConnectedAt":%1,
                "lastDisconnect":{"at":%1,"status":401,"error":"bad"},"lastMessageAt":%2,"lastError":"boom"})")
                .arg(ago(120), ago(10)),
            ChannelTint::orange, "Connected",
            QStringLiteral("Linked as +1555") + dot + QStringLiteral("Auth age 2h") + dot
                + QStringLiteral("Last connect 2h ago") + dot + QStringLiteral("Last disconnect status 401") + dot
                + QStringLiteral("bad") + dot + QStringLiteral("2h ago") + dot + QStringLiteral("Last message 10m ago")
                + dot + QStringLiteral("Error: boom"),
            true, "10m ago" },
        { "whatsapp_bad_record", "whatsapp", QStringLiteral(R"({"configured":true,"reconnectAttempts":"2"})"),
            ChannelTint::grey, "Checking\u2026", std::nullopt, false, "never" },
        { "telegram_probe_failed", "telegram",
            QStringLiteral(R"({"configured":true,"running":true,"probe":{"ok":false,"status":401},"lastProbeAt":%1})")
                .arg(ago(0)),
            ChannelTint::orange, "Running",
            QStringLiteral("Probe failed (401)") + dot + QStringLiteral("Last probe just now"), true, "just now" },
        { "telegram_probe_failed_no_status", "telegram",
            QStringLiteral(R"({"configured":true,"running":true,"probe":{"ok":false}})"), ChannelTint::orange,
            "Running", QStringLiteral("Probe failed (unknown)"), true, "never" },
        { "telegram_empty_bot", "telegram",
            QStringLiteral(R"({"configured":true,"running":true,"tokenSource":"env","mode":"polling",
                "probe":{"ok":true,"bot":{"username":""},"webhook":{"url":"https://h/x"}}})"),
            ChannelTint::green, "Running",
            QStringLiteral("Token source: env") + dot + QStringLiteral("Mode: polling") + dot + QStringLiteral("Bot: @")
                + dot + QStringLiteral("Webhook: https://h/x"),
            false, "never" },
        { "telegram_missing_running", "telegram", QStringLiteral(R"({"configured":true})"), ChannelTint::grey,
            "Checking\u2026", std::nullopt, false, "never" },
        { "telegram_not_running", "telegram", QStringLiteral(R"({"configured":true,"running":false})"),
            ChannelTint::orange, "Configured", std::nullopt, false, "never" },
        { "discord_empty_bot_elapsed", "discord",
            QStringLiteral(
                R"({"configured":true,"running":true,"probe":{"ok":true,"elapsedMs":87.6,"bot":{"username":""}}})"),
            ChannelTint::green, "Running", QStringLiteral("Probe 87ms"), false, "never" },
        { "discord_elapsed_not_finite_range", "discord",
            QStringLiteral(R"({"configured":true,"running":true,"probe":{"ok":true,"elapsedMs":1e300}})"),
            ChannelTint::green, "Running", std::nullopt, false, "never" },
        { "discord_unconfigured", "discord", QStringLiteral(R"({"configured":false,"running":false})"),
            ChannelTint::grey, "Not configured", std::nullopt, false, "never" },
        { "googlechat_audience", "googlechat",
            QStringLiteral(R"({"configured":true,"running":true,"audienceType":"app-url","audience":"https://a"})"),
            ChannelTint::green, "Running", QStringLiteral("Audience: app-url https://a"), false, "never" },
        { "googlechat_empty_audience", "googlechat",
            QStringLiteral(R"({"configured":true,"running":true,"audienceType":"app-url","audience":""})"),
            ChannelTint::green, "Running", QStringLiteral("Audience: app-url"), false, "never" },
        { "signal_minimal", "signal", QStringLiteral(R"({"configured":true,"baseUrl":"http://s","running":true})"),
            ChannelTint::green, "Running", QStringLiteral("Base URL: http://s"), false, "never" },
        { "signal_error", "signal",
            QStringLiteral(R"({"configured":true,"baseUrl":"http://s","running":true,"lastError":"down",
                "probe":{"ok":true,"version":"0.13","elapsedMs":3}})"),
            ChannelTint::orange, "Running",
            QStringLiteral("Base URL: http://s") + dot + QStringLiteral("Version 0.13") + dot
                + QStringLiteral("Probe 3ms") + dot + QStringLiteral("Error: down"),
            true, "never" },
        { "imessage_ok_probe", "imessage",
            QStringLiteral(R"({"configured":true,"running":true,"cliPath":"imsg","dbPath":"","probe":{"ok":true}})"),
            ChannelTint::green, "Running", QStringLiteral("CLI: imsg"), false, "never" },
        { "imessage_failed_probe_empty_error", "imessage",
            QStringLiteral(R"({"configured":true,"running":true,"probe":{"ok":false,"error":""}})"),
            ChannelTint::orange, "Running", QStringLiteral("Probe failed (unknown)"), true, "never" },
        { "imessage_probe_error", "imessage",
            QStringLiteral(R"({"configured":false,"running":false,"probe":{"ok":false,"error":"no imsg"}})"),
            ChannelTint::grey, "Not configured", QStringLiteral("Probe error: no imsg"), true, "never" },
        { "other_error", "matrix", QStringLiteral(R"({"configured":true,"lastError":"<b>x</b>"})"), ChannelTint::orange,
            "Error", QStringLiteral("Error: <b>x</b>"), true, "never" },
        { "other_number_error", "matrix", QStringLiteral(R"({"configured":true,"lastError":5})"), ChannelTint::green,
            "Active", std::nullopt, false, "never" },
        { "other_idle", "matrix", QStringLiteral(R"({"configured":1})"), ChannelTint::grey, "Not configured",
            std::nullopt, false, "never" },
        { "other_probe_time", "matrix", QStringLiteral(R"({"running":true,"lastProbeAt":%1})").arg(ago(3)),
            ChannelTint::green, "Active", std::nullopt, false, "3m ago" },
        { "not_an_object", "matrix", QStringLiteral(R"("odd")"), ChannelTint::grey, "Not configured", std::nullopt,
            false, "never" },
    };
}

} // namespace

TEST_P(StatusTable, TextsTintAndFlags)
{
    const Case &c = GetParam();
    const QString id = QString::fromLatin1(c.id);
    const Snapshot snapshot = one(id, c.status);
    ASSERT_TRUE(snapshot) << c.name;
    EXPECT_EQ(channelTint(snapshot, id), c.tint);
    EXPECT_EQ(channelSummary(snapshot, id), QString::fromUtf8(c.summary));
    EXPECT_EQ(channelDetails(snapshot, id, now), c.details);
    EXPECT_EQ(channelHasError(snapshot, id), c.error);
    EXPECT_EQ(channelLastCheckText(snapshot, id, now), QString::fromLatin1(c.lastCheck));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, StatusTable, ::testing::ValuesIn(cases()), [](const auto &info) { return std::string(info.param.name); });

TEST(ChannelStatusTexts, NoSnapshotReadsAsAbsent)
{
    const Snapshot none;
    EXPECT_TRUE(orderedChannels(none).isEmpty());
    EXPECT_FALSE(ensureSelection(none, ChannelItem { QStringLiteral("x"), {}, {}, {}, 0 }));
    for (const char *id : { "whatsapp", "telegram", "signal", "other" }) {
        const QString channel = QString::fromLatin1(id);
        EXPECT_EQ(channelTint(none, channel), ChannelTint::grey);
        EXPECT_FALSE(channelDetails(none, channel, now));
        EXPECT_FALSE(channelHasError(none, channel));
        EXPECT_EQ(channelLastCheckText(none, channel, now), QStringLiteral("never"));
    }
    EXPECT_EQ(channelSummary(none, QStringLiteral("whatsapp")), QStringLiteral("Checking\u2026"));
}

TEST(ChannelStatusTexts, OrderPutsEnabledFirstAndTitlesFallBack)
{
    const Snapshot snapshot = snapshotFrom(QStringLiteral(R"({"ts":0,"channelOrder":["telegram","whatsapp","signal",
        "imessage"],"channelLabels":{"telegram":"Telegram"},"channels":{"telegram":{"configured":false},
        "whatsapp":{"configured":false},"signal":{"configured":true},"imessage":{}},
        "channelAccounts":{"imessage":[{"accountId":"a","enabled":true},{"accountId":"b","running":true}]},
        "channelDefaultAccountId":{}})"));
    ASSERT_TRUE(snapshot);
    const auto items = orderedChannels(snapshot);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].id, QStringLiteral("signal"));
    EXPECT_EQ(items[1].id, QStringLiteral("imessage"));
    EXPECT_EQ(items[2].id, QStringLiteral("telegram"));
    EXPECT_EQ(items[3].id, QStringLiteral("whatsapp"));
    EXPECT_EQ(items[1].title, QStringLiteral("Imessage"));
    EXPECT_EQ(items[1].detailTitle, QStringLiteral("imessage"));
    EXPECT_EQ(items[1].systemImage, QStringLiteral("message"));
    EXPECT_EQ(items[2].title, QStringLiteral("Telegram"));
    EXPECT_EQ(items[3].sortOrder, 1);
    EXPECT_EQ(enabledChannels(snapshot).size(), 2);
    EXPECT_EQ(availableChannels(snapshot).size(), 2);

    // The selection stays while an equal item is listed and moves when it changes.
    EXPECT_EQ(ensureSelection(snapshot, std::nullopt), items[0]);
    EXPECT_EQ(ensureSelection(snapshot, items[2]), items[2]);
    ChannelItem renamed = items[2];
    renamed.title = QStringLiteral("Telegram Bot");
    EXPECT_EQ(ensureSelection(snapshot, renamed), items[0]);
}

TEST(ChannelStatusTexts, GenericLastCheckTakesTheLatestAccountStamp)
{
    const Snapshot snapshot = one(QStringLiteral("matrix"), QStringLiteral("{}"),
        QStringLiteral(R"([{"accountId":"a","lastInboundAt":1000},{"accountId":"b","lastInboundAt":5000},
            {"accountId":"c","lastOutboundAt":9000}])"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(channelLastCheck(snapshot, QStringLiteral("matrix")), QDateTime::fromMSecsSinceEpoch(9000, Qt::UTC));
}

TEST(ChannelStatusTexts, TimeStampsOutOfRangeLeaveTheirPartOut)
{
    // 1e300 ms is no date: the part is left out instead of being converted.
    const Snapshot snapshot = one(QStringLiteral("telegram"),
        QStringLiteral(R"({"configured":true,"running":true,"mode":"polling","lastProbeAt":1e300})"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(channelDetails(snapshot, QStringLiteral("telegram"), now), QStringLiteral("Mode: polling"));
    EXPECT_EQ(channelLastCheckText(snapshot, QStringLiteral("telegram"), now), QStringLiteral("never"));
    const Snapshot whatsapp = one(QStringLiteral("whatsapp"),
        QStringLiteral(R"({"configured":true,"linked":true,"running":true,"connected":true,"reconnectAttempts":0,
            "authAgeMs":-1e300,"lastDisconnect":{"at":1e308}})"));
    ASSERT_TRUE(whatsapp);
    EXPECT_FALSE(channelDetails(whatsapp, QStringLiteral("whatsapp"), now));
    EXPECT_FALSE(dateFromEpochMs(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(dateFromEpochMs(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(dateFromEpochMs(0));
}
