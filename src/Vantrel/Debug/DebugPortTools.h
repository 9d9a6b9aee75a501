#pragma once
// The Debug tab's port tools: the check of who listens on the gateway's ports, the guarded kill
// of a listener that check found, and the SSH tunnel reset (which ends with a fresh check).
//
// Main thread only. Kills reach only a pid of the last report; an expected listener waits for
// the user's confirmation.

#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Gateway/ToolContext.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class DebugPortTools : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<ToolContext()> toolContext;
        std::function<QCoro::Task<QList<PortGuardian::PortReport>>(ConnectionMode)> diagnosePorts;
        std::function<QCoro::Task<DebugActionResult>(qint64 pid)> killProcess;
        std::function<QCoro::Task<DebugActionResult>()> resetTunnel;
    };

    explicit DebugPortTools(Dependencies dependencies, QObject *parent = nullptr);

    bool portCheckInFlight() const { return m_portCheckInFlight > 0; }
    const QList<PortGuardian::PortReport> &portReports() const { return m_portReports; }
    const std::optional<QString> &portKillStatus() const { return m_portKillStatus; }
    bool tunnelResetInFlight() const { return m_tunnelResetInFlight; }
    const std::optional<QString> &tunnelResetStatus() const { return m_tunnelResetStatus; }
    const std::optional<PortGuardian::ReportListener> &pendingKill() const { return m_pendingKill; }
    int gatewayPort() const;
    ConnectionMode connectionMode() const;

    QCoro::Task<void> runPortCheck();
    // A listener's Kill: only a pid of the last report is taken. An expected listener waits
    // for confirmation (killConfirmationRequested); another is killed at once.
    QCoro::Task<void> requestKill(qint32 pid);
    // The confirmation's answer for the listener awaiting it.
    QCoro::Task<void> confirmPendingKill();
    void cancelPendingKill();
    QCoro::Task<void> resetGatewayTunnel();

    // For previews and screenshots: reports as a check would have left them.
    void showPortReports(QList<PortGuardian::PortReport> reports);

Q_SIGNALS:
    void changed();
    // An expected listener waits for the user's confirmation (see confirmPendingKill()).
    void killConfirmationRequested(const PortGuardian::ReportListener &listener);

private:
    QCoro::Task<void> killConfirmed(qint32 pid);
    std::optional<PortGuardian::ReportListener> listedListener(qint32 pid) const;

    Dependencies m_deps;
    int m_portCheckInFlight = 0;
    QList<PortGuardian::PortReport> m_portReports;
    std::optional<QString> m_portKillStatus;
    bool m_tunnelResetInFlight = false;
    std::optional<QString> m_tunnelResetStatus;
    std::optional<PortGuardian::ReportListener> m_pendingKill;
};

} // namespace vantrel
