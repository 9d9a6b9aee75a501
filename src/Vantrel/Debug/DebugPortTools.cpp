#include "DebugPortTools.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

DebugPortTools::DebugPortTools(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

int DebugPortTools::gatewayPort() const
{
    return GatewayEnvironment::gatewayPort(m_deps.toolContext());
}

ConnectionMode DebugPortTools::connectionMode() const
{
    return CommandResolver::connectionSettings(m_deps.toolContext()).mode;
}

QCoro::Task<void> DebugPortTools::runPortCheck()
{
    QPointer<DebugPortTools> self(this);
    ++m_portCheckInFlight;
    m_portKillStatus.reset();
    Q_EMIT changed();
    const ConnectionMode mode = connectionMode();
    QList<PortGuardian::PortReport> reports = co_await m_deps.diagnosePorts(mode);
    if (!self)
        co_return;
    m_portReports = std::move(reports);
    m_portCheckInFlight = 0;
    Q_EMIT changed();
}

std::optional<PortGuardian::ReportListener> DebugPortTools::listedListener(qint32 pid) const
{
    for (const PortGuardian::PortReport &report : m_portReports) {
        for (const PortGuardian::ReportListener &listener : report.listeners) {
            if (listener.pid == pid)
                return listener;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> DebugPortTools::requestKill(qint32 pid)
{
    const std::optional<PortGuardian::ReportListener> listener = listedListener(pid);
    if (!listener)
        co_return; // only a listener the last check found can be killed from here
    if (listener->expected) {
        m_pendingKill = *listener;
        Q_EMIT changed();
        Q_EMIT killConfirmationRequested(*listener);
        co_return;
    }
    co_await killConfirmed(pid);
}

QCoro::Task<void> DebugPortTools::confirmPendingKill()
{
    if (!m_pendingKill)
        co_return;
    const qint32 pid = m_pendingKill->pid;
    m_pendingKill.reset();
    Q_EMIT changed();
    co_await killConfirmed(pid);
}

void DebugPortTools::cancelPendingKill()
{
    m_pendingKill.reset();
    Q_EMIT changed();
}

QCoro::Task<void> DebugPortTools::killConfirmed(qint32 pid)
{
    QPointer<DebugPortTools> self(this);
    const DebugActionResult result = co_await m_deps.killProcess(pid);
    if (!self)
        co_return;
    if (!result.ok()) {
        m_portKillStatus = u"Kill "_s + QString::number(pid) + u" failed: "_s + result.text();
        Q_EMIT changed();
        co_return;
    }
    co_await runPortCheck();
    if (!self)
        co_return;
    // Said after the check, which clears the status when it starts.
    m_portKillStatus = u"Sent kill to "_s + QString::number(pid) + u"."_s;
    Q_EMIT changed();
}

QCoro::Task<void> DebugPortTools::resetGatewayTunnel()
{
    QPointer<DebugPortTools> self(this);
    m_tunnelResetInFlight = true;
    m_tunnelResetStatus.reset();
    Q_EMIT changed();
    const DebugActionResult result = co_await m_deps.resetTunnel();
    if (!self)
        co_return;
    m_tunnelResetStatus = result.text();
    Q_EMIT changed();
    co_await runPortCheck();
    if (!self)
        co_return;
    m_tunnelResetInFlight = false;
    Q_EMIT changed();
}

void DebugPortTools::showPortReports(QList<PortGuardian::PortReport> reports)
{
    m_portReports = std::move(reports);
    Q_EMIT changed();
}

} // namespace vantrel
