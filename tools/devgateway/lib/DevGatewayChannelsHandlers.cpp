#include "DevGatewayChannelsHandlers.h"

#include "VantrelProtocol/Json.h"

#include "DevGateway.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <limits>

#include <array>

namespace vantrel::devgateway::channels {

using protocol::AnyCodable;
using namespace Qt::Literals::StringLiterals;

namespace {

AnyCodable::Object parseObject(const char *json)
{
    const auto value = protocol::Json::parse(QByteArrayView(json));
    Q_ASSERT(value && value->isObject());
    return value && value->isObject() ? value->asObject() : AnyCodable::Object {};
}

const AnyCodable *param(const AnyCodable &params, const QString &key)
{
    return params.isObject() ? params.find(key) : nullptr;
}

// The configuration's section of one channel; nothing when it has none.
const AnyCodable *channelSection(const DevGatewayState &state, const QString &id)
{
    const auto channels = state.config.find(u"channels"_s);
    if (channels == state.config.end())
        return nullptr;
    const AnyCodable *section = channels->second.find(id);
    return section && section->isObject() ? section : nullptr;
}

QString sectionText(const AnyCodable *section, const QString &key)
{
    const AnyCodable *value = section ? section->find(key) : nullptr;
    return value && value->isString() ? value->asString() : QString();
}

AnyCodable sectionValue(const AnyCodable *section, const QString &key, const AnyCodable &fallback)
{
    const AnyCodable *value = section ? section->find(key) : nullptr;
    return value ? *value : fallback;
}

struct ChannelLook
{
    const char *id;
    const char *label;
    const char *detailLabel;
    const char *systemImage;
};

constexpr std::array<ChannelLook, 6> channelLooks { {
    { "whatsapp", "WhatsApp", "WhatsApp Web", "message" },
    { "telegram", "Telegram", "Bot API", "paperplane" },
    { "discord", "Discord", "Bot gateway", "bubble.left.and.bubble.right" },
    { "googlechat", "Google Chat", "Chat app", "bubble.left" },
    { "signal", "Signal", "signal-cli", "antenna.radiowaves.left.and.right" },
    { "imessage", "iMessage", "imsg", "message.fill" },
} };

struct ChannelState
{
    AnyCodable::Object status;
    AnyCodable::Object account;
};

ChannelState whatsappState(const DevGatewayState &state, double now)
{
    const AnyCodable *section = channelSection(state, u"whatsapp"_s);
    const bool linked = state.whatsappLinked;
    AnyCodable::Object status { { u"configured"_s, linked }, { u"linked"_s, linked }, { u"running"_s, linked },
        { u"connected"_s, linked }, { u"reconnectAttempts"_s, qint64(0) } };
    if (linked) {
        status[u"authAgeMs"_s] = 3.0 * 3600 * 1000;
        status[u"self"_s]
            = AnyCodable::Object { { u"e164"_s, u"+15555550123"_s }, { u"jid"_s, u"15555550123@s.whatsapp.net"_s } };
        status[u"lastConnectedAt"_s] = now - 42 * 60 * 1000.0;
        status[u"lastMessageAt"_s] = now - 5 * 60 * 1000.0;
        status[u"lastEventAt"_s] = now - 20 * 1000.0;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, true }, { u"configured"_s, linked },
        { u"linked"_s, linked }, { u"running"_s, linked }, { u"connected"_s, linked },
        { u"reconnectAttempts"_s, qint64(0) }, { u"dmPolicy"_s, sectionValue(section, u"dmPolicy"_s, u"pairing"_s) },
        { u"allowFrom"_s, sectionValue(section, u"allowFrom"_s, AnyCodable::Array {}) } };
    if (linked)
        account[u"lastInboundAt"_s] = now - 5 * 60 * 1000.0;
    return { std::move(status), std::move(account) };
}

ChannelState telegramState(const DevGatewayState &state, double now, bool probe)
{
    const AnyCodable *section = channelSection(state, u"telegram"_s);
    const bool token = !sectionText(section, u"botToken"_s).isEmpty();
    const bool configured = token || state.telegramEnvToken;
    const QString source = token ? u"config"_s : (state.telegramEnvToken ? u"env"_s : u"none"_s);
    AnyCodable::Object status { { u"configured"_s, configured }, { u"tokenSource"_s, source },
        { u"running"_s, configured }, { u"mode"_s, u"polling"_s } };
    if (configured)
        status[u"lastStartAt"_s] = now - 3600 * 1000.0;
    if (probe && configured) {
        status[u"probe"_s]
            = AnyCodable::Object { { u"ok"_s, true }, { u"status"_s, qint64(200) }, { u"elapsedMs"_s, 142.5 },
                  { u"bot"_s,
                      AnyCodable::Object { { u"id"_s, qint64(7012345678) }, { u"username"_s, u"vantrel_dev_bot"_s } } },
                  { u"webhook"_s, AnyCodable::Object { { u"url"_s, QString() }, { u"hasCustomCert"_s, false } } } };
        status[u"lastProbeAt"_s] = now;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, configured },
        { u"configured"_s, configured }, { u"running"_s, configured }, { u"tokenSource"_s, source },
        { u"mode"_s, u"polling"_s }, { u"dmPolicy"_s, sectionValue(section, u"dmPolicy"_s, u"pairing"_s) } };
    return { std::move(status), std::move(account) };
}

