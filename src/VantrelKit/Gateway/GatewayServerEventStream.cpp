#include "VantrelKit/Gateway/GatewayServerEventStream.h"

#include "VantrelKit/Async/NextSignal.h"

namespace vantrel {

GatewayServerEventStream::GatewayServerEventStream(qsizetype capacity, std::function<void()> onTerminated)
    // A buffer of nothing would lose every event; keep at least the newest one.
    : m_capacity(std::max<qsizetype>(capacity, 1))
    , m_onTerminated(std::move(onTerminated))
{
}

GatewayServerEventStream::~GatewayServerEventStream()
{
    if (!m_finished && m_onTerminated)
        m_onTerminated();
}

QCoro::Task<std::optional<protocol::EventFrame>> GatewayServerEventStream::next()
{
    QPointer<GatewayServerEventStream> self(this);
    while (self && m_buffer.empty() && !m_finished)
        co_await NextSignal(this, &GatewayServerEventStream::changed);
    if (!self)
        co_return std::nullopt;
    co_return tryNext();
}

std::optional<protocol::EventFrame> GatewayServerEventStream::tryNext()
{
    if (m_buffer.empty())
        return std::nullopt;
    auto frame = std::move(m_buffer.front());
    m_buffer.pop_front();
    return frame;
}

void GatewayServerEventStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (auto terminated = std::exchange(m_onTerminated, {}))
        terminated();
    Q_EMIT changed();
}

bool GatewayServerEventStream::offer(protocol::EventFrame frame)
{
    if (m_finished)
        return false;
    m_buffer.push_back(std::move(frame));
    while (qsizetype(m_buffer.size()) > m_capacity)
        m_buffer.pop_front();
    Q_EMIT changed();
    return true;
}

} // namespace vantrel
