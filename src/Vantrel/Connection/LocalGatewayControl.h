#pragma once
// The local gateway's process manager as the connection side sees it. The real manager is
// installed as SharedInstance<LocalGatewayControlling>; until then one that does nothing stands in.

#include <memory>

namespace vantrel {

class LocalGatewayControlling
{
public:
    virtual ~LocalGatewayControlling() = default;
    // Wants the local gateway running (true) or not; returns at once, starting in the background.
    virtual void setActive(bool active) = 0;
    // Stops the local gateway and forgets that it was wanted.
    virtual void stop() = 0;
};

namespace LocalGatewayControl {
LocalGatewayControlling &shared();
} // namespace LocalGatewayControl

} // namespace vantrel
