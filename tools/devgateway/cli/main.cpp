// The development `vantrel` command-line tool: installs, controls and runs the development
// gateway in the forms the app relies on.

#include "CliCommands.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    return QCoro::waitFor(vantrel::devtool::runCommandLine(QCoreApplication::arguments().mid(1)));
}
