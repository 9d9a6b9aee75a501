#pragma once
// The discovered gateway the user picked last, kept in the user defaults by its stable id.

#include <QString>

#include <optional>

namespace vantrel {

class UserDefaults;

namespace GatewayDiscoveryPreferences {

inline constexpr char preferredStableIDKey[] = "gateway.preferredStableID";
inline constexpr char legacyPreferredStableIDKey[] = "bridge.preferredStableID";

// The stored id (the older key when the current one is absent), trimmed; none when blank.
std::optional<QString> preferredStableID(const UserDefaults &defaults);
// Stores the id, or removes it when none; the older key goes away either way.
void setPreferredStableID(UserDefaults &defaults, const std::optional<QString> &stableID);

} // namespace GatewayDiscoveryPreferences
} // namespace vantrel
