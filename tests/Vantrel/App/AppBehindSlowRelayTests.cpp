// The real app against the development gateway behind a relay that holds each new connection
// for seconds (a gateway on a loaded machine): it neither crashes nor terminates the listener,
// and connects once the relay lets it through.
#include "DevGateway.h"
#include "SlowRelay.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

using namespace vantrel;

#ifdef VANTREL_APP_PATH

// Not a test of its own: the relay's process for the test below, which starts this binary with
// it, so that the listener the app looks at is never the test itself. It says its port on the
// first line and relays until its standard input ends.
TEST(SlowRelayProcess, RelaysUntilItsInputEnds)
{
    const QByteArray upstream = qgetenv("VANTREL_TEST_RELAY_UPSTREAM");
    if (upstream.isEmpty())
        GTEST_SKIP() << "the relay process of AppBehindSlowRelay";
    test::SlowRelay relay(quint16(upstream.toUInt()),
        std::chrono::milliseconds(qEnvironmentVariableIntValue("VANTREL_TEST_RELAY_HOLD_MS")));
    ASSERT_TRUE(relay.isListening());
    std::printf("relay on %u\n", unsigned(relay.port()));
    std::fflush(stdout);
    bool ended = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            ended = true;
            input.setEnabled(false);
        }
    });
    test::waitUntil([&] { return ended; }, 24 * 3600 * 1000);
}

TEST(AppBehindSlowRelay, ConnectsOnceLetThroughWithoutCrashingOrTerminatingTheListener)
{
    const QString token = QStringLiteral("relay-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    for (const bool attachOnly : { true, false }) {
        SCOPED_TRACE(attachOnly ? "--attach-only" : "plain local mode");
        test::IsolatedEnvironment env;
        const int handshakesBefore = gateway->handshakeCount();

        QProcess relay;
        QProcessEnvironment relayEnvironment = QProcessEnvironment::systemEnvironment();
        relayEnvironment.insert(QStringLiteral("VANTREL_TEST_RELAY_UPSTREAM"), QString::number(gateway->port()));
        relayEnvironment.insert(QStringLiteral("VANTREL_TEST_RELAY_HOLD_MS"), QStringLiteral("3500"));
        relay.setProcessEnvironment(relayEnvironment);
        relay.setProcessChannelMode(QProcess::SeparateChannels);
        relay.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=SlowRelayProcess.RelaysUntilItsInputEnds") });
        ASSERT_TRUE(relay.waitForStarted(60000));
        const auto stopRelay = qScopeGuard([&relay] {
            relay.closeWriteChannel();
            if (!relay.waitForFinished(30000))
                relay.kill();
            relay.waitForFinished(30000);
        });
        int port = 0;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                while (relay.canReadLine()) {
                    const QByteArray line = relay.readLine().trimmed();
                    if (line.startsWith("relay on "))
                        port = line.mid(9).toInt();
                }
                return port > 0 || relay.state() == QProcess::NotRunning;
            },
            60000));
        ASSERT_GT(port, 0);

        // Local mode on the relay's port, onboarding done, no service of its own.
        const QString config = qEnvironmentVariable("VANTREL_CONFIG_PATH");
        QDir().mkpath(QFileInfo(config).absolutePath());
        QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral(R"({"gateway": {"mode": "local", "port": %1, "auth": {"token": "%2"},)"
                                      R"( "remote": {"url": "ws://127.0.0.1:%1"}}})")
                           .arg(port)
                           .arg(token)
                           .toUtf8());
        }
        const QString defaults
            = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vantrel/com.zelcor.vantrel.json");
        QDir().mkpath(QFileInfo(defaults).absolutePath());
        {
            QFile file(defaults);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"vantrel.onboardingSeen": true})");
        }

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(port));
        environment.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), token);
        environment.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VANTREL_APP_PATH),
            attachOnly ? QStringList { QStringLiteral("--attach-only") } : QStringList {});
        ASSERT_TRUE(app.waitForStarted(60000));
        const auto stopApp = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) {
                app.terminate();
                if (!app.waitForFinished(60000))
                    app.kill();
                app.waitForFinished(60000);
            }
        });

        // Generous: the start takes seconds on a busy machine, and each connection is held 3.5 s.
        const bool connected = test::waitUntil(
            [&] {
                return gateway->handshakeCount() > handshakesBefore || app.state() != QProcess::Running
                    || relay.state() != QProcess::Running;
            },
            180000);
        EXPECT_EQ(app.state(), QProcess::Running)
            << "exit status " << int(app.exitStatus()) << ", code or signal " << app.exitCode();
        EXPECT_EQ(relay.state(), QProcess::Running) << "the listener was ended";
        ASSERT_TRUE(connected);
        EXPECT_GT(gateway->handshakeCount(), handshakesBefore);
    }
}

#endif
