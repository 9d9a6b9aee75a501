#pragma once
// The gateway's per-user service ("ai.vantrel.gateway", a systemd user unit here) changed
// only through the gateway's command-line tool: install, uninstall, restart, status. Also
// the attach-only marker ("disable-launchagent" in the state folder) and the service's log
// file. Stateless; every call reads the marker, defaults, configuration and unit afresh.
// Nothing throws: operations answer an optional failure text (absent means success).

#include "Vantrel/Gateway/ToolContext.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel::GatewayLaunchAgentManager {

inline constexpr char gatewayLaunchdLabel[] = "ai.vantrel.gateway";
inline constexpr char defaultFailureText[] = "Gateway daemon command failed";

// $XDG_CONFIG_HOME/systemd/user/ai.vantrel.gateway.service
QString unitPath(const ToolContext &context);
QString disableLaunchAgentMarkerURL(const ToolContext &context);

QCoro::Task<std::optional<QString>> set(ToolContext context, bool enabled, QString bundlePath, int port);
QCoro::Task<std::optional<bool>> readDaemonLoaded(ToolContext context);
QCoro::Task<void> kickstart(ToolContext context);
std::optional<QString> setLaunchAgentWriteDisabled(const ToolContext &context, bool disabled);
std::optional<QString> repairDisableMarkerIfNeeded(const ToolContext &context, const QStringList &commandLineArguments);
QString launchdGatewayLogPath(const ToolContext &context);

} // namespace vantrel::GatewayLaunchAgentManager
