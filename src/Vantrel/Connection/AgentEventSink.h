#pragma once
// Where the control channel hands every decoded "agent" event: the agent event store of the
// activity views. Until that store installs itself with setShared(), events are dropped.

#include "Vantrel/Connection/ControlAgentEvent.h"

#include <memory>

namespace vantrel {

class AgentEventSink
{
public:
    virtual ~AgentEventSink() = default;
    virtual void append(const ControlAgentEvent &event) = 0;

    static AgentEventSink &shared();
    static void setShared(std::shared_ptr<AgentEventSink> sink);
};

} // namespace vantrel
