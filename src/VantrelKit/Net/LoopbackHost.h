#pragma once
// Where a host is, judged by its text alone (never through DNS): loopback, local network,
// and the four-part IPv4 reading both tests share.

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace vantrel::LoopbackHost {

// "localhost", the unspecified addresses, 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses.
bool isLoopbackHost(const QString &host);
inline bool isLoopback(const QString &host)
{
    return isLoopbackHost(host);
}
// Loopback, ".local" names, tailnet names, single-label names and private IPv4 ranges.
bool isLocalNetworkHost(const QString &host);
// Whether a request to the address may carry a secret (a token, an API key): https to any host,
// or plain http to "localhost" or a loopback address. An address without a host never may.
bool mayCarrySecret(const QUrl &url);
// Exactly four decimal parts of 0 to 255 each; the text is not trimmed.
std::optional<std::array<quint8, 4>> parseIPv4(const QString &host);

} // namespace vantrel::LoopbackHost
