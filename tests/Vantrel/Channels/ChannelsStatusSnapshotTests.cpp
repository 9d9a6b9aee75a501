// Decoding the "channels.status" snapshot and the per-channel records: JSON in, record or
// failure out.

#include "Vantrel/Channels/ChannelLookups.h"
#include "Vantrel/Channels/ChannelsStatusSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;
using protocol::AnyCodable;
using Snap = ChannelsStatusSnapshot;

namespace {

AnyCodable snapshotJson(QByteArrayView text)
{
    const auto value = protocol::Json::parse(text);
    EXPECT_TRUE(value) << text.toByteArray().constData();
    return value.value_or(AnyCodable());
}

std::optional<Snap> snapshot(QByteArrayView text)
{
    return protocol::decodeJson<Snap>(text);
}

// A valid snapshot with `extra` members merged over it (a null member removes the key).
QByteArray snapshotWith(const char *extra)
{
    AnyCodable::Object base = snapshotJson(R"({"ts":1733900000000.5,"channelOrder":["telegram","whatsapp"],
        "channelLabels":{"telegram":"Telegram","whatsapp":"WhatsApp"},
        "channels":{"telegram":{"configured":true,"running":true},"whatsapp":null},
        "channelAccounts":{"telegram":[{"accountId":"default"}]},
        "channelDefaultAccountId":{"telegram":"default"}})")
                                  .asObject();
    const AnyCodable overrides = snapshotJson(extra);
    for (const auto &[key, value] : overrides.asObject()) {
        if (value.isString() && value.asString() == QLatin1String("<remove>"))
            base.erase(key);
        else
            base.insert_or_assign(key, value);
    }
    return *protocol::Json::serialize(AnyCodable(base));
}

struct SnapshotCase
{
    const char *name;
    const char *extra;
    bool decodes;
};

} // namespace

TEST(ChannelsStatusSnapshot, DecodesStrictlyAsAWhole)
{
    const SnapshotCase cases[] = {
        { "valid", "{}", true },
        { "optional maps missing", R"({"channelDetailLabels":"<remove>","channelSystemImages":"<remove>"})", true },
        { "optional members null", R"({"channelDetailLabels":null,"channelSystemImages":null,"channelMeta":null})",
            true },
        { "no default account ids", R"({"channelDefaultAccountId":"<remove>"})", false },
        { "labels null", R"({"channelLabels":null})", false },
        { "no channel order", R"({"channelOrder":"<remove>"})", false },
        { "ts whole number", R"({"ts":1733900000000})", true },
        { "ts as text", R"({"ts":"now"})", false },
        { "account without id", R"({"channelAccounts":{"telegram":[{"name":"x"}]}})", false },
        { "account with only an id", R"({"channelAccounts":{"telegram":[{"accountId":"a"}]}})", true },
        { "account enabled as 1", R"({"channelAccounts":{"telegram":[{"accountId":"a","enabled":1}]}})", false },
        { "account port with fraction", R"({"channelAccounts":{"telegram":[{"accountId":"a","port":80.5}]}})", false },
        { "account port 80.0", R"({"channelAccounts":{"telegram":[{"accountId":"a","port":80.0}]}})", true },
        { "allowFrom with a number", R"({"channelAccounts":{"telegram":[{"accountId":"a","allowFrom":["x",5]}]}})",
            false },
        { "account probe of any kind", R"({"channelAccounts":{"t":[{"accountId":"a","probe":[1,"x"],"audit":null}]}})",
            true },
        { "meta entry without label", R"({"channelMeta":[{"id":"t","detailLabel":"d"}]})", false },
        { "meta entry without image", R"({"channelMeta":[{"id":"t","label":"T","detailLabel":"d"}]})", true },
        { "unknown keys everywhere",
            R"({"extra":1,"channelMeta":[{"id":"t","label":"T","detailLabel":"d","x":2}],
               "channelAccounts":{"t":[{"accountId":"a","zzz":true}]}})",
            true },
        { "channel values of any kind", R"({"channels":{"a":null,"b":"text","c":[1,2]}})", true },
        { "label that is a number", R"({"channelLabels":{"telegram":5}})", false },
    };
    for (const SnapshotCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshot(snapshotWith(c.extra)).has_value(), c.decodes);
    }
}

