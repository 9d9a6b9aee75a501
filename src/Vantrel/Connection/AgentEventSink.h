#pragma once
// Where the control channel hands every decoded "agent" event: the agent event store of the
// activity views. Until that store is installed as the shared instance, events are dropped.

#include "Vantrel/Connection/ControlAgentEvent.h"

#include <memory>

namespace vantrel {

class AgentEventSink
{
public:
    virtual ~AgentEventSink() = default;
    virtual void append(const ControlAgentEvent &event) = 0;

    static AgentEventSink &shared();
};

} // namespace vantrel
