#pragma once
// The safety rules for agent links that arrive from outside the app.

#include "VantrelKit/DeepLinks/AgentDeepLink.h"

#include <QString>

#include <optional>

namespace vantrel::DeepLinkAgentPolicy {

// Messages longer than this are refused for every link.
inline constexpr int maxMessageChars = 20000;
// Messages longer than this are refused unless the link carries a valid key.
inline constexpr int maxUnkeyedConfirmChars = 240;

struct ValidationError
{
    int max = 0;
    int actual = 0;
    QString message() const;
    friend bool operator==(const ValidationError &, const ValidationError &) = default;
};

struct Delivery
{
    bool deliver = false;
    std::optional<QString> to;
    QString channel; // a raw delivery channel; "last" unless a keyed link names a known one
    friend bool operator==(const Delivery &, const Delivery &) = default;
};

// Only a keyed link may deliver its reply to a messaging channel.
Delivery effectiveDelivery(const AgentDeepLink &link, bool allowUnattended);
// Trimmed, lower-cased; unknown or absent values give "last".
QString normalizedChannel(const std::optional<QString> &raw);
// User-perceived characters (grapheme clusters).
int characterCount(const QString &text);

} // namespace vantrel::DeepLinkAgentPolicy
