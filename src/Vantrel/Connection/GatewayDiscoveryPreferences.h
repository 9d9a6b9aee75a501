#pragma once
// The discovered gateway the user picked last, kept in the user defaults by its stable id.

#include <QString>

#include <optional>

namespace vantrel {

class UserDefaults;

namespace GatewayDiscoveryPreferences {

inline const QString preferredStableIDKey = QStringLiteral("gateway.preferredStableID");
inline const QString legacyPreferredStableIDKey = QStringLiteral("bridge.preferredStableID");

// The stored id, trimmed; the older key is read only when the current one is absent (a blank
// current value hides it). None when blank.
std::optional<QString> preferredStableID(const UserDefaults &defaults);
// Stores the trimmed id, or removes it when none or blank; the older key goes away either way.
void setPreferredStableID(UserDefaults &defaults, const std::optional<QString> &id);
// The same on the standard store.
std::optional<QString> preferredStableID();
void setPreferredStableID(const std::optional<QString> &id);

} // namespace GatewayDiscoveryPreferences
} // namespace vantrel
