#include "Vantrel/Connection/LocalGatewayControl.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::LocalGatewayControl {

namespace {

class NoLocalGateway : public LocalGatewayControlling
{
public:
    void setActive(bool) override { }
    void stop() override { }
};

} // namespace

LocalGatewayControlling &shared()
{
    static NoLocalGateway none;
    return SharedInstance<LocalGatewayControlling>::getOr(none);
}

} // namespace vantrel::LocalGatewayControl
