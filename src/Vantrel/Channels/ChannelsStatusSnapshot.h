#pragma once
// The gateway's "channels.status" answer as the app keeps it, with the typed status records of
// the channels it knows.
//
// Decoding is strict at every depth: a required key missing or null fails the record, one
// ill-typed value fails it, unknown keys are ignored. Integer members take whole numbers
// however they are written ("2" or "2.0") and refuse "2.5"; floating members take any number.
// Lists and maps are not filtered: one bad element fails the whole snapshot.
//
// The raw status of each channel stays undecoded in `channels`; decodeChannel<T>(id) reads one
// entry into its typed record on demand and yields nothing instead of failing, so one
// channel's malformed status never touches the others.

#include "VantrelProtocol/Json.h"
#include "VantrelProtocol/RecordCoding.h"

#include <map>
#include <optional>

namespace vantrel {

struct ChannelsStatusSnapshot
{
    // ---- presentation and accounts ----

    struct ChannelUiMetaEntry
    {
        QString id;
        QString label;
        QString detailLabel;
        std::optional<QString> systemImage;
        VANTREL_RECORD(ChannelUiMetaEntry, VANTREL_FIELD("id", id), VANTREL_FIELD("label", label),
            VANTREL_FIELD("detailLabel", detailLabel), VANTREL_FIELD("systemImage", systemImage))
    };

    struct ChannelAccountSnapshot
    {
        QString accountId;
        std::optional<QString> name;
        std::optional<bool> enabled;
        std::optional<bool> configured;
        std::optional<bool> linked;
        std::optional<bool> running;
        std::optional<bool> connected;
        std::optional<qint64> reconnectAttempts;
        std::optional<double> lastConnectedAt;
        std::optional<QString> lastError;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<double> lastInboundAt;
        std::optional<double> lastOutboundAt;
        std::optional<double> lastProbeAt;
        std::optional<QString> mode;
        std::optional<QString> dmPolicy;
        std::optional<QList<QString>> allowFrom;
        std::optional<QString> tokenSource;
        std::optional<QString> botTokenSource;
        std::optional<QString> appTokenSource;
        std::optional<QString> baseUrl;
        std::optional<bool> allowUnmentionedGroups;
        std::optional<QString> cliPath;
        std::optional<QString> dbPath;
        std::optional<qint64> port;
        std::optional<protocol::AnyCodable> probe;
        std::optional<protocol::AnyCodable> audit;
        std::optional<protocol::AnyCodable> application;
        VANTREL_RECORD(ChannelAccountSnapshot, VANTREL_FIELD("accountId", accountId), VANTREL_FIELD("name", name),
            VANTREL_FIELD("enabled", enabled), VANTREL_FIELD("configured", configured), VANTREL_FIELD("linked", linked),
            VANTREL_FIELD("running", running), VANTREL_FIELD("connected", connected),
            VANTREL_FIELD("reconnectAttempts", reconnectAttempts), VANTREL_FIELD("lastConnectedAt", lastConnectedAt),
            VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("lastStartAt", lastStartAt),
            VANTREL_FIELD("lastStopAt", lastStopAt), VANTREL_FIELD("lastInboundAt", lastInboundAt),
            VANTREL_FIELD("lastOutboundAt", lastOutboundAt), VANTREL_FIELD("lastProbeAt", lastProbeAt),
            VANTREL_FIELD("mode", mode), VANTREL_FIELD("dmPolicy", dmPolicy), VANTREL_FIELD("allowFrom", allowFrom),
            VANTREL_FIELD("tokenSource", tokenSource), VANTREL_FIELD("botTokenSource", botTokenSource),
            VANTREL_FIELD("appTokenSource", appTokenSource), VANTREL_FIELD("baseUrl", baseUrl),
            VANTREL_FIELD("allowUnmentionedGroups", allowUnmentionedGroups), VANTREL_FIELD("cliPath", cliPath),
            VANTREL_FIELD("dbPath", dbPath), VANTREL_FIELD("port", port), VANTREL_FIELD("probe", probe),
            VANTREL_FIELD("audit", audit), VANTREL_FIELD("application", application))
    };

    // ---- WhatsApp ----

    struct WhatsAppSelf
    {
        std::optional<QString> e164;
        std::optional<QString> jid;
        VANTREL_RECORD(WhatsAppSelf, VANTREL_FIELD("e164", e164), VANTREL_FIELD("jid", jid))
    };

    struct WhatsAppDisconnect
    {
        double at = 0;
        std::optional<qint64> status;
        std::optional<QString> error;
        std::optional<bool> loggedOut;
        VANTREL_RECORD(WhatsAppDisconnect, VANTREL_FIELD("at", at), VANTREL_FIELD("status", status),
            VANTREL_FIELD("error", error), VANTREL_FIELD("loggedOut", loggedOut))
    };

