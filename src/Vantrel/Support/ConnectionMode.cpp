#include "ConnectionMode.h"

namespace vantrel {

QString rawValue(ConnectionMode mode)
{
    switch (mode) {
    case ConnectionMode::unconfigured:
        return QStringLiteral("unconfigured");
    case ConnectionMode::local:
        return QStringLiteral("local");
    case ConnectionMode::cloud:
        return QStringLiteral("cloud");
    case ConnectionMode::remote:
        return QStringLiteral("remote");
    }
    return {};
}

QString rawValue(RemoteTransport transport)
{
    return transport == RemoteTransport::direct ? QStringLiteral("direct") : QStringLiteral("ssh");
}

std::optional<ConnectionMode> connectionModeFromRaw(const QString &raw)
{
    for (auto mode :
        { ConnectionMode::unconfigured, ConnectionMode::local, ConnectionMode::cloud, ConnectionMode::remote }) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

std::optional<RemoteTransport> remoteTransportFromRaw(const QString &raw)
{
    if (raw == QLatin1String("ssh"))
        return RemoteTransport::ssh;
    if (raw == QLatin1String("direct"))
        return RemoteTransport::direct;
    return std::nullopt;
}

} // namespace vantrel
