#pragma once
// The permissions page's actions: asking for one permission at a time and re-reading all of
// them. The states themselves are the permission monitor's; this object only forwards its
// changes, so the page's rows follow every check. Main thread.

#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Permissions/PermissionStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vantrel {

class OnboardingPermissions : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The monitor whose map the page shows (the shared one in the app).
        PermissionMonitor *monitor = nullptr;
        // PermissionManager::ensure: checks the capabilities and, when interactive, asks for them.
        std::function<QCoro::Task<PermissionStatusMap>(QList<Capability>, bool)> ensure;
        // The shared monitor and the shared permission manager.
        static Dependencies live();
    };

    explicit OnboardingPermissions(Dependencies dependencies, QObject *parent = nullptr);

    PermissionMonitor *monitor() const { return m_monitor.data(); }
    // The monitor's last map (empty before its first check, or without a monitor).
    PermissionStatusMap status() const;
    bool isGranted(Capability capability) const;
    bool isRequesting() const { return m_isRequesting; }

    // Asks for one permission, then re-reads every state at once. A call while another request
    // runs returns at once.
    QCoro::Task<void> request(Capability capability);
    // Re-reads every state now, however recent the last check (the monitor drops it while
    // another check runs).
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void statusChanged();
    void isRequestingChanged();

private:
    void setRequesting(bool requesting);

    Dependencies m_deps;
    QPointer<PermissionMonitor> m_monitor;
    bool m_isRequesting = false;
};

} // namespace vantrel
