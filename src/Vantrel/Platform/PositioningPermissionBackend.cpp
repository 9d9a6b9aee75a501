#include "PositioningPermissionBackend.h"

#include "PathChangeWatch.h"

#include "VantrelKit/Platform/XdgFolders.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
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

PositioningPermissionBackend::AnswerWithoutSource PositioningPermissionBackend::allowedWithoutBus(QDBusConnection bus)
{
    return [bus]() -> std::optional<bool> {
        if (bus.isConnected())
            return std::nullopt;
        return true;
    };
}

PositioningPermissionBackend::SourceFactory PositioningPermissionBackend::defaultSource()
{
    return [](QObject *parent) { return QGeoPositionInfoSource::createDefaultSource(parent); };
}

PositioningPermissionBackend::RememberUntil PositioningPermissionBackend::locationSettingsChange()
{
    return [](QObject *context, std::function<void()> changed) {
        auto *service = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.GeoClue2"),
            QDBusConnection::systemBus(), QDBusServiceWatcher::WatchForOwnerChange, context);
        QObject::connect(service, &QDBusServiceWatcher::serviceOwnerChanged, context, changed);
        auto *settings = new PathChangeWatch({ XdgFolders::configHome() + QStringLiteral("/dconf/user") }, context);
        QObject::connect(settings, &PathChangeWatch::changed, context, changed);
    };
}

PositioningPermissionBackend::PositioningPermissionBackend(
    SourceFactory factory, int timeoutMs, RememberUntil rememberUntil, AnswerWithoutSource answerWithoutSource)
    : m_factory(std::move(factory))
    , m_timeoutMs(timeoutMs)
    , m_rememberUntil(std::move(rememberUntil))
    , m_answerWithoutSource(std::move(answerWithoutSource))
{
}

PositioningPermissionBackend::~PositioningPermissionBackend()
{
    cancelPending();
}

void PositioningPermissionBackend::cancelPending()
{
    ++m_generation; // a cut-short check is not an answer to keep
    delete m_pendingContext.data();
    if (auto pending = std::exchange(m_pending, {}))
        pending->resolve(false);
}

QCoro::Task<bool> PositioningPermissionBackend::granted()
{
    if (m_answer) {
        const bool kept = *m_answer; // a copy: co_return moves from what it names
        co_return kept;
    }
    if (m_rememberUntil && !m_watching) {
        // Set up at the first question, which is when the source's own bus is in use anyway.
        m_watching = true;
        m_rememberUntil(this, [this] {
            ++m_generation;
            m_answer.reset();
        });
    }
    if (auto pending = m_pending) {
        // One question at a time: later callers share the pending answer.
        const bool shared = co_await pending->wait();
        co_return shared;
    }
    if (!m_sourceTried && m_answerWithoutSource) {
        // Looked at again after each change that may alter the answer, until a source is made.
        if (const std::optional<bool> known = m_answerWithoutSource()) {
            if (m_watching)
                m_answer = known;
            const bool answer = *known;
            co_return answer;
        }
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
    const quint64 askedAt = m_generation;
    m_source->requestUpdate(m_timeoutMs);
    QPointer<PositioningPermissionBackend> self(this);
    const bool answer = co_await promise->wait();
    // Kept unless something changed meanwhile or the check was cut short.
    if (self && m_watching && m_generation == askedAt)
        m_answer = answer;
    co_return answer;
}

} // namespace vantrel
