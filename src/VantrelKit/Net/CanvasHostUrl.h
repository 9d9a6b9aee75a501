#pragma once
// Making the gateway's advertised canvas host URL usable from this machine, and swapping a
// rotated capability into a scoped canvas URL.

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

// Re-points a loopback or host-less advertised URL at the host the app used to reach the
// gateway (activeUrl, ws or wss); a wss connection upgrades the canvas URL to https.
std::optional<QString> canonicalizeCanvasHostUrl(
    const std::optional<QString> &raw, const std::optional<QUrl> &activeUrl);

// Replaces the path segment after "/__vantrel__/cap/"; nothing when there is none to replace.
std::optional<QString> replaceCanvasCapabilityInScopedHostUrl(const QString &scopedUrl, const QString &capability);

} // namespace vantrel
