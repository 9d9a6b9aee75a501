#pragma once

#include "VantrelKit/Platform/DnsServiceResolver.h"

#include <optional>

namespace vantrel::BonjourServiceResolverSupport {

// Starts resolving; the outcome arrives through the resolver's signals, which belong to the
// caller.
void start(DnsServiceResolver &resolver, const GatewayEndpoint &service, double timeoutSeconds);
// Trimmed, without one final "."; nothing for a blank host.
std::optional<QString> normalizeHost(const std::optional<QString> &host);

} // namespace vantrel::BonjourServiceResolverSupport