TEST(ChannelsStatusSnapshot, KeepsNullChannelValuesAndAccountAnyValuesAbsent)
{
    const auto snap = snapshot(snapshotWith(R"({"channelAccounts":{"t":[{"accountId":"a","probe":null}]}})"));
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->channels.count(QStringLiteral("whatsapp")), 1u);
    EXPECT_TRUE(snap->channels.at(QStringLiteral("whatsapp")).isNull());
    EXPECT_FALSE(snap->channelAccounts.at(QStringLiteral("t")).front().probe);
    EXPECT_EQ(snap->ts, 1733900000000.5);
}

namespace {

struct RecordCase
{
    const char *name;
    std::function<bool(const Snap &)> decode;
    const char *entry;
    bool decodes;
};

// Decodes `entry` as the "x" channel of a snapshot with `decode`.
bool channelDecodes(const RecordCase &c)
{
    Snap snap;
    snap.channels.emplace(QStringLiteral("x"), snapshotJson(c.entry));
    return c.decode(snap);
}

template<typename T> std::function<bool(const Snap &)> as()
{
    return [](const Snap &snap) { return snap.decodeChannel<T>(QStringLiteral("x")).has_value(); };
}

#define WA R"("configured":true,"linked":true,"running":true,"connected":true)"
#define ON R"("configured":true,"running":true)"

} // namespace

