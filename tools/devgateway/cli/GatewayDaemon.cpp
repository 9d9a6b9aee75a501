#include "GatewayDaemon.h"

#include <QTextStream>

namespace vantrel::devtool {

QCoro::Task<int> runGatewayDaemon(int port, QString bind)
{
    Q_UNUSED(port);
    Q_UNUSED(bind);
    QTextStream(stderr) << "vantrel gateway-daemon: the development gateway library is not part of this build\n";
    co_return 1;
}

} // namespace vantrel::devtool
