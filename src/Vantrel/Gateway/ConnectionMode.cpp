#include "Vantrel/Gateway/ConnectionMode.h"

#include "Vantrel/Gateway/DefaultsReader.h"

namespace vantrel {

ConnectionMode resolveConnectionMode(
    const std::optional<protocol::AnyCodable::Object> &root, const DefaultsReader &defaults)
{
    if (root) {
        if (auto gateway = root->find(QStringLiteral("gateway"));
            gateway != root->end() && gateway->second.isObject()) {
            if (const auto *mode = gateway->second.find(QStringLiteral("mode")); mode && mode->isString()) {
                const QString value = mode->asString().trimmed().toLower();
                if (value == QLatin1String("local"))
                    return ConnectionMode::local;
                if (value == QLatin1String("remote"))
                    return ConnectionMode::remote;
            }
            if (const auto *remote = gateway->second.find(QStringLiteral("remote")); remote && remote->isObject()) {
                if (const auto *url = remote->find(QStringLiteral("url"));
                    url && url->isString() && !url->asString().trimmed().isEmpty())
                    return ConnectionMode::remote;
            }
        }
    }
    if (const auto stored = defaults.string(QStringLiteral("vantrel.connectionMode")))
        return connectionModeFromRaw(*stored).value_or(ConnectionMode::local);
    if (defaults.boolean(QStringLiteral("vantrel.onboardingSeen")).value_or(false))
        return ConnectionMode::local;
    return ConnectionMode::unconfigured;
}

} // namespace vantrel