ChannelState discordState(const DevGatewayState &state, double now, bool probe)
{
    const AnyCodable *section = channelSection(state, u"discord"_s);
    const bool configured = !sectionText(section, u"token"_s).isEmpty();
    AnyCodable::Object status { { u"configured"_s, configured },
        { u"tokenSource"_s, configured ? u"config"_s : u"none"_s }, { u"running"_s, configured } };
    if (configured)
        status[u"lastStartAt"_s] = now - 3600 * 1000.0;
    if (probe && configured) {
        status[u"probe"_s] = AnyCodable::Object { { u"ok"_s, true }, { u"status"_s, qint64(200) },
            { u"elapsedMs"_s, 211.0 },
            { u"bot"_s,
                AnyCodable::Object { { u"id"_s, u"1187654321098765432"_s }, { u"username"_s, u"vantrel-dev"_s } } } };
        status[u"lastProbeAt"_s] = now;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, configured },
        { u"configured"_s, configured }, { u"running"_s, configured },
        { u"botTokenSource"_s, configured ? u"config"_s : u"none"_s } };
    if (configured)
        account[u"lastOutboundAt"_s] = now - 18 * 60 * 1000.0;
    return { std::move(status), std::move(account) };
}

ChannelState googleChatState(const DevGatewayState &state, double now, bool probe)
{
    const AnyCodable *section = channelSection(state, u"googlechat"_s);
    const bool configured = section && !sectionText(section, u"serviceAccount"_s).isEmpty();
    AnyCodable::Object status { { u"configured"_s, configured }, { u"running"_s, configured } };
    if (section) {
        status[u"credentialSource"_s] = configured ? u"config"_s : u"none"_s;
        status[u"audienceType"_s] = sectionValue(section, u"audienceType"_s, u"app-url"_s);
        status[u"audience"_s] = sectionValue(section, u"audience"_s, QString());
        status[u"webhookPath"_s] = sectionValue(section, u"webhookPath"_s, u"/googlechat"_s);
    }
    if (probe && configured) {
        status[u"probe"_s]
            = AnyCodable::Object { { u"ok"_s, true }, { u"status"_s, qint64(200) }, { u"elapsedMs"_s, 88.0 } };
        status[u"lastProbeAt"_s] = now;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, configured },
        { u"configured"_s, configured }, { u"running"_s, configured } };
    return { std::move(status), std::move(account) };
}

