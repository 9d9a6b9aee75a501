#pragma once

#include "DnsBrowserState.h"

#include <QList>

namespace vantrel::GatewayDiscoveryStatusText {

// The one-line status under the list of found gateways.
QString make(const QList<DnsBrowserState> &states, bool hasBrowsers);
// False once a browser failed: nothing searches any more until discovery starts again.
bool isSearching(const QList<DnsBrowserState> &states);
inline const QString daemonMissingText
    = QStringLiteral("Nearby discovery needs the Avahi daemon (avahi-daemon), which is not running.");

} // namespace vantrel::GatewayDiscoveryStatusText
