#pragma once
// The one object through which the app finds gateways. A screen creates one, calls start(),
// shows `gateways` and `statusText`, and calls stop() when it goes away.
//
// DNS-SD browsing runs in every configured domain at once; each service is resolved once for
// its host, port and TXT record (a failed resolution is tried again at most every 2 s). Two
// fallback searches over the tailnet (wide-area DNS-SD through a tailnet name server, and
// probing peers published by Tailscale serve) run for at most 35 s after start(), when the
// owner switches them on. Every source change recomputes one merged, de-duplicated, sorted
// list. Each run has a generation number: results, retries and callbacks of an earlier run
// are dropped, so after stop() the list stays empty.
//
// Main thread only.

#include "DiscoveredGateway.h"
#include "TailscaleServeGatewayDiscovery.h"
#include "WideAreaGatewayDiscovery.h"

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Discovery/GatewayDiscoveryBrowserSupport.h"
#include "VantrelKit/Platform/DnsServiceResolver.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

// The fallback searches' one pass each; the app binds the live ones (dig, the Tailscale tool,
// secure WebSockets). Unset: that search never runs.
struct GatewayDiscoverySearches
{
    std::function<QCoro::Task<QList<WideAreaGatewayBeacon>>(double timeoutSeconds)> wideArea;
    std::function<QCoro::Task<QList<TailscaleServeGatewayBeacon>>(double timeoutSeconds)> tailscaleServe;
};

struct GatewayDiscoveryOptions
{
    std::optional<QString> localDisplayName;
    bool filterLocalGateways = false;
    GatewayDiscoveryBrowserSupport::BrowserFactory browserFactory = GatewayDiscoveryBrowserSupport::makeSystemBrowser;
    std::function<std::unique_ptr<DnsServiceResolver>()> resolverFactory; // unset: Avahi
    GatewayDiscoverySearches searches;
    // The explicit switch for the scheduled fallback loops after start(); the on-demand
    // refreshes run whenever asked.
    bool runFallbackSearches = false;
    std::function<std::optional<QString>()> wideAreaDomain; // unset: VANTREL_WIDE_AREA_DOMAIN
    std::function<std::chrono::steady_clock::time_point()> clock; // unset: the steady clock
    // A cancellable wait; true when it ran to its end. Unset: a timer.
    std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)> sleep;
    std::function<LocalIdentity(const std::optional<QString> &displayName)> slowLocalIdentity;
    std::chrono::milliseconds resolveRetryInterval { 2000 };
    double resolveTimeoutSeconds = 2.0;
};

class GatewayDiscoveryModel : public QObject
{
    Q_OBJECT
public:
    explicit GatewayDiscoveryModel(GatewayDiscoveryOptions options = {}, QObject *parent = nullptr);
    ~GatewayDiscoveryModel() override;

    const QList<DiscoveredGateway> &gateways() const { return m_gateways; }
    const QString &statusText() const { return m_statusText; }
    // True while the browsers run without a failure (a spinner may turn); told with statusTextChanged.
    bool isSearching() const { return m_searching; }

    void start();
    void stop();
    bool isBrowsing() const { return !m_browsers.empty(); }

    void refreshWideAreaFallbackNow(double timeoutSeconds);
    void refreshTailscaleServeFallbackNow(double timeoutSeconds);
    void refreshRemoteFallbackNow(double timeoutSeconds);

    // The waits between empty fallback passes: min(base + step × misses, 8 s).
    static std::chrono::milliseconds wideAreaBackoff(int misses);
    static std::chrono::milliseconds tailscaleServeBackoff(int misses);
    static constexpr double fallbackWindowSeconds = 35.0;
    static constexpr int maxListedGateways = 6;

    static QList<DiscoveredGateway> sortedDeduped(const QList<DiscoveredGateway> &gateways);
    QList<DiscoveredGateway> mapWideAreaBeacons(
        const QList<WideAreaGatewayBeacon> &beacons, const QString &domain) const;
    QList<DiscoveredGateway> mapTailscaleServeBeacons(const QList<TailscaleServeGatewayBeacon> &beacons) const;

    // For tests and diagnostics.
    quint64 generation() const { return m_generation; }
    int pendingResolutions() const { return int(m_pendingResolvers.size()); }

Q_SIGNALS:
    void gatewaysChanged();
    void statusTextChanged();

private:
    void setGateways(QList<DiscoveredGateway> gateways);
    void setStatusText(const QString &text);
    void updateStatusText();
    void updateGateways(const QString &domain);
    void updateGatewaysForAllDomains();
    void recomputeGateways();
    void ensureServiceResolution(const QString &stableID, const GatewayEndpoint &endpoint);
    void refreshLocalIdentity();
    bool hasUsableWideAreaResults() const;
    std::optional<QString> wideAreaDomain() const;
    std::chrono::steady_clock::time_point now() const;
    QCoro::Task<void> runWideAreaFallback(quint64 generation, CancellationToken token, QString domain);
    QCoro::Task<void> runTailscaleServeFallback(quint64 generation, CancellationToken token);
    QCoro::Task<void> refreshWideArea(quint64 generation, double timeoutSeconds, QString domain);
    QCoro::Task<void> refreshTailscaleServe(quint64 generation, double timeoutSeconds);

    GatewayDiscoveryOptions m_options;
    QList<DiscoveredGateway> m_gateways;
    QString m_statusText = QStringLiteral("Idle");
    bool m_searching = false;
    QStringList m_domains; // in browse order ("local." first)
    std::map<QString, std::unique_ptr<DnsServiceBrowser>> m_browsers;
    QHash<QString, QList<GatewayEndpoint>> m_resultsByDomain;
    QHash<QString, QList<DiscoveredGateway>> m_gatewaysByDomain;
    QHash<QString, DnsBrowserState> m_statesByDomain;
    LocalIdentity m_localIdentity;
    QHash<QString, ResolvedGatewayService> m_resolvedServiceByID;
    std::map<QString, std::unique_ptr<DnsServiceResolver>> m_pendingResolvers;
    QHash<QString, std::chrono::steady_clock::time_point> m_lastFailureByID;
    QList<DiscoveredGateway> m_wideAreaFallbackGateways;
    QList<DiscoveredGateway> m_tailscaleServeFallbackGateways;
    std::optional<CancellationToken> m_fallbackToken;
    bool m_retryScheduled = false;
    quint64 m_generation = 0;
};

} // namespace vantrel
