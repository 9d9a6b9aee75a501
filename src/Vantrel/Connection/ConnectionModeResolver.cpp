#include "ConnectionModeResolver.h"

#include "ConfigValues.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

namespace vantrel::ConnectionModeResolver {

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
    if (ConfigValues::trimmedNonEmpty(
            root, { QStringLiteral("gateway"), QStringLiteral("remote"), QStringLiteral("url") }))
        return { ConnectionMode::remote };
    if (const auto stored = defaults.string(AppDefaultsKeys::connectionMode))
        return { connectionModeFromRaw(*stored).value_or(ConnectionMode::local) };
    return { defaults.boolValue(AppDefaultsKeys::onboardingSeen) ? ConnectionMode::local
                                                                 : ConnectionMode::unconfigured };
}

} // namespace vantrel::ConnectionModeResolver
