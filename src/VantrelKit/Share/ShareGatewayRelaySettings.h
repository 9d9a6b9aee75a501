#pragma once
// The share relay's settings and its last event, in the shared suite
// "group.ai.vantrel.shared". The token and password go to the keychain (service
// "ai.vantrel.share-relay", through GenericPasswordKeychainStore), never into the
// settings file; the other fields keep the stored
// JSON under "share.gatewayRelay.config.v1". Unreadable data reads as absent. Whatever
// touches the secrets is a task: the keychain may wait for the user.

#include "ShareGatewayRelayConfig.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>

namespace vantrel::ShareGatewayRelaySettings {

inline constexpr char configKey[] = "share.gatewayRelay.config.v1";
inline constexpr char eventKey[] = "share.gatewayRelay.event.v1";
inline constexpr char keychainService[] = "ai.vantrel.share-relay";

QCoro::Task<std::optional<ShareGatewayRelayConfig>> loadConfig();
QCoro::Task<void> saveConfig(ShareGatewayRelayConfig config);
QCoro::Task<void> clearConfig();
// Stores "[<UTC time, whole seconds>Z] <text>".
void saveLastEvent(const QString &text, const QDateTime &now = QDateTime::currentDateTimeUtc());
std::optional<QString> loadLastEvent();

} // namespace vantrel::ShareGatewayRelaySettings
