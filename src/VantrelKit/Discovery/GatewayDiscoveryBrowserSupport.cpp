#include "GatewayDiscoveryBrowserSupport.h"

#include "VantrelKit/Platform/AvahiDnsServiceBrowser.h"

namespace vantrel::GatewayDiscoveryBrowserSupport {

std::unique_ptr<DnsServiceBrowser> makeSystemBrowser()
{
    return std::make_unique<AvahiDnsServiceBrowser>();
}

std::unique_ptr<DnsServiceBrowser> makeBrowser(const QString &serviceType, const QString &domain,
    const QString &queueLabelPrefix, std::function<void(const DnsBrowserState &)> onState,
    std::function<void(const QList<GatewayEndpoint> &)> onResults, const BrowserFactory &factory)
{
    auto browser = factory();
    browser->setObjectName(queueLabelPrefix + QLatin1Char('.') + domain);
    QObject::connect(
        browser.get(), &DnsServiceBrowser::stateChanged, browser.get(),
        [onState = std::move(onState)](const DnsBrowserState &state) { onState(state); }, Qt::QueuedConnection);
    QObject::connect(
        browser.get(), &DnsServiceBrowser::resultsChanged, browser.get(),
        [onResults = std::move(onResults)](const QList<GatewayEndpoint> &results) { onResults(results); },
        Qt::QueuedConnection);
    browser->start(serviceType, domain);
    return browser;
}

} // namespace vantrel::GatewayDiscoveryBrowserSupport
