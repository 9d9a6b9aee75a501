#include "GatewayDaemon.h"

#include <QCoreApplication>
#include <QTextStream>

#ifdef VANTREL_HAVE_DEVGATEWAY
#include "DevGateway.h"
#include "QuitOnSignals.h"
#endif

namespace vantrel::devtool {

namespace {

std::optional<QString> gatewayDaemonFlagValue(const QStringList &args, const QString &flag)
{
    const qsizetype at = args.indexOf(flag);
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    return args.at(at + 1);
}

} // namespace

int runGatewayDaemon(const QStringList &args)
{
    QTextStream err(stderr);
    bool ok = false;
    const int port = gatewayDaemonFlagValue(args, QStringLiteral("--port")).value_or(QString()).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        err << "vantrel gateway-daemon: --port must be 1-65535\n";
        return 2;
    }
    const QString bind = gatewayDaemonFlagValue(args, QStringLiteral("--bind"))
                             .value_or(QStringLiteral("loopback"))
                             .trimmed()
                             .toLower();
    if (bind != QLatin1String("loopback") && bind != QLatin1String("auto")) {
        err << "vantrel gateway-daemon: the development gateway serves loopback only (--bind " << bind << ")\n";
        return 2;
    }
#ifdef VANTREL_HAVE_DEVGATEWAY
    const devgateway::QuitOnSignals quitOnSignals;
    if (!quitOnSignals.isActive()) {
        err << "vantrel gateway-daemon: cannot set up signal handling\n";
        return 1;
    }
    devgateway::DevGatewayOptions options;
    options.port = quint16(port);
    options.bindAddress = QHostAddress::LocalHost;
    // Secrets come from the environment (the service unit), never from the command line.
    options.token = qEnvironmentVariable("VANTREL_GATEWAY_TOKEN");
    options.password = qEnvironmentVariable("VANTREL_GATEWAY_PASSWORD");
    devgateway::DevGateway gateway(options);
    if (!gateway.listen()) {
        err << "vantrel gateway-daemon: cannot listen on 127.0.0.1:" << port << ": " << gateway.errorString() << '\n';
        return 1;
    }
    QTextStream(stdout) << "listening on " << gateway.url().toString() << Qt::endl;
    const int status = QCoreApplication::exec();
    QTextStream(stdout) << "gateway stopped" << Qt::endl;
    return status;
#else
    err << "vantrel gateway-daemon: the development gateway library is not part of this build\n";
    return 1;
#endif
}

} // namespace vantrel::devtool