TEST(ChannelStatusRecords, DecodeStrictlyOrNotAtAll)
{
    const RecordCase cases[] = {
        // WhatsApp
        { "whatsapp minimal", as<Snap::WhatsAppStatus>(), "{" WA R"(,"reconnectAttempts":0})", true },
        { "whatsapp without reconnectAttempts", as<Snap::WhatsAppStatus>(), "{" WA "}", false },
        { "whatsapp reconnectAttempts null", as<Snap::WhatsAppStatus>(), "{" WA R"(,"reconnectAttempts":null})",
            false },
        { "whatsapp reconnectAttempts 2.0", as<Snap::WhatsAppStatus>(), "{" WA R"(,"reconnectAttempts":2.0})", true },
        { "whatsapp reconnectAttempts 2.5", as<Snap::WhatsAppStatus>(), "{" WA R"(,"reconnectAttempts":2.5})", false },
        { "whatsapp self null", as<Snap::WhatsAppStatus>(), "{" WA R"(,"reconnectAttempts":1,"self":null})", true },
        { "whatsapp self e164 number", as<Snap::WhatsAppStatus>(),
            "{" WA R"(,"reconnectAttempts":1,"self":{"e164":15555550123}})", false },
        { "whatsapp disconnect without at", as<Snap::WhatsAppStatus>(),
            "{" WA R"(,"reconnectAttempts":1,"lastDisconnect":{"status":401}})", false },
        { "whatsapp disconnect complete", as<Snap::WhatsAppStatus>(),
            "{" WA R"(,"reconnectAttempts":1,"lastDisconnect":{"at":5,"status":401,"error":"x","loggedOut":true}})",
            true },
        { "whatsapp time integral", as<Snap::WhatsAppStatus>(),
            "{" WA R"(,"reconnectAttempts":1,"lastConnectedAt":1733900000000,"authAgeMs":12})", true },
        { "whatsapp configured 1", as<Snap::WhatsAppStatus>(),
            R"({"configured":1,"linked":true,"running":true,"connected":true,"reconnectAttempts":0})", false },
        { "not an object", as<Snap::WhatsAppStatus>(), "[1]", false },
        { "null", as<Snap::TelegramStatus>(), "null", false },
        // Telegram
        { "telegram minimal", as<Snap::TelegramStatus>(), "{" ON "}", true },
        { "telegram without running", as<Snap::TelegramStatus>(), R"({"configured":true})", false },
        { "telegram bot id integer", as<Snap::TelegramStatus>(),
            "{" ON R"(,"probe":{"ok":true,"status":200,"bot":{"id":7012345678,"username":"b"}}})", true },
        { "telegram bot id text", as<Snap::TelegramStatus>(), "{" ON R"(,"probe":{"ok":true,"bot":{"id":"7"}}})",
            false },
        { "telegram probe without ok", as<Snap::TelegramStatus>(), "{" ON R"(,"probe":{"status":200}})", false },
        { "telegram probe status 200.5", as<Snap::TelegramStatus>(), "{" ON R"(,"probe":{"ok":true,"status":200.5}})",
            false },
        { "telegram webhook cert as text", as<Snap::TelegramStatus>(),
            "{" ON R"(,"probe":{"ok":true,"webhook":{"url":"u","hasCustomCert":"no"}}})", false },
        { "telegram unknown keys at depth", as<Snap::TelegramStatus>(),
            "{" ON R"(,"z":1,"probe":{"ok":false,"q":[],"bot":{"w":{}}}})", true },
        // Discord
        { "discord bot id text", as<Snap::DiscordStatus>(), "{" ON R"(,"probe":{"ok":true,"bot":{"id":"118"}}})",
            true },
        { "discord bot id number", as<Snap::DiscordStatus>(), "{" ON R"(,"probe":{"ok":true,"bot":{"id":118}}})",
            false },
        { "discord elapsed integral", as<Snap::DiscordStatus>(), "{" ON R"(,"probe":{"ok":true,"elapsedMs":12}})",
            true },
        // Google Chat
        { "googlechat full", as<Snap::GoogleChatStatus>(),
            "{" ON R"(,"credentialSource":"c","audienceType":"app-url","audience":"a","webhookPath":"/g",
                "webhookUrl":"https://x/g","probe":{"ok":true,"elapsedMs":1.5},"lastProbeAt":1})",
            true },
        { "googlechat audience number", as<Snap::GoogleChatStatus>(), "{" ON R"(,"audience":5})", false },
        // Signal
        { "signal with baseUrl", as<Snap::SignalStatus>(), "{" ON R"(,"baseUrl":"http://127.0.0.1:8080"})", true },
        { "signal without baseUrl", as<Snap::SignalStatus>(), "{" ON "}", false },
        { "signal probe version", as<Snap::SignalStatus>(),
            "{" ON R"(,"baseUrl":"u","probe":{"ok":true,"version":"0.13"}})", true },
        // iMessage
        { "imessage paths", as<Snap::IMessageStatus>(), "{" ON R"(,"cliPath":"imsg","dbPath":"/d"})", true },
        { "imessage probe ok text", as<Snap::IMessageStatus>(), "{" ON R"(,"probe":{"ok":"yes"}})", false },
        { "wrong record for the entry", as<Snap::SignalStatus>(), "{" WA R"(,"reconnectAttempts":0})", false },
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(channelDecodes(c), c.decodes);
    }
}

TEST(ChannelStatusRecords, DecodeChannelNeverFails)
{
    Snap snap;
    snap.channels.emplace(QStringLiteral("telegram"),
        snapshotJson(
            R"({"configured":true,"running":false,"probe":{"ok":true,"bot":{"id":7,"username":"b"}},"lastProbeAt":5})"));
    snap.channels.emplace(QStringLiteral("null"), AnyCodable());
    EXPECT_FALSE(snap.decodeChannel<Snap::TelegramStatus>(QStringLiteral("missing")));
    EXPECT_FALSE(snap.decodeChannel<Snap::TelegramStatus>(QStringLiteral("null")));
    const auto telegram = snap.decodeChannel<Snap::TelegramStatus>(QStringLiteral("telegram"));
    ASSERT_TRUE(telegram);
    EXPECT_TRUE(telegram->configured);
    EXPECT_EQ(telegram->probe->bot->id, 7);
    EXPECT_EQ(telegram->lastProbeAt, 5.0);
}

TEST(ChannelStatusRecords, EncodeOnlyPresentFieldsInOrder)
{
    Snap::TelegramStatus status;
    status.configured = true;
    EXPECT_EQ(protocol::encodeJson(status), QByteArray(R"({"configured":true,"running":false})"));
}

