#include "GatewayDiscoveryModel.h"

#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Discovery/BonjourEscapes.h"
#include "VantrelKit/Discovery/BonjourServiceResolverSupport.h"
#include "VantrelKit/Discovery/GatewayDiscoveryStatusText.h"
#include "VantrelKit/Discovery/GatewayEndpointID.h"
#include "VantrelKit/Discovery/VantrelBonjour.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/AvahiDnsServiceResolver.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vantrel {

namespace {

const QString queueLabelPrefix = QStringLiteral("com.zelcor.vantrel.gateway-discovery");

Logger discoveryLogger()
{
    return Logger::make(QStringLiteral("gateway-discovery"));
}

// Deleting a browser or resolver from inside one of its own queued callbacks is not safe:
// hand it to the event loop instead.
template<typename T> void retire(std::unique_ptr<T> object)
{
    if (object)
        object.release()->deleteLater();
}

} // namespace

GatewayDiscoveryModel::GatewayDiscoveryModel(GatewayDiscoveryOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_localIdentity = GatewayRecords::buildLocalIdentityFast(m_options.localDisplayName);
    refreshLocalIdentity();
}

GatewayDiscoveryModel::~GatewayDiscoveryModel()
{
    ++m_generation;
    if (m_fallbackToken)
        m_fallbackToken->cancel();
    for (auto &[id, resolver] : m_pendingResolvers)
        resolver->cancel();
    for (auto &[domain, browser] : m_browsers)
        browser->cancel();
}

