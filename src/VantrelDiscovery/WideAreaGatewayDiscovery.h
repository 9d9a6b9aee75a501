#pragma once
// Gateways published as DNS-SD services in a unicast DNS domain (VANTREL_WIDE_AREA_DOMAIN).
// The name server is searched for among the tailnet addresses of this device and its peers
// (from the Tailscale tool's status) by asking each for the service's PTR records; the first
// that answers is then asked for the PTR, SRV and TXT records. Every query runs dig with short
// output. Nothing is reported: every failure gives fewer results.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

struct WideAreaGatewayBeacon
{
    QString instanceName;
    QString displayName;
    QString host;
    qint64 port = 0;
    std::optional<QString> lanHost;
    std::optional<QString> tailnetDns;
    std::optional<qint64> gatewayPort;
    std::optional<qint64> sshPort;
    std::optional<QString> cliPath;

    friend bool operator==(const WideAreaGatewayBeacon &, const WideAreaGatewayBeacon &) = default;
};

namespace WideAreaGatewayDiscovery {

struct DiscoveryContext
{
    std::function<QCoro::Task<std::optional<QString>>()> tailscaleStatus;
    // dig with these arguments and this limit (seconds): its trimmed standard output, or none.
    std::function<QCoro::Task<std::optional<QString>>(QStringList arguments, double timeoutSeconds)> dig;
    std::function<std::optional<QString>()> domain; // unset: VantrelBonjour's wide-area domain
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

inline constexpr int maxNameServers = 40;
inline constexpr int maxSearchWorkers = 6;
inline constexpr double digLimitSeconds = 0.2;

QCoro::Task<QList<WideAreaGatewayBeacon>> discover(double timeoutSeconds, DiscoveryContext context);

// The six arguments of every dig run.
QStringList digArguments(const QString &server, const QString &name, const QString &type);
// Whether a name from an answer may be handed to dig: not empty, no leading "-" or "+", no
// blanks or control characters.
bool isSafeQueryName(const QString &name);

QStringList collectTailnetIPv4s(const std::optional<QString> &statusJson);
bool isTailnetIPv4(const QString &address);
QStringList splitLines(const QString &text);
struct SrvRecord
{
    QString host;
    qint64 port = 0;
    friend bool operator==(const SrvRecord &, const SrvRecord &) = default;
};
std::optional<SrvRecord> parseSrv(const QString &output);
QStringList parseTxtTokens(const QString &output);
QMap<QString, QString> mapTxt(const QStringList &tokens);
QString decodeDnsSdEscapes(const QString &text);
std::optional<qint64> parseInt(const std::optional<QString> &text);

} // namespace WideAreaGatewayDiscovery
} // namespace vantrel
