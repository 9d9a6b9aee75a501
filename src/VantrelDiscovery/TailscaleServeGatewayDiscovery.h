#pragma once
// Gateways published on tailnet peers by Tailscale serve: the peers come from the Tailscale
// tool's status, and each is probed over a secure WebSocket for the gateway's connect
// challenge (never answered, so the probe never logs in). Every failure gives fewer results;
// nothing is reported.

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

struct TailscaleServeGatewayBeacon
{
    QString displayName;
    QString tailnetDns; // lower case, no final dot
    QString host; // equal to tailnetDns
    int port = 443;

    friend bool operator==(const TailscaleServeGatewayBeacon &, const TailscaleServeGatewayBeacon &) = default;
};

namespace TailscaleServeGatewayDiscovery {

struct DiscoveryContext
{
    // The status JSON text of `tailscale status --json`, or none.
    std::function<QCoro::Task<std::optional<QString>>()> tailscaleStatus;
    // Whether the host answers with a gateway's connect challenge within the limit (seconds).
    std::function<QCoro::Task<bool>(QString host, double timeoutSeconds)> probeHost;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// Where and how a probe connects; the defaults are the live ones (port 443, the system's trust
// store, default certificate checks).
struct ProbeOptions
{
    std::optional<quint16> port;
    QList<QSslCertificate> trustRoots; // empty: the system's
};

// At most this many peers are probed, at most this many at once.
inline constexpr int maxCandidates = 32;
inline constexpr int maxConcurrentProbes = 6;

QCoro::Task<QList<TailscaleServeGatewayBeacon>> discover(double timeoutSeconds, DiscoveryContext context);

struct Candidate
{
    QString dnsName;
    QString displayName;
    friend bool operator==(const Candidate &, const Candidate &) = default;
};
// The online peers other than this device, by normalised DNS name, first one wins, at most 32;
// none for a status that is not an object with a "Peer" object.
std::optional<QList<Candidate>> collectCandidates(const QString &statusJson);
std::optional<QString> normalizeDnsName(const std::optional<QString> &raw);
QString displayName(const std::optional<QString> &hostName, const QString &dnsName);

// The per-probe limit for a discovery budget.
double perProbeLimit(double timeoutSeconds);

QCoro::Task<bool> probeHostForGatewayChallenge(QString host, double timeoutSeconds, ProbeOptions options = {});
// Whether one received message is the gateway's "connect.challenge" event.
bool isConnectChallenge(const QByteArray &message);

} // namespace TailscaleServeGatewayDiscovery
} // namespace vantrel
