// The development `vantrel` command-line tool: installs, controls and runs the development
// gateway in the forms the app relies on.

#include "CliCommands.h"
#include "GatewayDaemon.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The foreground gateway runs the application's own event loop until it is signalled.
    if (args.value(0) == QLatin1String("gateway-daemon"))
        return vantrel::devtool::runGatewayDaemon(args.mid(1));
    return QCoro::waitFor(vantrel::devtool::runCommandLine(args));
}
