#pragma once
// One subscriber's view of the node session's event frames. The session offers every frame
// without waiting; the stream keeps only the newest `capacity` of them, dropping the oldest,
// so a reader that falls behind loses old events and never slows the session down.

#include "VantrelProtocol/GatewayFrames.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>

namespace vantrel {

class GatewayServerEventStream : public QObject
{
    Q_OBJECT
public:
    GatewayServerEventStream(qsizetype capacity, std::function<void()> onTerminated);
    ~GatewayServerEventStream() override;

    // The next frame, waiting for one; nothing once the stream has finished and is drained.
    QCoro::Task<std::optional<protocol::EventFrame>> next();
    // The next buffered frame, without waiting.
    std::optional<protocol::EventFrame> tryNext();
    qsizetype buffered() const { return qsizetype(m_buffer.size()); }

    // The consumer stops reading; the session forgets the stream.
    void finish();
    bool isFinished() const { return m_finished; }

    // Called by the session; false once the stream has finished.
    bool offer(protocol::EventFrame frame);

Q_SIGNALS:
    void changed();

private:
    const qsizetype m_capacity;
    std::deque<protocol::EventFrame> m_buffer;
    bool m_finished = false;
    std::function<void()> m_onTerminated;
};

} // namespace vantrel
