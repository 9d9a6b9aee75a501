#include "OnboardingPermissions.h"

#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Permissions/PermissionMonitor.h"

namespace vantrel {

OnboardingPermissions::Dependencies OnboardingPermissions::Dependencies::live()
{
    Dependencies deps;
    deps.monitor = &PermissionMonitor::shared();
    deps.ensure = [](QList<Capability> capabilities, bool interactive) {
        return PermissionManager::shared().ensure(std::move(capabilities), interactive);
    };
    return deps;
}

OnboardingPermissions::OnboardingPermissions(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_monitor(m_deps.monitor)
{
    if (m_monitor)
        connect(m_monitor, &PermissionMonitor::statusChanged, this, &OnboardingPermissions::statusChanged);
}

PermissionStatusMap OnboardingPermissions::status() const
{
    return m_monitor ? m_monitor->status() : PermissionStatusMap {};
}

bool OnboardingPermissions::isGranted(Capability capability) const
{
    return m_monitor && vantrel::isGranted(m_monitor->status(), capability);
}

QCoro::Task<void> OnboardingPermissions::request(Capability capability)
{
    if (m_isRequesting)
        co_return;
    const QPointer<OnboardingPermissions> self(this);
    setRequesting(true);
    if (m_deps.ensure) {
        // The answer is not used: the monitor's forced check below is what the rows show.
        auto ensure = m_deps.ensure;
        QList<Capability> asked;
        asked.append(capability);
        QCoro::Task<PermissionStatusMap> asking = ensure(std::move(asked), true);
        const PermissionStatusMap granted = co_await std::move(asking);
        Q_UNUSED(granted);
        if (!self)
            co_return;
    }
    if (QPointer<PermissionMonitor> monitor = m_monitor) {
        co_await monitor->checkStatus(true);
        if (!self)
            co_return;
    }
    setRequesting(false);
}

QCoro::Task<void> OnboardingPermissions::refresh()
{
    if (QPointer<PermissionMonitor> monitor = m_monitor)
        co_await monitor->checkStatus(true);
}

void OnboardingPermissions::setRequesting(bool requesting)
{
    if (m_isRequesting == requesting)
        return;
    m_isRequesting = requesting;
    Q_EMIT isRequestingChanged();
}

} // namespace vantrel
