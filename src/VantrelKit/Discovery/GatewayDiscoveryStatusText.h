#pragma once

#include "DnsBrowserState.h"

#include <QList>

namespace vantrel::GatewayDiscoveryStatusText {

// The one-line status under the list of found gateways.
QString make(const QList<DnsBrowserState> &states, bool hasBrowsers);

} // namespace vantrel::GatewayDiscoveryStatusText
