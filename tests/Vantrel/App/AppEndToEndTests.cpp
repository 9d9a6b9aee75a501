// The whole app in this process, offscreen, against the development gateway on loopback.
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/AppRoot.h"
#include "Vantrel/App/AppServices.h"
#include "Vantrel/App/VantrelApp.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"
#include "Vantrel/StatusItem/StatusItemHooks.h"

#include "TestSupport.h"

#if defined(VANTREL_DEV_GATEWAY_PATH) && defined(VANTREL_DEV_TOOL_PATH)
#include "DevGateway.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

void writeConfig(const QString &path, const QByteArray &json)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

} // namespace

TEST(AppEndToEnd, LocalModeAttachesAndTheControlChannelConnects)
{
    test::IsolatedEnvironment env;
    const QString token = QStringLiteral("e2e-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    const QByteArray port = QByteArray::number(gateway->port());
    qputenv("VANTREL_GATEWAY_PORT", port);
    qputenv("VANTREL_GATEWAY_TOKEN", token.toUtf8());
    // Local mode; the remote URL keeps the launch from switching to the hosted gateway.
    writeConfig(env.path(QStringLiteral("state/vantrel.json")),
        "{\"gateway\":{\"mode\":\"local\",\"port\":" + port + ",\"remote\":{\"url\":\"ws://127.0.0.1:" + port
            + "\"}}}");

    // Any gateway tool the app runs is the development one, which never reaches systemd.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(QStringLiteral(VANTREL_DEV_TOOL_PATH)).absolutePath().toUtf8() + ':' + path);
    qputenv("VANTREL_SERVICE_MANAGER", "direct");

    // The app as the executable builds it; the test owns the gateway: the app attaches and
    // never installs a service.
    AppRoot::Options options;
    options.arguments = { QStringLiteral("Vantrel"), QStringLiteral("--attach-only") };
    options.installSignalWatcher = false;
    options.registerHotkey = false;
    options.sweepPorts = false;
    options.ensureLaunchAgent = false;
    options.widgetRows = true;
    AppRoot root(std::move(options));
    VantrelApp &app = root.app();
    QSignalSpy shown(&app, &VantrelApp::statusItemShown);
    QSignalSpy ready(&app, &VantrelApp::ready);
    root.start();

    // Generous limits (the waits end as soon as the condition holds): the attach runs the
    // development tool as a child process, which takes tens of seconds in a sanitizer build
    // on a busy machine.
    constexpr int limitMs = 60000;
    EXPECT_TRUE(test::waitUntil([&] { return shown.count() == 1; }, limitMs));
    // The process manager finds the gateway answering "health" and attaches to it; the tray
    // hears of it.
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.statusItem().gatewayProcessStatus().kind == GatewayProcessStatus::Case::attachedExisting; },
        limitMs))
        << int(app.statusItem().gatewayProcessStatus().kind);
    // The control channel comes up; the tray stops looking disabled and the app is ready.
    EXPECT_TRUE(test::waitUntil([&] { return ready.count() == 1; }, limitMs)) << int(
        app.statusItem().controlChannelState().kind) << app.statusItem().controlChannelState().reason.toStdString();
    // Services started at launch may configure the channel once more; each configure passes
    // through "connecting" for a health round trip, which a loaded sanitizer build stretches.
    EXPECT_TRUE(test::waitUntil([&] { return app.statusItem().controlChannelState().isConnected(); }, limitMs));
    EXPECT_FALSE(app.statusItem().appearsDisabled());
    EXPECT_FALSE(app.tray().label().inputs().isSleeping);

    // Opening the tray's menu fills the live rows from the gateway.
    ASSERT_TRUE(app.tray().injector());
    app.tray().menuAboutToShow();
    EXPECT_TRUE(app.statusItem().isMenuPresented());
    EXPECT_TRUE(test::waitUntil([&] { return app.tray().injector()->cachedSnapshot().has_value(); }, limitMs));
    int sessionRows = 0;
    for (QAction *action : app.tray().menu()->actions())
        sessionRows += action->property(StatusMenu::tagProperty).toInt() == MenuSessionsInjector::tag ? 1 : 0;
    EXPECT_GT(sessionRows, 0);
    EXPECT_EQ(app.tray().menu()->actions().last()->text(), QStringLiteral("Quit"));
    app.tray().closeMenu();
    EXPECT_FALSE(app.statusItem().isMenuPresented());

    // A keyed agent link runs unattended and reaches the gateway as an agent turn.
    QUrl link(QStringLiteral("vantrel://agent"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("message"), QStringLiteral("hello"));
    const auto key = test::runTask(DeepLinkHandler::shared().expectedKey());
    ASSERT_TRUE(key);
    query.addQueryItem(QStringLiteral("key"), *key);
    link.setQuery(query);
    app.delegate().openLinks({ link.toString(QUrl::FullyEncoded) });
    EXPECT_TRUE(test::waitUntil([&] { return gateway->receivedMethods().contains(QStringLiteral("agent")); }, 10000))
        << gateway->receivedMethods().join(u',').toStdString();
    qunsetenv("VANTREL_GATEWAY_TOKEN");
    qunsetenv("VANTREL_SERVICE_MANAGER");
    qputenv("PATH", path);
}
#endif
