#include "PositioningPermissionBackend.h"

#include <QGeoPositionInfoSource>
#include <QTimer>

#include <utility>

namespace vantrel {

namespace {

bool refuses(QGeoPositionInfoSource::Error error)
{
    return error == QGeoPositionInfoSource::AccessError || error == QGeoPositionInfoSource::ClosedError
        || error == QGeoPositionInfoSource::UnknownSourceError;
}

} // namespace

PositioningPermissionBackend::SourceFactory PositioningPermissionBackend::defaultSource()
{
    return [](QObject *parent) { return QGeoPositionInfoSource::createDefaultSource(parent); };
}

PositioningPermissionBackend::PositioningPermissionBackend(SourceFactory factory, int timeoutMs)
    : m_factory(std::move(factory))
    , m_timeoutMs(timeoutMs)
{
}

PositioningPermissionBackend::~PositioningPermissionBackend()
{
    cancelPending();
}

void PositioningPermissionBackend::cancelPending()
{
    delete m_pendingContext.data();
    if (auto pending = std::exchange(m_pending, {}))
        pending->resolve(false);
}

QCoro::Task<bool> PositioningPermissionBackend::granted()
{
    if (auto pending = m_pending) {
        // One question at a time: later callers share the pending answer.
        const bool shared = co_await pending->wait();
        co_return shared;
    }
    if (!m_sourceTried) {
        m_sourceTried = true;
        m_source = m_factory ? m_factory(this) : nullptr;
    }
    // Only the signals count: a new source's error() is not meaningful before it reports
    // (Qt's NMEA source starts out saying UnknownSourceError and then delivers positions).
    if (!m_source)
        co_return false;

    auto promise = AsyncPromise<bool>::create();
    m_pending = promise;
    auto *context = new QObject(this);
    m_pendingContext = context;
    const auto settle = [this, promise, context](bool answer) {
        promise->resolve(answer);
        if (m_pending == promise)
            m_pending.reset();
        context->deleteLater();
    };
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, context, [settle] { settle(true); });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, context,
        [settle](QGeoPositionInfoSource::Error error) { settle(!refuses(error)); });
    QTimer::singleShot(m_timeoutMs, context, [settle] { settle(true); });
    m_source->requestUpdate(m_timeoutMs);
    const bool answer = co_await promise->wait();
    co_return answer;
}

} // namespace vantrel