    struct WhatsAppStatus
    {
        bool configured = false;
        bool linked = false;
        std::optional<double> authAgeMs;
        std::optional<WhatsAppSelf> self;
        bool running = false;
        bool connected = false;
        std::optional<double> lastConnectedAt;
        std::optional<WhatsAppDisconnect> lastDisconnect;
        qint64 reconnectAttempts = 0;
        std::optional<double> lastMessageAt;
        std::optional<double> lastEventAt;
        std::optional<QString> lastError;
        VANTREL_RECORD(WhatsAppStatus, VANTREL_FIELD("configured", configured), VANTREL_FIELD("linked", linked),
            VANTREL_FIELD("authAgeMs", authAgeMs), VANTREL_FIELD("self", self), VANTREL_FIELD("running", running),
            VANTREL_FIELD("connected", connected), VANTREL_FIELD("lastConnectedAt", lastConnectedAt),
            VANTREL_FIELD("lastDisconnect", lastDisconnect), VANTREL_FIELD("reconnectAttempts", reconnectAttempts),
            VANTREL_FIELD("lastMessageAt", lastMessageAt), VANTREL_FIELD("lastEventAt", lastEventAt),
            VANTREL_FIELD("lastError", lastError))
    };

    // ---- Telegram ----

    struct TelegramBot
    {
        std::optional<qint64> id;
        std::optional<QString> username;
        VANTREL_RECORD(TelegramBot, VANTREL_FIELD("id", id), VANTREL_FIELD("username", username))
    };

    struct TelegramWebhook
    {
        std::optional<QString> url;
        std::optional<bool> hasCustomCert;
        VANTREL_RECORD(TelegramWebhook, VANTREL_FIELD("url", url), VANTREL_FIELD("hasCustomCert", hasCustomCert))
    };

    struct TelegramProbe
    {
        bool ok = false;
        std::optional<qint64> status;
        std::optional<QString> error;
        std::optional<double> elapsedMs;
        std::optional<TelegramBot> bot;
        std::optional<TelegramWebhook> webhook;
        VANTREL_RECORD(TelegramProbe, VANTREL_FIELD("ok", ok), VANTREL_FIELD("status", status),
            VANTREL_FIELD("error", error), VANTREL_FIELD("elapsedMs", elapsedMs), VANTREL_FIELD("bot", bot),
            VANTREL_FIELD("webhook", webhook))
    };

    struct TelegramStatus
    {
        bool configured = false;
        std::optional<QString> tokenSource;
        bool running = false;
        std::optional<QString> mode;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<QString> lastError;
        std::optional<TelegramProbe> probe;
        std::optional<double> lastProbeAt;
        VANTREL_RECORD(TelegramStatus, VANTREL_FIELD("configured", configured),
            VANTREL_FIELD("tokenSource", tokenSource), VANTREL_FIELD("running", running), VANTREL_FIELD("mode", mode),
            VANTREL_FIELD("lastStartAt", lastStartAt), VANTREL_FIELD("lastStopAt", lastStopAt),
            VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("probe", probe),
            VANTREL_FIELD("lastProbeAt", lastProbeAt))
    };

    // ---- Discord ----

    struct DiscordBot
    {
        std::optional<QString> id; // text here, unlike Telegram's numeric bot id
        std::optional<QString> username;
        VANTREL_RECORD(DiscordBot, VANTREL_FIELD("id", id), VANTREL_FIELD("username", username))
    };

    struct DiscordProbe
    {
        bool ok = false;
        std::optional<qint64> status;
        std::optional<QString> error;
        std::optional<double> elapsedMs;
        std::optional<DiscordBot> bot;
        VANTREL_RECORD(DiscordProbe, VANTREL_FIELD("ok", ok), VANTREL_FIELD("status", status),
            VANTREL_FIELD("error", error), VANTREL_FIELD("elapsedMs", elapsedMs), VANTREL_FIELD("bot", bot))
    };

    struct DiscordStatus
    {
        bool configured = false;
        std::optional<QString> tokenSource;
        bool running = false;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<QString> lastError;
        std::optional<DiscordProbe> probe;
        std::optional<double> lastProbeAt;
        VANTREL_RECORD(DiscordStatus, VANTREL_FIELD("configured", configured),
            VANTREL_FIELD("tokenSource", tokenSource), VANTREL_FIELD("running", running),
            VANTREL_FIELD("lastStartAt", lastStartAt), VANTREL_FIELD("lastStopAt", lastStopAt),
            VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("probe", probe),
            VANTREL_FIELD("lastProbeAt", lastProbeAt))
    };

    // ---- Google Chat ----

    struct GoogleChatProbe
    {
        bool ok = false;
        std::optional<qint64> status;
        std::optional<QString> error;
        std::optional<double> elapsedMs;
        VANTREL_RECORD(GoogleChatProbe, VANTREL_FIELD("ok", ok), VANTREL_FIELD("status", status),
            VANTREL_FIELD("error", error), VANTREL_FIELD("elapsedMs", elapsedMs))
    };

