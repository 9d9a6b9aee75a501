#include "PermissionGrantFlow.h"

#include "PermissionManager.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>

namespace vantrel {

PermissionGrantFlow::Dependencies PermissionGrantFlow::live(std::function<QCoro::Task<void>()> refresh)
{
    Dependencies deps;
    deps.ensure = [](QList<Capability> capabilities, bool interactive) {
        return PermissionManager::shared().ensure(std::move(capabilities), interactive);
    };
    deps.openSettings = &PermissionManager::openSystemSettings;
    deps.refresh = std::move(refresh);
    deps.sleep = [](int ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); };
    return deps;
}

PermissionGrantFlow::PermissionGrantFlow(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

void PermissionGrantFlow::setPending(std::optional<Capability> capability)
{
    if (m_pending == capability)
        return;
    m_pending = capability;
    Q_EMIT pendingCapabilityChanged();
}

QCoro::Task<void> PermissionGrantFlow::handle(Capability capability)
{
    if (m_pending)
        co_return;
    setPending(capability);
    QPointer<PermissionGrantFlow> self(this);
    const auto ensure = m_deps.ensure;
    PermissionStatusMap result;
    // (docs/coroutines.md, rule 2.)
    QList<Capability> asked;
    asked.append(capability);
    if (ensure)
        result = co_await ensure(asked, true);
    if (!self)
        co_return;
    if (!isGranted(result, capability) && m_deps.openSettings)
        m_deps.openSettings(capability);
    co_await refreshStatusTransitions();
    if (!self)
        co_return;
    setPending(std::nullopt);
}

QCoro::Task<void> PermissionGrantFlow::refreshOnce()
{
    const auto refresh = m_deps.refresh;
    if (refresh)
        co_await refresh();
}

QCoro::Task<void> PermissionGrantFlow::refreshStatusTransitions()
{
    QPointer<PermissionGrantFlow> self(this);
    const Dependencies deps = m_deps;
    if (deps.refresh)
        co_await deps.refresh();
    for (const int pause : deps.pausesMs) {
        if (deps.sleep)
            co_await deps.sleep(pause);
        if (!self)
            co_return;
        if (deps.refresh)
            co_await deps.refresh();
    }
}

} // namespace vantrel
