#include "ConnectionModeResolver.h"

#include "ConfigValues.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

namespace vantrel::ConnectionModeResolver {

bool choseToConfigureLater(const UserDefaults &defaults)
{
    return defaults.string(AppDefaultsKeys::connectionMode) == rawValue(ConnectionMode::unconfigured);
}

EffectiveConnectionMode resolve(const protocol::AnyCodable::Object &root, const UserDefaults &defaults)
{
    const auto mode = ConfigValues::string(root, { QStringLiteral("gateway"), QStringLiteral("mode") });
    if (mode) {
        const QString m = mode->trimmed().toLower();
        if (m == QLatin1String("local"))
            return { ConnectionMode::local };
        if (m == QLatin1String("remote"))
            return { ConnectionMode::remote };
    }
    // A user who chose to configure later stays so: a remote URL in the file (a script may
    // write one) is no choice of theirs.
    if (choseToConfigureLater(defaults))
        return { ConnectionMode::unconfigured };
    if (ConfigValues::trimmedNonEmpty(
            root, { QStringLiteral("gateway"), QStringLiteral("remote"), QStringLiteral("url") }))
        return { ConnectionMode::remote };
    if (const auto stored = defaults.string(AppDefaultsKeys::connectionMode))
        return { connectionModeFromRaw(*stored).value_or(ConnectionMode::local) };
    return { defaults.boolValue(AppDefaultsKeys::onboardingSeen) ? ConnectionMode::local
                                                                 : ConnectionMode::unconfigured };
}

} // namespace vantrel::ConnectionModeResolver
