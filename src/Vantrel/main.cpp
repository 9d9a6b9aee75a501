#include <QCoreApplication>
#include <QTextStream>

#include "Vantrel/Logging/AppLogBackend.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    vantrel::VantrelLogging::bootstrapIfNeeded();
    QTextStream(stdout) << "Vantrel: the application shell is not built yet\n";
    return 0;
}
