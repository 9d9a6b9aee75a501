#pragma once

#include "VantrelKit/Platform/DnsServiceBrowser.h"

#include <functional>
#include <memory>

namespace vantrel::GatewayDiscoveryBrowserSupport {

using BrowserFactory = std::function<std::unique_ptr<DnsServiceBrowser>()>;

// The system's browser (Avahi).
std::unique_ptr<DnsServiceBrowser> makeSystemBrowser();

// Starts a browser for the type in the domain. Each state change and each change of the
// results (always the whole current set) reaches the callbacks later on the main thread,
// never from inside the browser's own call. The browser is named "<prefix>.<domain>".
// Cancelling it is the caller's business.
std::unique_ptr<DnsServiceBrowser> makeBrowser(const QString &serviceType, const QString &domain,
    const QString &queueLabelPrefix, std::function<void(const DnsBrowserState &)> onState,
    std::function<void(const QList<GatewayEndpoint> &)> onResults, const BrowserFactory &factory = makeSystemBrowser);

} // namespace vantrel::GatewayDiscoveryBrowserSupport