std::chrono::steady_clock::time_point GatewayDiscoveryModel::now() const
{
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

std::optional<QString> GatewayDiscoveryModel::wideAreaDomain() const
{
    return m_options.wideAreaDomain ? m_options.wideAreaDomain() : VantrelBonjour::wideAreaGatewayServiceDomain();
}

void GatewayDiscoveryModel::setGateways(QList<DiscoveredGateway> gateways)
{
    if (gateways == m_gateways)
        return;
    m_gateways = std::move(gateways);
    Q_EMIT gatewaysChanged();
}

void GatewayDiscoveryModel::setStatusText(const QString &text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void GatewayDiscoveryModel::refreshLocalIdentity()
{
    auto builder = m_options.slowLocalIdentity ? m_options.slowLocalIdentity : GatewayRecords::buildLocalIdentitySlow;
    auto run
        = [](QPointer<GatewayDiscoveryModel> self, std::function<LocalIdentity(const std::optional<QString> &)> build,
              std::optional<QString> displayName, LocalIdentity quick) -> QCoro::Task<void> {
        QFuture<LocalIdentity> future = QtConcurrent::run([build, displayName] { return build(displayName); });
        const LocalIdentity slow = co_await future;
        if (!self)
            co_return;
        LocalIdentity merged = quick;
        merged.hostTokens.unite(slow.hostTokens);
        merged.displayTokens.unite(slow.displayTokens);
        if (merged == self->m_localIdentity)
            co_return;
        self->m_localIdentity = merged;
        self->recomputeGateways();
    };
    runDetached(run(this, builder, m_options.localDisplayName, m_localIdentity),
        QStringLiteral("Discovery: work out this machine's names"));
}

void GatewayDiscoveryModel::start()
{
    if (!m_browsers.empty())
        return;
    const quint64 generation = ++m_generation;
    m_domains = { VantrelBonjour::gatewayServiceDomain };
    if (const auto wide = wideAreaDomain())
        m_domains.append(*wide);
    const QPointer<GatewayDiscoveryModel> self(this);
    for (const QString &domain : std::as_const(m_domains)) {
        auto onState = [self, generation, domain](const DnsBrowserState &state) {
            if (!self || self->m_generation != generation)
                return;
            self->m_statesByDomain.insert(domain, state);
            self->updateStatusText();
        };
        auto onResults = [self, generation, domain](const QList<GatewayEndpoint> &results) {
            if (!self || self->m_generation != generation)
                return;
            self->m_resultsByDomain.insert(domain, results);
            self->updateGateways(domain);
            self->recomputeGateways();
        };
        m_browsers[domain] = GatewayDiscoveryBrowserSupport::makeBrowser(VantrelBonjour::gatewayServiceType, domain,
            queueLabelPrefix, std::move(onState), std::move(onResults), m_options.browserFactory);
    }
    if (!m_options.runFallbackSearches)
        return;
    m_fallbackToken = CancellationToken();
    if (const auto domain = wideAreaDomain(); domain && m_options.searches.wideArea)
        runDetached(runWideAreaFallback(generation, *m_fallbackToken, *domain),
            QStringLiteral("Discovery: wide-area fallback"));
    if (m_options.searches.tailscaleServe)
        runDetached(runTailscaleServeFallback(generation, *m_fallbackToken),
            QStringLiteral("Discovery: Tailscale Serve fallback"));
}

void GatewayDiscoveryModel::stop()
{
    ++m_generation;
    for (auto &[domain, browser] : m_browsers) {
        browser->cancel();
        retire(std::move(browser));
    }
    m_browsers.clear();
    m_resultsByDomain.clear();
    m_gatewaysByDomain.clear();
    m_statesByDomain.clear();
    m_resolvedServiceByID.clear();
    for (auto &[id, resolver] : m_pendingResolvers) {
        resolver->cancel();
        retire(std::move(resolver));
    }
    m_pendingResolvers.clear();
    m_lastFailureByID.clear();
    m_retryScheduled = false;
    if (m_fallbackToken)
        m_fallbackToken->cancel();
    m_fallbackToken.reset();
    m_wideAreaFallbackGateways.clear();
    m_tailscaleServeFallbackGateways.clear();
    setGateways({});
    m_searching = false;
    setStatusText(QStringLiteral("Stopped"));
}

void GatewayDiscoveryModel::updateStatusText()
{
    QList<DnsBrowserState> states;
    for (const QString &domain : std::as_const(m_domains)) {
        if (const auto it = m_statesByDomain.constFind(domain); it != m_statesByDomain.constEnd())
            states.append(*it);
    }
    m_searching = !m_browsers.empty() && GatewayDiscoveryStatusText::isSearching(states);
    setStatusText(GatewayDiscoveryStatusText::make(states, !m_browsers.empty()));
}

void GatewayDiscoveryModel::updateGateways(const QString &domain)
{
    const auto results = m_resultsByDomain.constFind(domain);
    if (results == m_resultsByDomain.constEnd()) {
        m_gatewaysByDomain.insert(domain, {});
        return;
    }
    QList<DiscoveredGateway> records;
    QSet<QString> seen;
    for (const GatewayEndpoint &endpoint : *results) {
        if (endpoint.kind != GatewayEndpoint::Kind::service)
            continue;
        const QString stableID = GatewayEndpointID::stableID(endpoint);
        // The daemon reports one service once per interface and protocol: one row each.
        if (seen.contains(stableID))
            continue;
        seen.insert(stableID);
        const QString decodedName = BonjourEscapes::decode(endpoint.name);
        const auto resolved = m_resolvedServiceByID.constFind(stableID);
        const bool isResolved = resolved != m_resolvedServiceByID.constEnd();
        // Browse results carry no TXT here: it comes with the resolution.
        const QMap<QString, QString> txt = isResolved ? resolved->txt : QMap<QString, QString> {};
        const QString displayName = GatewayRecords::bonjourDisplayName(txt, decodedName);
        const GatewayTXT parsed = GatewayRecords::parseGatewayTXT(txt);
        if (!isResolved)
            ensureServiceResolution(stableID, endpoint);
        DiscoveredGateway gateway;
        gateway.displayName = displayName;
        if (isResolved) {
            gateway.serviceHost = resolved->host;
            gateway.servicePort = resolved->port;
        }
        gateway.lanHost = parsed.lanHost;
        gateway.tailnetDns = parsed.tailnetDns;
        gateway.sshPort = parsed.sshPort;
        gateway.gatewayPort = parsed.gatewayPort;
        gateway.cliPath = parsed.cliPath;
        gateway.stableID = stableID;
        gateway.debugID = GatewayEndpointID::prettyDescription(endpoint);
        gateway.isLocal = GatewayRecords::isLocalGateway(
            parsed.lanHost, parsed.tailnetDns, displayName, decodedName, m_localIdentity);
        records.append(gateway);
    }
    GatewayRecords::sortByDisplayName(records);
    m_gatewaysByDomain.insert(domain, records);
    if (domain == wideAreaDomain() && hasUsableWideAreaResults())
        m_wideAreaFallbackGateways.clear();
}

void GatewayDiscoveryModel::updateGatewaysForAllDomains()
{
    for (const QString &domain : std::as_const(m_domains)) {
        if (m_resultsByDomain.contains(domain))
            updateGateways(domain);
    }
}

void GatewayDiscoveryModel::ensureServiceResolution(const QString &stableID, const GatewayEndpoint &endpoint)
{
    if (m_resolvedServiceByID.contains(stableID) || m_pendingResolvers.count(stableID))
        return;
    const quint64 generation = m_generation;
    if (const auto failed = m_lastFailureByID.constFind(stableID); failed != m_lastFailureByID.constEnd()) {
        const auto due = *failed + m_options.resolveRetryInterval;
        const auto current = now();
        if (current < due) {
            // Tried again once the interval has passed, by one re-mapping of every domain.
            if (!m_retryScheduled) {
                m_retryScheduled = true;
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - current)
                    + std::chrono::milliseconds(1);
                QTimer::singleShot(wait, this, [this, generation] {
                    if (m_generation != generation)
                        return;
                    m_retryScheduled = false;
                    updateGatewaysForAllDomains();
                    recomputeGateways();
                });
            }
            return;
        }
    }
    std::unique_ptr<DnsServiceResolver> resolver
        = m_options.resolverFactory ? m_options.resolverFactory() : std::make_unique<AvahiDnsServiceResolver>();
    DnsServiceResolver *raw = resolver.get();
    auto finish = [this, generation, stableID](std::optional<ResolvedDnsService> service) {
        if (m_generation != generation)
            return;
        if (auto it = m_pendingResolvers.find(stableID); it != m_pendingResolvers.end()) {
            retire(std::move(it->second));
            m_pendingResolvers.erase(it);
        }
        if (!service) {
            m_lastFailureByID.insert(stableID, now());
            discoveryLogger().debug(
                QStringLiteral("discovery: resolve failed"), { { QStringLiteral("id"), stableID } });
            // Asks again after the interval (the mapping sees the failure and waits for it).
            updateGatewaysForAllDomains();
            return;
        }
        m_lastFailureByID.remove(stableID);
        ResolvedGatewayService resolved;
        resolved.txt = service->txt;
        resolved.host = BonjourServiceResolverSupport::normalizeHost(service->host);
        if (service->port >= 1)
            resolved.port = service->port;
        if (!resolved.txt.isEmpty())
            discoveryLogger().debug(QStringLiteral("discovery: resolved TXT"),
                { { QStringLiteral("id"), stableID },
                    { QStringLiteral("txt"), GatewayRecords::formatTXT(resolved.txt) } });
        m_resolvedServiceByID.insert(stableID, resolved);
        updateGatewaysForAllDomains();
        recomputeGateways();
    };
    connect(
        raw, &DnsServiceResolver::resolved, this, [finish](const ResolvedDnsService &service) { finish(service); },
        Qt::QueuedConnection);
    connect(
        raw, &DnsServiceResolver::failed, this, [finish](const QString &) { finish(std::nullopt); },
        Qt::QueuedConnection);
    m_pendingResolvers[stableID] = std::move(resolver);
    BonjourServiceResolverSupport::start(*raw, endpoint, m_options.resolveTimeoutSeconds);
}

QList<DiscoveredGateway> GatewayDiscoveryModel::sortedDeduped(const QList<DiscoveredGateway> &gateways)
{
    QList<DiscoveredGateway> kept;
    QSet<QString> seen;
    for (const DiscoveredGateway &gateway : gateways) {
        QString key;
        const QString host = gateway.serviceHost ? gateway.serviceHost->trimmed().toLower() : QString();
        if (!host.isEmpty() && gateway.servicePort && *gateway.servicePort > 0)
            key = QStringLiteral("endpoint|") + host + QLatin1Char(':') + QString::number(*gateway.servicePort);
        else
            key = QStringLiteral("stable|") + gateway.stableID;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(gateway);
    }
    GatewayRecords::sortByDisplayName(kept);
    return kept;
}

void GatewayDiscoveryModel::recomputeGateways()
{
    QList<DiscoveredGateway> primary;
    for (const QString &domain : std::as_const(m_domains))
        primary.append(m_gatewaysByDomain.value(domain));
    QList<DiscoveredGateway> result = sortedDeduped(primary);
    const QList<DiscoveredGateway> fallback = m_wideAreaFallbackGateways + m_tailscaleServeFallbackGateways;
    if (!fallback.isEmpty())
        result = sortedDeduped(result + fallback);
    if (m_options.filterLocalGateways)
        result.removeIf([](const DiscoveredGateway &gateway) { return gateway.isLocal; });
    setGateways(std::move(result));
}

bool GatewayDiscoveryModel::hasUsableWideAreaResults() const
{
    const auto domain = wideAreaDomain();
    if (!domain)
        return false;
    const QList<DiscoveredGateway> list = m_gatewaysByDomain.value(*domain);
    if (list.isEmpty())
        return false;
    return !m_options.filterLocalGateways
        || std::any_of(list.cbegin(), list.cend(), [](const auto &gateway) { return !gateway.isLocal; });
}

std::chrono::milliseconds GatewayDiscoveryModel::wideAreaBackoff(int misses)
{
    return std::chrono::milliseconds(qint64(std::min(0.6 + 0.7 * misses, 8.0) * 1000 + 0.5));
}

std::chrono::milliseconds GatewayDiscoveryModel::tailscaleServeBackoff(int misses)
{
    return std::chrono::milliseconds(qint64(std::min(0.8 + 0.8 * misses, 8.0) * 1000 + 0.5));
}

QList<DiscoveredGateway> GatewayDiscoveryModel::mapWideAreaBeacons(
    const QList<WideAreaGatewayBeacon> &beacons, const QString &domain) const
{
    QList<DiscoveredGateway> records;
    for (const WideAreaGatewayBeacon &beacon : beacons) {
        DiscoveredGateway gateway;
        gateway.displayName = beacon.displayName;
        gateway.serviceHost = beacon.host;
        gateway.servicePort = beacon.port;
        gateway.lanHost = beacon.lanHost;
        gateway.tailnetDns = beacon.tailnetDns;
        gateway.sshPort = beacon.sshPort.value_or(22);
        gateway.gatewayPort = beacon.gatewayPort;
        gateway.cliPath = beacon.cliPath;
        gateway.stableID = QStringLiteral("wide-area|") + domain + QLatin1Char('|') + beacon.instanceName;
        gateway.debugID
            = beacon.instanceName + QLatin1Char('@') + beacon.host + QLatin1Char(':') + QString::number(beacon.port);
        gateway.isLocal = GatewayRecords::isLocalGateway(
            beacon.lanHost, beacon.tailnetDns, beacon.displayName, beacon.instanceName, m_localIdentity);
        records.append(gateway);
    }
    return records;
}

QList<DiscoveredGateway> GatewayDiscoveryModel::mapTailscaleServeBeacons(
    const QList<TailscaleServeGatewayBeacon> &beacons) const
{
    QList<DiscoveredGateway> records;
    for (const TailscaleServeGatewayBeacon &beacon : beacons) {
        DiscoveredGateway gateway;
        gateway.displayName = beacon.displayName;
        gateway.serviceHost = beacon.host;
        gateway.servicePort = beacon.port;
        gateway.tailnetDns = beacon.tailnetDns;
        gateway.sshPort = 22;
        gateway.gatewayPort = beacon.port;
        gateway.stableID = QStringLiteral("tailscale-serve|") + beacon.tailnetDns.toLower();
        gateway.debugID = beacon.host + QLatin1Char(':') + QString::number(beacon.port);
        gateway.isLocal = GatewayRecords::isLocalGateway(
            std::nullopt, beacon.tailnetDns, beacon.displayName, std::nullopt, m_localIdentity);
        records.append(gateway);
    }
    return records;
}

QCoro::Task<void> GatewayDiscoveryModel::runWideAreaFallback(
    quint64 generation, CancellationToken token, QString domain)
{
    const QPointer<GatewayDiscoveryModel> self(this);
    const auto started = now();
    auto sleep = m_options.sleep ? m_options.sleep : [](std::chrono::milliseconds d, CancellationToken t) {
        return AsyncRace::sleep(d, std::move(t));
    };
    auto search = m_options.searches.wideArea;
    for (int misses = 0;;) {
        if (!self || m_generation != generation || token.isCancelled())
            co_return;
        if (std::chrono::duration<double>(now() - started).count() >= fallbackWindowSeconds)
            co_return;
        if (hasUsableWideAreaResults())
            co_return;
        const QList<WideAreaGatewayBeacon> beacons = co_await search(2.0);
        if (!self || m_generation != generation)
            co_return;
        if (!beacons.isEmpty()) {
            m_wideAreaFallbackGateways = mapWideAreaBeacons(beacons, domain);
            recomputeGateways();
            co_return;
        }
        ++misses;
        const auto wait = wideAreaBackoff(misses);
        co_await sleep(wait, token);
    }
}

QCoro::Task<void> GatewayDiscoveryModel::runTailscaleServeFallback(quint64 generation, CancellationToken token)
{
    const QPointer<GatewayDiscoveryModel> self(this);
    const auto started = now();
    auto sleep = m_options.sleep ? m_options.sleep : [](std::chrono::milliseconds d, CancellationToken t) {
        return AsyncRace::sleep(d, std::move(t));
    };
    auto search = m_options.searches.tailscaleServe;
    for (int misses = 0;;) {
        if (!self || m_generation != generation || token.isCancelled())
            co_return;
        if (std::chrono::duration<double>(now() - started).count() >= fallbackWindowSeconds)
            co_return;
        if (!m_tailscaleServeFallbackGateways.isEmpty())
            co_return;
        const QList<TailscaleServeGatewayBeacon> beacons = co_await search(2.4);
        if (!self || m_generation != generation)
            co_return;
        if (!beacons.isEmpty()) {
            m_tailscaleServeFallbackGateways = mapTailscaleServeBeacons(beacons);
            recomputeGateways();
            co_return;
        }
        ++misses;
        const auto wait = tailscaleServeBackoff(misses);
        co_await sleep(wait, token);
    }
}

void GatewayDiscoveryModel::refreshWideAreaFallbackNow(double timeoutSeconds)
{
    const auto domain = wideAreaDomain();
    if (!domain || !m_options.searches.wideArea)
        return;
    runDetached(refreshWideArea(m_generation, timeoutSeconds, *domain),
        QStringLiteral("Discovery: refresh wide-area gateways"));
}

void GatewayDiscoveryModel::refreshTailscaleServeFallbackNow(double timeoutSeconds)
{
    if (!m_options.searches.tailscaleServe)
        return;
    runDetached(refreshTailscaleServe(m_generation, timeoutSeconds),
        QStringLiteral("Discovery: refresh Tailscale Serve gateways"));
}

void GatewayDiscoveryModel::refreshRemoteFallbackNow(double timeoutSeconds)
{
    refreshWideAreaFallbackNow(timeoutSeconds);
    refreshTailscaleServeFallbackNow(timeoutSeconds);
}

// A refresh that ends after stop() (or after a restart) is dropped with its run.
QCoro::Task<void> GatewayDiscoveryModel::refreshWideArea(quint64 generation, double timeoutSeconds, QString domain)
{
    const QPointer<GatewayDiscoveryModel> self(this);
    auto search = m_options.searches.wideArea;
    const QList<WideAreaGatewayBeacon> beacons = co_await search(timeoutSeconds);
    if (!self || m_generation != generation)
        co_return;
    m_wideAreaFallbackGateways = mapWideAreaBeacons(beacons, domain);
    recomputeGateways();
}

QCoro::Task<void> GatewayDiscoveryModel::refreshTailscaleServe(quint64 generation, double timeoutSeconds)
{
    const QPointer<GatewayDiscoveryModel> self(this);
    auto search = m_options.searches.tailscaleServe;
    const QList<TailscaleServeGatewayBeacon> beacons = co_await search(timeoutSeconds);
    if (!self || m_generation != generation)
        co_return;
    m_tailscaleServeFallbackGateways = mapTailscaleServeBeacons(beacons);
    recomputeGateways();
}

} // namespace vantrel
