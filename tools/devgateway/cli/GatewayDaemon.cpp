#include "GatewayDaemon.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#ifdef VANTREL_HAVE_DEVGATEWAY
#include "DevGateway.h"
#endif

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::devtool {

namespace {

int signalPipe[2] = { -1, -1 };

// Only async-signal-safe work here: the event loop picks the byte up.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        err << "vantrel gateway-daemon: cannot set up signal handling\n";
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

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