    struct GoogleChatStatus
    {
        bool configured = false;
        std::optional<QString> credentialSource;
        std::optional<QString> audienceType;
        std::optional<QString> audience;
        std::optional<QString> webhookPath;
        std::optional<QString> webhookUrl;
        bool running = false;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<QString> lastError;
        std::optional<GoogleChatProbe> probe;
        std::optional<double> lastProbeAt;
        VANTREL_RECORD(GoogleChatStatus, VANTREL_FIELD("configured", configured),
            VANTREL_FIELD("credentialSource", credentialSource), VANTREL_FIELD("audienceType", audienceType),
            VANTREL_FIELD("audience", audience), VANTREL_FIELD("webhookPath", webhookPath),
            VANTREL_FIELD("webhookUrl", webhookUrl), VANTREL_FIELD("running", running),
            VANTREL_FIELD("lastStartAt", lastStartAt), VANTREL_FIELD("lastStopAt", lastStopAt),
            VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("probe", probe),
            VANTREL_FIELD("lastProbeAt", lastProbeAt))
    };

    // ---- Signal ----

    struct SignalProbe
    {
        bool ok = false;
        std::optional<qint64> status;
        std::optional<QString> error;
        std::optional<double> elapsedMs;
        std::optional<QString> version;
        VANTREL_RECORD(SignalProbe, VANTREL_FIELD("ok", ok), VANTREL_FIELD("status", status),
            VANTREL_FIELD("error", error), VANTREL_FIELD("elapsedMs", elapsedMs), VANTREL_FIELD("version", version))
    };

    struct SignalStatus
    {
        bool configured = false;
        QString baseUrl;
        bool running = false;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<QString> lastError;
        std::optional<SignalProbe> probe;
        std::optional<double> lastProbeAt;
        VANTREL_RECORD(SignalStatus, VANTREL_FIELD("configured", configured), VANTREL_FIELD("baseUrl", baseUrl),
            VANTREL_FIELD("running", running), VANTREL_FIELD("lastStartAt", lastStartAt),
            VANTREL_FIELD("lastStopAt", lastStopAt), VANTREL_FIELD("lastError", lastError),
            VANTREL_FIELD("probe", probe), VANTREL_FIELD("lastProbeAt", lastProbeAt))
    };

    // ---- iMessage ----

    struct IMessageProbe
    {
        bool ok = false;
        std::optional<QString> error;
        VANTREL_RECORD(IMessageProbe, VANTREL_FIELD("ok", ok), VANTREL_FIELD("error", error))
    };

    struct IMessageStatus
    {
        bool configured = false;
        bool running = false;
        std::optional<double> lastStartAt;
        std::optional<double> lastStopAt;
        std::optional<QString> lastError;
        std::optional<QString> cliPath;
        std::optional<QString> dbPath;
        std::optional<IMessageProbe> probe;
        std::optional<double> lastProbeAt;
        VANTREL_RECORD(IMessageStatus, VANTREL_FIELD("configured", configured), VANTREL_FIELD("running", running),
            VANTREL_FIELD("lastStartAt", lastStartAt), VANTREL_FIELD("lastStopAt", lastStopAt),
            VANTREL_FIELD("lastError", lastError), VANTREL_FIELD("cliPath", cliPath), VANTREL_FIELD("dbPath", dbPath),
            VANTREL_FIELD("probe", probe), VANTREL_FIELD("lastProbeAt", lastProbeAt))
    };

    // ---- the snapshot ----

    double ts = 0;
    QList<QString> channelOrder;
    std::map<QString, QString> channelLabels;
    std::optional<std::map<QString, QString>> channelDetailLabels;
    std::optional<std::map<QString, QString>> channelSystemImages;
    std::optional<QList<ChannelUiMetaEntry>> channelMeta;
    protocol::AnyCodable::Object channels; // channel id -> raw status, any JSON value
    std::map<QString, QList<ChannelAccountSnapshot>> channelAccounts;
    std::map<QString, QString> channelDefaultAccountId;
    VANTREL_RECORD(ChannelsStatusSnapshot, VANTREL_FIELD("ts", ts), VANTREL_FIELD("channelOrder", channelOrder),
        VANTREL_FIELD("channelLabels", channelLabels), VANTREL_FIELD("channelDetailLabels", channelDetailLabels),
        VANTREL_FIELD("channelSystemImages", channelSystemImages), VANTREL_FIELD("channelMeta", channelMeta),
        VANTREL_FIELD("channels", channels), VANTREL_FIELD("channelAccounts", channelAccounts),
        VANTREL_FIELD("channelDefaultAccountId", channelDefaultAccountId))

    // The typed record of one channel's raw status, read afresh from JSON text made of it;
    // nothing when the channel has no entry or the entry does not decode as T.
    template<typename T> std::optional<T> decodeChannel(const QString &id) const
    {
        const auto it = channels.find(id);
        if (it == channels.end())
            return std::nullopt;
        const auto text = protocol::Json::serialize(it->second);
        if (!text)
            return std::nullopt;
        return protocol::decodeJson<T>(*text);
    }
};

} // namespace vantrel
