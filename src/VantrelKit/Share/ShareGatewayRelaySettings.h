#pragma once
// The share relay's settings and its last event, in the shared suite
// "group.ai.vantrel.shared". The token and password go to the keychain (service
// "ai.vantrel.share-relay", through GenericPasswordKeychainStore), never into the
// settings file; the other fields keep the stored
// JSON under "share.gatewayRelay.config.v1". Unreadable data reads as absent.

#include "ShareGatewayRelayConfig.h"


#include <QDateTime>

#include <optional>

namespace vantrel::ShareGatewayRelaySettings {

inline constexpr char configKey[] = "share.gatewayRelay.config.v1";
inline constexpr char eventKey[] = "share.gatewayRelay.event.v1";
inline constexpr char keychainService[] = "ai.vantrel.share-relay";

std::optional<ShareGatewayRelayConfig> loadConfig();
void saveConfig(const ShareGatewayRelayConfig &config);
void clearConfig();
// Stores "[<UTC time, whole seconds>Z] <text>".
void saveLastEvent(const QString &text, const QDateTime &now = QDateTime::currentDateTimeUtc());
std::optional<QString> loadLastEvent();

} // namespace vantrel::ShareGatewayRelaySettings
