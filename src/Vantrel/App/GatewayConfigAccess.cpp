#include "GatewayConfigAccess.h"

namespace vantrel {

std::shared_ptr<GatewayConfigAccess> GatewayConfigAccess::file()
{
    return nullptr;
}

} // namespace vantrel