// The one channel in trouble: its daemon does not answer.
ChannelState signalState(const DevGatewayState &state, double now, bool probe)
{
    const AnyCodable *section = channelSection(state, u"signal"_s);
    const bool configured = section != nullptr;
    QString baseUrl = sectionText(section, u"httpUrl"_s);
    if (baseUrl.isEmpty())
        baseUrl = u"http://127.0.0.1:8080"_s;
    AnyCodable::Object status { { u"configured"_s, configured }, { u"baseUrl"_s, baseUrl },
        { u"running"_s, configured } };
    if (configured) {
        status[u"lastStartAt"_s] = now - 3600 * 1000.0;
        status[u"lastError"_s] = u"signal-cli daemon not reachable at "_s + baseUrl + u" (connection refused)"_s;
    }
    if (probe && configured) {
        status[u"probe"_s] = AnyCodable::Object { { u"ok"_s, false },
            { u"error"_s, u"connect ECONNREFUSED "_s + QUrl(baseUrl).authority() }, { u"elapsedMs"_s, 3.4 } };
        status[u"lastProbeAt"_s] = now;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, configured },
        { u"configured"_s, configured }, { u"running"_s, configured }, { u"baseUrl"_s, baseUrl } };
    if (configured) {
        account[u"name"_s] = sectionValue(section, u"account"_s, QString());
        account[u"lastError"_s] = status[u"lastError"_s];
    }
    return { std::move(status), std::move(account) };
}

// Messages is not on Linux: never configured, and a probe says why.
ChannelState imessageState(double now, bool probe)
{
    AnyCodable::Object status { { u"configured"_s, false }, { u"running"_s, false }, { u"cliPath"_s, u"imsg"_s },
        { u"dbPath"_s, u"~/Library/Messages/chat.db"_s } };
    if (probe) {
        status[u"probe"_s] = AnyCodable::Object { { u"ok"_s, false }, { u"error"_s, u"imsg not found on PATH"_s } };
        status[u"lastProbeAt"_s] = now;
    }
    AnyCodable::Object account { { u"accountId"_s, u"default"_s }, { u"enabled"_s, false }, { u"configured"_s, false },
        { u"running"_s, false }, { u"cliPath"_s, u"imsg"_s } };
    return { std::move(status), std::move(account) };
}

// ---- the QR image ----

quint32 devGatewayChannelsHandlersCrc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void devGatewayChannelsHandlersAppendBigEndian(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void devGatewayChannelsHandlersAppendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    devGatewayChannelsHandlersAppendBigEndian(png, quint32(data.size()));
    QByteArray body(type);
    body.append(data);
    png.append(body);
    devGatewayChannelsHandlersAppendBigEndian(png, devGatewayChannelsHandlersCrc32(body));
}

} // namespace

QString qrPngDataUrl(const QByteArray &seed)
{
    constexpr int modules = 29; // a version 3 code's size
    constexpr int quiet = 4;
    constexpr int scale = 8;
    constexpr int side = (modules + 2 * quiet) * scale;

    // Dark modules: three finder patterns, the timing lines, and data bits from the seed.
    std::array<std::array<bool, modules>, modules> dark {};
    QByteArray bits = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    while (bits.size() * 8 < modules * modules)
        bits.append(QCryptographicHash::hash(bits, QCryptographicHash::Sha256));
    int bit = 0;
    const auto inFinder
        = [](int r, int c) { return (r < 8 && c < 8) || (r < 8 && c >= modules - 8) || (r >= modules - 8 && c < 8); };
    for (int r = 0; r < modules; ++r) {
        for (int c = 0; c < modules; ++c, ++bit) {
            if (inFinder(r, c))
                continue;
            if (r == 6 || c == 6)
                dark[r][c] = (r + c) % 2 == 0;
            else
                dark[r][c] = (quint8(bits[bit / 8]) >> (bit % 8)) & 1;
        }
    }
    for (const auto &[top, left] : { std::pair { 0, 0 }, std::pair { 0, modules - 7 }, std::pair { modules - 7, 0 } }) {
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                const int ring = std::min(std::min(r, c), std::min(6 - r, 6 - c));
                dark[top + r][left + c] = ring != 1;
            }
        }
    }

    QByteArray raw;
    raw.reserve((side + 1) * side);
    for (int y = 0; y < side; ++y) {
        raw.append(char(0)); // no filter
        const int r = y / scale - quiet;
        for (int x = 0; x < side; ++x) {
            const int c = x / scale - quiet;
            const bool on = r >= 0 && r < modules && c >= 0 && c < modules && dark[r][c];
            raw.append(char(on ? 0x00 : 0xFF));
        }
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    devGatewayChannelsHandlersAppendBigEndian(header, side);
    devGatewayChannelsHandlersAppendBigEndian(header, side);
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0)); // 8-bit grey
    devGatewayChannelsHandlersAppendChunk(png, "IHDR", header);
    devGatewayChannelsHandlersAppendChunk(
        png, "IDAT", qCompress(raw, 9).mid(4)); // a zlib stream without Qt's length prefix
    devGatewayChannelsHandlersAppendChunk(png, "IEND", {});
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

