#include "GatewayDiscoveryStatusText.h"

#include <algorithm>

namespace vantrel::GatewayDiscoveryStatusText {

QString make(const QList<DnsBrowserState> &states, bool hasBrowsers)
{
    using Kind = DnsBrowserState::Kind;
    if (states.isEmpty())
        return hasBrowsers ? QStringLiteral("Setup") : QStringLiteral("Idle");
    auto first = [&](Kind kind) {
        return std::find_if(states.cbegin(), states.cend(), [kind](const auto &s) { return s.kind == kind; });
    };
    if (const auto failed = first(Kind::failed); failed != states.cend()) {
        if (failed->serviceMissing)
            return daemonMissingText;
        return QStringLiteral("Failed: ") + failed->error;
    }
    if (const auto waiting = first(Kind::waiting); waiting != states.cend())
        return QStringLiteral("Waiting: ") + waiting->error;
    if (first(Kind::ready) != states.cend())
        return QStringLiteral("Searching\u2026");
    if (first(Kind::setup) != states.cend())
        return QStringLiteral("Setup");
    return QStringLiteral("Searching\u2026");
}

bool isSearching(const QList<DnsBrowserState> &states)
{
    return std::none_of(states.cbegin(), states.cend(),
        [](const DnsBrowserState &s) { return s.kind == DnsBrowserState::Kind::failed; });
}

} // namespace vantrel::GatewayDiscoveryStatusText
