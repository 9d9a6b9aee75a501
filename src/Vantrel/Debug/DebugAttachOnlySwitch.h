#pragma once
// The Debug tab's attach-only switch: a marker file that keeps the app from writing the
// gateway's user service. Turning it on also uninstalls the service (not awaited).
//
// Main thread only. `changed` follows every change of its state.

#include "Vantrel/Gateway/ToolContext.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class DebugAttachOnlySwitch : public QObject
{
    Q_OBJECT
public:
    using Uninstall = std::function<QCoro::Task<std::optional<QString>>()>;

    DebugAttachOnlySwitch(
        std::function<ToolContext()> toolContext, Uninstall uninstallGatewayService, QObject *parent = nullptr);

    bool launchAgentWriteDisabled() const { return m_launchAgentWriteDisabled; }
    const std::optional<QString> &launchAgentWriteError() const { return m_launchAgentWriteError; }
    // A change by the user: writes or removes the marker; on success turning it on uninstalls
    // the gateway's service (not awaited). A failed write puts the switch back to the marker.
    void setLaunchAgentWriteDisabled(bool disabled);
    QString markerPath() const;

    // For previews and screenshots.
    void showLaunchAgentError(QString error);

Q_SIGNALS:
    void changed();

private:
    std::function<ToolContext()> m_toolContext;
    Uninstall m_uninstallGatewayService;
    bool m_launchAgentWriteDisabled = false;
    std::optional<QString> m_launchAgentWriteError;
};

} // namespace vantrel
