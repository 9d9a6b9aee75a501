#include "Vantrel/Health/HeartbeatStore.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"

#include <QPointer>

namespace vantrel {

HeartbeatStore::HeartbeatStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    ControlChannel *channel = m_deps.channel ? m_deps.channel : &ControlChannel::shared();
    connect(channel, &ControlChannel::controlHeartbeat, this, &HeartbeatStore::handleHeartbeat);
    runDetached(initialFetch(),
        QStringLiteral("Heartbeat: first fetch")); // runs on by itself; it checks that the store still exists
}

HeartbeatStore *HeartbeatStore::current()
{
    return SharedInstance<HeartbeatStore>::current();
}

void HeartbeatStore::handleHeartbeat(const QByteArray &json)
{
    const auto value = protocol::Json::parse(json);
    if (!value)
        return;
    if (auto event = ControlHeartbeatEvent::fromJson(*value))
        setLastEvent(std::move(*event));
}

void HeartbeatStore::setLastEvent(ControlHeartbeatEvent event)
{
    m_lastEvent = std::move(event);
    Q_EMIT lastEventChanged();
}

QCoro::Task<void> HeartbeatStore::initialFetch()
{
    if (m_lastEvent)
        co_return;
    QPointer<HeartbeatStore> self(this);
    std::optional<ControlHeartbeatEvent> fetched;
    try {
        if (m_deps.lastHeartbeat) {
            // The fetch may outlive the store: its callable (and what it captured) lives in
            // this frame, not in the store's dependencies.
            const auto fetcher = m_deps.lastHeartbeat;
            auto fetch = fetcher();
            fetched = co_await std::move(fetch);
        } else {
            ControlChannel *channel = m_deps.channel ? m_deps.channel : &ControlChannel::shared();
            fetched = co_await channel->lastHeartbeat();
        }
    } catch (...) {
        co_return; // the control channel shows the failure in its own state
    }
    if (!self || !fetched)
        co_return;
    // A heartbeat pushed while the fetch was out is at least as fresh as the answer.
    if (m_lastEvent && m_lastEvent->ts >= fetched->ts)
        co_return;
    setLastEvent(std::move(*fetched));
}

} // namespace vantrel
