#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/App/AppServices.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "LogRecorder.h"
#include "TestSupport.h"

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
