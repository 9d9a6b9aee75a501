#include "LocationPermissionRequester.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

LocationPermissionRequester::LocationPermissionRequester(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(m_deps.timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_continuation)
            return;
        openSettings();
        finish(m_status);
    });
}

LocationPermissionRequester::~LocationPermissionRequester()
{
    // A waiter is never left suspended.
    finish(m_status);
}

LocationPermissionRequester &LocationPermissionRequester::shared()
{
    return SharedInstance<LocationPermissionRequester>::get();
}

bool LocationPermissionRequester::satisfies(LocationAuthorization status, bool always)
{
    if (always)
        return status == LocationAuthorization::authorizedAlways;
    return status == LocationAuthorization::authorizedAlways || status == LocationAuthorization::authorizedWhenInUse;
}

QCoro::Task<LocationAuthorization> LocationPermissionRequester::request(bool always)
{
    Q_UNUSED(always) // the desktop grants no mode apart from the other
    // The earlier caller gets the current status rather than waiting for ever.
    if (m_continuation)
        finish(m_status);
    auto promise = AsyncPromise<LocationAuthorization>::create();
    m_continuation = promise;
    const quint64 generation = ++m_generation;
    m_timeout.start();
    runDetached(check(QPointer<LocationPermissionRequester>(this), m_deps.backend, generation),
        QStringLiteral("Location: check the permission"));
    const LocationAuthorization status = co_await promise->wait();
    co_return status;
}

QCoro::Task<void> LocationPermissionRequester::check(
    QPointer<LocationPermissionRequester> self, std::shared_ptr<PermissionBackend> backend, quint64 generation)
{
    bool granted = false;
    if (backend)
        granted = co_await backend->granted();
    if (!self)
        co_return;
    self->m_status = granted ? LocationAuthorization::authorizedAlways : LocationAuthorization::denied;
    // An answer for a request that was already answered only updates the status.
    if (generation != self->m_generation || !self->m_continuation)
        co_return;
    if (!granted)
        self->openSettings();
    self->finish(self->m_status);
}

void LocationPermissionRequester::finish(LocationAuthorization status)
{
    m_timeout.stop();
    if (auto waiting = std::exchange(m_continuation, nullptr))
        waiting->resolve(status);
}

void LocationPermissionRequester::openSettings()
{
    if (m_deps.openLocationSettings)
        m_deps.openLocationSettings();
}

} // namespace vantrel