DevGatewayReply channelsStatus(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *probeParam = param(params, u"probe"_s);
    const bool probe = probeParam && probeParam->isBool() && probeParam->asBool();
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const std::map<QString, ChannelState> states {
        { u"whatsapp"_s, whatsappState(state, now) },
        { u"telegram"_s, telegramState(state, now, probe) },
        { u"discord"_s, discordState(state, now, probe) },
        { u"googlechat"_s, googleChatState(state, now, probe) },
        { u"signal"_s, signalState(state, now, probe) },
        { u"imessage"_s, imessageState(now, probe) },
    };
    AnyCodable::Array order;
    AnyCodable::Array meta;
    AnyCodable::Object labels, detailLabels, images, channels, accounts, defaults;
    for (const ChannelLook &look : channelLooks) {
        const QString id = QString::fromLatin1(look.id);
        order.push_back(id);
        labels[id] = QString::fromUtf8(look.label);
        detailLabels[id] = QString::fromUtf8(look.detailLabel);
        images[id] = QString::fromLatin1(look.systemImage);
        meta.push_back(AnyCodable(AnyCodable::Object { { u"id"_s, id }, { u"label"_s, QString::fromUtf8(look.label) },
            { u"detailLabel"_s, QString::fromUtf8(look.detailLabel) },
            { u"systemImage"_s, QString::fromLatin1(look.systemImage) } }));
        const ChannelState &channel = states.at(id);
        channels[id] = channel.status;
        accounts[id] = AnyCodable::Array { AnyCodable(channel.account) };
        defaults[id] = u"default"_s;
    }
    for (const auto &[id, status] : state.channelStatusOverrides) {
        if (channels.find(id) == channels.end()) {
            order.push_back(id);
            accounts[id] = AnyCodable::Array {};
        }
        channels[id] = status;
    }
    return AnyCodable(AnyCodable::Object { { u"ts"_s, QDateTime::currentMSecsSinceEpoch() },
        { u"channelOrder"_s, std::move(order) }, { u"channelLabels"_s, std::move(labels) },
        { u"channelDetailLabels"_s, std::move(detailLabels) }, { u"channelSystemImages"_s, std::move(images) },
        { u"channelMeta"_s, std::move(meta) }, { u"channels"_s, std::move(channels) },
        { u"channelAccounts"_s, std::move(accounts) }, { u"channelDefaultAccountId"_s, std::move(defaults) } });
}

DevGatewayReply channelsLogout(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *channel = param(params, u"channel"_s);
    if (!channel || !channel->isString() || channel->asString().trimmed().isEmpty())
        return devGatewayError(u"INVALID_REQUEST"_s, u"channels.logout needs \"channel\""_s);
    const QString id = channel->asString().trimmed();
    if (id == u"whatsapp"_s) {
        const bool cleared = state.whatsappLinked || state.whatsappLoginPending;
        state.whatsappLinked = false;
        state.whatsappLoginPending = false;
        return AnyCodable(
            AnyCodable::Object { { u"channel"_s, id }, { u"accountId"_s, u"default"_s }, { u"cleared"_s, cleared } });
    }
    if (id == u"telegram"_s) {
        bool cleared = false;
        if (const AnyCodable *section = channelSection(state, id); section && section->find(u"botToken"_s)) {
            AnyCodable::Object telegram = section->asObject();
            telegram.erase(u"botToken"_s);
            AnyCodable::Object channels = state.config.at(u"channels"_s).asObject();
            channels[id] = std::move(telegram);
            state.config[u"channels"_s] = std::move(channels);
            cleared = true;
        }
        return AnyCodable(AnyCodable::Object { { u"channel"_s, id }, { u"accountId"_s, u"default"_s },
            { u"cleared"_s, cleared }, { u"envToken"_s, state.telegramEnvToken } });
    }
    for (const ChannelLook &look : channelLooks) {
        if (id == QLatin1String(look.id))
            return devGatewayError(u"INVALID_REQUEST"_s, u"channel "_s + id + u" does not support logout"_s);
    }
    return devGatewayError(u"INVALID_REQUEST"_s, u"unknown channel: "_s + id);
}

