#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel {

namespace GatewayDiscoveryPreferences {

std::optional<QString> preferredStableID(const UserDefaults &defaults)
{
    std::optional<QString> stored = defaults.string(preferredStableIDKey);
    if (!defaults.contains(preferredStableIDKey))
        stored = defaults.string(legacyPreferredStableIDKey);
    if (!stored)
        return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void setPreferredStableID(UserDefaults &defaults, const std::optional<QString> &id)
{
    const QString trimmed = id ? id->trimmed() : QString();
    if (!trimmed.isEmpty())
        defaults.setString(preferredStableIDKey, trimmed);
    else
        defaults.remove(preferredStableIDKey);
    defaults.remove(legacyPreferredStableIDKey);
}

std::optional<QString> preferredStableID()
{
    return preferredStableID(*UserDefaults::standard());
}

void setPreferredStableID(const std::optional<QString> &id)
{
    setPreferredStableID(*UserDefaults::standard(), id);
}

} // namespace GatewayDiscoveryPreferences

} // namespace vantrel
