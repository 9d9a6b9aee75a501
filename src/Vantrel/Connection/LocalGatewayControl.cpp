#include "Vantrel/Connection/LocalGatewayControl.h"

namespace vantrel::LocalGatewayControl {

namespace {

class NoLocalGateway : public LocalGatewayControlling
{
public:
    void setActive(bool) override { }
    void stop() override { }
};

std::shared_ptr<LocalGatewayControlling> &slot()
{
    static std::shared_ptr<LocalGatewayControlling> manager = std::make_shared<NoLocalGateway>();
    return manager;
}

} // namespace

LocalGatewayControlling &shared()
{
    return *slot();
}

void setShared(std::shared_ptr<LocalGatewayControlling> manager)
{
    slot() = manager ? std::move(manager) : std::make_shared<NoLocalGateway>();
}

} // namespace vantrel::LocalGatewayControl