DevGatewayReply webLoginStart(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *force = param(params, u"force"_s);
    const bool relink = force && force->isBool() && force->asBool();
    if (state.whatsappLinked && !relink)
        return AnyCodable(AnyCodable::Object {
            { u"message"_s, u"WhatsApp is already linked (+15555550123). Relink to use another account."_s } });
    // A relink drops the old session first, as the real one does.
    state.whatsappLinked = false;
    state.whatsappLoginPending = true;
    return AnyCodable(AnyCodable::Object { { u"qrDataUrl"_s, qrPngDataUrl(QUuid::createUuid().toByteArray()) },
        { u"message"_s, u"Scan this QR in WhatsApp \u2192 Linked Devices."_s } });
}

DevGatewayReply webLoginWait(DevGatewayState &state, const AnyCodable &params)
{
    const AnyCodable *timeoutParam = param(params, u"timeoutMs"_s);
    const qint64 timeoutMs
        = timeoutParam && timeoutParam->isInteger() ? std::max<qint64>(0, timeoutParam->asInteger()) : 120000;
    if (!state.whatsappLoginPending)
        return AnyCodable(AnyCodable::Object {
            { u"connected"_s, false }, { u"message"_s, u"No active WhatsApp login in progress."_s } });
    const int scan = state.whatsappScanDelayMs;
    const bool scanned = scan >= 0 && scan <= timeoutMs;
    const int delay = int(std::min<qint64>(scanned ? scan : timeoutMs, std::numeric_limits<int>::max()));
    // The answer waits for the scan or the time-out; the link happens when the scan does.
    if (DevGateway *gateway = state.gateway) {
        gateway->setReplyDelay(u"web.login.wait"_s, delay);
        if (scanned)
            QTimer::singleShot(delay, gateway, [&state] {
                state.whatsappLinked = state.whatsappLinked || state.whatsappLoginPending;
                state.whatsappLoginPending = false;
            });
    } else if (scanned) {
        state.whatsappLinked = true;
        state.whatsappLoginPending = false;
    }
    if (scanned)
        return AnyCodable(
            AnyCodable::Object { { u"connected"_s, true }, { u"message"_s, u"\u2705 Linked! WhatsApp is ready."_s } });
    return AnyCodable(AnyCodable::Object { { u"connected"_s, false },
        { u"message"_s, u"Still waiting for the QR scan. Let me know when you\u2019ve scanned it."_s } });
}

namespace {

struct SchemaOverride
{
    std::optional<AnyCodable::Object> schema;
    std::optional<AnyCodable::Object> hints;
};

std::map<const DevGatewayState *, SchemaOverride> &schemaOverrides()
{
    static std::map<const DevGatewayState *, SchemaOverride> table;
    return table;
}

} // namespace

void setConfigSchemaOverride(
    DevGatewayState &state, std::optional<AnyCodable::Object> schema, std::optional<AnyCodable::Object> hints)
{
    if (!schema && !hints)
        schemaOverrides().erase(&state);
    else
        schemaOverrides()[&state] = { std::move(schema), std::move(hints) };
}

void forgetConfigSchemaOverride(const DevGatewayState &state)
{
    schemaOverrides().erase(&state);
}

DevGatewayReply configSchema(DevGatewayState &state, const AnyCodable &)
{
    const auto it = schemaOverrides().find(&state);
    const SchemaOverride scripted = it == schemaOverrides().end() ? SchemaOverride {} : it->second;
    return AnyCodable(AnyCodable::Object { { u"schema"_s, scripted.schema.value_or(configSchemaDocument()) },
        { u"uiHints"_s, scripted.hints.value_or(configUiHints()) }, { u"version"_s, u"2026.12.1-dev"_s },
        { u"generatedAt"_s, u"2026-12-01T09:00:00.000Z"_s } });
}

