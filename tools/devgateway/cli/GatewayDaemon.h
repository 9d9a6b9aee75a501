#pragma once
// "gateway-daemon --port P --bind B": runs the development gateway in the foreground until
// SIGTERM or SIGINT. It runs its own event loop, so main() calls it directly.

#include <QStringList>

namespace vantrel::devtool {

// `args` are the words after "gateway-daemon"; returns the exit status.
int runGatewayDaemon(const QStringList &args);

} // namespace vantrel::devtool
