#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel::GatewayDiscoveryPreferences {

std::optional<QString> preferredStableID(const UserDefaults &defaults)
{
    std::optional<QString> stored = defaults.string(QString::fromLatin1(preferredStableIDKey));
    if (!stored)
        stored = defaults.string(QString::fromLatin1(legacyPreferredStableIDKey));
    const QString trimmed = stored.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void setPreferredStableID(UserDefaults &defaults, const std::optional<QString> &stableID)
{
    if (stableID)
        defaults.setString(QString::fromLatin1(preferredStableIDKey), *stableID);
    else
        defaults.remove(QString::fromLatin1(preferredStableIDKey));
    defaults.remove(QString::fromLatin1(legacyPreferredStableIDKey));
}

} // namespace vantrel::GatewayDiscoveryPreferences