void seedChannelStates(DevGatewayState &state)
{
    // WhatsApp linked, as on a gateway in use (its health and status say so alike).
    state.whatsappLinked = true;
    // A channel this app has no rules of its own for, in trouble.
    state.channelStatusOverrides[u"matrix"_s] = parseObject(R"({ "configured": true, "running": true,
        "lastError": "homeserver https://matrix.example.org answered 502 Bad Gateway" })");
}

void seedConfig(DevGatewayState &state)
{
    state.config = parseObject(R"({
  "gateway": { "mode": "local", "port": 18789, "bind": "loopback", "auth": { "mode": "token" } },
  "agents": { "defaults": { "model": "devprovider/dev-opus-1", "thinking": "low", "timeoutSeconds": 600,
                            "temperature": 0.7 } },
  "channels": {
    "whatsapp": { "dmPolicy": "pairing", "allowFrom": ["+15555550123"], "groupPolicy": "allowlist" },
    "telegram": { "enabled": true, "botToken": "7012345678:dev-telegram-token", "dmPolicy": "pairing" },
    "discord": { "enabled": true, "token": "dev-discord-token",
                 "guilds": { "1203456789": { "requireMention": true, "channels": ["general", "agents"] } } },
    "signal": { "enabled": true, "account": "+15555550199", "httpUrl": "http://127.0.0.1:8080" }
  },
  "models": { "providers": { "devprovider": { "baseUrl": "http://127.0.0.1:11434/v1", "apiKey": "dev-provider-key",
      "api": "openai-completions",
      "models": [ { "id": "dev-opus-1", "name": "Dev Opus 1", "contextWindow": 200000 } ] } } },
  "ui": { "seamColor": "#FF4F00", "hotkey": "Ctrl+Alt+Space" }
})");
}

