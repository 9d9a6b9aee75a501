#pragma once
// The developer's handshake log: "vantrel-node-debug.log" in the per-user log folder
// (VANTREL_LOG_DIR, else $XDG_STATE_HOME/Vantrel/logs), written only while enabled (the
// debug setting, or VANTREL_GATEWAY_DEBUG_LOG=1 at start). The file is opened without
// following links and created 0600; each entry is an ISO 8601 UTC time, a blank and the line.
// Failures are silent. The file is capped at maxBytes with one backup ("<file>.1").

#include <QString>

namespace vantrel::GatewayDebugLog {

inline constexpr qint64 maxBytes = 5 * 1024 * 1024;

bool isEnabled();
void setEnabled(bool enabled);
QString filePath();
void append(const QString &line);

} // namespace vantrel::GatewayDebugLog
