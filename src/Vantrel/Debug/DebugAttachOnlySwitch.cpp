#include "DebugAttachOnlySwitch.h"

#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "VantrelKit/Async/Detached.h"

#include <QFileInfo>

namespace vantrel {

DebugAttachOnlySwitch::DebugAttachOnlySwitch(
    std::function<ToolContext()> toolContext, Uninstall uninstallGatewayService, QObject *parent)
    : QObject(parent)
    , m_toolContext(std::move(toolContext))
    , m_uninstallGatewayService(std::move(uninstallGatewayService))
{
    m_launchAgentWriteDisabled = QFileInfo::exists(markerPath());
}

QString DebugAttachOnlySwitch::markerPath() const
{
    return GatewayLaunchAgentManager::disableLaunchAgentMarkerURL(m_toolContext());
}

void DebugAttachOnlySwitch::setLaunchAgentWriteDisabled(bool disabled)
{
    const ToolContext context = m_toolContext();
    m_launchAgentWriteError = GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(context, disabled);
    if (m_launchAgentWriteError) {
        m_launchAgentWriteDisabled = QFileInfo::exists(markerPath());
        Q_EMIT changed();
        return;
    }
    m_launchAgentWriteDisabled = disabled;
    Q_EMIT changed();
    if (disabled) {
        // Not awaited; its outcome is not shown here.
        runDetached(
            [](Uninstall uninstall) -> QCoro::Task<void> {
                const std::optional<QString> failure = co_await uninstall();
                Q_UNUSED(failure)
            }(m_uninstallGatewayService),
            QStringLiteral("uninstall the gateway service for attach-only"));
    }
}

void DebugAttachOnlySwitch::showLaunchAgentError(QString error)
{
    m_launchAgentWriteError = std::move(error);
    Q_EMIT changed();
}

} // namespace vantrel
