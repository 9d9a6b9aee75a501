#pragma once

#include "GatewayEndpoint.h"

namespace vantrel::GatewayEndpointID {

// "type|domain|name" for a service, with the name's escapes decoded and its white space
// collapsed, so one service seen on two interfaces has one identifier; the description for
// other endpoints.
QString stableID(const GatewayEndpoint &endpoint);
QString prettyDescription(const GatewayEndpoint &endpoint);
QString normalizeServiceNameForID(const QString &name);

} // namespace vantrel::GatewayEndpointID
