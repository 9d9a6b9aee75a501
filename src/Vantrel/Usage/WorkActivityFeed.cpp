#include "Vantrel/Usage/WorkActivityFeed.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Usage/WorkActivityStore.h"

namespace vantrel {

WorkActivityFeed::WorkActivityFeed(GatewayConnection &connection, WorkActivityStore &store, QObject *parent)
    : QObject(parent), m_connection(connection), m_store(store)
{
    if (const auto key = connection.cachedMainSessionKey())
        m_store.setMainSessionKey(*key);
    connect(&connection, &GatewayConnection::mainSessionKeyChanged, this,
            [this](const QString &key) { m_store.setMainSessionKey(key); });
    run();
}

WorkActivityFeed::~WorkActivityFeed()
{
    *m_alive = false;
    m_stop.cancel();
}

QCoro::Task<void> WorkActivityFeed::run()
{
    const auto alive = m_alive;
    const std::optional<CancellationToken> stop = m_stop;
    auto stream = m_connection.subscribe(200);
    while (true) {
        const std::optional<GatewayPush> push = co_await stream.next(stop);
        if (!push || !*alive)
            co_return;
        if (const auto *event = push->event(); event && event->event == QLatin1String("agent") && event->payload)
            m_store.handleAgentEvent(*event->payload);
    }
}

} // namespace vantrel
