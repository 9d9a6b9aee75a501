#pragma once
// Pinned gateway certificate fingerprints, kept in the keychain under the service
// "ai.vantrel.tls-pinning" with the gateway's stable id ("host:port") as the account. An
// older store in the shared defaults suite is moved into the keychain on first read.
// Operations are keychain tasks (GenericPasswordKeychainStore.h); failures are swallowed.

#include <QCoro/QCoroTask>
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
// The settings suite an older version kept its pins in, under "gateway.tls." + stable id.
inline constexpr char legacySuiteName[] = "ai.vantrel.shared";

QCoro::Task<std::optional<QString>> loadFingerprint(QString stableID);
QCoro::Task<void> saveFingerprint(QString fingerprint, QString stableID);

// Where the legacy entries live ("gateway.tls." + stable id); nothing to migrate when unset.
void setLegacyDefaults(std::optional<LegacyStringDefaults> defaults);
// The app's legacy defaults: the settings suite file of `legacySuiteName`, opened afresh
// on each read so that it follows the configuration folder.
void useLegacySettingsSuite();
QCoro::Task<void> migrateFromUserDefaultsIfNeeded(QString stableID);

} // namespace GatewayTLSStore
} // namespace vantrel
