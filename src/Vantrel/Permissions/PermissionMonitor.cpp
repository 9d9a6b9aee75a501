#include "PermissionMonitor.h"

#include "PermissionManager.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QElapsedTimer>
#include <QPointer>

namespace vantrel {

namespace {

QList<Capability> allCapabilities()
{
    return QList<Capability>(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
}

} // namespace

PermissionMonitor::Options PermissionMonitor::live(bool poll)
{
    Options options;
    options.read
        = [](QList<Capability> capabilities) { return PermissionManager::shared().status(std::move(capabilities)); };
    options.now = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed();
    };
    options.poll = poll;
    return options;
}

PermissionMonitor::PermissionMonitor(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_timer.setInterval(m_options.tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this,
        [this] { runDetached(checkStatus(false), QStringLiteral("Permissions: check status")); });
}

PermissionMonitor &PermissionMonitor::shared()
{
    return SharedInstance<PermissionMonitor>::get();
}

void PermissionMonitor::registerObserver()
{
    ++m_registrations;
    if (m_registrations == 1)
        startMonitoring();
}

void PermissionMonitor::unregisterObserver()
{
    if (m_registrations <= 0)
        return;
    --m_registrations;
    if (m_registrations == 0) {
        m_timer.stop();
        m_lastCheck.reset();
    }
}

void PermissionMonitor::startMonitoring()
{
    runDetached(checkStatus(true), QStringLiteral("Permissions: check status"));
    if (m_options.poll)
        m_timer.start();
}

QCoro::Task<void> PermissionMonitor::checkStatus(bool force)
{
    if (m_isChecking)
        co_return;
    const qint64 now = m_options.now();
    // A clock that went backwards gives a negative interval, which counts as too soon too.
    if (!force && m_lastCheck && now - *m_lastCheck < minimumCheckIntervalMs)
        co_return;
    m_isChecking = true;
    QPointer<PermissionMonitor> self(this);
    const StatusReader read = m_options.read;
    const PermissionStatusMap result = co_await read(allCapabilities());
    if (!self)
        co_return;
    m_lastCheck = m_options.now();
    m_isChecking = false;
    if (result != m_status) {
        m_status = result;
        Q_EMIT statusChanged();
    }
}

} // namespace vantrel
