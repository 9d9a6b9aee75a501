#pragma once
// What the gateway channel hands its owner unasked: the hello after every accepted
// handshake, every event but "connect.challenge", and sequence-gap notices.

#include "VantrelProtocol/GatewayFrames.h"
#include "VantrelProtocol/HelloRecords.h"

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

    const protocol::HelloOk *snapshot() const { return std::get_if<protocol::HelloOk>(&m_value); }
    const protocol::EventFrame *event() const { return std::get_if<protocol::EventFrame>(&m_value); }
    const GatewaySeqGap *seqGap() const { return std::get_if<GatewaySeqGap>(&m_value); }
    const Value &value() const { return m_value; }

private:
    explicit GatewayPush(Value value)
        : m_value(std::move(value))
    {
    }
    Value m_value;
};

} // namespace vantrel