namespace {

std::optional<Snap> lookupSnapshot(const char *meta, const char *extra = "{}")
{
    AnyCodable::Object object = snapshotJson(snapshotWith(extra)).asObject();
    if (meta)
        object.insert_or_assign(QStringLiteral("channelMeta"), snapshotJson(meta));
    return protocol::decode<Snap>(AnyCodable(object));
}

} // namespace

TEST(ChannelLookups, FallBackWithoutASnapshot)
{
    const std::optional<Snap> none;
    EXPECT_EQ(channellookup::label(none, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(channellookup::detailLabel(none, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(channellookup::systemImage(none, QStringLiteral("x")), QStringLiteral("message"));
    EXPECT_FALSE(channellookup::metaEntry(none, QStringLiteral("x")));
    EXPECT_TRUE(channellookup::orderedIds(none).isEmpty());
}

TEST(ChannelLookups, MetaWinsThenMapsThenTheId)
{
    struct Case
    {
        const char *name;
        const char *meta;
        const char *extra;
        QString label, detail, image;
        QStringList order;
    };
    const QString tg = QStringLiteral("telegram");
    const Case cases[] = {
        { "no meta", nullptr, "{}", QStringLiteral("Telegram"), QStringLiteral("Telegram"), QStringLiteral("message"),
            { tg, QStringLiteral("whatsapp") } },
        { "empty meta", "[]", R"({"channelSystemImages":{"telegram":"paperplane"}})", QStringLiteral("Telegram"),
            QStringLiteral("Telegram"), QStringLiteral("paperplane"), { tg, QStringLiteral("whatsapp") } },
        { "meta for whatsapp only", R"([{"id":"whatsapp","label":"WA","detailLabel":"Web"}])", "{}",
            QStringLiteral("Telegram"), QStringLiteral("Telegram"), QStringLiteral("message"),
            { QStringLiteral("whatsapp") } },
        { "empty meta label", R"([{"id":"telegram","label":"","detailLabel":""}])",
            R"({"channelDetailLabels":"<remove>"})", QStringLiteral("Telegram"), QStringLiteral("Telegram"),
            QStringLiteral("message"), { tg } },
        { "empty labels everywhere", R"([{"id":"telegram","label":"","detailLabel":"","systemImage":""}])",
            R"({"channelLabels":{"telegram":""},"channelSystemImages":{"telegram":""}})", tg, tg,
            QStringLiteral("message"), { tg } },
        { "duplicates: the first wins",
            R"([{"id":"telegram","label":"One","detailLabel":"1","systemImage":"paperplane"},
                {"id":"telegram","label":"Two","detailLabel":"2","systemImage":"globe"}])",
            "{}", QStringLiteral("One"), QStringLiteral("1"), QStringLiteral("paperplane"), { tg, tg } },
        { "blank label counts", R"([{"id":"telegram","label":"  ","detailLabel":"d"}])", "{}", QStringLiteral("  "),
            QStringLiteral("d"), QStringLiteral("message"), { tg } },
        { "detail labels map", nullptr, R"({"channelDetailLabels":{"telegram":"Bot API"}})", QStringLiteral("Telegram"),
            QStringLiteral("Bot API"), QStringLiteral("message"), { tg, QStringLiteral("whatsapp") } },
        // Symbol names outside our glyph set never pass through.
        { "foreign symbol names", R"([{"id":"telegram","label":"T","detailLabel":"d","systemImage":"../../etc/x"}])",
            "{}", QStringLiteral("T"), QStringLiteral("d"), QStringLiteral("message"), { tg } },
        { "theme-like name in the map", nullptr, R"({"channelSystemImages":{"telegram":"/usr/share/icons/a.png"}})",
            QStringLiteral("Telegram"), QStringLiteral("Telegram"), QStringLiteral("message"),
            { tg, QStringLiteral("whatsapp") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto snap = lookupSnapshot(c.meta, c.extra);
        ASSERT_TRUE(snap);
        EXPECT_EQ(channellookup::label(snap, tg), c.label);
        EXPECT_EQ(channellookup::detailLabel(snap, tg), c.detail);
        EXPECT_EQ(channellookup::systemImage(snap, tg), c.image);
        EXPECT_EQ(channellookup::orderedIds(snap), c.order);
    }
}
