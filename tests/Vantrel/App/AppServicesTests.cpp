#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/AppServices.h"
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/ChatPanel/WebChatManager.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/Platform/SingleInstance.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "LogRecorder.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(AppServices, ControlChannelStateForTheTray)
{
    using In = ControlChannel::ConnectionState;
    using K = ControlChannelState::Kind;
    EXPECT_EQ(AppServices::menuChannelState(In::disconnected()).kind, K::disconnected);
    EXPECT_EQ(AppServices::menuChannelState(In::connecting()).kind, K::connecting);
    EXPECT_TRUE(AppServices::menuChannelState(In::connected()).isConnected());
    const ControlChannelState degraded = AppServices::menuChannelState(In::degraded(QStringLiteral("auth failed")));
    EXPECT_EQ(degraded.kind, K::degraded);
    EXPECT_EQ(degraded.reason, QStringLiteral("auth failed"));
}

// The push-to-talk command of the desktop's keyboard settings presses push-to-talk's toggle,
// and only while push-to-talk is switched on.
TEST(AppServices, PushToTalkCommandPressesTheToggleWhilePushToTalkIsOn)
{
    auto *recorder = vantrel::test::LogRecorder::instance();
    if (!recorder)
        GTEST_SKIP() << "another log backend is installed";
    AppState state(true);
    SharedInstance<AppState>::Scoped installedState(state);
    VoicePushToTalkKeys keys(std::make_unique<NoHotkeyBackend>());
    SharedInstance<VoicePushToTalkKeys>::Scoped installedKeys(keys);
    AppServices services;
    const QString label = QStringLiteral("ai.vantrel::voicewake.ptt");

    state.setVoicePushToTalkEnabled(false);
    recorder->clear();
    services.pushToTalkCommand();
    EXPECT_EQ(recorder->lines(label), QStringList { QStringLiteral("info: ptt command ignored: push-to-talk is off") });

    state.setVoicePushToTalkEnabled(true);
    recorder->clear();
    services.pushToTalkCommand();
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return !keys.shortcut().isHandlingPress(); }));
    EXPECT_EQ(recorder->lines(label), QStringList { QStringLiteral("info: ptt shortcut start") });
}

// Which window opens first depends on the account the keyring holds: while it is read back the
// primary window waits, opens once it is read (a failed read counts), and only once.
TEST(AppServices, ThePrimaryWindowWaitsForTheAccountToBeReadBack)
{
    test::IsolatedEnvironment isolated;
    AuthStore auth(std::make_shared<UserDefaults>());
    AppState state(true);
    int onboardingWindows = 0;
    QWindow window;
    OnboardingController onboarding(OnboardingController::Dependencies { [&]() -> QWindow * {
                                                                            ++onboardingWindows;
                                                                            return &window;
                                                                        },
        {} });
    SharedInstance<AuthStore>::Scoped installedAuth(auth);
    SharedInstance<AppState>::Scoped installedState(state);
    SharedInstance<OnboardingController>::Scoped installedOnboarding(onboarding);
    AppServices services;

    services.holdPrimaryWindowUntilAccountRestored();
    services.showPrimaryWindow();
    services.showPrimaryWindow();
    EXPECT_EQ(onboardingWindows, 0);
    EXPECT_FALSE(window.isVisible());

    services.accountRestored();
    EXPECT_EQ(onboardingWindows, 1);
    EXPECT_TRUE(window.isVisible());

    // Read back again (nothing was asked meanwhile): nothing more opens.
    window.hide();
    services.accountRestored();
    EXPECT_FALSE(window.isVisible());
    onboarding.setWindow(nullptr);
}

