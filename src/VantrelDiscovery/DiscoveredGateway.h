#pragma once
// One discovered gateway, whatever found it (DNS-SD browsing, wide-area DNS-SD, tailnet
// probing), and the rules every source shares: reading TXT keys, cleaning display names,
// recognising a gateway that runs on this machine, and forming an SSH target.
//
// Values only; everything here is free of side effects except the two local-identity builders.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

namespace vantrel {

struct DiscoveredGateway
{
    QString displayName;
    std::optional<QString> serviceHost; // absent until resolution succeeds
    std::optional<qint64> servicePort;
    std::optional<QString> lanHost;
    std::optional<QString> tailnetDns;
    qint64 sshPort = 22;
    std::optional<qint64> gatewayPort;
    std::optional<QString> cliPath;
    QString stableID; // the identity across refreshes
    QString debugID;
    bool isLocal = false;

    const QString &id() const { return stableID; }
    friend bool operator==(const DiscoveredGateway &, const DiscoveredGateway &) = default;
};

// The typed reading of a gateway's TXT record.
struct GatewayTXT
{
    std::optional<QString> lanHost;
    std::optional<QString> tailnetDns;
    qint64 sshPort = 22;
    std::optional<qint64> gatewayPort;
    std::optional<QString> cliPath;

    friend bool operator==(const GatewayTXT &, const GatewayTXT &) = default;
};

// The names under which this machine may appear in announcements.
struct LocalIdentity
{
    QSet<QString> hostTokens;
    QSet<QString> displayTokens;

    friend bool operator==(const LocalIdentity &, const LocalIdentity &) = default;
};

// What one successful service resolution gives.
struct ResolvedGatewayService
{
    QMap<QString, QString> txt;
    std::optional<QString> host;
    std::optional<qint64> port;

    friend bool operator==(const ResolvedGatewayService &, const ResolvedGatewayService &) = default;
};

namespace GatewayRecords {

// The TXT keys gateways announce.
inline const QString txtLanHost = QStringLiteral("lanHost");
inline const QString txtTailnetDns = QStringLiteral("tailnetDns");
inline const QString txtSshPort = QStringLiteral("sshPort");
inline const QString txtGatewayPort = QStringLiteral("gatewayPort");
inline const QString txtCliPath = QStringLiteral("cliPath");
inline const QString txtDisplayName = QStringLiteral("displayName");

GatewayTXT parseGatewayTXT(const QMap<QString, QString> &txt);
// A decimal integer with an optional sign, trimmed; none for anything else or an overflow.
std::optional<qint64> parseDecimal(const QString &text);

bool isLocalGateway(const std::optional<QString> &lanHost, const std::optional<QString> &tailnetDns,
    const std::optional<QString> &displayName, const std::optional<QString> &serviceName, const LocalIdentity &local);

// user@host, with ":port" unless the port is 22. Nothing is trimmed or checked here.
QString buildSSHTarget(const QString &user, const QString &host, qint64 port);

QString prettifyInstanceName(const QString &name);
QString prettifyServiceName(const QString &name);
std::optional<QString> normalizeHostToken(const std::optional<QString> &value);
std::optional<QString> normalizeDisplayToken(const std::optional<QString> &value);

// The display name of a browsed gateway: the TXT "displayName" cleaned when that leaves
// something, else the prettified, escape-decoded service instance name.
QString bonjourDisplayName(const QMap<QString, QString> &txt, const QString &decodedServiceName);

// This machine's names: the quick form reads the host name only; the full form also reads the
// user-facing ("pretty") host name, which may touch files.
LocalIdentity buildLocalIdentityFast(const std::optional<QString> &displayName);
LocalIdentity buildLocalIdentitySlow(const std::optional<QString> &displayName);

// TXT pairs sorted by key, "key=value" joined by blanks (for the log).
QString formatTXT(const QMap<QString, QString> &txt);

// Sorted by display name, ignoring case, stable.
void sortByDisplayName(QList<DiscoveredGateway> &gateways);

} // namespace GatewayRecords
} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::DiscoveredGateway)
