// The process entry: one copy per user, a QApplication without a main window, and the app.
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/AppServices.h"
#include "Vantrel/App/AppState.h"
#include "Vantrel/App/VantrelApp.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectivityCoordinator.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"
#include "Vantrel/Platform/SingleInstance.h"

#include "VantrelKit/Platform/KeychainBackend.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"
#include "VantrelKit/Security/GatewayTLSStore.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Without a display (a server, CI) the app runs offscreen rather than failing to start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("ai.vantrel.Vantrel"));
    // A tray application: closing the last window never quits.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    vantrel::SingleInstance instance;
    if (instance.start(arguments) == vantrel::SingleInstance::Outcome::forwarded)
        return 0;

    vantrel::KeychainBackend::setShared(std::make_shared<vantrel::SecretServiceKeychainBackend>());
    vantrel::GatewayTLSStore::useLegacySettingsSuite();

    auto services = std::make_shared<vantrel::AppServices>();
    vantrel::AppState &state = vantrel::AppStateStore::shared();
    services->watchState(&state);

    // The status menu over the gateway connection; its commands reach the app once it exists.
    vantrel::VantrelApp *shellRef = nullptr;
    vantrel::GatewayStatusMenuEnvironment::Hooks hooks;
    hooks.controlChannel = &vantrel::ControlChannel::shared();
    hooks.localEndpointHostLabel = [] { return vantrel::GatewayConnectivityCoordinator::shared().localEndpointHostLabel(); };
    hooks.openMainWindow = [services](bool) { services->showPrimaryWindow(); };
    hooks.openSettings = [&shellRef] {
        if (shellRef)
            shellRef->delegate().showSettingsWindow();
    };
    hooks.showQuickChat = [&shellRef] {
        if (shellRef)
            shellRef->delegate().toggleChatPanel();
    };
    hooks.quit = [] { QCoreApplication::quit(); };
    const auto menu = vantrel::makeGatewayStatusMenuEnvironment(vantrel::GatewayConnection::shared(), state, hooks);

    vantrel::VantrelApp::Options options;
    options.arguments = arguments;
    options.services = services;
    options.statusItemParts.contentInputs = &menu->contentInputs();
    options.statusItemParts.activity = &menu->activity();
    options.statusItemParts.contentActions = &menu->contentActions();
    options.statusItemParts.services = menu->services();
    options.attachStatusItem = [services](vantrel::StatusItemHooks &hooks) { services->attachStatusItem(&hooks); };
    vantrel::VantrelApp shell(std::move(options));
    shellRef = &shell;
    if (vantrel::MenuContent *content = shell.tray().content())
        QObject::connect(&menu->microphones(), &vantrel::AudioInputDeviceList::devicesChanged, content,
                         &vantrel::MenuContent::audioDevicesChanged);
    QObject::connect(&instance, &vantrel::SingleInstance::argumentsReceived, &shell.delegate(),
                     &vantrel::AppDelegate::handleForwardedArguments);
    // URLs given on the first start are opened like forwarded ones.
    const QStringList links = arguments.mid(1).filter(QStringLiteral("vantrel:"), Qt::CaseInsensitive);
    if (!links.isEmpty())
        shell.delegate().handleForwardedArguments(links);
    shell.start();
    return app.exec();
}
