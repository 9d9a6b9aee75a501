#pragma once
// A connection to the in-process development gateway for live shots, with nothing else of the
// app wired (no tunnels, no local gateway, unconfigured mode).

#include "Vantrel/Connection/GatewayConnection.h"

#include <QUrl>

#include <memory>

namespace vantrel::viewshots {

std::unique_ptr<GatewayConnection> devGatewayConnection(const QUrl &url, const QString &token);

} // namespace vantrel::viewshots
