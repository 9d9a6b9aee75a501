#pragma once
// Pinned gateway certificate fingerprints, kept in the keychain under the service
// "ai.vantrel.tls-pinning" with the gateway's stable id ("host:port") as the account. An
// older store in the shared defaults suite is moved into the keychain on first read.

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// The legacy defaults the store migrates from: string values by key.
struct LegacyStringDefaults
{
    std::function<std::optional<QString>(const QString &key)> string;
    std::function<void(const QString &key)> remove;
};

namespace GatewayTLSStore {

inline constexpr char keychainService[] = "ai.vantrel.tls-pinning";

std::optional<QString> loadFingerprint(const QString &stableID);
void saveFingerprint(const QString &fingerprint, const QString &stableID);

// Where the legacy entries live ("gateway.tls." + stable id); nothing to migrate when unset.
void setLegacyDefaults(std::optional<LegacyStringDefaults> defaults);
void migrateFromUserDefaultsIfNeeded(const QString &stableID);

} // namespace GatewayTLSStore
} // namespace vantrel