// A window the user asks for while onboarding runs brings onboarding to the front, restored
// when minimised, with a note saying why: the tray's Settings entry, a second start with --chat
// or with nothing, the tray's main window entry, the chat panel's "open in the main window", and
// every road to the chat panel (the tray icon and the hot key, the desktop's chat command, the
// status menu's chat entry, a voice session's message). No panel opens meanwhile.
TEST(AppServices, WindowsAskedForDuringOnboardingBringItForwardAndSayWhy)
{
    test::IsolatedEnvironment isolated;
    AuthStore auth(std::make_shared<UserDefaults>()); // signed out: onboarding runs
    AppState state(true);
    QStringList notes;
    QWidget onboardingWindow;
    onboardingWindow.setWindowTitle(QStringLiteral("Welcome to Vantrel"));
    onboardingWindow.resize(300, 200);
    onboardingWindow.winId();
    OnboardingController onboarding(
        OnboardingController::Dependencies { [&]() -> QWindow * { return onboardingWindow.windowHandle(); }, {} });
    onboarding.setNoteView([&](const QString &note) { notes.append(note); });
    SharedInstance<AuthStore>::Scoped installedAuth(auth);
    SharedInstance<AppState>::Scoped installedState(state);
    SharedInstance<OnboardingController>::Scoped installedOnboarding(onboarding);
    VantrelMainWindowController mainWindow;
    SharedInstance<MainWindowPresenter>::Scoped installedMain(mainWindow);
    auto services = std::make_shared<AppServices>();
    // The chat panel's manager as the app makes it; a panel asked of it is only counted (none
    // may open here).
    int panelsMade = 0;
    WebChatManager::Dependencies panelDeps;
    panelDeps.makeController = [&panelsMade](const QString &) -> std::unique_ptr<WebChatHostWindowController> {
        ++panelsMade;
        return nullptr;
    };
    panelDeps.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("main"); };
    panelDeps.showsFirstInstead
        = [services] { return services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::chat); };
    WebChatManager chatPanel(std::move(panelDeps));
    SharedInstance<WebChatManager>::Scoped installedPanel(chatPanel);
    AppDelegate::Dependencies deps;
    deps.services = services;
    AppDelegate delegate(deps);
    onboarding.show();
    ASSERT_TRUE(onboardingWindow.isVisible());
    // Another of the app's windows in front of it.
    QWidget other;
    other.resize(200, 100);

    // Second starts of the real app reach this one through the single-instance socket.
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    SingleInstance primary(VantrelPaths::stateDirURL());
    ASSERT_EQ(primary.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    QObject::connect(&primary, &SingleInstance::argumentsReceived, &delegate, &AppDelegate::handleForwardedArguments);
    const auto secondStart = [](const QStringList &arguments) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VANTREL_APP_PATH), arguments);
        EXPECT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000))
            << "the second start stayed";
        EXPECT_EQ(second.exitCode(), 0);
    };
    const struct
    {
        const char *road;
        std::function<void()> ask;
        QString note;
    } roads[] = {
        { "tray Settings", [] { openSettings(std::nullopt); }, QStringLiteral("Finish setup to open Settings.") },
        { "second start --chat", [&] { secondStart({ QStringLiteral("--chat") }); },
            QStringLiteral("Finish setup to open the chat.") },
        { "plain second start", [&] { secondStart({}); }, QStringLiteral("Finish setup to open Vantrel.") },
        { "tray main window", [&] { mainWindow.show(std::nullopt, true); },
            QStringLiteral("Finish setup to open Vantrel.") },
        { "chat panel in the main window", [&] { mainWindow.show(QStringLiteral("main"), false); },
            QStringLiteral("Finish setup to open the chat.") },
        { "tray icon or hot key", [&] { delegate.toggleChatPanel(); },
            QStringLiteral("Finish setup to open the chat.") },
        { "second start --toggle-chat", [&] { secondStart({ DesktopShortcuts::toggleChatSwitch }); },
            QStringLiteral("Finish setup to open the chat.") },
        { "status menu chat entry", [&] { chatPanel.showPanel(); }, QStringLiteral("Finish setup to open the chat.") },
        { "voice session", [&] { chatPanel.showPanelWithMessage(QStringLiteral("hello"), 0); },
            QStringLiteral("Finish setup to open the chat.") },
        { "panel toggle", [&] { chatPanel.togglePanel(QStringLiteral("main")); },
            QStringLiteral("Finish setup to open the chat.") },
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        notes.clear();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &other; }));
        onboardingWindow.showMinimized();
        ASSERT_TRUE(test::waitUntil([&] { return onboardingWindow.isMinimized(); }));
        road.ask();
        // Told once, by the window that came forward.
        ASSERT_TRUE(test::waitUntil([&] { return !notes.isEmpty(); }));
        EXPECT_EQ(notes, QStringList { road.note });
        EXPECT_TRUE(onboardingWindow.isVisible());
        EXPECT_TRUE(test::waitUntil([&] { return !onboardingWindow.isMinimized(); }));
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &onboardingWindow; }));
        // Nothing else opened instead.
        EXPECT_EQ(mainWindow.window(), nullptr);
        EXPECT_EQ(panelsMade, 0);
        EXPECT_FALSE(chatPanel.isPanelVisible());
    }
    onboarding.setWindow(nullptr);
}
