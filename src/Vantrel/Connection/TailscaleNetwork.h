#pragma once
// This machine's address on a tailnet, read from the network interfaces.

#include <QString>

#include <optional>

class QHostAddress;

namespace vantrel::TailscaleNetwork {

// The first IPv4 address of a network interface inside 100.64.0.0/10, or none.
std::optional<QString> detectTailnetIPv4();
// The same, read again only after the kernel reported a change of the network addresses (the
// endpoint is resolved about once a second, and each reading asks the kernel for every
// interface). Off the main thread, or without the kernel's notices, it reads each time.
std::optional<QString> currentTailnetIPv4();

// Whether a host is a tailnet address (100.64.0.0/10 or fd7a:115c:a1e0::/48) or a
// MagicDNS name (ending in ".ts.net").
bool isTailnetHost(const QString &host);

} // namespace vantrel::TailscaleNetwork
