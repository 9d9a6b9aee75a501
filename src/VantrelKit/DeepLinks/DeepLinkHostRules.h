#pragma once
// The loopback test the link readers need: a plain (non-TLS) WebSocket is accepted only to a
// loopback host. Judged by the text alone, never through DNS.

#include <QString>

namespace vantrel::DeepLinkHostRules {

// Trims, lower-cases, strips surrounding brackets, one final dot and an IPv6 zone index;
// then "localhost", "0.0.0.0", "::", 127.0.0.0/8, ::1 and IPv4-mapped 127.x count.
bool isLoopbackHost(const QString &host);

} // namespace vantrel::DeepLinkHostRules