AnyCodable::Object configSchemaDocument()
{
    return parseObject(R"({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "Vantrel configuration",
  "type": "object",
  "properties": {
    "gateway": { "type": "object", "title": "Gateway", "properties": {
      "mode": { "type": "string", "enum": ["local", "remote"], "default": "local" },
      "port": { "type": "integer", "minimum": 1, "maximum": 65535, "default": 18789 },
      "bind": { "anyOf": [ { "const": "loopback" }, { "const": "lan" }, { "const": "tailnet" }, { "const": "auto" } ] },
      "auth": { "type": "object", "title": "Authentication", "properties": {
        "mode": { "type": "string", "enum": ["token", "password"] },
        "token": { "type": "string" },
        "password": { "type": "string" } } },
      "remote": { "type": "object", "title": "Remote gateway", "properties": {
        "url": { "anyOf": [ { "type": "string" }, { "type": "null" } ] },
        "sshTarget": { "type": ["string", "null"], "description": "user@host of the SSH tunnel." } } } } },
    "agents": { "type": "object", "title": "Agents", "properties": {
      "defaults": { "type": "object", "title": "Defaults", "properties": {
        "model": { "type": "string" },
        "thinking": { "type": "string", "enum": ["off", "minimal", "low", "medium", "high"] },
        "timeoutSeconds": { "type": "integer", "minimum": 1 },
        "temperature": { "type": "number", "minimum": 0, "maximum": 2 },
        "workspace": { "type": ["string", "null"] } } } } },
    "channels": { "type": "object", "title": "Channels", "properties": {
      "whatsapp": { "type": "object", "title": "WhatsApp", "properties": {
        "dmPolicy": { "type": "string", "enum": ["pairing", "allowlist", "open", "disabled"], "default": "pairing" },
        "allowFrom": { "type": "array", "items": { "type": "string" } },
        "groupPolicy": { "anyOf": [ { "const": "open" }, { "const": "allowlist" }, { "const": "disabled" } ] },
        "sendReadReceipts": { "type": "boolean", "default": true } } },
      "telegram": { "type": "object", "title": "Telegram", "properties": {
        "enabled": { "type": "boolean" },
        "botToken": { "type": "string" },
        "dmPolicy": { "type": "string", "enum": ["pairing", "allowlist", "open", "disabled"] },
        "allowFrom": { "type": "array", "items": { "type": "string" } },
        "webhookUrl": { "anyOf": [ { "type": "string" }, { "type": "null" } ] } } },
      "discord": { "type": "object", "title": "Discord", "properties": {
        "enabled": { "type": "boolean" },
        "token": { "type": "string" },
        "guilds": { "type": "object", "title": "Servers", "additionalProperties": { "type": "object", "properties": {
          "requireMention": { "type": "boolean" },
          "channels": { "type": "array", "items": { "type": "string" } } } } } } },
      "googlechat": { "type": "object", "title": "Google Chat", "properties": {
        "enabled": { "type": "boolean" },
        "serviceAccount": { "type": "string" },
        "audienceType": { "type": "string", "enum": ["app-url", "project-number"] },
        "audience": { "type": "string" },
        "webhookPath": { "type": "string" } } },
      "signal": { "type": "object", "title": "Signal", "properties": {
        "enabled": { "type": "boolean" },
        "account": { "type": "string" },
        "httpUrl": { "type": "string" },
        "autoStart": { "type": "boolean", "default": true } } },
      "imessage": { "type": "object", "title": "iMessage", "properties": {
        "enabled": { "type": "boolean" },
        "cliPath": { "type": "string" },
        "dbPath": { "type": "string" } } } } },
    "models": { "type": "object", "title": "Models", "properties": {
      "providers": { "type": "object", "title": "Providers", "additionalProperties": { "type": "object", "properties": {
        "baseUrl": { "type": "string" },
        "apiKey": { "type": "string" },
        "api": { "type": "string", "enum": ["openai-completions", "anthropic-messages"] },
        "models": { "type": "array", "items": { "type": "object", "properties": {
          "id": { "type": "string" },
          "name": { "type": "string" },
          "contextWindow": { "type": "integer" } } } } } } } } },
    "ui": { "type": "object", "title": "Appearance", "properties": {
      "seamColor": { "type": "string" },
      "hotkey": { "type": "string" } } },
    "plugins": { "type": "object", "title": "Plugins", "properties": {
      "entries": { "description": "Per-plugin settings, edited as JSON in the file." } } }
  }
})");
}

AnyCodable::Object configUiHints()
{
    return parseObject(R"({
  "gateway": { "label": "Gateway", "order": 10, "help": "Where the gateway runs and how clients reach it." },
  "gateway.mode": { "label": "Mode", "help": "Run the gateway on this machine or use a remote one." },
  "gateway.port": { "label": "Port", "placeholder": "18789" },
  "gateway.bind": { "label": "Bind address", "advanced": true },
  "gateway.auth.token": { "label": "Gateway token" },
  "gateway.remote.url": { "label": "Remote URL", "placeholder": "wss://gateway.example.ts.net" },
  "agents": { "label": "Agents", "order": 20 },
  "agents.defaults.model": { "label": "Default model", "placeholder": "provider/model" },
  "agents.defaults.temperature": { "label": "Temperature", "advanced": true, "order": 5.5 },
  "channels": { "label": "Channels", "order": 30 },
  "channels.telegram.botToken": { "label": "Bot token", "placeholder": "123456:ABC-DEF\u2026" },
  "channels.googlechat.serviceAccount": { "label": "Service account JSON", "sensitive": true,
    "help": "The JSON key of the Google Cloud service account the Chat app uses." },
  "channels.discord.guilds.*.requireMention": { "label": "Require mention",
    "help": "Answer in this server only when mentioned." },
  "models": { "label": "Models", "order": 40 },
  "models.providers.*.baseUrl": { "label": "Base URL", "placeholder": "https://api.example.com/v1" },
  "models.providers.*.apiKey": { "label": "API key" },
  "ui": { "label": "Appearance", "order": 50 },
  "ui.seamColor": { "label": "Accent colour", "placeholder": "#FF4F00" },
  "ui.hotkey": { "label": "Hot key", "sensitive": false },
  "plugins": { "label": "Plugins", "order": 60, "advanced": true }
})");
}

} // namespace vantrel::devgateway::channels
