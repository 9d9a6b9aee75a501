#pragma once
// What the gateway channel hands its owner unasked: the hello after every accepted
// handshake, every event but "connect.challenge", and sequence-gap notices.

#include "VantrelProtocol/GatewayFrames.h"
#include "VantrelProtocol/HelloRecords.h"

#include <memory>
#include <variant>

namespace vantrel {

struct GatewaySeqGap
{
    qint64 expected = 0;
    qint64 received = 0;
};

class GatewayPush
{
public:
    using Value = std::variant<protocol::HelloOk, protocol::EventFrame, GatewaySeqGap>;

    static GatewayPush snapshot(protocol::HelloOk hello) { return GatewayPush(std::move(hello)); }
    static GatewayPush event(protocol::EventFrame frame) { return GatewayPush(std::move(frame)); }
    static GatewayPush seqGap(qint64 expected, qint64 received)
    {
        return GatewayPush(GatewaySeqGap { expected, received });
    }

    const protocol::HelloOk *snapshot() const { return std::get_if<protocol::HelloOk>(m_value.get()); }
    const protocol::EventFrame *event() const { return std::get_if<protocol::EventFrame>(m_value.get()); }
    const GatewaySeqGap *seqGap() const { return std::get_if<GatewaySeqGap>(m_value.get()); }
    const Value &value() const { return *m_value; }

private:
    explicit GatewayPush(Value value)
        : m_value(std::make_shared<const Value>(std::move(value)))
    {
    }
    // Shared and never changed: a push fans out to every subscriber as a reference count,
    // not a copy of its payload.
    std::shared_ptr<const Value> m_value;
};

} // namespace vantrel
