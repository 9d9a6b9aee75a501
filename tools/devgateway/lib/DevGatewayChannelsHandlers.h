#pragma once
// The messaging channels and the configuration schema: "channels.status", "channels.logout",
// the WhatsApp QR login ("web.login.start", "web.login.wait") and "config.schema". Entries of
// the one handler table (DevGatewayHandlers.cpp).
//
// Channel states follow the configuration ("channels" section) and the state's WhatsApp link:
// a Telegram logout removes the bot token from the configuration, so its hash changes like a
// real gateway's. The login wait answers once the scan happened (after whatsappScanDelayMs)
// or its time-out passed, whichever is first.

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::channels {

DevGatewayReply channelsStatus(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply channelsLogout(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply webLoginStart(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply webLoginWait(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply configSchema(DevGatewayState &state, const protocol::AnyCodable &params);

// A realistic configuration with channel sections (Telegram and Discord tokens, a Signal
// account, WhatsApp policies), model providers and the UI accent colour. Asked for explicitly
// (the program does at start), since other tests count on an empty configuration.
void seedConfig(DevGatewayState &state);

// For `make run`: WhatsApp linked, and a scripted channel of an id without rules of its own
// ("matrix", with an error).
void seedChannelStates(DevGatewayState &state);

// What "config.schema" answers for this gateway's state instead of the built-in schema and
// hints (nothing for either: the built-in one), until the gateway goes away.
void setConfigSchemaOverride(DevGatewayState &state, std::optional<protocol::AnyCodable::Object> schema,
    std::optional<protocol::AnyCodable::Object> hints);
void forgetConfigSchemaOverride(const DevGatewayState &state);

// The schema "config.schema" answers with, and its UI hints.
protocol::AnyCodable::Object configSchemaDocument();
protocol::AnyCodable::Object configUiHints();

// A QR-code-like PNG image as a "data:image/png;base64," URL, its pattern drawn from `seed`.
QString qrPngDataUrl(const QByteArray &seed);

} // namespace vantrel::devgateway::channels
