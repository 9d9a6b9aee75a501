// vantrel-devgateway: the development gateway in the foreground.
//
// Secrets may come from the environment (VANTREL_GATEWAY_TOKEN, VANTREL_GATEWAY_PASSWORD) so
// that they need not appear in the process list; the command-line options win when given.

#include "DevAccountService.h"
#include "DevGateway.h"
#include "DevGatewayAnnouncer.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayCronHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewayPairingHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "QuitOnSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-devgateway"));
    // Stopped or interrupted, it ends its loop and cleans up like a normal exit; set up before
    // anything is made that would be left behind.
    const vantrel::devgateway::QuitOnSignals quitOnSignals;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development gateway (protocol 3) on loopback."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
        QStringLiteral("port"), QStringLiteral("18789"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token"), QStringLiteral("Shared token clients must send."), QStringLiteral("token"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("Password clients must send."), QStringLiteral("password"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption allowRemoteOption(
        QStringLiteral("allow-remote"), QStringLiteral("Allow --bind to a non-loopback address."));
    const QCommandLineOption tickOption(QStringLiteral("tick-interval-ms"), QStringLiteral("Tick interval."),
        QStringLiteral("ms"), QStringLiteral("30000"));
    const QCommandLineOption deviceOption(
        QStringLiteral("require-device-identity"), QStringLiteral("Refuse connects without a signed device block."));
    const QCommandLineOption announceOption(QStringLiteral("announce"),
        QStringLiteral("Announce the gateway on the local network (DNS-SD, needs avahi-daemon)."));
    const QCommandLineOption pairingOption(
        QStringLiteral("seed-pairing"), QStringLiteral("Start with a node and a device waiting for pairing approval."));
    parser.addOptions(
        { portOption, tokenOption, passwordOption, bindOption, allowRemoteOption, tickOption, deviceOption });
    parser.addOption(announceOption);
    parser.addOption(pairingOption);
    const QCommandLineOption cronDisabledOption(QStringLiteral("cron-disabled"),
        QStringLiteral("Start with the task scheduler switched off (the Tasks tab warns)."));
    parser.addOption(cronDisabledOption);
    const QCommandLineOption accountOption(QStringLiteral("account-service"),
        QStringLiteral("Also run the development account service (sign-in, token refresh, integrations) on a free "
                       "loopback port."));
    parser.addOption(accountOption);
    const QCommandLineOption configFileOption(QStringLiteral("config-file"),
        QStringLiteral(
            "The app's configuration file, into which a finished setup wizard writes its \"wizard\" object."),
        QStringLiteral("path"));
    parser.addOption(configFileOption);
    parser.process(app);

    QTextStream err(stderr);
    DevGatewayOptions options;
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "invalid --port\n";
        return 2;
    }
    options.port = quint16(port);
    options.bindAddress = QHostAddress(parser.value(bindOption));
    if (options.bindAddress.isNull()) {
        err << "invalid --bind address\n";
        return 2;
    }
    options.allowNonLoopback = parser.isSet(allowRemoteOption);
    options.token
        = parser.isSet(tokenOption) ? parser.value(tokenOption) : qEnvironmentVariable("VANTREL_GATEWAY_TOKEN");
    options.password = parser.isSet(passwordOption) ? parser.value(passwordOption)
                                                    : qEnvironmentVariable("VANTREL_GATEWAY_PASSWORD");
    options.tickIntervalMs = parser.value(tickOption).toInt(&ok);
    if (!ok || options.tickIntervalMs <= 0) {
        err << "invalid --tick-interval-ms\n";
        return 2;
    }
    options.requireDeviceIdentity = parser.isSet(deviceOption);
    // What the app's "browser.proxy" talks to, beside the gateway.
    options.browserControl = true;

    DevGateway gateway(options);
    // Something to look at in the status menu and the channel and configuration settings.
    vantrel::devgateway::menu::seedSessions(gateway.state());
    vantrel::devgateway::channels::seedConfig(gateway.state());
    vantrel::devgateway::channels::seedChannelStates(gateway.state());
    // Every kind of chat row in the main session.
    vantrel::devgateway::chatdemo::seedChatDemo(gateway.state());
    // Synced conversations, derived titles and the user's name for the main window.
    vantrel::devgateway::sync::seedSync(gateway.state());
    // Scheduled tasks of every kind; one fires every two minutes and one always fails.
    vantrel::devgateway::cron::seedJobs(gateway.state());
    if (parser.isSet(cronDisabledOption))
        vantrel::devgateway::cron::setSchedulerEnabled(gateway.state(), false);
    // Skill installs take a moment, as a real installer would.
    gateway.state().skillsInstallDelayMs = 2500;
    if (parser.isSet(pairingOption))
        vantrel::devgateway::pairing::seedPairingRequests(gateway.state());
    gateway.state().wizardConfigFile = parser.value(configFileOption);
    if (!gateway.listen()) {
        err << "cannot listen: " << gateway.errorString() << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "listening on " << gateway.url().toString() << Qt::endl;
    if (gateway.browserControl())
        out << "browser control on " << gateway.browserControl()->baseUrl() << Qt::endl;
    else
        err << "browser control: cannot listen on port " << gateway.port() + 2 << Qt::endl;
    vantrel::devgateway::DevAccountService accounts;
    if (parser.isSet(accountOption)) {
        if (!accounts.listen())
            err << "account service: cannot listen" << Qt::endl;
        else
            out << "account service on " << accounts.baseUrl() << Qt::endl;
    }
    vantrel::devgateway::DevGatewayAnnouncer announcer;
    if (parser.isSet(announceOption)
        && !announcer.announce(QStringLiteral("Vantrel Dev Gateway"), quint16(gateway.url().port())))
        err << announcer.errorString() << Qt::endl;

    // Live heartbeats for the settings and the instances list: one now, then every 30 s.
    QTimer heartbeats;
    const auto beat = [&gateway] {
        vantrel::devgateway::pushHeartbeat(gateway.state(),
            { { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() },
                { QStringLiteral("status"), QStringLiteral("sent") },
                { QStringLiteral("to"), QStringLiteral("whatsapp") },
                { QStringLiteral("preview"), QStringLiteral("All quiet on the dev gateway.") },
                { QStringLiteral("durationMs"), qint64(840) },
                { QStringLiteral("reason"), QStringLiteral("interval") } });
    };
    beat();
    QObject::connect(&heartbeats, &QTimer::timeout, &gateway, beat);
    heartbeats.start(30000);
    // Another node in the presence list, so it holds more than this machine.
    vantrel::devgateway::pushPresence(gateway.state(),
        { { QStringLiteral("instanceId"), QStringLiteral("dev-phone") },
            { QStringLiteral("host"), QStringLiteral("Pixel 8") },
            { QStringLiteral("ip"), QStringLiteral("192.168.1.31") },
            { QStringLiteral("version"), QStringLiteral("1.4.0") },
            { QStringLiteral("platform"), QStringLiteral("android 14") },
            { QStringLiteral("deviceFamily"), QStringLiteral("Android") },
            { QStringLiteral("mode"), QStringLiteral("remote") },
            { QStringLiteral("reason"), QStringLiteral("periodic") },
            { QStringLiteral("text"), QStringLiteral("Node: Pixel 8 (192.168.1.31)") },
            { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() } });

    // The beacons that land in the presence table, as they arrive.
    QObject::connect(&gateway, &DevGateway::requestReceived, &gateway, [&gateway](const QString &method) {
        if (method != QLatin1String("system-event"))
            return;
        // Read once the handler has stored it.
        QTimer::singleShot(0, &gateway, [&gateway] {
            const auto &events = gateway.state().systemEvents;
            const auto *text = events.empty() ? nullptr : events.back().find(QStringLiteral("text"));
            if (text && text->isString())
                QTextStream(stdout) << "presence: " << text->asString() << Qt::endl;
        });
    });

    return app.exec();
}
