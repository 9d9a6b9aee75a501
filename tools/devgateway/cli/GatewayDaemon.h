#pragma once
// "gateway-daemon": runs the development gateway in the foreground until SIGTERM/SIGINT.

#include <QString>

#include <QCoro/QCoroTask>

namespace vantrel::devtool {

QCoro::Task<int> runGatewayDaemon(int port, QString bind);

} // namespace vantrel::devtool
